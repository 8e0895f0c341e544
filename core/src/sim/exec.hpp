#pragma once
// Command execution: validating and carrying out the commands of a tick,
// and the places a group of units takes when it moves together.
//
// The layouts (formation_layout, battle_layout) read no world: the client's
// formation preview links them too, so both compute the same bits. Their
// source, exec_layout.cpp, includes nothing of the Game.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/src/sim/commands_fwd.hpp"
#include "data/src/data/types_base.hpp"

// Only names: the executor's interface takes the world, the store and
// commands by reference, so its includers do not pay for their definitions.
namespace core::sim::game {
struct Game;
}  // namespace core::sim::game
namespace core::sim::entities {
class Entities;
struct CrossingMemo;
}  // namespace core::sim::entities

namespace core::sim::exec {

namespace entities = core::sim::entities;
namespace game = core::sim::game;

// ---------------------------------------------------------------- layouts (exec_layout.cpp)

// One unit of a group to lay out, in the caller's order (which settles ties).
struct FormationUnit {
  std::optional<double> facing{};  // radians; the direction (sin, cos)
  std::pair<double, double> pos{0, 0};
  double radius = 0;
  std::optional<std::string> line{};
  ::data::data::types::UnitClass cls = ::data::data::types::UnitClass::civilian;
};

// The places of a laid-out group, two numbers per input unit by input index:
// world x, z in `positions`; lateral offset and depth in `offsets`.
struct FormationLayout {
  std::vector<double> positions{};
  std::vector<double> offsets{};
  double heading = 0;
};

// The layout input of the units with these ids, read from the world; fatal
// ("no unit 7") for an id that holds no unit.
std::vector<FormationUnit> formation_units(const game::Game& game, std::span<const std::uint32_t> ids);

// Places a group around the target: heavy infantry and armour in front,
// ranged troops, leaders, siege and civilians behind in that order, cavalry
// in two wings. Without a heading the formation faces along the move, or
// keeps the group's shared facing for a short, sideways or backward move.
FormationLayout formation_layout(std::span<const FormationUnit> units, double tx, double tz,
                                 std::optional<double> heading);

// The formation layout, except that with `tactics` on a fleet of two or more
// ships is spread wider, and carriers with escorts form a carrier group:
// carriers abreast through the target, escorts in rings around them.
FormationLayout battle_layout(std::span<const FormationUnit> units, double tx, double tz,
                              std::optional<double> heading, bool tactics);

// ---------------------------------------------------------------- commands (exec.cpp)

// Whether the entity with this id is a living producer of `player`, and its
// id: a living own building (under construction too), or a living own unit
// whose definition trains units (an empty list counts). Anything else,
// including an empty slot or an id past the end, is (false, id).
std::pair<bool, std::uint32_t> own_producer(const entities::Entities& ents, std::int32_t player,
                                            std::uint32_t id);

// The units a command of `player` may move: among the first 400 ids, each
// living unit of the player once, in the order of first mention.
std::vector<std::uint32_t> own_units(const entities::Entities& ents, std::int32_t player,
                                     std::span<const std::uint32_t> ids);

// Validates and carries out one command of `player`. A broken rule of the
// world ends it with a fatal error, which the tick contains.
void exec_command(game::Game& game, std::int32_t player, const commands::Command& command);

// Tells the player that land troops cannot reach a target across water,
// with the advice that fits its research.
void unreachable_notice(game::Game& game, std::int32_t player);

// ---------------------------------------------------------------- rules told elsewhere

// A group move of the selected units to (x, z).
void exec_move(game::Game& game, std::int32_t player, std::span<const std::uint32_t> ids, bool queue,
               bool attack_move, double x, double z, std::optional<double> face);
// The order a unit gets for a target it is sent onto (gather, repair, board,
// attack, ...), given through the unit's order rules.
void smart_order(game::Game& game, std::uint32_t unit, std::uint32_t target, bool queue,
                 const std::shared_ptr<entities::CrossingMemo>& memo);
// A caravan's first trade route from a market: the best city for it, given
// as a Trade order. True when it gave the order.
bool auto_trade_route(game::Game& game, std::uint32_t unit, std::uint32_t building);
// Starts a building of `type` at (x, z) with the selected builders.
void exec_build(game::Game& game, std::int32_t player, std::span<const std::uint32_t> ids,
                const std::string& type, double x, double z, bool queue);
// Queues units of a line at a producer.
void exec_train(game::Game& game, std::int32_t player, std::uint32_t building, const std::string& unit,
                std::optional<double> count);
// Buys or sells at the market.
void exec_trade(game::Game& game, std::int32_t player, ::data::data::types::Res resource,
                commands::TradeAction action);
// Sends the selected caravans on a route with the destination.
void setup_trade_route(game::Game& game, std::int32_t player, std::span<const std::uint32_t> ids,
                       std::uint32_t target);

// ---------------------------------------------------------------- command rules of their own
// (exec_move.cpp, exec_build.cpp, exec_smart.cpp, exec_trade.cpp)

// One caravan's route from the owner's market to the target building (a
// caravan given a market of its own looks for the best city itself).
void setup_trade_route(game::Game& game, std::uint32_t unit, std::uint32_t target);
// "Name is occupied and will not work for you until it is assimilated
// (m:ss)." for the building's city.
std::string occupied_notice(const entities::Entities& ents, std::uint32_t building);
// The production and building-management commands.
void cancel_command(game::Game& game, std::int32_t player, const commands::cmd::Cancel& command);
void research_command(game::Game& game, std::int32_t player, const commands::cmd::Research& command);
void rally_command(game::Game& game, std::int32_t player, const commands::cmd::Rally& command);
void delete_command(game::Game& game, std::int32_t player, const commands::cmd::Delete& command);
void rename_command(game::Game& game, std::int32_t player, const commands::cmd::Rename& command);
void autowork_command(game::Game& game, std::int32_t player, const commands::cmd::Autowork& command);

// ---------------------------------------------------------------- group commands (exec_groups.cpp)
// Each takes the player's own selected units.

// Forms a group of the land units and one of the ships among them (two or
// more each); they leave their old groups first.
void group_command(game::Game& game, std::int32_t player, std::span<const std::uint32_t> units);
// Dissolves every group the units belong to.
void ungroup_command(game::Game& game, std::int32_t player, std::span<const std::uint32_t> units);
// Posts each group of the units around the building `target`, on the side
// where the group stands, facing outward.
void guard_command(game::Game& game, std::int32_t player, std::span<const std::uint32_t> units,
                   std::uint32_t target);

}  // namespace core::sim::exec
