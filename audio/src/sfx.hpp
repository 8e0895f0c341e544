#pragma once
// Sound names as scripts and the game session use them: the bank's own names
// plus a few older words kept for them.

#include <optional>
#include <string_view>

#include "audio/src/bank.hpp"

namespace audio::sfx {

// "hit", "boom" and "alert", then the bank's exact names; none otherwise.
std::optional<bank::SoundId> alias(std::string_view name);

}  // namespace audio::sfx
