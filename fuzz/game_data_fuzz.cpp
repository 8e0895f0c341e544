// Raw bytes through the name rules the interface scripts reach through
// GameData: the city name cleaner, the city name key, the country name
// cleaner and the country display form, on the bytes as they are (invalid
// UTF-8, control characters, a character above the basic plane at the cut)
// and through an engine String as a script passes them. A crash, an escaping
// exception, a name longer than its limit in UTF-16 units or white space
// left at its ends is a fault. The other GameData methods are called with
// any arguments by the calls target (gd_calls_fuzz).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "data/src/data/cities.hpp"
#include "data/src/data/countries.hpp"
#include "data/src/util/text.hpp"
#include "engine/src/testing/testing.hpp"
#include "gd/src/data_api/game_data.hpp"
#include "gd/src/session/convert.hpp"

namespace {

namespace dd = data::data;
using gd::data_api::GameData;

engine::testing::Host& host() {
  static auto* h = new engine::testing::Host;
  return *h;
}

// Within the limit and trimmed as a cleaned name must be, by the name
// rules' own white-space set (which, unlike the interface's trim, keeps
// U+0085).
void check_name(std::string_view name, std::size_t limit) {
  if (data::util::text::utf16_len(name) > limit) std::abort();
  if (data::util::text::js_trim(name).size() != name.size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  host();
  const bool the = size > 0 && (data[0] & 1) != 0;
  const bool start = size > 0 && (data[0] & 2) != 0;
  const std::string_view raw(reinterpret_cast<const char*>(data), size);

  check_name(dd::cities::sanitize_city_name(raw), dd::cities::MAX_CITY_NAME_LENGTH);
  (void)dd::cities::city_name_key(raw);
  if (const auto country = dd::countries::sanitize_country_name(raw)) {
    if (country->country.empty()) std::abort();
    check_name(country->country, dd::countries::MAX_COUNTRY_NAME_LENGTH);
    (void)dd::countries::country_name(country->country, the, start);
  }

  const godot::String text = gd::session::gstr(raw);
  check_name(gd::session::ustr(GameData::sanitize_city_name(text)), dd::cities::MAX_CITY_NAME_LENGTH);
  (void)GameData::city_name_key(text);
  (void)GameData::country_name(text, the, start);
  const godot::Variant country = GameData::sanitize_country_name(text);
  if (country.get_type() != godot::Variant::NIL && country.get_type() != godot::Variant::DICTIONARY)
    std::abort();
  host().clear_messages();
  return 0;
}
