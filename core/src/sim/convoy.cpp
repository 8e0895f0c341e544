// Shared path computation: the queue is taken on the simulation thread,
// grouped and ordered, searched on the pool batch by batch, and the results
// are written back on the simulation thread in the order of the plan. Every
// search depends only on the grid and its own inputs, and the node total
// that ends the work is summed over whole batches, so the outcome is the
// same for every pool size.

#include "core/src/sim/convoy.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "core/src/sim/entity_defs.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/nav.hpp"
#include "core/src/sim/path_store.hpp"
#include "data/src/data/types.hpp"
#include "data/src/util/js.hpp"

namespace core::sim::convoy {

namespace js = ::data::util::js;

namespace {

// From this many seats on, paths are shared on any map.
constexpr std::size_t CROWDED_SEATS = 13;
// Side of the start and goal cells that group requests: 1 / 32 tiles.
constexpr double CELL = 0.03125;
// Requests taken per call, shared between owners.
constexpr std::size_t MAX_TAKEN = 4000;
// Node budgets: a trunk (at most the world's own budget), and each of a
// member's two short searches.
constexpr double TRUNK_BUDGET = 40000;
constexpr double MEMBER_BUDGET = 3000;
// Groups searched together; more batches start only below the node total.
constexpr std::size_t BATCH = 32;
constexpr std::uint64_t NODES_PER_CALL = 400000;
// A member joins the trunk at one of its first points, and a point goal is
// reached from one of the path's last points.
constexpr std::size_t JOIN_POINTS = 4;

// Each thread's pathfinder, kept between searches and calls: one search
// record per tile is too large to make per search. A thread hands the
// records' memory back after the search that brings the nodes its searches
// expanded since it last did to RELEASE_NODES (about one trunk's budget), so
// that between searches it holds the pages of at most that many nodes, and
// the process's memory does not grow with the number of workers. Pages
// touched by a search are spread over one or two per row it crosses, so the
// records of all the searches of a call (handed back every few calls) would
// cover most of the map in every worker; handing them back after every
// search would make each search take its pages afresh, nearby ones too.
struct Finder {
  std::unique_ptr<nav::Pathfinder> pathfinder;
  std::size_t w = 0;
  std::size_t h = 0;
  std::uint64_t spent = 0;  // nodes expanded since the records were last handed back
};
thread_local Finder FINDER;
constexpr std::uint64_t RELEASE_NODES = 40000;

std::int64_t cell_of(double v) { return js::saturate<std::int64_t>(std::floor(v * CELL)); }

double centre_x(const nav::Goal& g) { return (g.x0 + g.x1) * 0.5; }
double centre_z(const nav::Goal& g) { return (g.z0 + g.z1) * 0.5; }

bool same_rect(const nav::Goal& a, const nav::Goal& b) {
  return a.x0 == b.x0 && a.z0 == b.z0 && a.x1 == b.x1 && a.z1 == b.z1;
}

// ---------------------------------------------------------------- grouping

struct Key {
  nav::Domain domain;
  std::int32_t owner;
  std::int64_t sx, sz, gx, gz;  // start and goal cells
  friend bool operator==(const Key&, const Key&) = default;
};

struct KeyHash {
  std::size_t operator()(const Key& k) const noexcept {
    data::util::FxHasher h;
    h.add(static_cast<std::uint64_t>(k.domain));
    h.add(static_cast<std::uint32_t>(k.owner));
    for (const std::int64_t c : {k.sx, k.sz, k.gx, k.gz}) h.add(static_cast<std::uint64_t>(c));
    return h.finish();
  }
};

Key key_of(const Req& r) {
  return Key{
      r.domain, r.owner, cell_of(r.x), cell_of(r.z), cell_of(centre_x(r.goal)), cell_of(centre_z(r.goal))};
}

// Working storage of plan_groups, kept by the thread between calls.
struct Grouping {
  tsl::ordered_map<Key, std::size_t, KeyHash> by_key;
  data::util::OrderedMap<std::int32_t, std::size_t> owner_at;  // owner -> entry in `owners`
  std::vector<std::int32_t> owner_of;                          // per entry
  std::vector<std::vector<std::size_t>> owners;                // per entry, its groups
  std::vector<std::size_t> owner_order;
  std::vector<double> trips;
  std::vector<std::size_t> alternated;
  std::vector<std::size_t> by_trip;
  std::vector<std::size_t> sorted;  // alternate's trip order
  std::vector<char> taken;
};
thread_local Grouping grouping;

void assign_groups(std::span<const Req> reqs, Plan& plan) {
  Grouping& s = grouping;
  s.by_key.clear();
  plan.group_count = 0;
  for (std::size_t i = 0; i < reqs.size(); ++i) {
    const auto [it, fresh] = s.by_key.try_emplace(key_of(reqs[i]), plan.group_count);
    if (fresh) {
      if (plan.group_count == plan.groups.size()) plan.groups.emplace_back();
      plan.groups[plan.group_count++].clear();
    }
    plan.groups[it->second].push_back(i);
  }
}

// One entry per owner in the order of its first group, with its groups in
// serving order.
void order_each_owner(std::span<const Req> reqs, const Plan& plan) {
  Grouping& s = grouping;
  s.owner_at.clear();
  s.owner_of.clear();
  for (std::size_t g = 0; g < plan.group_count; ++g) {
    const std::int32_t owner = reqs[plan.groups[g].front()].owner;
    const auto [it, fresh] = s.owner_at.try_emplace(owner, s.owner_of.size());
    if (fresh) {
      if (s.owner_of.size() == s.owners.size()) s.owners.emplace_back();
      s.owners[s.owner_of.size()].clear();
      s.owner_of.push_back(owner);
    }
    s.owners[it->second].push_back(g);
  }
  for (std::size_t e = 0; e < s.owner_of.size(); ++e) {
    std::vector<std::size_t>& groups = s.owners[e];
    s.trips.clear();
    for (const std::size_t g : groups) {
      const Req& first = reqs[plan.groups[g].front()];
      s.trips.push_back(js::hypot(centre_x(first.goal) - first.x, centre_z(first.goal) - first.z));
    }
    alternate(s.trips, s.alternated);
    s.by_trip.clear();
    for (const std::size_t k : s.alternated) s.by_trip.push_back(groups[k]);
    groups.swap(s.by_trip);
  }
}

}  // namespace

bool applies(const game::Game& game) {
  return game.settings.map_size == data::map::terrain::MapSize::gigantic || game.seats >= CROWDED_SEATS;
}

void alternate(std::span<const double> trips, std::vector<std::size_t>& out) {
  Grouping& s = grouping;
  const std::size_t n = trips.size();
  std::vector<std::size_t>& sorted = s.sorted;
  sorted.clear();
  for (std::size_t i = 0; i < n; ++i) sorted.push_back(i);
  // Ties by index: the order of a stable sort, without its scratch buffer
  // (which would be allocated on every call).
  std::sort(sorted.begin(), sorted.end(), [&](std::size_t a, std::size_t b) {
    const auto ka = js::total_order_key(trips[a]), kb = js::total_order_key(trips[b]);
    return ka < kb || (ka == kb && a < b);
  });
  s.taken.assign(n, 0);
  out.clear();
  std::size_t shortest = 0, earliest = 0;
  while (out.size() < n) {
    while (s.taken[sorted[shortest]] != 0) ++shortest;
    s.taken[sorted[shortest]] = 1;
    out.push_back(sorted[shortest]);
    if (out.size() == n) break;
    while (s.taken[earliest] != 0) ++earliest;
    s.taken[earliest] = 1;
    out.push_back(earliest);
  }
}

void plan_groups(std::span<const Req> reqs, const data::util::OrderedMap<std::int32_t, std::size_t>& queued,
                 Plan& plan) {
  Grouping& s = grouping;
  assign_groups(reqs, plan);
  order_each_owner(reqs, plan);
  const auto count = [&](std::size_t entry) {
    const auto it = queued.find(s.owner_of[entry]);
    return it == queued.end() ? std::size_t{0} : it->second;
  };
  s.owner_order.clear();
  for (std::size_t e = 0; e < s.owner_of.size(); ++e) s.owner_order.push_back(e);
  std::sort(s.owner_order.begin(), s.owner_order.end(), [&](std::size_t a, std::size_t b) {
    return count(a) < count(b) || (count(a) == count(b) && a < b);
  });
  plan.order.clear();
  for (std::size_t round = 0; plan.order.size() < plan.group_count; ++round) {
    for (const std::size_t e : s.owner_order) {
      if (round < s.owners[e].size()) plan.order.push_back(s.owners[e][round]);
    }
  }
}

// ---------------------------------------------------------------- searches

nav::Goal point_goal(double x, double z) { return game::point_goal(x, z); }

namespace {

// A search of `search`, its route left in the thread's pathfinder (`route()`)
// until the thread's next search: the calls below copy it into storage they
// keep between calls.
struct Searched {
  bool found = false;
  bool partial = false;
  std::uint64_t nodes = 0;
};

Searched search_here(const nav::NavGrid& grid, nav::Domain domain, const nav::Goal& goal, double x, double z,
                     double budget, nav::Pathfinder*& used) {
  Finder& f = FINDER;
  if (f.pathfinder == nullptr || f.w != grid.w || f.h != grid.h) {
    f.pathfinder = std::make_unique<nav::Pathfinder>(grid);
    f.w = grid.w;
    f.h = grid.h;
    f.spent = 0;
  }
  nav::Pathfinder& finder = *f.pathfinder;
  used = &finder;
  const std::uint64_t before = finder.expansions;
  Searched out;
  out.found = finder.find_route(grid, domain, goal, budget, x, z);
  out.partial = finder.partial;
  out.nodes = finder.expansions - before;
  // The route lives apart from the records, so it outlasts their release.
  f.spent += out.nodes;
  if (f.spent >= RELEASE_NODES) {
    finder.release_nodes();
    f.spent = 0;
  }
  return out;
}

}  // namespace

Found search(const nav::NavGrid& grid, nav::Domain domain, const nav::Goal& goal, double x, double z,
             double budget) {
  nav::Pathfinder* finder = nullptr;
  const Searched got = search_here(grid, domain, goal, x, z, budget, finder);
  Found out;
  if (got.found) out.path.emplace(finder->route().begin(), finder->route().end());
  out.partial = got.partial;
  out.nodes = got.nodes;
  return out;
}

std::size_t leader_of(std::span<const Req> reqs, std::span<const std::size_t> group) {
  double cx = 0, cz = 0;
  for (const std::size_t i : group) {
    cx += reqs[i].x;
    cz += reqs[i].z;
  }
  cx /= static_cast<double>(group.size());
  cz /= static_cast<double>(group.size());
  std::size_t best = group.front();
  double nearest = js::hypot(reqs[best].x - cx, reqs[best].z - cz);
  for (const std::size_t i : group.subspan(1)) {
    const double d = js::hypot(reqs[i].x - cx, reqs[i].z - cz);
    if (d < nearest) {
      nearest = d;
      best = i;
    }
  }
  return best;
}

namespace {
void join_into(const nav::NavGrid& grid, std::span<const Req> reqs, const Trunk& trunk, std::size_t index,
               MemberPath& out);

// `member` into `out`, whose path storage is reused.
void member_into(const nav::NavGrid& grid, std::span<const Req> reqs, const Trunk& trunk, std::size_t index,
                 MemberPath& out) {
  out.got = false;
  out.path.clear();
  out.partial = false;
  out.nodes = 0;
  if (!trunk.path) {
    // The leader's own search failed: it gets what a single search would
    // give. The others may still find a way of their own.
    out.got = index == trunk.leader;
    return;
  }
  if (index == trunk.leader) {
    out.got = true;
    out.path.assign(trunk.path->begin(), trunk.path->end());
    out.partial = trunk.partial;
    return;
  }
  join_into(grid, reqs, trunk, index, out);
}
}  // namespace

MemberPath member(const nav::NavGrid& grid, std::span<const Req> reqs, const Trunk& trunk,
                  std::size_t index) {
  MemberPath out;
  member_into(grid, reqs, trunk, index, out);
  return out;
}

namespace {

// The member's way onto the trunk: a straight line to one of the trunk's
// first points (the farthest one clear), else a short search to the last of
// them. False when neither works.
bool reach_trunk(const nav::NavGrid& grid, const Req& r, std::span<const double> trunk, MemberPath& out) {
  const std::size_t k = std::min(JOIN_POINTS, trunk.size() / 2);
  for (std::size_t i = k; i-- > 0;) {
    if (grid.clear_line(r.domain, r.x, r.z, trunk[2 * i], trunk[2 * i + 1], nav::BODY)) {
      out.path.assign(trunk.begin() + static_cast<std::ptrdiff_t>(2 * i), trunk.end());
      return true;
    }
  }
  const std::size_t at = 2 * (k - 1);
  nav::Pathfinder* finder = nullptr;
  const Searched head =
      search_here(grid, r.domain, point_goal(trunk[at], trunk[at + 1]), r.x, r.z, MEMBER_BUDGET, finder);
  out.nodes = head.nodes;
  const std::span<const double> route = finder->route();
  if (!head.found || head.partial || route.size() < 2) return false;
  out.path.assign(route.begin(), route.end() - 2);
  out.path.insert(out.path.end(), trunk.begin() + static_cast<std::ptrdiff_t>(at), trunk.end());
  return true;
}

// Ends the path at the exact point when one of its last points sees it.
bool cut_to_point(const nav::NavGrid& grid, const Req& r, std::vector<double>& path) {
  const std::size_t n = path.size() / 2;
  for (std::size_t j = n > JOIN_POINTS ? n - JOIN_POINTS : 0; j < n; ++j) {
    if (grid.clear_line(r.domain, path[2 * j], path[2 * j + 1], r.goal.px, r.goal.pz, nav::BODY)) {
      path.resize(2 * j + 2);
      path.push_back(r.goal.px);
      path.push_back(r.goal.pz);
      return true;
    }
  }
  return false;
}

// `join` into `out` (emptied by the caller), whose path storage is reused.
void join_into(const nav::NavGrid& grid, std::span<const Req> reqs, const Trunk& trunk, std::size_t index,
               MemberPath& out) {
  const Req& r = reqs[index];
  const std::span<const double> points = *trunk.path;
  if (points.size() < 2 || !reach_trunk(grid, r, points, out)) return;
  out.got = true;
  // A trunk that stopped short leads toward the goal only; so does the
  // member's path.
  if (trunk.partial) {
    out.partial = true;
    return;
  }
  if (r.goal.point ? cut_to_point(grid, r, out.path) : same_rect(r.goal, reqs[trunk.leader].goal)) return;
  const std::size_t n = out.path.size();
  nav::Pathfinder* finder = nullptr;
  const Searched tail =
      search_here(grid, r.domain, r.goal, out.path[n - 2], out.path[n - 1], MEMBER_BUDGET, finder);
  out.nodes += tail.nodes;
  if (!tail.found || tail.partial) {
    out.partial = true;
    return;
  }
  out.path.insert(out.path.end(), finder->route().begin(), finder->route().end());
}

}  // namespace

MemberPath join(const nav::NavGrid& grid, std::span<const Req> reqs, const Trunk& trunk, std::size_t index) {
  MemberPath out;
  join_into(grid, reqs, trunk, index, out);
  return out;
}

// ---------------------------------------------------------------- the call

namespace {

// Working storage of one call, kept by the simulation thread between calls.
struct Call {
  data::util::OrderedMap<std::int32_t, std::size_t> queued;  // owner -> requests in the queue
  data::util::OrderedMap<std::int32_t, std::size_t> quota;   // owner -> requests still to take
  std::vector<std::pair<std::size_t, std::int32_t>> by_count;
  game::PathQueue taken;
  std::vector<Req> reqs;
  std::vector<std::uint32_t> solo;
  std::vector<std::uint32_t> requeue;
  Plan plan;
  std::vector<Trunk> trunks;                               // of the batch in progress
  std::vector<std::pair<std::size_t, std::size_t>> pairs;  // of the batch: (trunk, request)
  std::vector<MemberPath> results;  // group by group, in serving order; the first result_count in use
  std::size_t result_count = 0;     // (the rest keep their storage for the next call)
  std::size_t served = 0;           // groups of the plan that were searched
  CallFigures figures;
};
thread_local Call call;

void count_owners(const game::Game& game, Call& c) {
  c.queued.clear();
  for (const std::uint32_t id : game.path_queue) {
    if (const entities::Unit* u = game.ents.find_unit(id)) ++c.queued[u->owner];
  }
}

// Owners with few requests get all of them; the others share the rest
// evenly.
void set_quotas(Call& c) {
  c.by_count.clear();
  for (const auto& [owner, n] : c.queued) c.by_count.emplace_back(n, owner);
  std::sort(c.by_count.begin(), c.by_count.end());
  c.quota.clear();
  std::size_t left = MAX_TAKEN;
  for (std::size_t i = 0; i < c.by_count.size(); ++i) {
    const auto [n, owner] = c.by_count[i];
    const std::size_t share = std::min(n, left / (c.by_count.size() - i));
    c.quota.insert_or_assign(owner, share);
    left -= share;
  }
}

// Takes the queue: what is over quota stays behind in the queue, air units
// and caravans that must avoid hostile land are searched singly later, the
// rest become requests.
void take_queue(game::Game& game, Call& c) {
  c.taken.clear();
  c.taken.swap(game.path_queue);
  c.reqs.clear();
  c.solo.clear();
  for (const std::uint32_t id : c.taken) {
    entities::Unit* u = game.ents.find_unit(id);
    if (u == nullptr) continue;
    std::size_t& quota = c.quota.find(u->owner).value();
    if (quota == 0) {
      game.path_queue.push_back(id);
      continue;
    }
    --quota;
    u->path_pending = false;
    if (!u->goal || !u->alive) continue;
    u->path_pending = true;
    const nav::Domain domain = entities::def_of(*u).domain;
    if (domain == nav::Domain::air || game.path_war(id)) {
      c.solo.push_back(id);
      continue;
    }
    const nav::Goal goal = game.resolve_goal(id, *u->goal);
    u = &game.um(id);
    u->goal = goal;
    c.reqs.push_back(
        Req{.x = u->x, .z = u->z, .goal = goal, .unit = id, .owner = u->owner, .domain = domain});
  }
}

// One batch of groups, from position `from` of the serving order: the
// trunks, then every member's path. Returns the nodes spent.
std::uint64_t serve_batch(const nav::NavGrid& grid, double trunk_budget, std::size_t from, Call& c) {
  Pool& pool = active_pool();
  const Plan& plan = c.plan;
  const std::size_t count = std::min(BATCH, plan.group_count - from);
  const std::span<const Req> reqs = c.reqs;
  c.trunks.resize(count);
  auto trunk_task = [&](std::size_t i) {
    const std::vector<std::size_t>& group = plan.groups[plan.order[from + i]];
    const std::size_t leader = leader_of(reqs, group);
    const Req& r = reqs[leader];
    nav::Pathfinder* finder = nullptr;
    const Searched found = search_here(grid, r.domain, r.goal, r.x, r.z, trunk_budget, finder);
    Trunk& t = c.trunks[i];
    if (found.found) {
      if (!t.path) t.path.emplace();
      t.path->assign(finder->route().begin(), finder->route().end());
    } else {
      t.path.reset();
    }
    t.leader = leader;
    t.nodes = found.nodes;
    t.partial = found.partial;
  };
  pool.run(count, trunk_task);

  c.pairs.clear();
  for (std::size_t i = 0; i < count; ++i) {
    for (const std::size_t r : plan.groups[plan.order[from + i]]) c.pairs.emplace_back(i, r);
  }
  const std::size_t base = c.result_count;
  c.result_count += c.pairs.size();
  if (c.results.size() < c.result_count) c.results.resize(c.result_count);
  auto member_task = [&](std::size_t k) {
    const auto [i, r] = c.pairs[k];
    member_into(grid, reqs, c.trunks[i], r, c.results[base + k]);
  };
  pool.run(c.pairs.size(), member_task);

  std::uint64_t nodes = 0;
  for (const Trunk& t : c.trunks) nodes += t.nodes;
  for (std::size_t k = base; k < c.result_count; ++k) nodes += c.results[k].nodes;
  return nodes;
}

void serve(const game::Game& game, Call& c) {
  const double trunk_budget = js::min(game.pathfinder.max_nodes, TRUNK_BUDGET);
  c.result_count = 0;
  c.served = 0;
  std::uint64_t total = 0;
  do {
    total += serve_batch(game.nav, trunk_budget, c.served, c);
    c.served = std::min(c.served + BATCH, c.plan.group_count);
  } while (c.served < c.plan.group_count && total < NODES_PER_CALL);
  c.figures.nodes = total;
}

// Writes the paths as a single search would, and lists the members that got
// none, then those of the groups left unsearched.
void apply(game::Game& game, Call& c) {
  c.requeue.clear();
  std::size_t k = 0;
  for (std::size_t pos = 0; pos < c.served; ++pos) {
    for (const std::size_t r : c.plan.groups[c.plan.order[pos]]) {
      MemberPath& got = c.results[k++];
      const std::uint32_t id = c.reqs[r].unit;
      if (!got.got) {
        c.requeue.push_back(id);
        continue;
      }
      entities::Unit& u = game.um(id);
      u.path_pending = false;
      path_store::fresh(u.path, got.path.size()).assign(got.path.begin(), got.path.end());
      u.path_idx = 0;
      u.path_partial = got.partial && !got.path.empty();
      if (!u.path_partial) u.path_legs = 0;
    }
  }
  for (std::size_t pos = c.served; pos < c.plan.group_count; ++pos) {
    for (const std::size_t r : c.plan.groups[c.plan.order[pos]]) c.requeue.push_back(c.reqs[r].unit);
  }
}

}  // namespace

const CallFigures& last_call() { return call.figures; }

void share_paths(game::Game& game) {
  Call& c = call;
  count_owners(game, c);
  set_quotas(c);
  take_queue(game, c);
  plan_groups(c.reqs, c.queued, c.plan);
  c.figures =
      CallFigures{.number = c.figures.number + 1, .taken = c.reqs.size(), .groups = c.plan.group_count};
  c.served = 0;
  if (c.plan.group_count > 0) serve(game, c);
  c.figures.served = c.served;
  apply(game, c);
  // The queue now reads: requeued members, single searches, then what was
  // over quota.
  game.path_queue.push_front(c.solo.begin(), c.solo.end());
  game.path_queue.push_front(c.requeue.begin(), c.requeue.end());
}

}  // namespace core::sim::convoy
