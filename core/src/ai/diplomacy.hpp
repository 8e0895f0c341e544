#pragma once
// The diplomat of a computer player: whom it knows, its allies and foes, the
// truces and rests it keeps towards other players, the ticks at which its
// periodic attempts fall due, the counter-offers it made and its own
// generator. The record is saved with the match; the tuning tables are
// compiled in and never written.
//
// diplomacy.cpp holds the record's creation, diplomacy_view.cpp the
// diplomat's view of the other players, diplomacy_think.cpp its timed step
// with the peace and alliance initiatives, diplomacy_pacts.cpp and
// diplomacy_meddling.cpp its other initiatives, diplomacy_answers.cpp its
// answers to what other nations propose (the goods weighed by
// core::ai::deals). The diplomat reaches its
// computer player only through `DiplomatHooks`, and the world through the
// Game it is handed and the commands it queues.

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/src/ai/deals.hpp"
#include "core/src/sim/commands_fwd.hpp"
#include "core/src/sim/diplomacy_kinds.hpp"
#include "core/src/sim/player.hpp"
#include "data/src/data/types_base.hpp"
#include "data/src/util/collections.hpp"
#include "data/src/util/fields.hpp"
#include "data/src/util/lent_list.hpp"
#include "data/src/util/rng.hpp"
#include "data/src/util/rng_codec.hpp"

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game

namespace core::sim::diplomacy {
struct Proposal;
}  // namespace core::sim::diplomacy

namespace core::ai::diplomacy {

namespace rec = ::data::util::record;
using Game = ::core::sim::game::Game;
using Cost = ::data::data::types::Cost;
using SlotSet = ::data::util::OrderedSet<std::int32_t>;
using SlotTicks = ::data::util::OrderedMap<std::int32_t, double>;
using Slots = std::vector<std::int32_t>;

struct Diplomat;

// Where another nation lives as the computer player sees it: whether none of
// its buildings stands on the player's home land mass, and the distance
// between the two homes.
struct Home {
  bool overseas = true;
  double distance = std::numeric_limits<double>::infinity();
  friend bool operator==(const Home&, const Home&) = default;
};

// The computer player as its diplomat reaches it, in slot order.
class DiplomatHooks {
 public:
  virtual ~DiplomatHooks() = default;
  // The first of the player's ranked war candidates; -1 for none.
  virtual std::int32_t war_target(const Game& game, const Diplomat& diplomat) = 0;
  // Where the other player lives (`AiCore::home_of`).
  virtual Home home(const Game& game, std::int32_t player) = 0;
  // How many live land fighting units the player has.
  virtual double soldiers(const Game& game, std::int32_t player) = 0;
  // What the economy keeps back, plus 100 of each resource; all six present.
  virtual Cost reserve(const Game& game) = 0;
  // Whether one of the computer player's cities can serve a trade pact with
  // the player.
  virtual bool trades_with(const Game& game, std::int32_t player) = 0;
  // Queues the command in the computer player's slot; checked when it runs.
  virtual void issue(sim::commands::Command command) = 0;
  // Keeps every computer player from proposing to the human player `human`
  // before tick `until`.
  virtual void hush(std::int32_t human, double until) = 0;
};

// Counter-offers made under one key ("3:alliance"); current while `until`
// is not before the tick.
struct Countered {
  double n = 0;
  double until = 0;
  friend bool operator==(const Countered&, const Countered&) = default;
};
constexpr auto record_of(const Countered*) {
  return rec::fields("Countered", rec::field("n", &Countered::n), rec::field("until", &Countered::until));
}

// The diplomat's view of one other player, built for one decision; never
// saved.
struct Standing {
  double distance = 0;
  double relation_age = 0;
  double bloc = 0;
  double soldiers = 0;
  double opinion = 0;
  std::int32_t player = 0;
  std::uint8_t relation = 0;  // 0 peace, 1 war, 2 allied
  bool human = false;
  bool teammate = false;
  bool met = false;
  bool overseas = false;
  bool shared_enemy = false;
  bool resting = false;
  bool refusing = false;
  bool unites_all = false;
  bool shared_fear = false;
  friend bool operator==(const Standing&, const Standing&) = default;
};

// One level's tuning; durations in seconds.
struct DiplomacyParams {
  double accept_chance = 0;
  double offer_chance = 0;
  double offer_every = 0;
  double cooldown = 0;
  double max_allies = 0;
  double war_patience = 0;
  double truce = 0;
  double deadlock = 0;
  friend bool operator==(const DiplomacyParams&, const DiplomacyParams&) = default;
};

// Indexed by AiLevel: easier levels ally more readily and make peace sooner.
inline constexpr std::array<DiplomacyParams, 4> DIPLOMACY{{
    {0.7, 0.9, 45, 240, 2, 180, 420, 600},
    {0.2, 0.3, 110, 360, 2, 240, 360, 480},
    {0.12, 0.2, 120, 480, 2, 300, 300, 360},
    {0.08, 0.1, 150, 720, 1, 420, 240, 300},
}};

// Seconds: the earliest first alliance attempt, its random spread, and how
// long a player must have been known before it is courted.
struct AllianceTiming {
  double first_offer = 0;
  double first_offer_spread = 0;
  double acquaintance = 0;
};
inline constexpr AllianceTiming ALLIANCE_TIMING{720, 300, 240};

// The row of a level.
DiplomacyParams diplomacy_params(sim::player::AiLevel level);

// Ticks a human player is left alone after a computer player's offer.
inline constexpr double HUSH_TICKS = 1800;
// An army this many times the own is a threat to heed.
inline constexpr double THREAT_RATIO = 1.2;
// The alignment at which a nation joins a union with another than its
// parent (a breakaway needs it of its founder as well).
inline constexpr double UNION_ALIGNMENT = 0.6;

// How readily a level makes peace, indexed by AiLevel: the answers to peace
// deals here and the military turn's answer to a plain peace proposal read
// it.
inline constexpr std::array<double, 4> PEACE_FACTOR{0.8, 0.6, 0.35, 0.2};
double peace_factor(sim::player::AiLevel level);

// Whether a living ally of `own` (another nation allied with it) is at war
// with `parent`: a breakaway's patron would then stand by a union with it.
bool union_stand(const Game& game, std::int32_t own, std::int32_t parent);

// Queues "diplo" {to, action} without a reason through the hooks.
void send_diplo(DiplomatHooks& hooks, std::int32_t to, sim::diplomacy::DiploAction action);
// The living city buildings of the player, finished or not.
std::size_t live_cities(const Game& game, std::int32_t slot);

// The market the nation of `slot` weighs deals in: the world's prices, the
// nation's stock and what its computer player keeps back.
deals::Market market_of(const Game& game, DiplomatHooks& hooks, std::int32_t slot);

// The ally to break a deadlock with: among the standings of allies not on
// the own team, the nearest (an overseas one counted 100000 farther), the
// older relation between equals; -1 for none.
std::int32_t break_with(const std::vector<Standing>& standings);

struct Diplomat {
  SlotSet met{};
  SlotTicks met_at{};  // first contact; never overwritten
  SlotSet allies{};
  SlotSet foes{};
  SlotTicks truces{};
  double promised = 0;
  SlotTicks rest{};
  SlotTicks refused{};
  double next_offer = 0;
  double next_pact = 0;
  double next_peace = 0;
  double next_stall = 0;
  double next_coalition = 0;
  double next_meddle = 0;
  SlotTicks ransom_at{};
  std::int32_t arms_target = -1;
  double blows = 0;
  double last_blow = 0;
  ::data::util::OrderedMap<std::string, Countered> counters{};  // "slot:kind"
  ::data::util::rng::Rng rng{0};
  std::int32_t index = 0;
  sim::player::AiLevel level = sim::player::AiLevel::moderate;

