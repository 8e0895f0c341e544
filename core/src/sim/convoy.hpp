#pragma once
// Shared path computation for crowded matches. On the largest maps many
// units ask for paths in the same tick, mostly crowds that leave one area
// for another. Requests of one owner and one domain that start in the same
// 32 x 32 cell and head for the same cell are served by one full search (the
// trunk), and every member joins the trunk with short searches of its own.
// The searches run on a small dedicated pool of named threads; the results
// are applied on the simulation thread in a fixed order, so they never
// depend on the number of workers or on their timing.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/src/sim/nav.hpp"
#include "data/src/util/collections.hpp"

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game

namespace core::sim::convoy {

namespace game = core::sim::game;

// Whether the match is large enough for shared paths: a gigantic map, or
// thirteen seats or more.
bool applies(const game::Game& game);

// Serves the path requests left in the queue after the tick's own searches:
// at most 4000 of them, shared fairly between owners; what cannot be served
// goes back to the front of the queue for single searches. Runs on the
// simulation thread and blocks it while the pool works. A fatal error in a
// worker is thrown here, on the calling thread.
void share_paths(game::Game& game);

// What the last share_paths call on the calling thread did, for benchmarks
// and diagnostics.
struct CallFigures {
  std::uint64_t number = 0;  // calls on this thread so far
  std::size_t taken = 0;     // requests searched together (after quotas, drops and singles)
  std::size_t groups = 0;    // groups planned
  std::size_t served = 0;    // groups searched before the node total stopped the call
  std::uint64_t nodes = 0;   // nodes expanded by all searches of the call
};
const CallFigures& last_call();

// ---------------------------------------------------------------- requests and trunks

// One shareable request, taken from the queue on the simulation thread.
struct Req {
  double x = 0;  // the unit's position when the request is taken
  double z = 0;
  nav::Goal goal{};  // the goal after Game::resolve_goal
  std::uint32_t unit = 0;
  std::int32_t owner = 0;
  nav::Domain domain = nav::Domain::land;  // never air
};

// The search result of one group.
struct Trunk {
  std::optional<std::vector<double>> path{};  // x, z pairs; none when nothing was found
  std::size_t leader = 0;                     // index of the request that was searched
  std::uint64_t nodes = 0;
  bool partial = false;  // stopped at the node budget short of the goal
};

// What one grid search gave.
struct Found {
  std::optional<std::vector<double>> path{};
  bool partial = false;
  std::uint64_t nodes = 0;
};

// What one member gets from its group's trunk: a path with its partial flag,
// or nothing (the request goes back to the queue), and the nodes spent.
struct MemberPath {
  bool got = false;
  std::vector<double> path{};
  bool partial = false;
  std::uint64_t nodes = 0;
};

// A grid search with the calling thread's own cached pathfinder (rebuilt
// when the grid's size changes), without a per-step cost.
Found search(const nav::NavGrid& grid, nav::Domain domain, const nav::Goal& goal, double x, double z,
             double budget);

// The goal of the tile under (x, z), ending exactly there.
nav::Goal point_goal(double x, double z);

// The member of `group` nearest to the group's centroid (the earlier one on
// a tie). `group` holds indices into `reqs`; it is not empty.
std::size_t leader_of(std::span<const Req> reqs, std::span<const std::size_t> group);

// The path of request `index` from its group's trunk: the leader takes the
// trunk, every other member joins it.
MemberPath member(const nav::NavGrid& grid, std::span<const Req> reqs, const Trunk& trunk, std::size_t index);
// How a member that is not the leader joins a trunk that has a path.
MemberPath join(const nav::NavGrid& grid, std::span<const Req> reqs, const Trunk& trunk, std::size_t index);

// ---------------------------------------------------------------- grouping and order

// The requests grouped by owner, domain, start cell and goal cell, and the
// order in which the groups are served.
struct Plan {
  std::vector<std::vector<std::size_t>> groups{};  // request indices, request order; creation order
  std::size_t group_count = 0;                     // groups in use (the rest are kept for reuse)
  std::vector<std::size_t> order{};                // group indices in serving order
};

// Groups `reqs` and orders the groups: owners with fewer queued requests
// (`queued`, per owner slot) first, each owner's groups alternating between
// the shortest trip left and the earliest group left, the owners' groups
// interleaved round by round. `plan`'s storage is reused.
void plan_groups(std::span<const Req> reqs, const data::util::OrderedMap<std::int32_t, std::size_t>& queued,
                 Plan& plan);

// The order of one owner's groups from their trip lengths (in creation
// order): the shortest left, then the earliest left, and so on.
void alternate(std::span<const double> trips, std::vector<std::size_t>& out);

// ---------------------------------------------------------------- the worker pool

// The number of workers: the processor count less two (none below two
// processors; 2 when the count is unknown, passed as 0), replaced by
// `setting` (the value of CV_CONVOY_THREADS) when that is a decimal unsigned
// number with an optional "+" and no overflow, then clamped to 1 ... 6.
std::size_t pool_size(std::optional<std::string_view> setting, unsigned processors);

// A fixed set of worker threads named "convoy-0", "convoy-1", ... that run
// the tasks of one parallel loop at a time; the calling thread waits.
class Pool {
 public:
  // Starts `threads` workers (at least one). A pool that cannot start
  // throws the fatal error "convoy threads".
  explicit Pool(std::size_t threads);
  ~Pool();
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  std::size_t size() const;

  // Calls task(i) for i = 0 .. n - 1 on the workers and returns when all
  // are done. The first failure (by task index) is thrown here, after the
  // loop has finished. Callers from several threads take turns.
  template <class F>
  void run(std::size_t n, F& task) {
    run_erased(n, &task, [](void* f, std::size_t i) { (*static_cast<F*>(f))(i); });
  }

 private:
  void run_erased(std::size_t n, void* task, void (*call)(void*, std::size_t));
  struct State;
  std::unique_ptr<State> state_;
};

// The process-wide pool, sized by pool_size from CV_CONVOY_THREADS and the
// processor count, started on first use and kept for the life of the
// process.
Pool& POOL();

// The pool that share_paths uses on the calling thread: the innermost
// ScopedPool of this thread, else POOL.
Pool& active_pool();

// For as long as it lives, share_paths called on this thread uses a pool of
// its own with `threads` workers (clamped to 1 ... 6) instead of POOL: tests
// and the determinism checks run one world with several pool sizes in one
// process this way. Scopes nest; the innermost wins.
class ScopedPool {
 public:
  explicit ScopedPool(std::size_t threads);
  ~ScopedPool();
  ScopedPool(const ScopedPool&) = delete;
  ScopedPool& operator=(const ScopedPool&) = delete;

 private:
  std::unique_ptr<Pool> pool_;
  Pool* previous_ = nullptr;
};

}  // namespace core::sim::convoy
