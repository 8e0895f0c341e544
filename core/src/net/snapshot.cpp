/*
 * Filters each tick's events down to what one viewer may know of and queues them for its next
 * snapshot. A Filter is built for every push from a FeedWorld: spans over players, relation and
 * contact tables and team vision grids, plus callbacks for entity lookups. Each event kind has its
 * own rule, combining tile visibility, alliance, contact and whether the viewer is named. Most
 * kinds pass whole for a negative viewer or a dead player. The Game overload only assembles a
 * FeedWorld over the match and hands it on; public_info is separate and builds a player's public
 * record.
 */
#include "core/src/net/snapshot.hpp"

#include <cmath>
#include <string>

#include "core/src/sim/game.hpp"
#include "core/src/sim/missiles.hpp"
#include "data/src/data/nations.hpp"
#include "data/src/util/fatal.hpp"

namespace core::net::snapshot {

namespace ev = sim::commands::ev;
using sim::commands::GameEvent;
using sim::rebellion::RebelEventKind;

namespace {

// Who may know of what, for one viewer and one tick. A viewer index at or
// beyond the player count belongs to no player: it sees no place, is nobody's
// ally, has met nobody and is named by no event, so only the public
// announcements reach it (and nothing reads a player that does not exist).
class Filter {
 public:
  // n_ is 64-bit so that n_ * n_ and viewer_ * n_ + other cannot overflow 32 bits.
  Filter(const FeedWorld& world, std::int32_t viewer)
      : w_(world), viewer_(viewer), n_(static_cast<std::int64_t>(world.players.size())) {
    // cell() indexes both tables without bounds checks, so their size is checked here once: with 3
    // players each needs at least 9 bytes.
    const auto cells = static_cast<std::size_t>(n_ * n_);
    if (w_.relations.size() < cells || w_.met.size() < cells)
      data::util::fatal("relation or met table smaller than the players squared");
    // Only a viewer in 0..n-1 is a player; with 3 players, viewer 5 gets player_ false and
    // sees_all_ false, so it is treated like no one.
    player_ = viewer_ >= 0 && viewer_ < n_;
    // sees_all_ holds for a negative viewer and for a player that is dead, but never for an index
    // beyond the players.
    sees_all_ = viewer_ < 0 || (player_ && !w_.players[static_cast<std::size_t>(viewer_)].alive);
  }

  // std::visit picks the operator() overload matching the event's alternative, so every GameEvent
  // alternative needs one below for this to compile.
  bool delivers(const GameEvent& event) {
    return std::visit([this](const auto& e) { return (*this)(e); }, event);
  }

  // ---- the rule of each kind

