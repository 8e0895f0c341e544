/*
 * Rebellion helpers that other simulation code calls. They cover the save field list of a rising,
 * checks that each rising names real player slots, rebel events pushed onto the game's event list,
 * units and buildings changing sides, lookups of arms lines and nearby defenders, and taking away
 * and giving back a player's forms of government. Most functions work straight on the game: they
 * edit units, buildings or players, then mark the caches they touch as dirty. They also push
 * events or notices for other code to report.
 */
#include "core/src/sim/rebellion.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <variant>

#include "core/src/defs.hpp"
#include "core/src/sim/entities.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/government.hpp"
#include "core/src/sim/missiles.hpp"
#include "core/src/sim/path_store.hpp"
#include "core/src/sim/positions.hpp"
#include "core/src/sim/slots.hpp"
#include "core/src/state/codec.hpp"
#include "data/src/data/units.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"
#include "data/src/util/record_msgpack.hpp"

namespace core::sim::rebellion {

// The rising's fields, in saved order. Kept here rather than beside the
// struct: only the codec needs it, and every file that includes the world
// would otherwise pay for it.
constexpr auto record_of(const Movement*) {
  namespace rec = data::util::record;
  using M = Movement;
  // RecordCodec reads and writes a Movement through this list, so its order and names are the save
  // format itself.
  return rec::fields(
      "Movement", rec::field("slot", &M::slot), rec::field("parent", &M::parent),
      rec::field("liberation", &M::liberation), rec::field("origin", &M::origin),
      rec::field("leader", &M::leader), rec::field("stage", &M::stage), rec::field("target", &M::target),
      rec::field("talk", &M::talk), rec::field("tried", &M::tried), rec::field("site", &M::site),
      rec::field("hold", &M::hold), rec::field("started_at", &M::started_at),
      rec::field("spoke_at", &M::spoke_at), rec::field("funded_until", &M::funded_until),
      rec::field("arms", &M::arms), rec::field("hq", &M::hq), rec::field("hq_lost_at", &M::hq_lost_at),
      rec::field("no_site", &M::no_site), rec::field("sponsors", &M::sponsors),
      rec::field("marked", &M::marked), rec::field("revealed", &M::revealed),
      rec::field("arms_turn", &M::arms_turn), rec::field("alarm_at", &M::alarm_at),
      rec::field("cause", &M::cause), rec::field("traits", &M::traits),
      rec::field("recruiters", &M::recruiters), rec::field("next_incursion", &M::next_incursion),
      rec::field("atrocities", &M::atrocities), rec::field("proclaimed", &M::proclaimed),
      rec::field("asked_at", &M::asked_at), rec::field("ultimatum_at", &M::ultimatum_at),
      rec::field("betrayed", &M::betrayed), rec::field("pact_turn", &M::pact_turn));
}

namespace {

namespace types = ::data::data::types;

// The forms of government, in pairs, in the order a fallen government is
// set aside.
constexpr std::array<std::string_view, 6> GOVERNMENT_FORMS = {"despotism", "republic",  "monarchy",
                                                              "democracy", "socialism", "capitalism"};

// Sent as a warning notice by suspend_government; GOVERNMENT_RESTORED is the good-news notice sent
// by restore_government.
constexpr std::string_view GOVERNMENT_FALLEN =
    "Your government has fallen with your capital! Retake it to restore it.";
constexpr std::string_view GOVERNMENT_RESTORED = "Your capital is yours again, and your government restored.";

// Returns quietly for a valid slot; otherwise stops with a fatal error naming the row, the role of
// the field, the slot and the player count.
void rebellion_check_slot(const game::Game& game, std::size_t row, std::string_view what, std::int32_t slot) {
  if (game::valid_slot(game, slot)) return;
  ::data::util::fatal("movements: row " + std::to_string(row) + " names " + std::string(what) + " " +
                      std::to_string(slot) + " of " + std::to_string(game.players.size()) + " players");
}

}  // namespace

// ---------------------------------------------------------------- the list of risings

const Movement* faith_rising(const game::Game& game, std::int32_t slot) {
  // Returns the first rising of this slot that is not done and has the faith cause, or null. The
  // pointer points into game.movements, so anything that changes that vector can leave it
  // dangling.
  for (const Movement& m : game.movements) {
    if (m.slot == slot && m.stage != MovementStage::done && m.cause == rebels::Cause::faith) return &m;
  }
  return nullptr;
}

// Slot and parent are always checked, but origin only when it is not -1, which marks no origin.
void check_movements(const game::Game& game) {
  for (std::size_t i = 0; i < game.movements.size(); ++i) {
    const Movement& m = game.movements[i];
    rebellion_check_slot(game, i, "slot", m.slot);
    rebellion_check_slot(game, i, "parent", m.parent);
    if (m.origin != -1) rebellion_check_slot(game, i, "origin", m.origin);
  }
}

// The event carries a map position only when `at` names a unit that still exists; a missing or
// gone unit just leaves unit_at unset.
void rebel_event(game::Game& game, std::int32_t slot, std::int32_t parent, RebelEventKind kind,
                 std::optional<std::uint32_t> at, std::string_view detail, std::optional<std::int32_t> to) {
  commands::RebelEventArgs args{
      .kind = kind, .slot = slot, .parent = parent, .detail = std::string(detail), .to = to};
  if (at) {
    if (const entities::Unit* unit = game.ents.find_unit(*at)) args.unit_at = std::pair{unit->x, unit->z};
  }
  game.events.emplace_back(commands::rebel_event(std::move(args)));
}

// ---------------------------------------------------------------- people and property changing sides

void transform_unit(game::Game& game, std::uint32_t unit, std::string_view type) {
  // An unknown type name leaves the unit as it was.
  const types::UnitDef* to = defs::unit_def_opt(type);
  if (to == nullptr) return;
  entities::Unit& u = game.um(unit);
  player::Player& owner = game::player_at(game, u.owner);
  // Keeps the share of health across the change. Example: 30 of 60 hp gives 0.5, and a new type
  // with 100 hp then gets 50. The max with 1 guards against a zero divisor and keeps the unit
  // alive.
  const double fraction = u.hp / data::util::js::max(1, owner.unit_stats(u.typ).hp);
  // Uses the old def before it is replaced, so the owner's pop changes by the difference between
  // the two types.
  owner.pop += to->pop - u.def->pop;
  u.typ = state::codec::intern(to->id);
  u.def = to;
  u.hp = data::util::js::max(1, fraction * owner.unit_stats(u.typ).hp);
  // The old orders, queue and path belonged to the old type, so the unit ends idle and still.
  u.order = entities::Order(entities::order_kind::Idle{});
  u.queue.clear();
  path_store::drop(u.path);
  u.moving = false;
}

void seize_building(game::Game& game, std::uint32_t building, std::int32_t new_owner) {
  entities::Building& b = game.bm(building);
  const std::int32_t previous = b.owner;
  player::Player* before = game::find_player(game, previous);
  // A silo's missiles are lost with it; they never change hands.
  const bool silo = b.typ == "missile_silo";
  // The silo is emptied while the old owner still holds it, so the missiles are taken from that
  // owner's stock.
  if (silo && before != nullptr) missiles::empty_silo(game, building, previous);

  // The queue is moved out before the owner changes. Each item's payment goes back to the old
  // owner, and tech items leave that owner's research list so the tech can be queued again.
  std::vector<entities::QueueItem> queue = std::move(game.bm(building).queue);
  game.bm(building).queue.clear();
  if (before != nullptr) {
    for (const entities::QueueItem& item : queue) {
      std::visit([&](const auto& i) { before->refund(i.paid, 1); }, item);
      if (const auto* tech = std::get_if<entities::queue_item::Tech>(&item))
        before->researching.erase(tech->tech);
    }
  }

  // The workers list is moved out too; only workers that still exist are released from work.
  std::vector<std::uint32_t> workers = std::move(game.bm(building).workers);
  game.bm(building).workers.clear();
  for (const std::uint32_t worker : workers) {
    if (game.unit(worker) != nullptr) game.release_work(worker);
  }

  entities::Building& taken = game.bm(building);
  taken.owner = new_owner;
  taken.rally_set = false;
  // Bumping the roster version and marking the hashes dirty makes other code rebuild what depends
  // on who owns what. Territory is redone only when the building projects some.
  ++game.roster_version;
  game.building_hash_dirty = true;
  if (taken.def != nullptr && taken.def->territory.value_or(0) != 0) game.territory.dirty = true;
  // The queue held missiles in the making, counted in the old owner's stock.
  if (silo && before != nullptr) missiles::recount_missiles(game, previous);
}

// Uses the first variant of the line. Returns null for an unknown line, an empty line, a line that
// is not on land or a civilian one. With check_age, a variant above the given age is also
// rejected, and writing the test as !(age >= …) rejects a NaN age as well.
const types::UnitDef* arms_line(std::string_view line, bool check_age, double age) {
  const auto& lines = data::data::units::UNIT_LINES();
  const auto it = lines.find(line);
  if (it == lines.end() || it->second.variants.empty()) return nullptr;
  const types::UnitDef& def = defs::unit_def(it->second.variants.front());
  if (def.domain != types::Domain::land || def.cls == types::UnitClass::civilian) return nullptr;
  if (check_age && !(age >= def.age)) return nullptr;
  return &def;
}

double defenders(const game::Game& game, std::int32_t player, double x, double z, double radius) {
  double count = 0;
  // Counts units within the radius that belong to the player or an ally, are not inside anything,
  // have a def and can attack. Civilians and units with zero attack are left out.
  game.unit_hash.query(x, z, radius, game::unit_position(game), [&](std::uint32_t id) {
    const entities::Unit* u = game.unit(id);
    if (u == nullptr || u->inside != 0 || u->def == nullptr) return;
    if (u->owner != player && !(game.relation(u->owner, player) == game::ALLIANCE)) return;
    if (u->def->cls == types::UnitClass::civilian || !(u->def->attack > 0)) return;
    ++count;
  });
  return count;
}

// ---------------------------------------------------------------- governments

void suspend_government(game::Game& game, std::int32_t player) {
  // Only the forms the player actually holds are gathered; a player with none gets no notice and
  // no change.
  player::Player& p = game::player_at(game, player);
  std::vector<std::string> fallen;
  for (const std::string_view form : GOVERNMENT_FORMS) {
    if (p.techs.contains(form)) fallen.emplace_back(form);
  }
  if (fallen.empty()) return;
  for (const std::string& form : fallen) {
    p.techs.erase(form);
    // A form suspended by an earlier fall stays suspended: dropping the old
    // list would lose it for good, since it is no longer in `techs`.
    if (std::find(p.suspended.begin(), p.suspended.end(), form) == p.suspended.end())
      p.suspended.push_back(form);
  }
  // Resets the patriot tier to 0 and kills the player's patriot if there is one, then refreshes
  // the player's modifiers so the lost forms stop applying.
  p.line_tier.insert_or_assign("patriot", 0);
  if (const std::optional<std::uint32_t> patriot = government::patriot_of(game, player))
    game.kill_unit(*patriot, -1);
  game.refresh_player_mods(static_cast<std::size_t>(player));
  game.events.emplace_back(commands::ev::Notice{
      .player = player, .text = std::string(GOVERNMENT_FALLEN), .level = commands::NoticeLevel::warn});
}

// Does nothing when no form is suspended. exchange empties the list in the same step, so a second
// call restores nothing twice.
void restore_government(game::Game& game, std::int32_t player) {
  player::Player& p = game::player_at(game, player);
  if (p.suspended.empty()) return;
  const std::vector<std::string> back = std::exchange(p.suspended, {});
  for (const std::string& form : back) p.techs.insert(form);
  game.refresh_player_mods(static_cast<std::size_t>(player));
  game.events.emplace_back(commands::ev::Notice{
      .player = player, .text = std::string(GOVERNMENT_RESTORED), .level = commands::NoticeLevel::good});
}

}  // namespace core::sim::rebellion

namespace data::util::record {

using core::sim::rebellion::Movement;

// Both directions go through RecordCodec, which walks the field list from record_of.
void Codec<Movement>::write(msgpack::Writer& w, const Movement& v) { RecordCodec<Movement>::write(w, v); }
void Codec<Movement>::read(msgpack::Reader& r, Movement& v) { RecordCodec<Movement>::read(r, v); }

}  // namespace data::util::record
