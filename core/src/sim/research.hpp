#pragma once
// Research: technology items wait in the same building queues as units.
// Buildings of one owner and one type form a research pool: a building
// whose queue begins with a technology works on it, and an idle building of
// the pool helps with another queued technology, so one nation's research
// spreads over all its libraries. `research_jobs` decides who works on
// what; it is pure, so the client shows the same slots as the simulation.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game

namespace core::sim::research {

// One piece of research work: slot `slot` of the queue of pool building
// `queue` is advanced by pool building `worker` (indexes into the pool).
struct Job {
  std::size_t queue = 0;
  std::size_t slot = 0;
  std::size_t worker = 0;
  friend bool operator==(const Job&, const Job&) = default;
};

// The jobs of one pool. `queues` holds, per pool building in pool order,
// whether each slot of its queue is a technology. First every building
// whose head is a technology works on it; then the idle buildings (empty
// queues), in order, take the technologies not yet worked on, in (building,
// slot) order, until they run out. `out` is emptied and filled.
void research_jobs(std::span<const std::vector<bool>> queues, std::vector<Job>& out);
std::vector<Job> research_jobs(std::span<const std::vector<bool>> queues);

// One research pool of a tick: its buildings in list order.
struct Pool {
  std::int32_t owner = 0;
  std::string_view typ{};
  std::vector<std::uint32_t> members{};
};

// A technology that reached the end of its research this tick.
struct Done {
  std::uint32_t building = 0;
  std::size_t slot = 0;
  std::string_view tech{};  // interned: lives as long as the process
  bool removed = false;     // it was taken out of the queue
};

// What the research step reuses from tick to tick, so that steady research
// allocates nothing. Never saved.
struct Scratch {
  std::vector<Pool> pools{};
  std::size_t pool_count = 0;  // pools in use this tick; the rest keep their capacity
  std::vector<std::vector<bool>> flags{};
  std::vector<Job> jobs{};
  std::vector<Done> done{};
};

// Empties a lost building's queue: each technology moves, with its
// progress, to the end of the queue of the owner's standing, finished
// building of the same type (none of `exclude`) that has the fewest items;
// everything else, and every technology when there is no such building, is
// refunded in full, and a refunded technology may be queued again.
void release_queue(game::Game& game, std::uint32_t building, std::span<const std::uint32_t> exclude);

}  // namespace core::sim::research
