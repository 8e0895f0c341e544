/*
 * Keeps what each nation thinks of another as a fixed standing (relation, shared enemies,
 * governments, faith) plus a list of memories that fade linearly to nothing. The event functions
 * record memories through remember, which scales each lifetime by the observer's honour; harm also
 * gives third parties a memory of the actor, sized by how much they like or dislike the victim.
 * opinion_of adds standing to the summed memory weights and clamps to ±100, while forget prunes
 * expired memories and those of dead players. Every change to the memory list shown here raises
 * game.opinion_version.
 */
#include "core/src/sim/opinion.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <string>

#include "core/src/sim/faith.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/people.hpp"
#include "core/src/sim/slots.hpp"
#include "data/src/util/collections.hpp"
#include "data/src/util/js.hpp"
#include "data/src/util/record_msgpack.hpp"

namespace core::sim::opinion {

namespace js = data::util::js;
using game::find_player;
using game::player_at;
using game::valid_slot;

namespace {

using game::ALLIANCE;
using game::WAR;

// A killed unit's grievance: each death adds this, down to the floor.
constexpr double BLOW_STEP = 0.4;
// Each death subtracts BLOW_STEP from the one running blows memory, so it never goes below -15
// however many units die; BLOW_FADE is in seconds, like every fade_seconds argument.
constexpr double BLOW_FLOOR = -15;
constexpr double BLOW_FADE = 300;

// The shortest memory, in ticks.
constexpr double MIN_FADE = 10;

// The six government technologies in the order standing looks for them.
constexpr std::array<Government, 6> GOVERNMENTS{{
    {.id = "socialism", .tier = 2, .side = 0},
    {.id = "capitalism", .tier = 2, .side = 1},
    {.id = "monarchy", .tier = 1, .side = 0},
    {.id = "democracy", .tier = 1, .side = 1},
    {.id = "despotism", .tier = 0, .side = 0},
    {.id = "republic", .tier = 0, .side = 1},
}};

// A slot find_player cannot find counts as dead, so forget also drops memories naming it.
bool alive_player(const game::Game& g, std::int32_t slot) {
  const player::Player* p = find_player(g, slot);
  return p != nullptr && p->alive;
}

// The peace term: nothing for the first 5 minutes, then 0.8 a minute up to 12.
double relation_term(const game::Game& g, std::int32_t a, std::int32_t b) {
  // relation_since is a players × players table stored row by row, hence a * n + b; ticks are
  // divided by 10 to get seconds. Example: 900 s of peace gives (900 - 300) / 60 * 0.8 = 8, and
  // the cap of 12 is reached at 1200 s. The negated test also returns 0 for NaN.
  const std::uint8_t rel = g.relation(a, b);
  if (rel == WAR) return -25;
  if (rel == ALLIANCE) return 25;
  const std::size_t n = g.players.size();
  const double since =
      data::util::at(g.relation_since, static_cast<std::size_t>(a) * n + static_cast<std::size_t>(b));
  const double s = (g.tick - since) / 10;
  if (!(s > 300)) return 0;
  return js::min(12, (s - 300) / 60 * 0.8);
}

// +8 once when some living nation is at war with both.
double shared_enemy_term(const game::Game& g, std::int32_t a, std::int32_t b) {
  // Returns at the first common enemy, so several shared enemies still give only 8.
  for (std::size_t i = 0; i < g.players.size(); ++i) {
    const auto e = static_cast<std::int32_t>(i);
    if (e == a || e == b || !g.players[i].alive) continue;
    if (g.relation(e, a) == WAR && g.relation(e, b) == WAR) return 8;
  }
  return 0;
}

// Zero when either side has no government technology. Example: democracy and republic are both
// side 1, so +5; socialism against capitalism, both tier 2 on opposite sides, is -10.
double government_term(const player::Player& a, const player::Player& b) {
  const std::optional<Government> ga = government(a);
  const std::optional<Government> gb = government(b);
  if (!ga || !gb) return 0;
  if (ga->id == gb->id) return 10;
  if (ga->side == gb->side) return 5;
  if (ga->tier == 2 && gb->tier == 2) return -10;
  return -3;
}

// The sum of the weights of a's memories about b, in list order.
double memory_sum(const game::Game& g, std::int32_t a, std::int32_t b) {
  double sum = 0;
  for (const Memory& m : g.memories) {
    if (m.observer == a && m.subject == b) sum += weight(m, g.tick);
  }
  return sum;
}

}  // namespace

// Example: a -40 memory with a fade of 18000 ticks weighs -20 after 9000 ticks and 0 from 18000
// on.
double weight(const Memory& memory, double now) {
  // A memory without a positive lifetime (only a damaged save holds one)
  // weighs nothing: 0 / 0 would make it NaN, a negative one would grow.
  if (!(memory.fade > 0)) return 0;
  const double w = 1 - (now - memory.at) / memory.fade;
  return w > 0 ? memory.size * w : 0;
}

void remember(game::Game& game, std::int32_t who, std::int32_t about, MemoryKind kind,
              std::optional<std::string_view> detail, double size, double fade_seconds) {
  // Memories of oneself, of invalid slots, and of zero or NaN size are never stored.
  if (who == about || !valid_slot(game, who) || !valid_slot(game, about)) return;
  if (size == 0 || std::isnan(size)) return;
  const double honour = player_at(game, who).temper.honour;
  // The lifetime is in ticks. Example: honour 0.5 and 300 s give 3000 * 1.0 = 3000 ticks; it is
  // never shorter than MIN_FADE.
  const double fade = js::max(MIN_FADE, js::round((honour * 0.6 + 0.7) * (fade_seconds * 10)));
  std::optional<std::string> kept;
  // An empty detail is stored as none.
  if (detail && !detail->empty()) kept = std::string(*detail);
  game.memories.push_back(Memory{.observer = who,
                                 .subject = about,
                                 .kind = kind,
                                 .size = size,
                                 .at = game.tick,
                                 .fade = fade,
                                 .detail = std::move(kept)});
  game.opinion_version += 1;
}

void harm(game::Game& game, std::int32_t actor, std::int32_t victim, MemoryKind kind,
          std::optional<std::string_view> detail, double size, double fade_seconds) {
  remember(game, victim, actor, kind, detail, -size, fade_seconds);
  const std::string name = people::country_of(player_at(game, victim), false);
  for (std::size_t i = 0; i < game.players.size(); ++i) {
    const auto o = static_cast<std::int32_t>(i);
    if (o == victim || o == actor || !game.players[i].alive) continue;
    if (game.same_team(o, actor) || !game.has_met(o, actor) || !game.has_met(o, victim)) continue;
    const double opinion = opinion_of(game, o, victim);
    const double c = opinion < -50 ? -50 : opinion > 50 ? 50 : opinion;
    // The victim's opinion is clamped to ±50 first. Example, harm of 40: an observer at +50 toward
    // the victim gets -16 of kind our_friend, one at -50 gets +16 of kind our_enemy. Reactions
    // under 1 in size are dropped, and witnesses remember for half as long.
    const double u = c / (-50) * size * 0.4;
    if (!(std::fabs(u) >= 1)) continue;
    remember(game, o, actor, u > 0 ? MemoryKind::our_enemy : MemoryKind::our_friend, name, u,
             fade_seconds * 0.5);
  }
}

void blow(game::Game& game, std::int32_t killer, std::int32_t victim) {
  if (killer == victim || !valid_slot(game, killer) || !valid_slot(game, victim)) return;
  const double now = game.tick;
  for (Memory& m : game.memories) {
    if (m.observer != victim || m.subject != killer || m.kind != MemoryKind::blows) continue;
    // Only a memory still inside its lifetime is extended; an expired one is left for forget.
    if (!(m.fade > now - m.at)) continue;
    const double w = 1 - (now - m.at) / m.fade;
    // Folds the decay so far into the size and restarts the clock at now, keeping the original
    // fade. Example: -2 half faded becomes -1 - 0.4 = -1.4. Only the first live match is updated.
    m.size = w > 0 ? js::max(BLOW_FLOOR, m.size * w - BLOW_STEP) : -BLOW_STEP;
    m.at = now;
    game.opinion_version += 1;
    return;
  }
  remember(game, victim, killer, MemoryKind::blows, std::nullopt, -BLOW_STEP, BLOW_FADE);
}

void took_city(game::Game& game, std::int32_t captor, std::int32_t loser, std::string_view city) {
  // Negative slots are rejected here before harm and remember check validity.
  if (captor < 0 || loser < 0 || captor == loser) return;
  harm(game, captor, loser, MemoryKind::city, city, 40, 1800);
  for (std::size_t i = 0; i < game.players.size(); ++i) {
    const auto o = static_cast<std::int32_t>(i);
    if (o == loser || o == captor || !game.players[i].alive) continue;
    if (game.same_team(o, captor) || !game.has_met(o, captor)) continue;
    // Witnesses allied to the captor judge the conquest less harshly: -3 instead of -6.
    remember(game, o, captor, MemoryKind::conqueror, std::nullopt, game.is_ally(o, captor) ? -3 : -6, 1200);
  }
}

void broke_alliance(game::Game& game, std::int32_t breaker, std::int32_t victim) {
  harm(game, breaker, victim, MemoryKind::betrayal, std::nullopt, 30, 1200);
  for (std::size_t i = 0; i < game.players.size(); ++i) {
    const auto o = static_cast<std::int32_t>(i);
    // Unlike took_city, the breaker's own teammates also remember the betrayal.
    if (o == victim || o == breaker || !game.players[i].alive || !game.has_met(o, breaker)) continue;
    remember(game, o, breaker, MemoryKind::oathbreaker, std::nullopt, -8, 900);
  }
}

void gifted(game::Game& game, std::int32_t giver, std::int32_t receiver, double value) {
  const player::Player& r = player_at(game, receiver);
  double income = 0;
  for (const double rate : r.rates) income += rate;
  // Measured against the receiver's summed rates, with at least 150. Example: value 300 at income
  // 100 gives 300 / 150 * 8 = 16; the result is capped at 25.
  const double size = js::min(25, value / js::max(150, income) * 8);
  remember(game, receiver, giver, MemoryKind::gift, std::nullopt, size, 600);
}

void made_peace(game::Game& game, std::int32_t a, std::int32_t b) {
  remember(game, a, b, MemoryKind::peace, std::nullopt, 5, 300);
  remember(game, b, a, MemoryKind::peace, std::nullopt, 5, 300);
}

void deal_done(game::Game& game, std::int32_t a, std::int32_t b) {
  remember(game, a, b, MemoryKind::deal, std::nullopt, 3, 300);
  remember(game, b, a, MemoryKind::deal, std::nullopt, 3, 300);
}

void forget(game::Game& game) {
  const double now = game.tick;
  const std::size_t before = game.memories.size();
  std::erase_if(game.memories, [&](const Memory& m) {
    // Also removes memories whose fade is not positive, since the negated test is true for them.
    return !(m.fade > now - m.at) || !alive_player(game, m.observer) || !alive_player(game, m.subject);
  });
  // The version only moves when something was removed.
  if (game.memories.size() != before) game.opinion_version += 1;
}

std::optional<Government> government(const player::Player& player) {
  // The first technology in GOVERNMENTS order wins, so a tier-2 government outranks tier 1 and
  // tier 0.
  for (const Government& g : GOVERNMENTS) {
    if (player.techs.contains(g.id)) return g;
  }
  return std::nullopt;
}

double standing(const game::Game& game, std::int32_t a, std::int32_t b) {
  // Oneself and teammates always stand at 100 and skip the other terms.
  if (a == b) return 100;
  const player::Player& pa = player_at(game, a);
  const player::Player& pb = player_at(game, b);
  if (pa.team == pb.team) return 100;
  return relation_term(game, a, b) + shared_enemy_term(game, a, b) + government_term(pa, pb) +
         faith::standing(game, a, b);
}

double opinion_of(const game::Game& game, std::int32_t a, std::int32_t b) {
  const double x = standing(game, a, b) + memory_sum(game, a, b);
  if (x < -100) return -100;
  if (x > 100) return 100;
  return x;
}

std::vector<Reason> reasons(const game::Game& game, std::int32_t a, std::int32_t b, std::size_t limit) {
  std::vector<Reason> out;
  if (limit == 0) return out;
  for (const Memory& m : game.memories) {
    if (m.observer != a || m.subject != b) continue;
    const double w = weight(m, game.tick);
    // Memories weighing under 1 either way are left out of the list.
    if (!(std::fabs(w) >= 1)) continue;
    out.push_back(Reason{.kind = m.kind, .weight = w, .detail = m.detail});
  }
  // The stable sort keeps list order among memories of equal magnitude before the list is cut to
  // limit.
  std::stable_sort(out.begin(), out.end(), [](const Reason& x, const Reason& y) {
    return std::fabs(x.weight) > std::fabs(y.weight);
  });
  if (out.size() > limit) out.resize(limit);
  return out;
}

}  // namespace core::sim::opinion

namespace data::util::record {

using core::sim::opinion::Memory;

// Both directions defer to the generic record codec for Memory.
void Codec<Memory>::write(msgpack::Writer& w, const Memory& v) { RecordCodec<Memory>::write(w, v); }
void Codec<Memory>::read(msgpack::Reader& r, Memory& v) { RecordCodec<Memory>::read(r, v); }

}  // namespace data::util::record
