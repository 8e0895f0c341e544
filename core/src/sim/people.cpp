#include "core/src/sim/people.hpp"

namespace core::sim::people {

void unload_all(game::Game&, std::uint32_t, std::int32_t) {
  // pending: passengers and captives go down with their transport until transports are built
}

void prison_fell(game::Game&, std::uint32_t, std::int32_t) {
  // pending: prisoners stay held in a fallen prison until custody and prisons are built
}

bool is_person(const data::data::types::UnitDef&) {
  // pending: no unit counts as a person until the people rules are built
  return false;
}

std::optional<std::uint32_t> find_seizable(game::Game&, std::uint32_t, double) {
  // pending: nobody is seized until custody is built
  return std::nullopt;
}

void civilian_killed(game::Game&, std::int32_t, std::int32_t) {
  // pending: a killed civilian moves no one's loyalty until subject populations are built
}

}  // namespace core::sim::people
