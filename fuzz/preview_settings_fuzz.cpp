// The menu preview's reading of its settings Dictionary: keys drawn from
// the six it reads and from arbitrary texts, values of every engine type
// (nested and self-containing containers included), and "players" lists
// of player Dictionaries with arbitrary "nation" values. It must never
// crash or throw, and must answer either options that fit the input (one
// nation per player, at least one player, the rare resources filled) or a
// non-empty error text. No map is generated.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <variant>
#include <vector>

#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/string.hpp>

#include "engine/src/testing/testing.hpp"
#include "gd/src/game_view/preview.hpp"

namespace {

using namespace godot;
namespace et = engine::testing;

constexpr const char* KEYS[] = {"seed", "mapType", "mapSize", "players", "distribution", "randomStarts"};
constexpr const char* NAMES[] = {"continental", "lakes",   "archipelago", "tiny",  "gigantic", "medium",
                                 "even",        "pockets", "clustered",   "Lakes", "",         "nation",
                                 "rome"};

// Every value drawn from the input, so that self-containing ones that a
// later entry replaced are emptied too.
std::vector<Variant>& drawn() {
  static std::vector<Variant> values;
  return values;
}

et::Host& host() {
  static et::Host* h = new et::Host;
  return *h;
}

String text(et::ByteReader& r) {
  const uint8_t pick = r.byte();
  if (pick < 128) return String(NAMES[pick % std::size(NAMES)]);
  const std::string raw = r.bytes(r.byte() % 16);
  return String::utf8(raw.c_str(), static_cast<int>(raw.size()));
}

Variant value(et::ByteReader& r);

// A player list: mostly Dictionaries, with or without a "nation".
Array players(et::ByteReader& r) {
  Array out;
  const int n = r.byte() % 8;
  for (int i = 0; i < n && !r.empty(); ++i) {
    const uint8_t kind = r.byte() % 4;
    if (kind == 3) {
      out.push_back(value(r));
      continue;
    }
    Dictionary player;
    if (kind == 1) player["nation"] = text(r);
    if (kind == 2) player["nation"] = value(r);
    if (r.byte() % 2 == 0) player[text(r)] = value(r);
    out.push_back(player);
  }
  return out;
}

Variant value(et::ByteReader& r) {
  switch (r.byte() % 6) {
    case 0:
      return text(r);
    case 1:
      return players(r);
    case 2:
      return static_cast<int64_t>(r.u64());
    case 3:
      return r.byte() % 2 == 0;
    default:
      return drawn().emplace_back(et::variant_from_bytes(r));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  et::Host& h = host();
  et::ByteReader r(data, size);
  Dictionary settings;
  const int entries = r.byte() % 10;
  for (int i = 0; i < entries && !r.empty(); ++i) {
    const uint8_t pick = r.byte();
    const Variant key = pick < 200 ? Variant(String(KEYS[pick % std::size(KEYS)])) : Variant(text(r));
    settings[key] = value(r);
  }
  const auto read = gd::game_view::preview_options(settings);
  if (const auto* options = std::get_if<gd::game_view::PreviewOptions>(&read)) {
    const auto& o = options->options;
    if (o.nation_ids != options->nation_ids || o.players < 1 ||
        o.players != std::max<size_t>(options->nation_ids.size(), 1) || o.rares.empty() || o.biome)
      std::abort();
  } else if (std::get<std::string>(read).empty()) {
    std::abort();
  }
  et::break_cycles(settings);
  for (const Variant& v : drawn()) et::break_cycles(v);
  drawn().clear();
  h.clear_messages();
  return 0;
}
