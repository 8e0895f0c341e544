#pragma once
// The one place where the program's records become engine values for the
// interface scripts and where the scripts' values are read back. Every
// record has one Dictionary shape wherever it is handed out: exact key
// texts in a fixed order, ids as int, 64-bit floats as float even when
// whole, absent optionals as nil. Readers take whatever a script passes and
// never fail: input of the wrong shape gives nothing, an empty value or 0.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/variant.hpp>

#include "client/src/input/input_controller.hpp"
#include "client/src/ui/hud/deal_terms.hpp"
#include "core/src/net/client_world.hpp"
#include "core/src/net/protocol.hpp"
#include "core/src/sim/game_settings.hpp"
#include "data/src/data/types.hpp"
#include "data/src/map/terrain.hpp"

namespace client::game::session {
struct ForestReach;
}

namespace gd::session {

using client::ui::hud::deal_terms::DealDraft;
using client::ui::hud::deal_terms::DealState;
using IdPair = client::ui::hud::deal_terms::Cities;  // given, asked for
using Box = client::input::input_controller::SelectionBox;

// The thing under the pointer.
struct Pick {
  enum class Kind : std::uint8_t { unit, building, node };
  Kind kind = Kind::unit;
  std::uint32_t id = 0;
  friend bool operator==(const Pick&, const Pick&) = default;
};

// From a unit or building type id to that type's definition Dictionary (or
// nil); the Session hands in its memo, so the same Dictionary comes back.
using DefLookup = std::function<godot::Variant(std::string_view type_id)>;

// ---------------------------------------------------------------- small engine text helpers

godot::String gstr(std::string_view utf8);
std::string ustr(const godot::String& text);

// ---------------------------------------------------------------- JSON forms

// snake_case to camelCase: underscores dropped, the character after a run
// of them upper-cased by the full Unicode mapping ("x_ß" gives "xSS").
std::string camel_key(std::string_view key);

godot::Variant json_var(const nlohmann::json& value, bool camel);
// Containers nested deeper than the JSON reader accepts become null (with
// one error print per call), so a self-containing Array cannot recurse
// without end.
nlohmann::json var_json(const godot::Variant& value);
godot::Variant with_nulls(const godot::Variant& value, const std::vector<std::string_view>& keys);

// The keys every player info holds, nil where the record has none.
const std::vector<std::string_view>& info_keys();

// ---------------------------------------------------------------- writers

godot::Dictionary unit_var(const DefLookup& defs, const core::net::client_world::CUnit& unit);
godot::Array units_var(const DefLookup& defs, const std::vector<core::net::client_world::CUnit>& units);
godot::Array units_var(const DefLookup& defs,
                       const std::vector<const core::net::client_world::CUnit*>& units);
godot::Dictionary building_var(const DefLookup& defs, const core::net::client_world::CBuilding& building);
godot::Array buildings_var(const DefLookup& defs,
                           const std::vector<core::net::client_world::CBuilding>& buildings);
godot::Array buildings_var(const DefLookup& defs,
                           const std::vector<const core::net::client_world::CBuilding*>& buildings);
godot::Dictionary node_var(const core::net::client_world::CNode& node);
godot::Dictionary player_var(const core::net::client_world::PlayerView& player);
godot::Variant event_var(const core::net::protocol::ClientEvent& event);
godot::Array queue_var(const std::vector<core::net::client_world::CQueueItem>& queue);
godot::Dictionary bag_dict(const data::data::types::Cost& bag);
godot::Dictionary draft_var(const DealDraft& draft);
godot::Variant pair_var(const std::optional<std::pair<double, double>>& pair);
godot::Variant cities_var(const std::optional<IdPair>& cities);
// A woodcutter's reach: {"tiles", "wood", "shared"}, tile indices as
// PackedInt64Arrays.
godot::Dictionary forest_var(const client::game::session::ForestReach& reach);
godot::Dictionary tiles_var(double width, double height);
godot::Variant box_var(const std::optional<Box>& box);
godot::Dictionary xz(double x, double z);

// ---------------------------------------------------------------- readers

double num(const godot::Variant& value);
std::vector<std::uint32_t> ids_of(const godot::Variant& value);
data::data::types::Cost bag_of(const godot::Variant& value);
std::optional<DealDraft> draft_of(const godot::Variant& value);
std::optional<DealState> deal_state_of(const godot::Variant& value);
std::optional<std::pair<double, double>> pair_of(const godot::Variant& value);
std::optional<IdPair> cities_of(const godot::Variant& value);
core::sim::game::VictorySettings victory_of(const godot::Dictionary& value);
std::optional<data::map::terrain::MapSize> map_size_of(const godot::String& text);
data::map::terrain::MapType map_type_of(const godot::String& text);
std::optional<Pick> pick_of(const godot::Variant& value);
std::optional<std::pair<double, double>> vec2_of(const godot::Variant& value);

}  // namespace gd::session
