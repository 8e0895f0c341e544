// Recognition of breakaway states: it pleases the state, angers its parent
// and is announced to everyone concerned.

#include <algorithm>
#include <string>

#include "core/src/sim/events.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/meddling.hpp"
#include "core/src/sim/opinion.hpp"
#include "core/src/sim/people.hpp"
#include "core/src/sim/rebellion.hpp"
#include "core/src/sim/slots.hpp"

namespace core::sim::meddling {

namespace {

// A rising may be recognised only while it has made itself known and goes
// on.
bool recognition_open_rising(const game::Game& g, std::int32_t slot) {
  // A movement counts only when it sits in the given slot, has been proclaimed and has not reached
  // the done stage. Any one such movement is enough.
  return std::any_of(g.movements.begin(), g.movements.end(), [&](const rebellion::Movement& m) {
    return m.slot == slot && m.proclaimed && m.stage != rebellion::MovementStage::done;
  });
}

}  // namespace

// Refuses anyone missing from the players, a dead recognizer, a recognizer that is itself a
// movement, a dead state, a state with no parent, self or parent recognition, a repeat, and
// players who have not met.
bool can_recognize(const game::Game& game, std::int32_t recognizer, std::int32_t state) {
  const player::Player* r = game::find_player(game, recognizer);
  const player::Player* s = game::find_player(game, state);
  if (r == nullptr || s == nullptr) return false;
  if (!r->alive || r->movement || !s->alive) return false;
  // A state still fighting as a movement needs tactics on and an open rising in its slot. Any
  // other state needs a slot.
  if (s->movement ? !(game.tactics_on() && recognition_open_rising(game, state)) : !s->slot) return false;
  const std::int32_t parent = s->rebel_of;
  // A negative rebel_of means the state broke away from nobody, so there is nothing to recognise.
  if (parent < 0 || recognizer == parent || recognizer == state) return false;
  // The search is linear even though recognize keeps the list sorted.
  if (std::find(s->recognized_by.begin(), s->recognized_by.end(), recognizer) != s->recognized_by.end())
    return false;
  return game.has_met(recognizer, state);
}

void recognize(game::Game& game, std::int32_t recognizer, std::int32_t state) {
  // The checks run again here, so a repeated command adds nothing: the second call fails on the
  // duplicate test.
  if (!can_recognize(game, recognizer, state)) return;
  player::Player& s = game::player_at(game, state);
  s.recognized_by.push_back(recognizer);
  // Ids stay ascending whatever order the recognitions came in.
  std::sort(s.recognized_by.begin(), s.recognized_by.end());
  opinion::remember(game, state, recognizer, opinion::MemoryKind::recognition, std::nullopt, 25, 1800);
  const std::int32_t parent = game::player_at(game, state).rebel_of;
  const player::Player* p = game::find_player(game, parent);
  // A dead or unknown parent takes no opinion harm, but the event is still emitted with it as
  // victim.
  if (p != nullptr && p->alive) {
    const std::string country = people::country_of(game::player_at(game, state), false);
    opinion::harm(game, recognizer, parent, opinion::MemoryKind::recognized, country, 30, 1800);
  }
  // The announced victim is the parent, and the recognised state goes in nation.
  game.events.emplace_back(commands::ev::Meddle{
      .kind = commands::MeddleKind::recognized, .actor = recognizer, .victim = parent, .nation = state});
  game.players_version += 1;
}

}  // namespace core::sim::meddling