  // A new diplomat of the slot: its generator seeded from the slot and the
  // match seed, its first alliance, pact and meddling times drawn from it.
  static Diplomat create(const sim::game::Game& game, std::int32_t slot, sim::player::AiLevel level);

  // ---- the view of the other players (diplomacy_view.cpp). None of these
  // draws; only `shun` changes the diplomat. A slot outside the player list
  // where a player record is read is fatal.

  // The living players other than this one that no rising plays, in order.
  ::data::util::LentList<std::int32_t> others(const std::vector<sim::player::Player>& players) const;
  ::data::util::LentList<std::int32_t> others(const Game& game) const;
  // This nation's opinion of the other, -100..100.
  double opinion(const Game& game, std::int32_t other) const;
  // Everything a decision about the other player reads; `soldiers` is left 0.
  Standing standing(const Game& game, DiplomatHooks& hooks, std::int32_t other) const;
  // Whether the other player is left alone for now: a rest running, an open
  // proposal or a queued diplo or deal command between the two, or (when
  // `ask`) a human's own hush time.
  bool resting(const Game& game, std::int32_t other, bool ask) const;
  // How many alliances the diplomat may hold: one per five rivals, at least
  // one, at most the level's `max_allies`.
  double cap(const std::vector<sim::player::Player>& players) const;
  // The share of living players allied with one of another team; NaN when
  // nobody is alive.
  static double crowd(const Game& game);
  // Leaves the other alone and counts it as refusing for `seconds` from
  // `now`, unless longer times already run.
  void shun(std::int32_t other, double now, double seconds);
  // The reason the observer gives when it declines the subject: from the
  // strongest grievance among its five strongest memories of it.
  static sim::diplomacy::DeclineWhy why(std::int32_t observer, const Game& game, std::int32_t subject);
  // The largest army among the nations at war with this one; 0 for none.
  double foes_army(const Game& game, DiplomatHooks& hooks) const;
  // Whether the player has fewer than three cities, or less than half the
  // population of its strongest enemy.
  static bool weak_breakaway(std::int32_t slot, const Game& game);
  // The other players outside the own team that this nation fears as
  // conquerors (a grievance of 15 or more).
  Slots feared(const Game& game) const;
  // The tick until which a truce with the player holds; 0 for none.
  double truce(std::int32_t slot) const;