  bool operator()(const ev::Shot& e) { return visible(e.x0, e.z0) || visible(e.x1, e.z1); }
  // Position events pass when their tile is visible; a two-point event (shot, bomb) passes when
  // either end is.
  bool operator()(const ev::Struck& e) { return visible(e.x, e.z); }
  bool operator()(const ev::Boom& e) { return visible(e.x, e.z); }
  // Spotted, UnderAttack, Notice and Alert go to the named player only; is_viewer needs player_,
  // so even sees_all_ viewers never get them.
  bool operator()(const ev::Spotted& e) { return is_viewer(e.player); }
  bool operator()(const ev::Blow& e) { return visible(e.x, e.z); }
  bool operator()(const ev::Bomb& e) { return visible(e.x0, e.z0) || visible(e.x1, e.z1); }
  // A death also reaches the owner's allies, the owner included, wherever it happens.
  bool operator()(const ev::Death& e) { return sees_all_ || allied(e.owner) || visible(e.x, e.z); }
  bool operator()(const ev::Built& e) { return sees_all_ || is_viewer(e.owner); }
  bool operator()(const ev::Trained& e) { return sees_all_ || is_viewer(e.owner); }
  bool operator()(const ev::Captured& e) {
    return sees_all_ || is_viewer(e.from) || is_viewer(e.to) || visible(e.x, e.z);
  }
  // Age, Defeated, Victory, Wonder and Nuke go to every viewer, including one beyond the players.
  bool operator()(const ev::Age&) { return true; }
  bool operator()(const ev::Met& e) { return sees_all_ || is_viewer(e.a) || is_viewer(e.b); }
  bool operator()(const ev::Help& e) { return sees_all_ || allied(e.from); }
  bool operator()(const ev::Tech& e) { return sees_all_ || is_viewer(e.player); }
  bool operator()(const ev::UnderAttack& e) { return is_viewer(e.player); }
  bool operator()(const ev::Notice& e) { return is_viewer(e.player); }
  bool operator()(const ev::Defeated&) { return true; }
  bool operator()(const ev::Rebel& e) { return rebel(e); }
  bool operator()(const ev::Say& e) { return say(e); }
  // The victim learns of a covert act unless it is an informer or a delivery; the actor always
  // does.
  bool operator()(const ev::Covert& e) {
    using K = sim::commands::CovertKind;
    return sees_all_ || is_viewer(e.actor) ||
           (is_viewer(e.victim) && e.kind != K::informer && e.kind != K::delivered);
  }
  // Leaflets stay with the two sides; any other meddling also reaches a viewer that has met either
  // side.
  bool operator()(const ev::Meddle& e) {
    return sees_all_ || is_viewer(e.actor) || is_viewer(e.victim) ||
           (e.kind != sim::commands::MeddleKind::leaflets && (met(e.actor) || met(e.victim)));
  }
  bool operator()(const ev::Victory&) { return true; }
  bool operator()(const ev::Wonder&) { return true; }
  bool operator()(const ev::Alert& e) { return is_viewer(e.player); }
  // Only pact and endPact are private to the two sides; every other diplomatic kind passes for all
  // viewers.
  bool operator()(const ev::Diplo& e) {
    using K = sim::commands::DiploKind;
    if (sees_all_) return true;
    if (e.kind == K::pact || e.kind == K::endPact) return is_viewer(e.a) || is_viewer(e.b);
    return true;  // war, peace, alliance, break, propose, decline, counter: public
  }
  // Nuclear launches reach every viewer; others need ownership or a visible end point.
  bool operator()(const ev::Missile& e) {
    return sees_all_ || is_viewer(e.owner) || nuclear(e.type) || visible(e.x0, e.z0) || visible(e.x1, e.z1);
  }
  bool operator()(const ev::Nuke&) { return true; }
  // Here nuclearity is carried on the event itself instead of being looked up by type.
  bool operator()(const ev::Intercept& e) {
    return sees_all_ || is_viewer(e.owner) || is_viewer(e.by) || e.nuclear || visible(e.x, e.z);
  }
  bool operator()(const ev::Interceptor& e) {
    return sees_all_ || is_viewer(e.owner) || is_viewer(e.missile_owner) || visible(e.x0, e.z0) ||
           visible(e.x1, e.z1);
  }
  bool operator()(const ev::Exchange& e) { return sees_all_ || is_viewer(e.from) || is_viewer(e.to); }
  // Faith events reach viewers that have met the player; an out-of-range player counts as met.
  bool operator()(const ev::Faith& e) { return sees_all_ || is_viewer(e.player) || met(e.player); }

 private:
  // The parent, the rebel slot and the optional new owner always learn of it; otherwise the kind
  // decides whether contact with the parent or with the slot is needed, absorbed is public and any
  // other kind reaches no one.
  bool rebel(const ev::Rebel& e) {
    if (sees_all_) return true;
    if (is_viewer(e.parent) || is_viewer(e.slot) || (e.to && is_viewer(*e.to))) return true;
    switch (e.kind) {
      case RebelEventKind::seceded:
      case RebelEventKind::joined:
      case RebelEventKind::revived:
      case RebelEventKind::liberated:
      case RebelEventKind::coup:
        return met(e.parent);
      case RebelEventKind::executed:
      case RebelEventKind::reprisal:
      case RebelEventKind::proclaimed:
      case RebelEventKind::united:
        return met(e.slot);
      case RebelEventKind::absorbed:
        return true;
      default:
        return false;
    }
  }

