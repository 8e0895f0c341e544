// What nations make of the people they hold and lose, and the nation
// queries that texts and judgements about a nation share.
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/src/sim/game.hpp"
#include "core/src/sim/people.hpp"
#include "core/src/sim/player.hpp"

namespace core::sim::people {

void people_periodic(game::Game& game) {
  // pending: the approval, subject-loyalty and assimilation stages are being built
  if (!game.tactics_on()) return;
  escorts_periodic(game);
  captivity_periodic(game);
}

void subject_stage(game::Game&) {
  // pending: subject records are being built
}

void assimilation_pass(game::Game&) {
  // pending: assimilation and homecoming are being built
}

player::Subjects subject_meter(game::Game&, std::int32_t, std::int32_t) {
  // pending: subject records are being built
  return {};
}

std::pair<double, Reasons> subject_target(const game::Game&, std::int32_t, std::int32_t) {
  // pending: subject loyalty targets are being built
  return {35, {}};
}

double subject_fear(const game::Game&, std::int32_t, std::int32_t) {
  // pending: subject fear is being built
  return 0;
}

double loyalty(const game::Game&, std::uint32_t) {
  // pending: unit loyalty is being built
  return 50;
}

double refuse_chance(game::Game&, std::int32_t, std::int32_t) {
  // pending: no captive refuses until subject populations are built
  return 0;
}

void held_grudge(game::Game&, std::int32_t, std::int32_t, double) {
  // pending: holding people leaves no grudge until subject populations are built
}

void harsh_policy(game::Game&, std::int32_t) {
  // pending: harsh policies have no consequence until subject populations are built
}

std::vector<std::uint32_t> inhabitants(game::Game&, const CityPeople&) {
  // pending: a taken city's people are being built
  return {};
}

std::optional<std::string_view> latest_government(const player::Player& player) {
  // Later forms first: a nation that adopted several lives under the latest.
  static constexpr std::array<std::string_view, 6> FORMS = {"socialism", "capitalism", "monarchy",
                                                            "democracy", "despotism",  "republic"};
  for (const std::string_view form : FORMS) {
    if (player.techs.contains(std::string(form))) return form;
  }
  return std::nullopt;
}

bool totalitarian(const player::Player& player) {
  const auto g = latest_government(player);
  return g && (*g == "monarchy" || *g == "despotism" || *g == "socialism");
}

std::string country_of(const player::Player& player, bool capital) {
  if (!player.country.the) return player.country.country;
  return (capital ? "The " : "the ") + player.country.country;
}

}  // namespace core::sim::people
