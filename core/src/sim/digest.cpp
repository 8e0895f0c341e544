/*
 * Builds one 64-bit FNV fingerprint of the world by feeding fields into a single Fnv accumulator
 * in a fixed order and width. Small helpers write each entity, opinion memory, bag, pact, proposal
 * and each player's meddling state, and world_digest walks the world calling them in sequence. The
 * order and type of every write are the format itself: moving a field, changing its width or
 * skipping a presence byte changes every digest. Empty entity slots are skipped.
 */
#include "core/src/sim/digest.hpp"

#include <optional>
#include <string_view>
#include <variant>

#include "core/src/sim/diplomacy.hpp"
#include "core/src/sim/game.hpp"
#include "data/src/util/fnv.hpp"

namespace core::sim::digest {

namespace {

using ::data::util::fnv::Fnv;

// What units and buildings share in the walk: id, kind, owner, type,
// position, hit points and liveness.
template <class E>
void placed(Fnv& f, const E& e, std::uint8_t kind) {
  // Owners are cast to u32, so a negative owner slot wraps around rather than failing.
  f.u32(e.id);
  f.u8(kind);
  f.u32(static_cast<std::uint32_t>(e.owner));
  f.text(std::string_view(e.typ));
  f.f64(e.x);
  f.f64(e.z);
  f.f64(e.hp);
  f.u8(e.alive ? 1 : 0);
}

void entity(Fnv& f, const entities::Entity& e) {
  // Every slot holds a unit, a building or a node. Anything that is neither of the first two is
  // read as a node.
  if (const auto* bu = std::get_if<entities::Box<entities::Unit>>(&e)) {
    const entities::Unit& u = **bu;
    placed(f, u, 0);
    // Only the index of the unit's order kind is hashed, not the order's contents.
    f.u8(static_cast<std::uint8_t>(u.order.kind.index()));
  } else if (const auto* bb = std::get_if<entities::Box<entities::Building>>(&e)) {
    placed(f, **bb, 1);
  } else {
    const entities::ResourceNode& n = *std::get<entities::Box<entities::ResourceNode>>(e);
    f.u32(n.id);
    f.u8(2);
    f.u32(static_cast<std::uint32_t>(n.owner));
    // Where units and buildings write their type text, a node writes its kind as one byte. It also
    // writes 0 as its hit points, keeping the same field order.
    f.u8(static_cast<std::uint8_t>(n.node_kind));
    f.f64(n.x);
    f.f64(n.z);
    f.f64(0);
    f.u8(n.alive ? 1 : 0);
  }
}

// A memory: observer, subject, kind, size, at, fade, and the detail as
// text (a zero length when there is none).
void memory(Fnv& f, const opinion::Memory& m) {
  f.u32(static_cast<std::uint32_t>(m.observer));
  f.u32(static_cast<std::uint32_t>(m.subject));
  f.u8(static_cast<std::uint8_t>(m.kind));
  f.f64(m.size);
  f.f64(m.at);
  f.f64(m.fade);
  // A missing detail and an empty detail hash the same.
  f.text(m.detail ? std::string_view(*m.detail) : std::string_view());
}

// A per-trip bag: whether there is one (u8), then each resource's presence
// (u8) and amount (f64; 0 when absent).
void bag(Fnv& f, const std::optional<pacts::Cost>& cost) {
  // The presence byte keeps "no bag" apart from a bag whose slots are all absent.
  f.u8(cost ? 1 : 0);
  if (!cost) return;
  for (const auto& slot : cost->slots) {
    f.u8(slot ? 1 : 0);
    f.f64(slot.value_or(0.0));
  }
}

void pact(Fnv& f, const pacts::Pact& p) {
  f.u32(static_cast<std::uint32_t>(p.a));
  f.u32(static_cast<std::uint32_t>(p.b));
  for (const auto& send : p.send) bag(f, send);
  for (const double limit : p.limit) f.f64(limit);
  for (const double trips : p.trips) f.f64(trips);
  f.f64(p.since);
}

void proposal(Fnv& f, const diplomacy::Proposal& p) {
  f.u32(static_cast<std::uint32_t>(p.from));
  f.u32(static_cast<std::uint32_t>(p.to));
  f.u8(static_cast<std::uint8_t>(p.kind));
  f.f64(p.tick);
  bag(f, p.give);
  bag(f, p.ask);
  f.u8(p.caravans ? 1 : 0);
  f.f64(p.caravans.value_or(0.0));
  f.u8(p.people ? 1 : 0);
  // Both values are written whenever the presence byte is written, 0 for an absent pair.
  f.f64(p.people ? p.people->first : 0.0);
  f.f64(p.people ? p.people->second : 0.0);
  f.u8(p.cities ? 1 : 0);
  if (!p.cities) return;
  // Each list's count goes before its ids, so the boundary between the two city lists is
  // unambiguous.
  for (const auto* list : {&p.cities->first, &p.cities->second}) {
    f.u64(list->size());
    for (const std::uint32_t id : *list) f.u32(id);
  }
}

// What meddling, agitation and breakaways leave on a player.
void meddled(Fnv& f, const player::Player& p) {
  f.f64(p.dissidents_until);
  f.f64(p.disinfo_until);
  f.f64(p.foreign);
  f.f64(p.plot_exposed_at);
  f.f64(p.homecoming_at);
  f.u64(p.casus_belli.size());
  for (const auto& [slot, until] : p.casus_belli) {
    f.u32(static_cast<std::uint32_t>(slot));
    f.f64(until);
  }
  f.u64(p.recognized_by.size());
  for (const std::int32_t slot : p.recognized_by) f.u32(static_cast<std::uint32_t>(slot));
}

}  // namespace

// Player resources and techs are hashed first and the meddling fields last, after players_version,
// in a second pass over the players.
std::uint64_t world_digest(const game::Game& g) {
  Fnv f;
  f.f64(g.tick);
  f.u32(g.rng.s);
  f.u64(g.players.size());
  for (const auto& p : g.players) {
    for (const double r : p.res) f.f64(r);
    f.f64(p.age);
    f.u64(p.techs.size());
    for (const auto& t : p.techs) f.text(t);
    f.f64(p.pop);
  }
  const auto& slots = g.ents.slots();
  for (const auto& slot : slots) {
    if (slot) entity(f, *slot);
  }
  // Relations, met flags and territory are hashed as raw bytes with no length prefix. Their sizes
  // follow from the player count and map already hashed.
  f.bytes(g.relations.data(), g.relations.size());
  f.bytes(g.met.data(), g.met.size());
  f.bytes(g.territory.owner.data(), g.territory.owner.size());
  f.u64(g.vision.size());
  for (const auto& [team, grid] : g.vision) {
    f.u32(static_cast<std::uint32_t>(team));
    f.bytes(grid.data.data(), grid.data.size());
  }
  f.u64(g.memories.size());
  for (const auto& m : g.memories) memory(f, m);
  f.f64(g.opinion_version);
  f.u64(g.pacts.size());
  for (const auto& p : g.pacts) pact(f, p);
  f.f64(g.pact_version);
  f.u64(g.proposals.size());
  for (const auto& p : g.proposals) proposal(f, p);
  f.u64(g.proposal_cooldown.size());
  // proposal_cooldown is hashed in its insertion order, so two maps with equal contents but a
  // different order give different digests.
  for (const auto& [key, until] : g.proposal_cooldown) {
    f.text(key);
    f.f64(until);
  }
  f.f64(g.diplo_version);
  f.u64(g.leaflets.size());
  for (const auto& l : g.leaflets) {
    f.u32(l.city);
    f.u32(static_cast<std::uint32_t>(l.by));
    f.f64(l.until);
  }
  f.f64(g.players_version);
  for (const auto& p : g.players) meddled(f, p);
  return f.h;
}

}  // namespace core::sim::digest