  // A missing entity callback, an id that no longer holds an entity, or a non-player viewer all
  // drop the speech.
  bool say(const ev::Say& e) {
    if (sees_all_) return true;
    const std::optional<FeedWorld::Entity> who = w_.entity ? w_.entity(e.unit) : std::nullopt;
    if (!who || !player_) return false;
    // A living allied unit is heard even out of sight; anything else needs can_see_entity, and an
    // unset callback means not heard.
    if (who->unit && who->alive && allied(who->owner)) return true;
    return w_.can_see_entity && w_.can_see_entity(viewer_, e.unit);
  }

  // An injected callback wins and an unknown type then counts as not nuclear; without one the
  // missile table decides, with the same result for unknown types.
  bool nuclear(std::string_view type) const {
    if (w_.missile_nuclear) return w_.missile_nuclear(type).value_or(false);
    const sim::missiles::MissileSpec* spec = sim::missiles::missile_spec(type);
    return spec && spec->nuclear;
  }

  bool in_players(std::int32_t slot) const { return slot >= 0 && slot < n_; }
  // Row-major (viewer, other): with 4 players, viewer 1 and other 3 give cell 1*4+3 = 7.
  std::size_t cell(std::int32_t other) const {
    return static_cast<std::size_t>(viewer_ * n_ + other);  // both in the players: checked by the callers
  }

  bool is_viewer(std::int32_t slot) const { return player_ && slot == viewer_; }
  // The viewer is its own ally; a slot outside the players is nobody's ally; relation byte 2 marks
  // an alliance.
  bool allied(std::int32_t other) const {
    if (!player_) return false;
    return other == viewer_ || (in_players(other) && w_.relations[cell(other)] == 2);
  }
  // Unlike allied, a slot outside the players (such as -1) counts as met, so events about no
  // nation pass the contact test.
  bool met(std::int32_t other) const {
    if (!player_) return false;
    return other == viewer_ || !in_players(other) || w_.met[cell(other)] == 1;
  }

  // Coordinates are floored to a tile: x 3.7, z 2.2 on a grid of width 10 read cell 2*10+3 = 23,
  // visible when its byte is 2.
  bool visible(double x, double z) {
    if (sees_all_) return true;
    if (!player_) return false;
    const FeedWorld::Grid& g = grid();
    // The negated comparisons also reject NaN, which fails every comparison.
    if (!(x >= 0) || !(z >= 0)) return false;  // negative, or not a number
    const double col = std::floor(x), row = std::floor(z);
    // Bounds are compared as doubles before the casts, so huge coordinates cannot wrap into a
    // valid index.
    if (col >= g.width || row >= g.height) return false;
    const auto at =
        static_cast<std::size_t>(row) * static_cast<std::size_t>(g.width) + static_cast<std::size_t>(col);
    return g.cells[at] == 2;
  }

  // The fog of war of the viewer's team, looked up once.
  const FeedWorld::Grid& grid() {
    // The first lookup caches the grid, so only the first position test of a push pays for the
    // search.
    if (grid_) return *grid_;
    // Safe to index: visible() returns before this for non-players, and sees_all_ covers dead
    // ones.
    const std::int32_t team = w_.players[static_cast<std::size_t>(viewer_)].team;
    for (const FeedWorld::Grid& g : w_.grids) {
      if (g.team != team) continue;
      // The size check runs before caching, so cells[at] in visible() is always in range.
      if (g.width < 0 || g.height < 0 ||
          g.cells.size() < static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.height))
        data::util::fatal("vision grid of team " + std::to_string(team) + " smaller than its size");
      grid_ = &g;
      return g;
    }
    // Reached only when a living player's team has no grid and some event needs a position test.
    data::util::fatal("no entry found for key");
  }

  const FeedWorld& w_;
  std::int32_t viewer_;
  std::int64_t n_;
  bool player_ = false;
  bool sees_all_ = false;
  // Points into w_.grids, so it is valid only while the FeedWorld lives, which is within
  // push_events.
  const FeedWorld::Grid* grid_ = nullptr;
};

}  // namespace

