// Building model choice: a ladder of candidate keys from this culture and
// look to the design at any era, and the scale that fits the design's model
// to the building's footprint.

#include <cmath>

#include "data/src/data/buildings.hpp"
#include "render/src/model_keys.hpp"

namespace render::model_keys {

namespace {

struct SizeRow {
  double size;
  std::array<std::string_view, 32> designs;  // empty entries unused
};

const SizeRow DESIGN_SIZES[] = {
    {5, {"airport"}},
    {4, {"city", "fort", "factory"}},
    {3, {"farm",           "mine",           "dock",        "stable",       "market",        "temple",
         "senate",         "prison",         "church",      "mosque",       "mandir",        "archery",
         "samSite",        "library",        "rebelHq",     "barracks",     "ziggurat",      "gurdwara",
         "synagogue",      "siegeWorks",     "university",  "fireTemple",   "vedicAltar",    "flakBattery",
         "interceptor",    "pylonTemple",    "scienceHall", "shintoShrine", "ancestralHall", "hellenicTemple",
         "buddhistTemple", "confucianTemple"}},
    {2,
     {"tower", "aaNest", "oilWell", "granary", "smelter", "refinery", "woodcutter", "lumberMill",
      "radioTower", "oilPlatform"}},
};

const data::data::types::BuildingDef* building_def(std::string_view id) {
  const auto& defs = data::data::buildings::BUILDING_DEFS();
  const auto it = defs.find(id);
  return it == defs.end() ? nullptr : it->second;
}

std::uint8_t era_of(const BaseLook& base) {
  if (const auto* era = std::get_if<Era>(&base)) return era->n;
  return 0;
}

// The base list of a look: its own era; ancient then classical; or
// classical then ancient.
std::vector<BaseLook> base_list(const BaseLook& base) {
  if (std::holds_alternative<Ancient>(base)) return {Ancient{}, Classical{}};
  if (std::holds_alternative<Classical>(base)) return {Classical{}, Ancient{}};
  return {base};
}

double fit(double basis, double design) {
  if (basis == 0 || std::abs(basis - design) < 0.000001) return 1.0;
  return basis / design;
}

// Walks the candidates in order; the first the library holds is the key.
struct Ladder {
  const library::ModelLibrary& library;
  std::optional<std::string> found{};

  void ask(const std::string& key) {
    if (!found && library.has(key)) found = key;
  }
};

}  // namespace

std::string base_text(const BaseLook& base) {
  if (std::holds_alternative<Ancient>(base)) return "anc";
  if (std::holds_alternative<Classical>(base)) return "cls";
  return std::to_string(std::get<Era>(base).n);
}

std::string look_text(const Look& look) {
  return look.culture ? *look.culture + "/" + base_text(look.base) : base_text(look.base);
}

Look look_for(std::optional<std::string_view> culture, double age) {
  Look look;
  if (culture) look.culture = std::string(*culture);
  if (age <= 1) {
    look.base = Ancient{};
  } else if (age == 2) {
    look.base = Classical{};
  } else if (age <= 3) {
    look.base = Era{0};
  } else if (age <= 5) {
    look.base = Era{1};
  } else {
    look.base = Era{2};
  }
  return look;
}

std::string_view city_tier_name(std::uint32_t tier) {
  switch (tier) {
    case 0:
      return "citySmall";
    case 2:
      return "cityMajor";
    default:
      return "city";
  }
}

std::optional<double> design_size(std::string_view design) {
  if (design.empty()) return std::nullopt;
  for (const auto& row : DESIGN_SIZES) {
    for (const auto d : row.designs) {
      if (d == design) return row.size;
    }
  }
  return std::nullopt;
}

namespace {

// The design the building is drawn as: the one asked for, the oil
// platform's own, else its definition's model.
std::optional<std::string> design_model_of(std::string_view id,
                                           std::optional<std::string_view> design_override,
                                           const data::data::types::BuildingDef* def) {
  if (design_override) return std::string(*design_override);
  if (id == "oil_platform") return "oilPlatform";
  if (def) return def->model;
  return std::nullopt;
}

// The footprint the model is fitted to: the oil well's for the oil
// platform, else the definition's.
std::optional<double> size_basis(std::string_view id, const data::data::types::BuildingDef* def) {
  if (id == "oil_platform") {
    if (const auto* well = building_def("oil_well")) return well->size;
    return std::nullopt;
  }
  if (def) return def->size;
  return std::nullopt;
}

// A wonder: its own model, fitted to its footprint over 5.
BuildingModel wonder_model(const library::ModelLibrary& library, std::string_view id,
                           const data::data::types::BuildingDef* def, BuildingModel out) {
  out.look_key = std::string(id);
  Ladder ladder{library};
  ladder.ask("wonder:" + std::string(id));
  out.key = ladder.found;
  out.scale = fit(def ? def->size : 0.0, 5);
  return out;
}

// The design's rungs, most particular first: culture and base, base, era,
// then the design's generic models; a city tier's own model before the
// design's on each rung.
std::optional<std::string> design_key_of(const library::ModelLibrary& library, const BuildingModel& out,
                                         const Look& look, const std::optional<std::string>& tier_name) {
  Ladder ladder{library};
  const std::string design_key = "bld:" + out.design + ":";
  const auto rung = [&](const std::string& parts) {
    if (tier_name) ladder.ask("bld:" + *tier_name + ":" + parts);
    ladder.ask(design_key + parts);
  };
  const auto bases = base_list(look.base);
  if (look.culture) {
    for (const auto& b : bases) rung(*look.culture + ":" + base_text(b));
  }
  if (!std::holds_alternative<Era>(look.base)) {
    for (const auto& b : bases) rung(base_text(b));
  }
  rung(std::to_string(out.era));
  for (const char* n : {"2", "1", "0"}) ladder.ask(design_key + n);
  return ladder.found;
}

}  // namespace

BuildingModel building_model_as(const library::ModelLibrary& library, std::string_view id,
                                std::optional<std::string_view> design_override, const Look& look,
                                std::uint32_t tier) {
  const auto* def = building_def(id);
  const std::optional<std::string> design_model = design_model_of(id, design_override, def);
  BuildingModel out;
  out.design = design_model.value_or("barracks");
  out.era = era_of(look.base);
  const std::optional<double> basis = size_basis(id, def);
  if (design_model == "wonder") return wonder_model(library, id, def, std::move(out));

  const std::string text = look_text(look);
  std::optional<std::string> tier_name;
  if (design_model == "city") {
    const std::string_view name = city_tier_name(tier);
    out.look_key = std::string(id) + ":" + text + ":" + std::string(name);
    if (name != "city") tier_name = std::string(name);
  } else {
    out.look_key = std::string(id) + ":" + text;
    if (design_override) out.look_key += ":" + std::string(*design_override);
  }
  out.key = design_key_of(library, out, look, tier_name);
  out.scale = fit(basis.value_or(3.0), design_size(out.design).value_or(3.0));
  return out;
}

}  // namespace render::model_keys