  // ---- answers to proposals (diplomacy_answers.cpp). They queue nothing:
  // the military turn turns them into commands.

  // Whether to accept a plain alliance proposal of `from`; draws once when
  // it comes to chance.
  bool accepts(const Game& game, DiplomatHooks& hooks, std::int32_t from);
  // Whether to make peace with `with`, a nation at war with this one; never
  // while an attack is under way.
  bool wants_peace(const Game& game, DiplomatHooks& hooks, std::int32_t with, bool attack_under_way);
  // The answer to any other proposal addressed to this nation: acceptance,
  // a decline with a reason, or a counter-offer (at most two per sender and
  // kind within 120 seconds).
  deals::Answer answer_proposal(const Game& game, DiplomatHooks& hooks,
                                const sim::diplomacy::Proposal& proposal, bool attack_under_way);

  // ---- the timed step (diplomacy_think.cpp)

  // Whether a war in the standing has lasted long enough to end: not
  // resting, at least the patience (halved under unrest) and, while blows
  // are fresh, overseas.
  bool peace_ripe(const Game& game, const Standing& s) const;

  // One diplomatic turn: bookkeeping of blows, allies, foes and meetings,
  // then each initiative whose time has come. Reaches the world through the
  // hooks only: the commands it queues and the hush it puts on proposals to
  // a human player. An `index` outside the player list is fatal.
  void think(const Game& game, DiplomatHooks& hooks, bool attack_under_way);
  // Offers peace to the enemy of the longest war that has lasted long
  // enough.
  void seek_peace(const Game& game, DiplomatHooks& hooks);
  // Courts the best acquaintance at peace for an alliance.
  void seek_alliance(const Game& game, DiplomatHooks& hooks);

  // ---- the other initiatives (diplomacy_pacts.cpp, diplomacy_meddling.cpp).
  // `think` calls each when it is due (its timer or turn has come, the match
  // allows it); they do not test that again.

  // Offers a trade pact to the first partner that can trade.
  void seek_pact(const Game& game, DiplomatHooks& hooks);
  // Joins an ally's war against a nation this one fears.
  void seek_coalition(const Game& game, DiplomatHooks& hooks);
  // Breaks a long deadlock of universal alliance.
  void break_deadlock(const Game& game, DiplomatHooks& hooks);
  // Recognition, grievance wars, funding dissidents and disinformation.
  void meddle(const Game& game, DiplomatHooks& hooks);
  // Offers ransoms for this nation's people held captive.
  void seek_ransoms(const Game& game, DiplomatHooks& hooks);
  // Unites a weak breakaway nation with another.
  void seek_union(const Game& game, DiplomatHooks& hooks);

  friend bool operator==(const Diplomat&, const Diplomat&) = default;
};
constexpr auto record_of(const Diplomat*) {
  return rec::fields(
      "Diplomat", rec::field("met", &Diplomat::met), rec::field("met_at", &Diplomat::met_at),
      rec::field("allies", &Diplomat::allies), rec::field("foes", &Diplomat::foes),
      rec::field("truces", &Diplomat::truces), rec::field("promised", &Diplomat::promised),
      rec::field("rest", &Diplomat::rest), rec::field("refused", &Diplomat::refused),
      rec::field("next_offer", &Diplomat::next_offer), rec::field("next_pact", &Diplomat::next_pact),
      rec::field("next_peace", &Diplomat::next_peace), rec::field("next_stall", &Diplomat::next_stall),
      rec::field("next_coalition", &Diplomat::next_coalition),
      rec::field("next_meddle", &Diplomat::next_meddle), rec::field("ransom_at", &Diplomat::ransom_at),
      rec::field("arms_target", &Diplomat::arms_target), rec::field("blows", &Diplomat::blows),
      rec::field("last_blow", &Diplomat::last_blow), rec::field("counters", &Diplomat::counters),
      rec::field("rng", &Diplomat::rng), rec::field("index", &Diplomat::index),
      rec::field("level", &Diplomat::level));
}

}  // namespace core::ai::diplomacy

namespace data::util::msgpack {
class Writer;
class Reader;
}  // namespace data::util::msgpack

// Expanded once, in ai_record.cpp.
template <>
struct data::util::record::Codec<core::ai::diplomacy::Diplomat> {
  static void write(msgpack::Writer& w, const core::ai::diplomacy::Diplomat& v);
  static void read(msgpack::Reader& r, core::ai::diplomacy::Diplomat& v);
};
