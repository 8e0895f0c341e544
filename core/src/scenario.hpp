#pragma once
// Scripted scenarios: the record that may ride in the match settings under
// "scenario", with its entries (resource stocks, technologies, relations,
// buildings, units, opening orders), the placement site that those entries
// name, and the map point where the viewer's camera first looks.
//
// Everything here is plain data read and written with the settings. Labels
// (the "id" of buildings and units) are exact texts; player slots are not
// checked on reading, only when a scenario is applied.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "data/src/data/types_base.hpp"
#include "data/src/util/collections.hpp"
#include "data/src/util/fields.hpp"

namespace data::util::msgpack {
class Writer;
class Reader;
}  // namespace data::util::msgpack

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game

namespace core::sim::placement {
struct PlacementResult;
}  // namespace core::sim::placement

namespace data::map::terrain {
struct GameMap;
}  // namespace data::map::terrain

namespace core::scenario {

// ---------------------------------------------------------------- sites

// The anchor of a site given relative to a player.
enum class Near : std::uint8_t { capital, coast, water };

// The enumerations of a scenario are given by name only, never by position.
constexpr auto enum_of(const Near*) {
  namespace rec = data::util::record;
  return rec::names("Near", rec::names_only, {"capital", "coast", "water"});
}

// A map position given outright.
struct SiteAt {
  double x = 0;
  double z = 0;
  bool operator==(const SiteAt&) const = default;
};

// An anchor of player `of` (the caller's default player when absent),
// shifted by (dx, dz); an absent offset counts as 0.
struct SiteNear {
  Near near = Near::capital;
  std::optional<std::int32_t> of;
  std::optional<double> dx;
  std::optional<double> dz;
  bool operator==(const SiteNear&) const = default;
};

constexpr auto record_of(const SiteAt*) {
  namespace rec = data::util::record;
  return rec::fields("SiteAt", rec::field("x", &SiteAt::x), rec::field("z", &SiteAt::z));
}
constexpr auto record_of(const SiteNear*) {
  namespace rec = data::util::record;
  return rec::fields("SiteNear", rec::omit_absent,         //
                     rec::field("near", &SiteNear::near),  //
                     rec::field("of", &SiteNear::of),      //
                     rec::field("dx", &SiteNear::dx),      //
                     rec::field("dz", &SiteNear::dz));
}

// A placement site. Its JSON form carries no tag: an object with "x" and "z"
// is a position whatever else it holds, else it must be an anchor.
using Site = std::variant<SiteAt, SiteNear>;

// The untagged JSON form of a site, for `rec::via` (scenario_json.hpp).
struct SiteCodec;

// ---------------------------------------------------------------- resources, technologies, relations

// Sets resource amounts of player `owner` (slot 0 when absent); amounts
// replace the stock, resources left unset keep theirs.
struct ScenarioResources {
  std::optional<std::int32_t> owner;
  data::data::types::Cost set;
  bool operator==(const ScenarioResources&) const = default;
};

// Adds technology ids, in order, to player `owner` (slot 0 when absent).
struct ScenarioTechs {
  std::optional<std::int32_t> owner;
  std::vector<std::string> ids;
  bool operator==(const ScenarioTechs&) const = default;
};

enum class ScenarioRel : std::uint8_t { allied, war, peace };

constexpr auto enum_of(const ScenarioRel*) {
  namespace rec = data::util::record;
  return rec::names("ScenarioRel", rec::names_only, {"allied", "war", "peace"});
}

// The world's relation byte (0 peace, 1 war, 2 alliance) that a scenario
// relation stands for.
constexpr std::uint8_t game_relation(ScenarioRel r) {
  return static_cast<std::uint8_t>(2 - static_cast<int>(r));
}

// Fixes the relation between players `a` and `b`, in both directions.
struct ScenarioRelation {
  std::int32_t a = 0;
  std::int32_t b = 0;
  ScenarioRel rel = ScenarioRel::allied;
  bool operator==(const ScenarioRelation&) const = default;
};

// ---------------------------------------------------------------- buildings and units

// One building placed on the map. `built` absent means finished; `ammo`
// matters only to a missile silo.
struct ScenarioBuilding {
  std::optional<std::string> id;
  std::string type;
  std::optional<std::int32_t> owner;
  Site at;
  std::optional<bool> built;
  std::optional<std::vector<std::string>> ammo;
  bool operator==(const ScenarioBuilding&) const = default;
};

// A group of units created at a site, or parked as aircraft at the base
// that the label `base` names (`at` is required all the same). `type` is a
// unit line or a unit type; `exact` takes it as a unit type unchanged.
struct ScenarioUnit {
  std::optional<std::string> id;
  std::string type;
  std::optional<bool> exact;
  std::optional<std::int32_t> owner;
  Site at;
  std::optional<double> count;
  std::optional<std::string> base;
  bool operator==(const ScenarioUnit&) const = default;
};

// ---------------------------------------------------------------- opening orders

// The units of an order: one label, or a list of labels (a list of one stays
// a list).
using Who = std::variant<std::string, std::vector<std::string>>;

// The untagged JSON form of `Who`, for `rec::via` (scenario_json.hpp).
struct WhoCodec;

enum class OrderDo : std::uint8_t {
  move,
  attackMove,
  attack,
  recall,
  ground,
  defend,
  trade,
  explore,
  build,
  gather
};

constexpr auto enum_of(const OrderDo*) {
  namespace rec = data::util::record;
  return rec::names(
      "OrderDo", rec::names_only,
      {"move", "attackMove", "attack", "recall", "ground", "defend", "trade", "explore", "build", "gather"});
}

// One opening order: the units of `who` do `do_`; `at` and `face` serve the
// two moves, `target` the verbs that need an object.
struct ScenarioOrder {
  Who who;
  OrderDo do_ = OrderDo::move;
  std::optional<Site> at;
  std::optional<double> face;
  std::optional<std::string> target;
  bool operator==(const ScenarioOrder&) const = default;
};

// ---------------------------------------------------------------- the scenario

// A scripted start. An absent list and an empty one are kept apart, though
// both add nothing; `settle_ticks` counts the ticks run after everything is
// placed (a fraction counts as one more).
struct ScenarioSpec {
  std::optional<std::vector<ScenarioResources>> resources;
  std::optional<std::vector<ScenarioTechs>> techs;
  std::optional<std::vector<ScenarioRelation>> relations;
  std::optional<std::vector<ScenarioBuilding>> buildings;
  std::optional<std::vector<ScenarioUnit>> units;
  std::optional<std::vector<ScenarioOrder>> orders;
  std::optional<Site> camera;
  std::optional<double> settle_ticks;
  bool operator==(const ScenarioSpec&) const = default;
};

// A map position in tile units; the scenario camera point.
struct Point {
  double x = 0;
  double z = 0;
  bool operator==(const Point&) const = default;
};

constexpr auto record_of(const ScenarioResources*) {
  namespace rec = data::util::record;
  return rec::fields("ScenarioResources", rec::omit_absent,           //
                     rec::field("owner", &ScenarioResources::owner),  //
                     rec::field("set", &ScenarioResources::set));
}
constexpr auto record_of(const ScenarioTechs*) {
  namespace rec = data::util::record;
  return rec::fields("ScenarioTechs", rec::omit_absent,           //
                     rec::field("owner", &ScenarioTechs::owner),  //
                     rec::field("ids", &ScenarioTechs::ids));
}
constexpr auto record_of(const ScenarioRelation*) {
  namespace rec = data::util::record;
  return rec::fields("ScenarioRelation",                     //
                     rec::field("a", &ScenarioRelation::a),  //
                     rec::field("b", &ScenarioRelation::b),  //
                     rec::field("rel", &ScenarioRelation::rel));
}
constexpr auto record_of(const ScenarioBuilding*) {
  namespace rec = data::util::record;
  return rec::fields("ScenarioBuilding", rec::omit_absent,                          //
                     rec::field("id", &ScenarioBuilding::id),                       //
                     rec::field("type", &ScenarioBuilding::type),                   //
                     rec::field("owner", &ScenarioBuilding::owner),                 //
                     rec::field("at", &ScenarioBuilding::at, rec::via<SiteCodec>),  //
                     rec::field("built", &ScenarioBuilding::built),                 //
                     rec::field("ammo", &ScenarioBuilding::ammo));
}
constexpr auto record_of(const ScenarioUnit*) {
  namespace rec = data::util::record;
  return rec::fields("ScenarioUnit", rec::omit_absent,                          //
                     rec::field("id", &ScenarioUnit::id),                       //
                     rec::field("type", &ScenarioUnit::type),                   //
                     rec::field("exact", &ScenarioUnit::exact),                 //
                     rec::field("owner", &ScenarioUnit::owner),                 //
                     rec::field("at", &ScenarioUnit::at, rec::via<SiteCodec>),  //
                     rec::field("count", &ScenarioUnit::count),                 //
                     rec::field("base", &ScenarioUnit::base));
}
// A short array may leave off "at", "face" and "target".
constexpr auto record_of(const ScenarioOrder*) {
  namespace rec = data::util::record;
  return rec::fields("ScenarioOrder", rec::omit_absent,                                     //
                     rec::field("who", &ScenarioOrder::who, rec::via<WhoCodec>),            //
                     rec::field("do", &ScenarioOrder::do_),                                 //
                     rec::field("at", &ScenarioOrder::at, rec::via<SiteCodec>, rec::dflt),  //
                     rec::field("face", &ScenarioOrder::face, rec::dflt),                   //
                     rec::field("target", &ScenarioOrder::target, rec::dflt));
}
// Every field may be left off the end of the array form.
constexpr auto record_of(const ScenarioSpec*) {
  namespace rec = data::util::record;
  return rec::fields("ScenarioSpec", rec::omit_absent,                                             //
                     rec::field("resources", &ScenarioSpec::resources, rec::dflt),                 //
                     rec::field("techs", &ScenarioSpec::techs, rec::dflt),                         //
                     rec::field("relations", &ScenarioSpec::relations, rec::dflt),                 //
                     rec::field("buildings", &ScenarioSpec::buildings, rec::dflt),                 //
                     rec::field("units", &ScenarioSpec::units, rec::dflt),                         //
                     rec::field("orders", &ScenarioSpec::orders, rec::dflt),                       //
                     rec::field("camera", &ScenarioSpec::camera, rec::via<SiteCodec>, rec::dflt),  //
                     rec::field("settleTicks", &ScenarioSpec::settle_ticks, rec::dflt));
}
// Saved as the map {"x": x, "z": z} of two float 64 values.
constexpr auto record_of(const Point*) {
  namespace rec = data::util::record;
  return rec::fields("Point", rec::field("x", &Point::x), rec::field("z", &Point::z));
}

// ---------------------------------------------------------------- sites on the map

// Where the coast search found land beside open water: the centre of the
// coastal land tile, the centre of the open-water square, and the distance
// from the reference point to the land tile's corner.
struct CoastFind {
  Point land{};
  Point water{};
  double distance = 0;
  bool operator==(const CoastFind&) const = default;
};

// The failure of a scenario's application: the whole message, which always
// begins with "Scenario: ".
struct ScenarioError {
  std::string text{};
  bool operator==(const ScenarioError&) const = default;
};
std::ostream& operator<<(std::ostream& out, const ScenarioError& error);

// The map point of a site. A near-form site takes player `of`, else
// `default_player`; its home point is that player's capital city, else its
// first building, else its start, else the map's centre. "coast" and
// "water" fail when the map has no open water beside land.
std::variant<Point, ScenarioError> resolve(const sim::game::Game& game, const Site& site,
                                           std::int32_t default_player);

// The coastal land tile nearest to (x, z) that has a 5 x 5 square of open
// water five tiles off in one of the four axis directions; none on a map
// without one. Tiles nearer than 2 to the edge are never taken, and the
// earlier tile (row, then column) wins a tie.
std::optional<CoastFind> nearest_coast(const data::map::terrain::GameMap& map, double x, double z);
std::optional<CoastFind> nearest_coast(const sim::game::Game& game, double x, double z);

// Whether the tile under the point is on the map and water.
bool water_at(const data::map::terrain::GameMap& map, Point p);
// Whether the 5 x 5 tiles around the point are all on the map and water.
bool deep_water(const data::map::terrain::GameMap& map, Point p);

// ---------------------------------------------------------------- application

// What a label names: one building, or the units of one entry in the order
// they were made (possibly none).
struct LabelledBuilding {
  std::uint32_t id = 0;
  bool operator==(const LabelledBuilding&) const = default;
};
struct LabelledUnits {
  std::vector<std::uint32_t> ids{};
  bool operator==(const LabelledUnits&) const = default;
};
using Labelled = std::variant<LabelledBuilding, LabelledUnits>;

// Labels in the order first defined; a later definition replaces the value
// and keeps the place.
using Labels = data::util::OrderedMap<std::string, Labelled>;

// A scenario applied: the camera point when it names one, and its labels.
struct ScenarioResult {
  std::optional<Point> camera{};
  Labels labels{};
};

// Where a building of `type` owned by `owner` may stand nearest to `at`:
// the first candidate accepted by the placement rules, ring by ring out to
// 24 tiles, with the age and territory rules waived. None when no
// candidate is accepted or `owner` names no player.
std::optional<sim::placement::PlacementResult> find_building_site(const sim::game::Game& game,
                                                                  std::string_view type, Point at,
                                                                  std::int32_t owner);

// Applies a scenario to a freshly built world: stocks, technologies,
// relations, buildings, units, opening orders (queued as the players'
// commands), settling ticks and the camera, in that order, stopping at the
// first error. On an error the world is half changed and must be dropped.
std::variant<ScenarioResult, ScenarioError> apply_scenario(sim::game::Game& game, const ScenarioSpec& spec);

// No scenario creates more units, or runs more settling ticks, than this:
// larger counts would freeze the start of a match.
inline constexpr double MAX_SCENARIO_UNITS = 10000;
inline constexpr double MAX_SETTLE_TICKS = 3000;

}  // namespace core::scenario

// The scenario's JSON forms (declared in scenario_json.hpp) and the point's
// MessagePack form, expanded once in scenario.cpp.
template <>
struct data::util::record::Codec<::core::scenario::ScenarioSpec>;

template <>
struct data::util::record::Codec<::core::scenario::Point> {
  using Point = ::core::scenario::Point;
  static void write(msgpack::Writer& w, const Point& v);
  static void read(msgpack::Reader& r, Point& v);
};
