/*
 * Turns game state into keys of the model library: unit model names by age, nation and style, keys
 * for resource nodes, scaffold kits, projectiles, trees and the rally flag, and the pack files a
 * set of nations needs. Fixed tables of style groups, pack cultures, scaffold pieces and boat age
 * ladders drive the choices. `held` and `unit_held` ask the library whether a key is loaded, the
 * latter adding the "unit:" prefix, so most rules answer a key only when it is loaded and
 * otherwise fall back in a fixed order. packs_for collects people packs and then architecture
 * packs into an ordered set, so first use decides their order.
 */
#include "render/src/model_keys.hpp"

#include "render/src/citizens.hpp"
#include "render/src/cultures.hpp"
#include "render/src/looks.hpp"

namespace render::model_keys {

namespace {

using data::map::terrain::NodeKind;

// style_group scans these rows in order and takes the first row holding the code; it turns away an
// empty code before scanning, so the unused entries never match.
struct GroupRow {
  std::string_view group;
  std::array<std::string_view, 7> codes;  // empty entries unused
};

constexpr GroupRow GROUPS[] = {
    {"europe", {"nwe", "med", "norse"}},
    {"newworld", {"nam", "slav", "west", "anglo", "latin", "habitant"}},
    {"steppesea", {"sea", "steppe"}},
    {"nativeafrica", {"wood", "meso", "tupi", "wafr", "safr", "andes", "nguni"}},
    {"mideast", {"mena", "egypt", "sasia"}},
    {"eastasia", {"china", "korea", "japan", "easia"}},
};

// Only architecture cultures in this list get an "arch_" pack file; any other culture adds
// nothing.
constexpr std::array<std::string_view, 21> PACK_CULTURES{
    "med",    "sea",    "celt",    "slav",    "meso",     "tupi",     "cape",
    "norse",  "egypt",  "sinic",   "japan",   "indic",    "sahel",    "nguni",
    "steppe", "andean", "british", "islamic", "woodland", "colonial", "hispanic"};

constexpr std::array<std::string_view, 5> SCAFFOLD_PIECES{"pole", "foot", "bay", "brace", "ladder"};

// Boat variants: (least age, name), first match wins; the last row has no
// condition.
struct BoatRow {
  double age;
  std::string_view name;
};
constexpr BoatRow RAFT[] = {{7, "transportLandingCraft"}, {6, "transportSteamer"}, {3, "transportBarge"}};
constexpr BoatRow FISHING[] = {
    {8, "sternTrawler"}, {7, "sideTrawler"}, {6, "steamDrifter"}, {3, "fishingBuss"}};

template <std::size_t N>
std::string_view boat(const BoatRow (&rows)[N], double age, std::string_view otherwise) {
  for (const auto& row : rows) {
    if (age >= row.age) return row.name;
  }
  return otherwise;
}

// Answers the key itself when loaded, so callers can chain fallbacks with `if (auto key = ...)`.
std::optional<std::string> held(const library::ModelLibrary& library, std::string key) {
  if (!library.has(key)) return std::nullopt;
  return key;
}

bool unit_held(const library::ModelLibrary& library, std::string_view name) {
  return library.has("unit:" + std::string(name));
}

std::string_view node_base(NodeKind kind, bool at_sea) {
  switch (kind) {
    case NodeKind::metal:
      return "metal";
    case NodeKind::oil:
      return at_sea ? "oil:sea" : "oil";
    case NodeKind::fish:
      return "fish";
    default:
      return "ruins";
  }
}

}  // namespace

std::string_view fishing_model(double age) { return boat(FISHING, age, "fishingBoat"); }

std::string unit_model(const library::ModelLibrary& library, const data::data::types::UnitDef& def,
                       std::int32_t unit_id, const UnitModelArgs& args) {
  const std::string& model = def.model;
  // With no nation, rafts and fishing boats count as age 1, below every row of both ladders, so
  // they always get the plain "transportGalley" or "fishingBoat".
  const double age = (model == "raft" || model == "fishingBoat") && !args.nation ? 1.0 : args.age;
  if (model == "raft") return std::string(boat(RAFT, age, "transportGalley"));
  if (model == "fishingBoat") {
    const std::string_view variant = fishing_model(age);
    // The age variant is used only when its "unit:" model is loaded.
    return unit_held(library, variant) ? std::string(variant) : "fishingBoat";
  }
  if (model == "scoutBoat") return args.nation && age >= 6 ? "scoutLaunch" : "scoutBoat";
  if (model == "citizen") {
    if (!args.nation) return "citizen";
    // Tried in order: the captive model, then the citizen model under the style (or the nation
    // when no style is set), then plain "citizen".
    if (args.captive) {
      if (auto name = citizens::captive_model(library, unit_id, age)) return *name;
    }
    if (auto name = citizens::citizen_model(library, args.style.value_or(*args.nation), unit_id, age))
      return *name;
    return "citizen";
  }
  // These lines try the model name plus "_" plus the nation's architecture culture at this age,
  // and use it only when loaded; otherwise the rules below apply.
  if ((def.line == "watchman" || def.line == "prisoner_transport") && args.nation) {
    if (const auto culture = cultures::arch_culture(args.nation, age)) {
      std::string candidate = model + "_" + std::string(*culture);
      if (unit_held(library, candidate)) return candidate;
    }
  }
  if (model == "carrier") return args.nation && age >= 8 ? "carrier2" : "carrier";
  return looks::unit_look(library, def);
}

std::optional<std::string> node_model_key(const library::ModelLibrary& library, NodeKind kind,
                                          std::optional<std::string_view> rare, bool at_sea) {
  // Tries the key of the named rare kind first, then the generic "node:rare:" key.
  if (kind == NodeKind::rare) {
    if (auto key = held(library, "node:rare:" + std::string(rare.value_or("")))) return key;
    return held(library, "node:rare:");
  }
  return held(library, "node:" + std::string(node_base(kind, at_sea)));
}

std::optional<std::array<std::string, 5>> scaffold_kit_keys(const library::ModelLibrary& library,
                                                            std::string_view kit) {
  // Keys follow SCAFFOLD_PIECES order; the first missing piece makes the whole kit absent.
  std::array<std::string, 5> keys;
  for (std::size_t i = 0; i < SCAFFOLD_PIECES.size(); ++i) {
    keys[i] = "fx:scaffold:" + std::string(kit) + ":" + std::string(SCAFFOLD_PIECES[i]);
    if (!library.has(keys[i])) return std::nullopt;
  }
  return keys;
}

std::optional<std::string> projectile_model_key(const library::ModelLibrary& library, std::string_view name) {
  return held(library, "fx:proj:" + std::string(name));
}

std::optional<std::string> projectile_glow_key(const library::ModelLibrary& library, std::string_view kind) {
  // A glow is offered only when the projectile's own model is loaded.
  if (!projectile_model_key(library, kind)) return std::nullopt;
  return held(library, "fx:proj:" + std::string(kind) + ":glow");
}

std::optional<std::string> tree_key_text(data::map::terrain::Biome biome, long long index) {
  static constexpr std::string_view NAMES[] = {"temperate", "arid", "tundra"};
  // The biome value indexes NAMES directly: biome 0 with index 5 gives "tree:temperate:5", and a
  // value of 3 or more has no name.
  const auto b = static_cast<std::size_t>(biome);
  if (b >= std::size(NAMES)) return std::nullopt;
  return "tree:" + std::string(NAMES[b]) + ":" + std::to_string(index);
}

std::optional<std::string> tree_model_key(const library::ModelLibrary& library,
                                          data::map::terrain::Biome biome, int index) {
  std::optional<std::string> key = tree_key_text(biome, index);
  if (!key) return std::nullopt;
  return held(library, *key);
}

std::optional<std::string> rally_flag_key(const library::ModelLibrary& library) {
  return held(library, "fx:rallyFlag");
}

std::optional<std::string_view> style_group(std::string_view code) {
  if (code.empty()) return std::nullopt;
  for (const auto& row : GROUPS) {
    for (const auto c : row.codes) {
      if (c == code) return row.group;
    }
  }
  return std::nullopt;
}

std::vector<std::string> packs_for(std::span<const std::string> nation_ids) {
  // Only the fixed group and culture names become file names.
  data::util::OrderedSet<std::string> packs;
  const auto& styles = citizens::CITIZEN_STYLES();
  for (const auto& nation : nation_ids) {
    const auto row = styles.find(std::string_view(nation));
    if (row == styles.end()) continue;
    for (const auto code : row->second) {
      // The code is cut at its first "_" (a code without one stays whole): "china_x" becomes
      // "china", group "eastasia", pack "people_eastasia.bin".
      if (const auto group = style_group(code.substr(0, code.find('_')))) {
        packs.insert("people_" + std::string(*group) + ".bin");
      }
    }
  }
  for (const auto culture : cultures::cultures_of(nation_ids)) {
    for (const auto pack : PACK_CULTURES) {
      if (pack == culture) packs.insert("arch_" + std::string(culture) + ".bin");
    }
  }
  return {packs.begin(), packs.end()};
}

}  // namespace render::model_keys
