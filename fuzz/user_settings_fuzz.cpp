// Arbitrary text through the player's settings readers (the file's text and
// the interface's JSON value): every input reads or is refused with a text;
// what reads writes back a text that reads to the same settings.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "client/src/net/storage.hpp"

namespace {

namespace sto = client::net::storage;

void round_trip(const sto::Read<sto::UserSettings>& r) {
  // Exactly one of the two: a value, or a reason.
  if (!r.value) {
    if (r.error.empty()) __builtin_trap();
    return;
  }
  if (!r.error.empty()) __builtin_trap();
  const auto& s = *r.value;
  const std::string text = sto::settings_to_text(s);
  const auto again = sto::settings_from_text(text);
  if (!again.value || !(*again.value == s) || sto::settings_to_text(*again.value) != text) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  round_trip(sto::settings_from_text(text));
  const nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
  if (!value.is_discarded()) round_trip(sto::settings_from_value(value));
  return 0;
}
