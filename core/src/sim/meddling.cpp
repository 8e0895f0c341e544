/*
 * Defines the two meddle actions, the checks that a pair of nations may meddle, and the meddle
 * command with its chance of exposure. meddle_command runs in a fixed order: meddle_blocker,
 * payment, then the effect (the disinformation or dissidents timer, plus funding a rising). After
 * that come the notice to the actor and one random draw compared with detect_chance. exposed
 * records the victim's grievance and casus belli and emits a "caught" event.
 */
#include "core/src/sim/meddling.hpp"

#include <cstddef>
#include <string>

#include "core/src/sim/camp.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/opinion.hpp"
#include "core/src/sim/people.hpp"
#include "core/src/sim/rebellion.hpp"
#include "core/src/sim/slots.hpp"
#include "data/src/data/ages.hpp"
#include "data/src/util/js.hpp"

namespace core::sim::meddling {

namespace {

namespace types = data::data::types;
namespace js = data::util::js;

// The order of the entries must match MeddleAction, because meddle_spec indexes by the enum value:
// fund is 0 and disinfo is 1.
std::array<MeddleSpec, 2> build_meddle() {
  types::Cost fund{};
  fund.set(types::Res::wealth, 200);
  types::Cost disinfo{};
  disinfo.set(types::Res::wealth, 300);
  disinfo.set(types::Res::knowledge, 200);
  return {
      MeddleSpec{.cost = fund,
                 .label = "Fund dissidents",
                 .phrase = "funding rebels in",
                 .min_age = 3,
                 .base_risk = 0.25},
      MeddleSpec{.cost = disinfo,
                 .label = "Disinformation",
                 .phrase = "spreading lies in",
                 .min_age = 8,
                 .base_risk = 0.2},
  };
}

// Funding a nation pays the first rising still going against it.
void meddle_fund_rising(game::Game& g, std::int32_t actor, std::int32_t target, double wealth) {
  // Only the first unfinished rising against the target is funded. Its funded_until is extended
  // from the later of now and its end: at tick 1000 with an end of 2500 the new end is 5500. The
  // wealth goes to the rising's own slot. With no such rising, nothing is funded.
  for (std::size_t i = 0; i < g.movements.size(); ++i) {
    if (g.movements[i].parent != target || g.movements[i].stage == rebellion::MovementStage::done) continue;
    rebellion::Movement row = g.movements[i];
    row.funded_until = js::max(g.tick, row.funded_until) + MEDDLE_TICKS;
    game::player_at(g, row.slot).res[types::idx(types::Res::wealth)] += wealth;
    g.movements[i] = std::move(row);
    if (g.tactics_on()) camp::sponsored(g, i, actor);
    return;
  }
}

}  // namespace

// The table is built on the first call and only read after that.
const std::array<MeddleSpec, 2>& MEDDLE() {
  static const std::array<MeddleSpec, 2> table = build_meddle();
  return table;
}

const MeddleSpec& meddle_spec(MeddleAction action) { return MEDDLE().at(static_cast<std::size_t>(action)); }

bool may_meddle(const game::Game& game, std::int32_t actor, std::int32_t target) {
  const player::Player* a = game::find_player(game, actor);
  const player::Player* t = game::find_player(game, target);
  // Unknown slots are refused before any player field is read, and so is meddling in oneself.
  if (a == nullptr || t == nullptr || actor == target) return false;
  if (!a->alive || !t->alive || a->movement || t->movement) return false;
  return !game.same_team(actor, target) && !game.is_ally(actor, target) && game.has_met(actor, target);
}

std::optional<std::string> meddle_blocker(const game::Game& game, std::int32_t actor, std::int32_t target,
                                          MeddleAction action) {
  if (!may_meddle(game, actor, target)) return std::string("Not possible");
  const MeddleSpec& spec = meddle_spec(action);
  // For example, disinfo needs age 8, so an actor at age 6 is told the name of age 8.
  if (spec.min_age > game::player_at(game, actor).age)
    return "Needs the " + std::string(data::data::ages::age_name(spec.min_age)) + " Age";
  return std::nullopt;
}

// Worked example: base 0.25 doubles to 0.5 for a totalitarian victim, becomes 0.7 if the victim
// has counter intelligence, and drops to 0.42 if the meddler also has it. The result is clamped to
// between 0.05 and 0.9.
double detect_chance(const game::Game& game, std::int32_t actor, std::int32_t target, double base) {
  const player::Player& victim = game::player_at(game, target);
  const player::Player& meddler = game::player_at(game, actor);
  double c = base;
  if (people::totalitarian(victim)) c *= 2;
  if (victim.techs.contains("counter_intelligence")) c += 0.2;
  if (meddler.techs.contains("counter_intelligence")) c *= 0.6;
  return js::min(js::max(c, 0.05), 0.9);
}

void exposed(game::Game& game, std::int32_t actor, std::int32_t target, std::string_view detail) {
  player::Player& victim = game::player_at(game, target);
  game::player_at(game, actor);
  opinion::harm(game, actor, target, opinion::MemoryKind::plot, detail, 40, 2700);
  victim.plot_exposed_at = game.tick;
  // The casus belli is set to end 12000 ticks from now, replacing any earlier expiry held against
  // this actor.
  victim.casus_belli.insert_or_assign(actor, game.tick + EXPOSED_CASUS_BELLI_TICKS);
  game.events.emplace_back(commands::ev::Meddle{
      .kind = commands::MeddleKind::caught, .actor = actor, .victim = target, .detail = std::string(detail)});
}

void meddle_command(game::Game& game, std::int32_t actor, std::int32_t target, MeddleAction action) {
  // Any blocker, or a failed payment, ends the command with no change and no draw.
  if (meddle_blocker(game, actor, target, action)) return;
  const MeddleSpec& spec = meddle_spec(action);
  if (!game::player_at(game, actor).pay(spec.cost)) return;
  player::Player& victim = game::player_at(game, target);
  if (action == MeddleAction::disinfo) {
    // The timer extends from the later of now and its current end. At tick 1000, an end of 500
    // becomes 4000 and an end of 2000 becomes 5000.
    victim.disinfo_until = js::max(game.tick, victim.disinfo_until) + MEDDLE_TICKS;
  } else {
    victim.dissidents_until = js::max(game.tick, victim.dissidents_until) + MEDDLE_TICKS;
    // The rising receives the same wealth the actor paid for funding.
    meddle_fund_rising(game, actor, target, spec.cost.at(types::Res::wealth));
  }
  game.notice(actor, "meddle-" + std::to_string(target),
              "Your agents are at work in " + people::country_of(game::player_at(game, target), false) + ".",
              1, commands::NoticeLevel::info);
  // The draw comes after the effect has been applied, so a caught meddler keeps what it bought.
  // Exposure happens when the chance exceeds the draw.
  const double u = game.rng.next();
  if (detect_chance(game, actor, target, spec.base_risk) > u) exposed(game, actor, target, spec.phrase);
}

}  // namespace core::sim::meddling
