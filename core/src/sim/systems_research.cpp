// Research per tick: the pools of buildings that work on queued
// technologies, their progress, and the completions.
#include <algorithm>
#include <cstddef>
#include <string_view>
#include <variant>

#include "core/src/defs.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/research.hpp"
#include "core/src/sim/slots.hpp"
#include "core/src/sim/systems.hpp"
#include "core/src/sim/systems_detail.hpp"

namespace core::sim::systems {
namespace {

using entities::queue_item::Tech;

constexpr std::size_t NO_POOL = static_cast<std::size_t>(-1);

bool has_tech(const entities::Building& b) {
  return std::ranges::any_of(b.queue, [](const auto& item) { return std::holds_alternative<Tech>(item); });
}

std::size_t find_pool(const research::Scratch& s, std::int32_t owner, std::string_view typ) {
  for (std::size_t i = 0; i < s.pool_count; ++i) {
    if (s.pools[i].owner == owner && s.pools[i].typ == typ) return i;
  }
  return NO_POOL;
}

// The pools that have research queued, in first-seen order, with their
// members: every standing, finished building of the pool's owner and type
// whose city is not being assimilated. False when nothing is queued.
bool gather_pools(game::Game& g, research::Scratch& s) {
  s.pool_count = 0;
  for (const std::uint32_t id : g.buildings) {
    const entities::Building& b = g.b(id);
    if (!b.alive || !b.built || !has_tech(b) || find_pool(s, b.owner, b.typ) != NO_POOL) continue;
    if (s.pool_count == s.pools.size()) s.pools.emplace_back();
    research::Pool& pool = s.pools[s.pool_count++];
    pool.owner = b.owner;
    pool.typ = b.typ;
    pool.members.clear();
  }
  if (s.pool_count == 0) return false;
  for (const std::uint32_t id : g.buildings) {
    const entities::Building& b = g.b(id);
    if (!b.alive || !b.built || g.occupied_ticks(b) > 0) continue;
    const std::size_t pool = find_pool(s, b.owner, b.typ);
    if (pool != NO_POOL) s.pools[pool].members.push_back(id);
  }
  return true;
}

// Progress of one tick on each job of the pool; the finished ones are
// remembered in job order.
void work_pool(game::Game& g, research::Scratch& s, const research::Pool& pool) {
  const std::size_t n = pool.members.size();
  if (s.flags.size() < n) s.flags.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const auto& queue = g.b(pool.members[i]).queue;
    std::vector<bool>& f = s.flags[i];
    f.clear();
    for (const auto& item : queue) f.push_back(std::holds_alternative<Tech>(item));
  }
  research::research_jobs(std::span(s.flags.data(), n), s.jobs);
  const player::Player& owner = player_at(g, g.b(pool.members.front()).owner);
  s.done.clear();
  for (const research::Job& job : s.jobs) {
    const std::uint32_t id = pool.members[job.queue];
    Tech& item = std::get<Tech>(g.bm(id).queue[job.slot]);
    const auto& def = core::defs::tech_def(item.tech);
    double t = def.time;
    if (def.to_age && *def.to_age != 0) t *= owner.age_pace;
    item.progress += 0.1 / t;
    if (item.progress >= 1)
      s.done.push_back(research::Done{.building = id, .slot = job.slot, .tech = item.tech});
  }
}

// Finished items leave their queues (an earlier removal from the same
// queue at a lower slot shifts the later ones) and come into force.
void complete_done(game::Game& g, research::Scratch& s, std::int32_t owner) {
  for (std::size_t k = 0; k < s.done.size(); ++k) {
    research::Done& d = s.done[k];
    std::size_t shift = 0;
    for (std::size_t j = 0; j < k; ++j) {
      const research::Done& e = s.done[j];
      if (e.removed && e.building == d.building && e.slot < d.slot) ++shift;
    }
    auto& queue = g.bm(d.building).queue;
    const std::size_t index = d.slot - shift;
    // An index past the end removes nothing (and shifts nothing later) but
    // the technology still comes into force.
    if (index < queue.size()) {
      queue.erase(queue.begin() + static_cast<std::ptrdiff_t>(index));
      d.removed = true;
    }
    complete_tech(g, owner, d.tech);
  }
}

}  // namespace

void advance_research(game::Game& g) {
  research::Scratch& s = g.research_scratch;
  if (!gather_pools(g, s)) return;
  for (std::size_t i = 0; i < s.pool_count; ++i) {
    const research::Pool& pool = s.pools[i];
    if (pool.members.empty()) continue;
    const std::int32_t owner = g.b(pool.members.front()).owner;
    work_pool(g, s, pool);
    complete_done(g, s, owner);
  }
}

}  // namespace core::sim::systems
