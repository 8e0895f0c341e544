// Arbitrary input through the match settings readers (text and buffered
// content) and the camera point's MessagePack reader: every read either
// succeeds or fails with DecodeError; what reads writes back, reads again
// and writes the same text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/src/scenario_json.hpp"
#include "core/src/sim/game_settings_json.hpp"
#include "data/src/util/json.hpp"
#include "data/src/util/record.hpp"

namespace {

namespace game = core::sim::game;
namespace rec = data::util::record;

void round_trip(const game::GameSettings& s) {
  const std::string text = game::settings_to_text(s);
  const game::GameSettings again = game::settings_from_text(text);
  if (!(again == s) || game::settings_to_text(again) != text) __builtin_trap();
  if (!(game::settings_from_value(game::settings_to_value(s)) == s)) __builtin_trap();
}

void settings(std::string_view text) {
  try {
    data::util::json::Doc::parse(text);
  } catch (const data::util::DecodeError&) {
    return;  // not JSON: nothing to buffer either
  }
  try {
    round_trip(game::settings_from_text(text));
  } catch (const data::util::DecodeError&) {
  }
  // The same text parsed first into a generic tree, as a message would be.
  const nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
  if (value.is_discarded()) return;
  try {
    round_trip(game::settings_from_value(value));
  } catch (const data::util::DecodeError&) {
  }
}

void point(const std::uint8_t* data, std::size_t size) {
  try {
    const auto p = rec::from_msgpack<core::scenario::Point>(data::util::msgpack::Bytes(data, size));
    const std::vector<std::uint8_t> bytes = rec::to_msgpack(p);
    if (bytes.size() != 23) __builtin_trap();
    // Compared as bytes: a NaN read from the input is kept bit for bit.
    if (rec::to_msgpack(rec::from_msgpack<core::scenario::Point>(bytes)) != bytes) __builtin_trap();
  } catch (const data::util::DecodeError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  settings(std::string_view(reinterpret_cast<const char*>(data), size));
  point(data, size);
  return 0;
}
