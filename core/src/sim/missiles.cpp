// Missile types and silos: a silo holds one missile at a time, paid when it
// is ordered and counted in its nation's stock from then on, loaded when
// its production finishes, and lost with the silo.

#include "core/src/sim/missiles.hpp"

#include <cstddef>
#include <limits>
#include <string>
#include <variant>

#include "core/src/defs.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/entities.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/slots.hpp"
#include "core/src/state/codec.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"
#include "data/src/util/record_msgpack.hpp"

namespace core::sim::missiles {

namespace {

namespace js = ::data::util::js;

// A silo holds this many queue items at most, missiles or not.
constexpr std::size_t SILO_QUEUE_LIMIT = 5;

// Calls `fn` with the line of each missile the silo holds or builds, in the
// order of silo_load, without making the list.
template <class F>
void each_loaded(const entities::Building& silo, F&& fn) {
  // Loaded ammunition comes first, then queued missiles, which is the order silo_load promises.
  for (const std::string& line : silo.ammo) fn(std::string_view(line));
  for (const entities::QueueItem& item : silo.queue) {
    const auto* unit = std::get_if<entities::queue_item::Unit>(&item);
    // Queue items that are not units, or whose unit definition lacks the missile flag (absent
    // counts as false), are skipped.
    if (unit != nullptr && core::defs::unit_def(unit->unit).missile.value_or(false))
      fn(std::string_view(unit->line));
  }
}

// True as soon as the silo holds or builds any missile. The walk does not stop early.
bool holds_any(const entities::Building& silo) {
  bool any = false;
  each_loaded(silo, [&](std::string_view) { any = true; });
  return any;
}

}  // namespace

// The table is built once, on the first call, as a function-local static. The order of the emplace
// calls gives the table order.
const MissileTable& MISSILES() {
  static const MissileTable table = [] {
    MissileTable t;
    // An infinite range makes every finite silo-to-target distance pass the range test.
    constexpr double unlimited = std::numeric_limits<double>::infinity();
    t.emplace("v2_rocket", MissileSpec{.range = 100,
                                       .radius = 3,
                                       .unit_damage = 220,
                                       .building_damage = 900,
                                       .speed = 16,
                                       .arc = 0.4,
                                       .nuclear = false});
    t.emplace("cruise_missile", MissileSpec{.range = 150,
                                            .radius = 3.5,
                                            .unit_damage = 300,
                                            .building_damage = 1300,
                                            .speed = 22,
                                            .arc = 0.06,
                                            .nuclear = false});
    t.emplace("nuclear_missile", MissileSpec{.range = 130,
                                             .radius = 9,
                                             .unit_damage = 4000,
                                             .building_damage = 9000,
                                             .speed = 14,
                                             .arc = 0.45,
                                             .nuclear = true});
    t.emplace("icbm", MissileSpec{.range = unlimited,
                                  .radius = 11,
                                  .unit_damage = 5000,
                                  .building_damage = 12000,
                                  .speed = 28,
                                  .arc = 0.6,
                                  .nuclear = true});
    return t;
  }();
  return table;
}

// The pointer refers into the static table and stays valid for the program's life; it is null for
// any non-missile unit type.
const MissileSpec* missile_spec(std::string_view unit_type) {
  const MissileTable& table = MISSILES();
  const auto it = table.find(unit_type);
  return it == table.end() ? nullptr : &it->second;
}

const MissileSpec& missile_of(std::string_view unit_type) {
  const MissileSpec* spec = missile_spec(unit_type);
  if (spec == nullptr) ::data::util::fatal("unknown missile " + std::string(unit_type));
  return *spec;
}

// For example, ammo {"nuke"} with one queued "missile" unit gives {"nuke", "missile"}.
std::vector<std::string> silo_load(const entities::Building& silo) {
  std::vector<std::string> out;
  each_loaded(silo, [&](std::string_view line) { out.emplace_back(line); });
  return out;
}

// Counts from scratch over every living silo of the player, so calling it again after any change
// is harmless.
void recount_missiles(game::Game& game, std::int32_t player) {
  // A silo left to a slot that is no player has nobody to count for.
  player::Player* p = game::find_player(game, player);
  if (p == nullptr) return;
  double conventional = 0, nuclear = 0;
  for (const std::uint32_t id : game.buildings) {
    const entities::Building& b = game.b(id);
    if (!b.alive || b.owner != player || b.typ != "missile_silo") continue;
    // Any line other than NUCLEAR counts as conventional. For example, ammo {"nuke"} plus a queued
    // "missile" gives a stock of {1 conventional, 1 nuclear}.
    each_loaded(b, [&](std::string_view line) { (line == NUCLEAR ? nuclear : conventional) += 1; });
  }
  p->missile_stock = {conventional, nuclear};
}

bool queue_missile(game::Game& game, std::int32_t player, std::uint32_t silo, std::string_view line,
                   bool silent) {
  entities::Building& b = game.bm(silo);
  // A silo is refused if it holds any missile, loaded or queued. Separately, a queue of five items
  // of any kind is also full.
  if (holds_any(b) || b.queue.size() >= SILO_QUEUE_LIMIT) {
    if (!silent) {
      game.notice(player, "silo-full",
                  "A Missile Silo holds one missile at a time: launch it before building another.", 20,
                  commands::NoticeLevel::warn);
    }
    return false;
  }
  player::Player& p = game::player_at(game, player);
  // The player's variant of the line decides both the unit that is built and its price.
  const std::string_view unit = p.variant_for(line);
  const ::data::data::types::Cost cost = p.unit_cost(unit);
  // Paying checks every resource against the stock with the usual 1e-6 of
  // slack, and changes nothing when one falls short.
  if (!p.pay(cost)) {
    const std::string& name = core::defs::unit_def(unit).name;
    // The silent reload uses its own notice key with a 300-tick interval, so a silo that cannot
    // reload does not repeat the warning every tick.
    if (silent) {
      game.notice(player, "reload", "Not enough resources to reload a " + name + ".", 300,
                  commands::NoticeLevel::warn);
    } else {
      game.notice(player, "afford", "Not enough resources for " + name, 5, commands::NoticeLevel::warn);
    }
    return false;
  }
  // The queued item carries the interned unit, zero progress and the cost actually paid.
  game.bm(silo).queue.push_back(entities::queue_item::Unit{
      .line = std::string(line), .unit = state::codec::intern(unit), .progress = 0, .paid = cost});
  // The missile joins the nation's stock when it is ordered, not when it is loaded.
  recount_missiles(game, player);
  return true;
}

// No capacity check is made here. Recounting leaves the stock reflecting the ammunition plus
// whatever the queue still holds.
void load_missile(game::Game& game, std::uint32_t silo, std::string_view line) {
  entities::Building& b = game.bm(silo);
  b.ammo.emplace_back(line);
  recount_missiles(game, b.owner);
}

void reload_command(game::Game& game, std::int32_t player, const commands::cmd::Reload& command) {
  entities::Building* b = game.ents.find_building(command.building);
  if (b == nullptr || !b->alive || b->owner != player || b->typ != "missile_silo") return;
  std::string_view line;
  // Any line text other than the two known ones leaves line empty, which clears the reload
  // setting.
  if (command.line && (*command.line == CONVENTIONAL || *command.line == NUCLEAR)) line = *command.line;
  // A known line the player cannot build returns early and keeps the previous setting unchanged.
  if (!line.empty() && !game::player_at(game, player).line_available(line)) return;
  b->reload = std::string(line);
}

void empty_silo(game::Game& game, std::uint32_t silo, std::int32_t owner) {
  entities::Building& b = game.bm(silo);
  // A silo with nothing loaded returns at once, keeping its reload setting and sending no notice.
  if (b.ammo.empty()) return;
  const std::size_t n = b.ammo.size();
  b.ammo.clear();
  b.reload.clear();
  // The notice key includes the silo id, and the text pluralises. For example, n = 1 gives "1
  // missile" and n = 3 gives "3 missiles".
  game.notice(owner, "silo-lost-" + std::to_string(silo),
              "A Missile Silo was lost with " + js::num_to_string(static_cast<double>(n)) + " missile" +
                  (n == 1 ? "" : "s") + " in it.",
              10, commands::NoticeLevel::warn);
  // The count is redone for `owner`, the player who held the silo, which can differ from b.owner
  // once a silo has been captured.
  recount_missiles(game, owner);
}

}  // namespace core::sim::missiles

namespace data::util::record {

// Writing and reading both delegate to the field list that record_of gives for Strike.
void Codec<core::sim::missiles::Strike>::write(msgpack::Writer& w, const core::sim::missiles::Strike& v) {
  RecordCodec<core::sim::missiles::Strike>::write(w, v);
}
void Codec<core::sim::missiles::Strike>::read(msgpack::Reader& r, core::sim::missiles::Strike& v) {
  RecordCodec<core::sim::missiles::Strike>::read(r, v);
}

}  // namespace data::util::record