// A fresh Filter per call keeps the grid cache from outliving the world it points into.
void SnapshotView::push_events(const FeedWorld& world, std::span<const GameEvent> events) {
  Filter filter(world, viewer);
  for (const GameEvent& e : events) {
    if (filter.delivers(e)) pending.emplace_back(e);
  }
  // The cap is applied after appending: 1990 waiting plus 30 delivered makes 2020, and the 20
  // oldest are erased.
  if (pending.size() > PENDING_EVENTS_MAX) {
    pending.erase(pending.begin(),
                  pending.begin() + static_cast<std::ptrdiff_t>(pending.size() - PENDING_EVENTS_MAX));
  }
}

namespace {

// Units and buildings report their own owner; the remaining alternative is read as a resource
// node, which has no owner (-1).
std::optional<FeedWorld::Entity> feed_entity(const sim::game::Game& game, std::uint32_t id) {
  const sim::entities::Entity* e = game.ents.get(id);
  if (e == nullptr) return std::nullopt;
  if (const auto* u = std::get_if<sim::entities::Box<sim::entities::Unit>>(e)) {
    return FeedWorld::Entity{.unit = true, .alive = (*u)->alive, .owner = (*u)->owner};
  }
  if (const auto* b = std::get_if<sim::entities::Box<sim::entities::Building>>(e)) {
    return FeedWorld::Entity{.unit = false, .alive = (*b)->alive, .owner = (*b)->owner};
  }
  const auto& n = std::get<sim::entities::Box<sim::entities::ResourceNode>>(*e);
  return FeedWorld::Entity{.unit = false, .alive = n->alive, .owner = -1};
}

}  // namespace

// The players and grids vectors are locals the FeedWorld's spans point into, so the world is used
// only inside this call.
void SnapshotView::push_events(const sim::game::Game& game, std::span<const GameEvent> events) {
  std::vector<FeedWorld::Player> players;
  players.reserve(game.players.size());
  for (const sim::player::Player& p : game.players) players.push_back({.alive = p.alive, .team = p.team});
  std::vector<FeedWorld::Grid> grids;
  grids.reserve(game.vision.size());
  // Grids are built from game.vision's tables; each cells span points into the match's own grid
  // data.
  for (const auto& [team, grid] : game.vision) {
    grids.push_back({.team = team,
                     .width = static_cast<std::int32_t>(grid.w),
                     .height = static_cast<std::int32_t>(grid.h),
                     .cells = grid.data});
  }
  // The lambdas capture the game by reference and are used only during the call to push_events
  // below.
  const FeedWorld world{
      .players = players,
      .relations = game.relations,
      .met = game.met,
      .grids = grids,
      .entity = [&game](std::uint32_t id) { return feed_entity(game, id); },
      .can_see_entity =
          [&game](std::int32_t viewer, std::uint32_t id) {
            // An id that no longer holds an entity counts as unseen.
            const sim::entities::Entity* e = game.ents.get(id);
            return e != nullptr && game.can_see_entity(viewer, *e);
          },
      .missile_nuclear = {},
  };
  push_events(world, events);
}

// Nation is an empty string when the player has no nation.
protocol::PublicPlayerInfo public_info(const sim::player::Player& player) {
  protocol::PublicPlayerInfo out{
      .index = player.index,
      .name = player.name,
      .nation = player.nation != nullptr ? player.nation->id : std::string(),
      .color = player.color,
      .team = player.team,
      .ai = player.ai,
      .country = player.country.country,
      .the = player.country.the,
      .people = player.people,
      .adjective = player.adjective,
  };
  // Flags only as true and links only when set: absent reads as false or none.
  if (player.slot) out.slot = true;
  // born is sent only for a reserve slot whose nation has a birth tick of 0 or later.
  if (player.slot && player.born_at >= 0) out.born = true;
  if (player.movement) out.movement = true;
  // A negative rebel_of means no parent and is left out.
  if (player.rebel_of >= 0) out.rebel_of = player.rebel_of;
  if (!player.recognized_by.empty()) out.recognized_by = player.recognized_by;
  return out;
}

}  // namespace core::net::snapshot
