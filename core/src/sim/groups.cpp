#include "core/src/sim/groups.hpp"

namespace core::sim::groups {

void relieve_guards(game::Game&, std::span<const std::uint32_t>) {
  // pending: groups keep their guard posts until groups are built
}

void leave_groups(game::Game&, std::span<const std::uint32_t>) {
  // pending: units stay in their groups until groups are built
}

void groups_periodic(game::Game&) {
  // pending: groups keep no periodic upkeep until groups and guard duty are built
}

}  // namespace core::sim::groups
