/*
 * Decides which building of a research pool advances which queued technology, and redistributes a
 * lost building's queue. research_jobs works only on per-slot technology flags: head technologies
 * first, then idle buildings taking the rest in order. release_queue moves each technology to the
 * owner's least-loaded building of the same type, or refunds it, and refunds every unit.
 */
#include "core/src/sim/research.hpp"

#include <variant>

#include "core/src/sim/game.hpp"
#include "core/src/sim/slots.hpp"
#include "core/src/sim/systems_detail.hpp"

namespace core::sim::research {

// For queues [[T], [], [U, T], []], the head pass gives (0, 0, 0); then idle building 1 takes slot
// 1 of queue 2, giving (2, 1, 1), and the cursor reaches 3, where no further technologies remain.
void research_jobs(std::span<const std::vector<bool>> queues, std::vector<Job>& out) {
  out.clear();
  const std::size_t n = queues.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (!queues[i].empty() && queues[i][0]) out.push_back(Job{.queue = i, .slot = 0, .worker = i});
  }
  // The idle buildings are the empty queues, taken in order by a cursor.
  std::size_t idle = 0;
  const auto next_idle = [&] {
    while (idle < n && !queues[idle].empty()) ++idle;
    return idle;
  };
  // With no idle building, only the head jobs exist.
  if (next_idle() == n) return;
  for (std::size_t i = 0; i < n; ++i) {
    const std::vector<bool>& q = queues[i];
    // A technology at the head already has its own building.
    for (std::size_t slot = q.empty() || !q[0] ? 0 : 1; slot < q.size(); ++slot) {
      if (!q[slot]) continue;
      out.push_back(Job{.queue = i, .slot = slot, .worker = idle});
      // The cursor is advanced past the building just used, because next_idle stops on any empty
      // queue, including the current one.
      ++idle;
      if (next_idle() == n) return;
    }
  }
}

std::vector<Job> research_jobs(std::span<const std::vector<bool>> queues) {
  std::vector<Job> out;
  research_jobs(queues, out);
  return out;
}

// The queue is moved out and cleared first, so the lost building never keeps items that are moved
// or refunded.
void release_queue(game::Game& g, std::uint32_t building, std::span<const std::uint32_t> exclude) {
  entities::Building& lost = g.bm(building);
  const std::int32_t owner = lost.owner;
  const std::string_view typ = lost.typ;
  std::vector<entities::QueueItem> queue = std::move(lost.queue);
  lost.queue.clear();
  if (queue.empty()) return;
  const auto is_candidate = [&](std::uint32_t id) {
    if (id == building) return false;
    const entities::Building& b = g.b(id);
    if (!b.alive || !b.built || b.owner != owner || b.typ != typ) return false;
    for (const std::uint32_t x : exclude) {
      if (x == id) return false;
    }
    return true;
  };
  player::Player& p = systems::player_at(g, owner);
  for (entities::QueueItem& item : queue) {
    if (auto* tech = std::get_if<entities::queue_item::Tech>(&item)) {
      // Chosen afresh for every item, so that the items spread.
      entities::Building* to = nullptr;
      for (const std::uint32_t id : g.buildings) {
        if (!is_candidate(id)) continue;
        entities::Building& b = g.bm(id);
        // Ties keep the building earlier in g.buildings.
        if (to == nullptr || b.queue.size() < to->queue.size()) to = &b;
      }
      if (to != nullptr) {
        to->queue.emplace_back(std::move(*tech));
        continue;
      }
      p.refund(tech->paid, 1);
      p.researching.erase(std::string(tech->tech.view()));
      continue;
    }
    // Non-technology items are always refunded in full.
    p.refund(std::get<entities::queue_item::Unit>(item).paid, 1);
  }
}

}  // namespace core::sim::research
