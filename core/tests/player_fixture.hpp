#pragma once
// What the player tests share: a player of a nation of the test's own.

#include "core/src/sim/player.hpp"
#include "data/src/data/nations.hpp"

namespace player_fixture {

// A player of a made-up nation with no effects and no uniques, so that every
// effect folded and every unique is the one the test gives.
struct OwnNation {
  data::data::nations::NationDef nation{.id = "testers", .name = "Testers", .country = "Testland"};
  core::sim::player::Player p;
  OwnNation() { p.nation = &nation; }
};

}  // namespace player_fixture
