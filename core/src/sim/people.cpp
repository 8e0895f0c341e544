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

bool can_capture(const game::Game&, std::int32_t, std::uint32_t) {
  // pending: nobody may be captured until captures are built
  return false;
}

void release_captive(game::Game&, std::uint32_t) {
  // pending: captives stay held until custody is built
}

bool holds_prisoners(bool, std::string_view) {
  // pending: no building holds prisoners until prisons are built
  return false;
}

bool escort_to_prison(game::Game&, std::uint32_t, std::uint32_t) {
  // pending: nobody escorts captives until prisons are built
  return false;
}

void execute_prisoners(game::Game&, std::uint32_t) {
  // pending: prisoners are not executed until prisons are built
}

void release_prisoners(game::Game&, std::uint32_t) {
  // pending: prisoners are not released until prisons are built
}

void harsh_policy(game::Game&, std::int32_t) {
  // pending: harsh policies have no consequence until subject populations are built
}

void shoot_orders(game::Game&, std::int32_t) {
  // pending: the order to shoot civilians is not remembered until subject populations are built
}

}  // namespace core::sim::people
