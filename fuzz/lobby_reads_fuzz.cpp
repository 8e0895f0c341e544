// Script values of any shape through the lobby's and the player files'
// readers: both lobby patches, the settings reading of save_settings
// (without writing), the performance report and the session token lookup,
// over Variants from the fuzz input. A crash or an escaping exception is a
// fault, and so is a patch that does not survive its JSON value: what was
// read, written as its value and read again, must be the same patch.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "core/src/net/protocol.hpp"
#include "engine/src/testing/testing.hpp"
#include "gd/src/session/convert.hpp"
#include "gd/src/session/server_link.hpp"
#include "gd/src/session/session_files.hpp"

namespace {

namespace et = engine::testing;
namespace gs = gd::session;
namespace protocol = core::net::protocol;

et::Host& host() {
  static auto* h = new et::Host;
  return *h;
}

template <class Patch>
void round_trip(const godot::Variant& v) {
  const auto read = gs::from_var<Patch>(v);
  if (!read) return;
  const nlohmann::json value = protocol::to_value(*read);
  const auto again = protocol::read_value<Patch>(value);
  if (!again.value || !(*again.value == *read)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  host();
  et::ByteReader r(data, size);
  const godot::Variant v = et::variant_from_bytes(r);
  const godot::Variant url = et::variant_from_bytes(r);
  round_trip<protocol::RoomSettingsPatch>(v);
  round_trip<protocol::SlotPatch>(v);
  (void)gs::settings_of(v);
  if (v.get_type() == godot::Variant::DICTIONARY) {
    const godot::Dictionary d = v;
    (void)gs::perf_of(d);
    (void)gs::player_files::session_token_for(
        d, url.get_type() == godot::Variant::STRING ? godot::String(url) : godot::String());
  }
  et::break_cycles(v);
  et::break_cycles(url);
  host().clear_messages();
  return 0;
}
