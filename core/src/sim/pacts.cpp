#include "core/src/sim/pacts.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <variant>

#include "core/src/sim/commands.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/slots.hpp"
#include "data/src/util/collections.hpp"
#include "data/src/util/js.hpp"
#include "data/src/util/record_msgpack.hpp"

namespace core::sim::pacts {

namespace js = data::util::js;
namespace ev = commands::ev;
namespace types = data::data::types;

namespace {

using game::WAR;
constexpr double DEFAULT_LIMIT = 3;
constexpr double MAX_LIMIT = 20;
constexpr double MAX_PER_TRIP = 1000;
// A side's shortfall notice to the same partner comes at most this often.
constexpr double SHORTFALL_COOLDOWN = 300;

bool between(const Pact& p, std::int32_t x, std::int32_t y) {
  return (p.a == x && p.b == y) || (p.a == y && p.b == x);
}

Pact* find_pact_mut(game::Game& g, std::int32_t x, std::int32_t y) {
  for (Pact& p : g.pacts) {
    if (between(p, x, y)) return &p;
  }
  return nullptr;
}

// Which half of the pact's pairs belongs to `side`.
std::size_t side_of(const Pact& p, std::int32_t side) { return side == p.a ? 0 : 1; }

bool at_war(const game::Game& g, std::int32_t x, std::int32_t y) {
  return game::valid_slot(g, x) && game::valid_slot(g, y) && g.relation(x, y) == WAR;
}

// Calls `fn(id)` for each unit of `owner`, in creation order, whose trade
// route ends at a living building of `partner`, either leg: the one rule
// of which caravans serve a pact.
template <class Fn>
void each_pact_caravan(const game::Game& g, std::int32_t owner, std::int32_t partner, Fn&& fn) {
  for (const std::uint32_t id : g.units) {
    const entities::Unit& u = g.u(id);
    if (!u.alive || u.owner != owner) continue;
    const auto* trade = std::get_if<entities::order_kind::Trade>(&u.order.kind);
    if (trade == nullptr) continue;
    const entities::Building* dest = g.ents.find_building(trade->dest);
    if (dest == nullptr || !dest->alive || dest->owner != partner) continue;
    fn(id);
  }
}

// Both sides are living players of the match.
bool in_play(const game::Game& g, const Pact& p) {
  const player::Player* pa = game::find_player(g, p.a);
  const player::Player* pb = game::find_player(g, p.b);
  return pa != nullptr && pb != nullptr && pa->alive && pb->alive;
}

// What the periodic check leaves as it is.
bool pact_holds(const game::Game& g, const Pact& p) {
  return in_play(g, p) && (p.a == p.b || g.relation(p.a, p.b) != WAR);
}

std::string name_of_slot(const game::Game& g, std::int32_t slot) { return game::player_at(g, slot).name; }

// The two shortfall notices of a trip that exchanged nothing: the caravan
// owner's shortage is told when it has one, else the partner's.
void tell_shortfall(game::Game& g, std::int32_t owner, std::int32_t partner, std::uint8_t owner_lacks,
                    std::uint8_t partner_lacks) {
  const bool owner_short = owner_lacks != NOTHING_LACKING;
  const std::uint8_t r = owner_short ? owner_lacks : partner_lacks;
  const std::string res(data::util::record::name_of(static_cast<types::Res>(r)));
  const std::string head = "Your trade pact with ";
  const std::string mid = " exchanged nothing: ";
  const std::string you = "you are short of " + res + ".";
  const std::string they = "they are short of " + res + ".";
  g.notice(owner, "pact" + std::to_string(partner),
           head + name_of_slot(g, partner) + mid + (owner_short ? you : they), SHORTFALL_COOLDOWN,
           commands::NoticeLevel::warn);
  g.notice(partner, "pact" + std::to_string(owner),
           head + name_of_slot(g, owner) + mid + (owner_short ? they : you), SHORTFALL_COOLDOWN,
           commands::NoticeLevel::warn);
}

void set_limit(game::Game& g, std::int32_t player, const commands::cmd::Pact& c) {
  Pact* p = find_pact_mut(g, player, c.to);
  const double limit = caravan_limit(c.caravans);
  double& own = p->limit[side_of(*p, player)];
  if (own == limit) return;
  own = limit;
  g.pact_version += 1;
  const double m = js::min(p->limit[0], p->limit[1]);
  g.events.emplace_back(ev::Notice{.player = c.to,
                                   .text = name_of_slot(g, player) +
                                           " set their caravan limit on your trade pact to " +
                                           js::num_to_string(limit) + ": it now runs on " +
                                           js::num_to_string(m) + " caravan" + (m == 1 ? "" : "s") + " each.",
                                   .level = commands::NoticeLevel::info});
}

}  // namespace

double caravan_limit(std::optional<double> value) {
  if (!value) return DEFAULT_LIMIT;
  const double f = std::floor(*value);
  if (!std::isfinite(f)) return DEFAULT_LIMIT;
  return std::clamp(f, 1.0, MAX_LIMIT);
}

std::optional<Cost> cap_per_trip(const std::optional<Cost>& bag) {
  if (!bag) return std::nullopt;
  Cost out{};
  for (std::size_t r = 0; r < out.slots.size(); ++r) {
    const std::optional<double>& amount = bag->slots[r];
    if (!amount || std::isnan(*amount) || !(*amount > 0)) continue;
    out.slots[r] = js::min(*amount, MAX_PER_TRIP);
  }
  if (out.present() == 0) return std::nullopt;
  return out;
}

std::uint8_t lacking(const std::vector<player::Player>& players, std::int32_t player,
                     const std::optional<Cost>& bag) {
  if (player < 0) data::util::fatal("slot " + std::to_string(player) + " out of range");
  const player::Player& p = data::util::slot_at(players, static_cast<std::size_t>(player));
  for (std::size_t r = 0; r < p.res.size(); ++r) {
    const double amount = bag ? bag->slots[r].value_or(0.0) : 0.0;
    if (amount > p.res[r]) return static_cast<std::uint8_t>(r);
  }
  return NOTHING_LACKING;
}

void make_pact(game::Game& game, std::int32_t a, std::int32_t b, const std::optional<Cost>& send_a,
               const std::optional<Cost>& send_b, double caravans) {
  std::erase_if(game.pacts, [&](const Pact& p) { return between(p, a, b); });
  const double limit = caravan_limit(caravans);
  game.pacts.push_back(Pact{.a = a,
                            .b = b,
                            .send = {cap_per_trip(send_a), cap_per_trip(send_b)},
                            .limit = {limit, limit},
                            .trips = {0, 0},
                            .since = game.tick});
  game.pact_version += 1;
  game.events.emplace_back(ev::Diplo{.kind = commands::DiploKind::pact, .a = a, .b = b});
}

const Pact* find_pact(const game::Game& game, std::int32_t a, std::int32_t b) {
  for (const Pact& p : game.pacts) {
    if (between(p, a, b)) return &p;
  }
  return nullptr;
}

void end_pact(game::Game& game, std::int32_t a, std::int32_t b, std::int32_t actor) {
  const auto it =
      std::find_if(game.pacts.begin(), game.pacts.end(), [&](const Pact& p) { return between(p, a, b); });
  if (it == game.pacts.end()) return;
  const Pact p = *it;
  game.pacts.erase(it);
  game.pact_version += 1;
  if (actor < 0) {
    game.events.emplace_back(ev::Diplo{
        .kind = commands::DiploKind::endPact, .a = p.a, .b = p.b, .why = commands::AllianceTag::alliance});
  } else {
    game.events.emplace_back(
        ev::Diplo{.kind = commands::DiploKind::endPact, .a = actor, .b = actor == p.a ? p.b : p.a});
  }
}

void pact_command(game::Game& game, std::int32_t player, const commands::cmd::Pact& command) {
  // The command comes from any seat: a partner that is no player, the actor
  // itself or one that shares no pact with it is ignored.
  if (!game::valid_slot(game, player) || !game::valid_slot(game, command.to) || command.to == player) return;
  if (find_pact(game, player, command.to) == nullptr) return;
  switch (command.action) {
    case commands::PactAction::end:
      end_pact(game, player, command.to, player);
      return;
    case commands::PactAction::limit:
      set_limit(game, player, command);
      return;
  }
}

std::vector<std::uint32_t> pact_caravans(const game::Game& game, std::int32_t owner, std::int32_t partner) {
  std::vector<std::uint32_t> ids;
  each_pact_caravan(game, owner, partner, [&](std::uint32_t id) { ids.push_back(id); });
  std::sort(ids.begin(), ids.end());
  return ids;
}

bool pact_wants(const game::Game& game, std::int32_t a, std::int32_t b,
                std::optional<std::uint32_t> exclude) {
  const Pact* p = find_pact(game, a, b);
  if (p == nullptr) return false;
  // Counted, not listed: the route choice asks this for every city it weighs.
  double count = 0;
  each_pact_caravan(game, a, b, [&](std::uint32_t id) {
    if (!exclude || id != *exclude) count += 1;
  });
  return count < js::min(p->limit[0], p->limit[1]);
}

void pact_trip(game::Game& game, std::uint32_t caravan, std::uint32_t dest) {
  const std::int32_t o = game.u(caravan).owner;
  const entities::Building& city = game.b(dest);
  const std::int32_t p = city.owner;
  const double x = city.x;
  const double z = city.z;
  // A pact kept from a saved state may name a side that is no player; it
  // exchanges nothing until the periodic check drops it.
  if (o == p || !game::valid_slot(game, o) || !game::valid_slot(game, p)) return;
  Pact* pact = find_pact_mut(game, o, p);
  if (pact == nullptr || at_war(game, o, p)) return;
  // The caravan's rank among its side's pact caravans (ids are unique, so
  // the lower ids are the ones ahead of it).
  bool listed = false;
  double rank = 0;
  each_pact_caravan(game, o, p, [&](std::uint32_t id) {
    if (id == caravan) listed = true;
    if (id < caravan) rank += 1;
  });
  if (!listed || !(rank < js::min(pact->limit[0], pact->limit[1]))) return;
  const std::size_t mine_at = side_of(*pact, o);
  const std::optional<Cost>& mine = pact->send[mine_at];
  const std::optional<Cost>& theirs = pact->send[1 - mine_at];
  const std::uint8_t lo = lacking(game.players, o, mine);
  const std::uint8_t lp = lacking(game.players, p, theirs);
  if (lo != NOTHING_LACKING || lp != NOTHING_LACKING) {
    tell_shortfall(game, o, p, lo, lp);
    return;
  }
  player::Player& po = game::player_at(game, o);
  player::Player& pp = game::player_at(game, p);
  for (std::size_t r = 0; r < po.res.size(); ++r) {
    const double give = mine ? mine->slots[r].value_or(0.0) : 0.0;
    const double get = theirs ? theirs->slots[r].value_or(0.0) : 0.0;
    po.res[r] += get - give;
    pp.res[r] += give - get;
  }
  pact->trips[mine_at] += 1;
  game.pact_version += 1;
  game.events.emplace_back(ev::Exchange{.from = o, .to = p, .x = x, .z = z});
}

void expire_pacts(game::Game& game) {
  // The pass works over a copy of the list as it stood; a quiet pass (the
  // usual one) neither copies nor changes anything.
  if (std::none_of(game.pacts.begin(), game.pacts.end(), [&](const Pact& p) { return !pact_holds(game, p); }))
    return;
  const std::vector<Pact> pacts = game.pacts;
  for (const Pact& p : pacts) {
    if (in_play(game, p)) {
      if (p.a != p.b && game.relation(p.a, p.b) == WAR) end_pact(game, p.a, p.b, -1);
      continue;
    }
    std::erase_if(game.pacts, [&](const Pact& q) { return q.a == p.a && q.b == p.b; });
    game.pact_version += 1;
  }
}

}  // namespace core::sim::pacts

namespace data::util::record {

using core::sim::pacts::Pact;

void Codec<Pact>::write(msgpack::Writer& w, const Pact& v) { RecordCodec<Pact>::write(w, v); }
void Codec<Pact>::read(msgpack::Reader& r, Pact& v) { RecordCodec<Pact>::read(r, v); }

}  // namespace data::util::record
