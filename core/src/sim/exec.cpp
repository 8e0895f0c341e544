#include "core/src/sim/exec.hpp"

#include "data/src/data/types.hpp"

namespace core::sim::exec {

std::pair<bool, std::uint32_t> own_producer(const entities::Entities& ents, std::int32_t player,
                                            std::uint32_t id) {
  if (const auto* u = ents.find_unit(id); u && u->alive && u->owner == player) {
    return {u->def && u->def->trains.has_value(), id};
  }
  if (const auto* b = ents.find_building(id); b && b->alive && b->owner == player) return {true, b->id};
  return {false, id};
}

void exec_command(game::Game&, std::int32_t, const commands::Command&) {
  // pending: commands are accepted and dropped until command execution is built
}

}  // namespace core::sim::exec
