/*
 * Maps three older words onto bank sounds and sends any other name to the bank's exact lookup.
 */
#include "audio/src/sfx.hpp"

namespace audio::sfx {

std::optional<bank::SoundId> alias(std::string_view name) {
  if (name == "hit") return bank::SoundId::rifle;
  if (name == "boom") return bank::SoundId::blast;
  if (name == "alert") return bank::SoundId::notify;
  return bank::lookup(name);
}

}  // namespace audio::sfx
