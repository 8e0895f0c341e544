#pragma once
// GameData: the game's definition data for the interface scripts without a
// match (units, lines, buildings, technologies, nations, rare resources,
// map types and sizes, ages, paces, colours, covert abilities, missiles,
// meddling, city tiers, rule constants) and the game's own rules for city
// and country names. A static class: every call reads the read-only tables
// and builds fresh engine values; nothing is cached or changed.

#include <cstdint>

#include <nlohmann/json_fwd.hpp>

#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/packed_string_array.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/variant.hpp>
#include <godot_cpp/variant/vector2i.hpp>

#include "gd/src/lib/bind.hpp"

namespace data::data::nations {
struct NationDef;
}

namespace gd::data_api {

// A definition's JSON form as the scripts see it: every number a float,
// object keys in lowerCamelCase (inserted in the byte order of the source
// keys), null as nil.
godot::Variant json_variant(const nlohmann::json& value);

// A nation record with its keys written directly: "id", "name", "country",
// "the", "adjective", "power", "powerDescription", "uniques" (replaced unit
// to unique unit), "flag", "leaders".
godot::Dictionary nation_variant(const data::data::nations::NationDef& nation);

// Which explanation a definition takes on the engine side.
enum class Branch { unit, building };
// The definition's JSON form with the engine-side explanation added to its
// "description" where one applies; other records come back unchanged.
nlohmann::json with_godot_description(nlohmann::json record, Branch branch);

class GameData : public lib::bind::ScriptClass<GameData, godot::Object> {
  GDCLASS(GameData, Object)

 public:
  static const lib::bind::ClassDecl& declaration();

  static godot::Array nations();
  static godot::Array map_types();
  static int64_t map_size_tiles(const godot::String& size);
  static int64_t max_players_for(const godot::String& map_type);
  static int64_t max_players_for_size(const godot::String& map_type, const godot::String& size);
  static godot::Variant homeland(const godot::String& nation, int32_t w, int32_t h);
  static godot::Vector2i map_dims(const godot::String& map_type, const godot::String& size);
  static godot::Array ages();
  static godot::Array paces();
  static godot::PackedStringArray player_colors();
  static godot::PackedStringArray player_color_names();
  static godot::Dictionary unit_defs();
  static godot::Variant unit_def(const godot::String& id);
  static godot::Array unit_lines();
  static godot::Array building_list();
  static godot::Variant building_def(const godot::String& id);
  static godot::Variant tech_def(const godot::String& id);
  static godot::Dictionary tech_defs();
  static godot::Variant nation_def(const godot::String& id);
  static godot::Array nation_list();
  static godot::Array rare_resources();
  static godot::Dictionary resource_info();
  static godot::Dictionary abilities();
  static godot::Dictionary missiles();
  static godot::Dictionary meddle();
  static godot::Array city_tiers();
  static godot::PackedStringArray library_categories();
  static godot::PackedStringArray wonder_ids();
  static godot::Dictionary constants();
  static godot::String aa_type_for(const godot::PackedStringArray& techs);
  static bool has_rally_point(const godot::String& typ);
  static double prison_room(double age);
  static godot::String wood_amount(double n);
  static bool market_trades(const godot::String& resource, double age);
  static godot::String age_name(double age);
  static godot::String sanitize_city_name(const godot::String& raw);
  static godot::String city_name_key(const godot::String& name);
  static godot::Variant sanitize_country_name(const godot::String& raw);
  static godot::String country_name(const godot::String& country, bool the, bool start);
};

}  // namespace gd::data_api
