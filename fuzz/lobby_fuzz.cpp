// Lobby and chat records from arbitrary text. The first byte picks the
// reader (room state, room list, slot patch, settings patch, chat event,
// whisper), the rest is the JSON text. Every read either fails with a text
// or gives a record whose written form, and its JSON value where it has one,
// reads back equal. Anything else is a fault.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/src/net/protocol.hpp"

namespace {

namespace protocol = core::net::protocol;

template <class T>
void back_or_trap(const protocol::Read<T>& r, const T& want) {
  if (!r.value || !(*r.value == want)) __builtin_trap();
}

// Reads `text` as T; what reads writes back, and its value reads back.
template <class T, bool HasValue>
void check(std::string_view text) {
  const protocol::Read<T> read = protocol::read_json<T>(text);
  if (!read.value) {
    if (read.error.empty()) __builtin_trap();
    return;
  }
  back_or_trap(protocol::read_json<T>(protocol::write_json(*read.value)), *read.value);
  if constexpr (HasValue) back_or_trap(protocol::read_value<T>(protocol::to_value(*read.value)), *read.value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 6) {
    case 0:
      check<protocol::RoomState, true>(text);
      break;
    case 1: {
      using List = std::vector<protocol::RoomSummary>;
      const protocol::Read<List> read = protocol::read_json<List>(text);
      if (!read.value) {
        if (read.error.empty()) __builtin_trap();
        break;
      }
      back_or_trap(protocol::read_json<List>(protocol::write_json(*read.value)), *read.value);
      for (const protocol::RoomSummary& s : *read.value)
        back_or_trap(protocol::read_value<protocol::RoomSummary>(protocol::to_value(s)), s);
      break;
    }
    case 2:
      check<protocol::SlotPatch, true>(text);
      break;
    case 3:
      check<protocol::RoomSettingsPatch, true>(text);
      break;
    case 4:
      check<protocol::ChatEvent, false>(text);
      break;
    default:
      check<protocol::Whisper, false>(text);
      break;
  }
  return 0;
}
