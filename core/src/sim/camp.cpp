#include "core/src/sim/camp.hpp"

#include "core/src/sim/placement.hpp"

namespace core::sim::camp {

void camp_step(game::Game&, rebellion::Movement&) {
  // pending: a camp plays no turn until rebel camps are built
}

bool try_found(game::Game&, rebellion::Movement&) {
  // pending: no camp is founded until rebel camps are built
  return false;
}

bool new_leader(game::Game&, rebellion::Movement&) {
  // pending: a camp finds no new leader until rebel camps are built
  return false;
}

void hq_destroyed(game::Game&, std::uint32_t, std::int32_t) {
  // pending: a lost headquarters does not make its camp fall until rebel camps are built
}

bool concealed(const game::Game&, std::int32_t, std::uint32_t) {
  // pending: risings hide nothing until rebel camps are built
  return false;
}

std::optional<placement::CampSite> camp_site(const game::Game&, std::int32_t) {
  // pending: risings keep no headquarters until rebel camps are built, so no slot has a camp
  return std::nullopt;
}

void to_arms(game::Game&, std::int32_t) {
  // pending: nobody takes up arms until rebel camps are built
}

bool agent_at_camp(const game::Game&, std::int32_t, std::uint32_t) {
  // pending: no agent is seized at a camp until rebel camps are built
  return false;
}

bool has_watchman(const game::Game&, std::int32_t) {
  // pending: no rising has a watchman until rebel camps are built
  return false;
}

double camp_slots(std::string_view) {
  // pending: camp buildings get no work places until rebel camps are built
  return 0;
}

void sponsored(game::Game&, std::size_t, std::int32_t) {
  // pending: no backer of a camp is recorded until rebel camps are built
}

std::vector<Report> reports_for(const game::Game&, std::int32_t) {
  // pending: informer reports on rebel camps are not made yet
  return {};
}

}  // namespace core::sim::camp
