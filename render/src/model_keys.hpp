#pragma once
// Model keys: the rules that turn game state into the keys of the model
// library. Unit model names never carry the "unit:" prefix; functions that
// test one ask the library for "unit:" + name and answer the bare name. The
// order in which the rules ask the library is part of their contract.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "data/src/data/types.hpp"
#include "data/src/map/terrain.hpp"
#include "render/src/library.hpp"

namespace render::model_keys {

// What the unit drawing tells unit_model about the unit's owner.
struct UnitModelArgs {
  double age = 1;                            // the owner's age, 1..8
  std::optional<std::string_view> nation{};  // the owner's nation id
  std::optional<std::string_view> style{};   // replaces nation for the citizen style
  bool captive = false;
};

std::string unit_model(const library::ModelLibrary& library, const data::data::types::UnitDef& def,
                       std::int32_t unit_id, const UnitModelArgs& args);
// The fishing boat of an age (no library check).
std::string_view fishing_model(double age);

std::optional<std::string> node_model_key(const library::ModelLibrary& library,
                                          data::map::terrain::NodeKind kind,
                                          std::optional<std::string_view> rare, bool at_sea);
// The five keys pole, foot, bay, brace, ladder of a kit, when all are loaded.
std::optional<std::array<std::string, 5>> scaffold_kit_keys(const library::ModelLibrary& library,
                                                            std::string_view kit);
std::optional<std::string> projectile_model_key(const library::ModelLibrary& library, std::string_view name);
std::optional<std::string> projectile_glow_key(const library::ModelLibrary& library, std::string_view kind);
// "tree:" + biome name + ":" + index, whether loaded or not; none for a
// biome value without a name.
std::optional<std::string> tree_key_text(data::map::terrain::Biome biome, long long index);
std::optional<std::string> tree_model_key(const library::ModelLibrary& library,
                                          data::map::terrain::Biome biome, int index);
std::optional<std::string> rally_flag_key(const library::ModelLibrary& library);

// The people pack group of a citizen style code.
std::optional<std::string_view> style_group(std::string_view code);
// Pack file names the people and buildings of these nations need, in
// first-use order (people packs first).
std::vector<std::string> packs_for(std::span<const std::string> nation_ids);

// ---- Building model choice ----

struct Era {
  std::uint8_t n = 0;
};
struct Ancient {};
struct Classical {};
// The age look of a building.
using BaseLook = std::variant<Era, Ancient, Classical>;
std::string base_text(const BaseLook& base);

struct Look {
  std::optional<std::string> culture{};
  BaseLook base = Era{};
};
std::string look_text(const Look& look);
// The building look of an architecture culture at an age.
Look look_for(std::optional<std::string_view> culture, double age);

struct BuildingModel {
  std::string design;
  std::string look_key;
  std::optional<std::string> key{};  // absent when no candidate is loaded
  double scale = 1;
  std::uint8_t era = 0;
};

// The tier name of a city centre: 0 "citySmall", 1 "city", 2 "cityMajor",
// any other "city".
std::string_view city_tier_name(std::uint32_t tier);
std::optional<double> design_size(std::string_view design);
BuildingModel building_model_as(const library::ModelLibrary& library, std::string_view id,
                                std::optional<std::string_view> design_override, const Look& look,
                                std::uint32_t tier);

}  // namespace render::model_keys
