/*
 * Checks that Player::create copies the seat, the nation and the given colour and pace into a new
 * player and sets every other field to fixed starting values, with its modifiers already computed
 * from the nation. A second case uses a nation definition with no article flag and no effects,
 * together with a default seat that has no AI level. The last case checks that erasing one entry
 * from `researching` leaves the others iterating as a, c, d.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/src/sim/player.hpp"
#include "data/src/data/nations.hpp"
#include "data/src/util/fatal.hpp"

namespace player_test {

namespace {

namespace player = core::sim::player;
namespace nations = data::data::nations;

TEST(PlayerCreate, StartingValues) {
  // find_nation's result is dereferenced without a check, so the test needs a "chinese" entry in
  // the nation data.
  const nations::NationDef& chinese = *nations::find_nation("chinese");
  const player::Player p = player::Player::create(
      3, player::Seat{.name = "Ana", .team = 2, .ai = player::AiLevel::hard}, chinese, "#2f6fdf", 1.5);

  EXPECT_EQ(p.index, 3);
  EXPECT_EQ(p.name, "Ana");
  EXPECT_EQ(p.team, 2);
  EXPECT_EQ(p.ai, player::AiLevel::hard);
  // The player keeps the address of the definition it was made from, so that definition must
  // outlive the player.
  EXPECT_EQ(p.nation, &chinese);
  // The article flag is taken from the nation data; the next test shows that a definition leaving
  // it unset gives false.
  EXPECT_EQ(p.country, (player::CountryName{.country = chinese.country, .the = true}));
  EXPECT_EQ(p.people, chinese.name);
  EXPECT_EQ(p.adjective, chinese.adjective);
  EXPECT_EQ(p.color, "#2f6fdf");
  EXPECT_EQ(p.age_pace, 1.5);

  EXPECT_EQ(p.temper, (core::sim::opinion::Temper{0.5, 0.5, 0.5, 0.5}));
  EXPECT_EQ(p.approval, 65);
  EXPECT_EQ(p.approval_target, 65);
  EXPECT_EQ(p.age, 1);
  EXPECT_EQ(p.pop_ceiling, 300);
  EXPECT_EQ(p.research_inflation, 1);
  EXPECT_EQ(p.rations, player::RationsPolicy::full);
  EXPECT_EQ(p.labour, player::LabourPolicy::free);
  EXPECT_EQ(p.civilians, player::CivilianPolicy::seize);
  EXPECT_TRUE(p.alive);
  EXPECT_FALSE(p.slot);
  EXPECT_EQ(p.rebel_of, -1);
  EXPECT_EQ(p.last_lost_to, -1);
  EXPECT_EQ(p.res, (player::Bag{0, 0, 0, 0, 0, 0}));
  EXPECT_FALSE(p.camp_cap.has_value());
  EXPECT_FALSE(p.view.has_value());
  EXPECT_TRUE(p.faith.empty());

  // Each stamp of something that never happened keeps its own value.
  for (double t : {p.civilians_killed_at, p.converted_at, p.attacked_at, p.humiliated_at, p.atrocity_at,
                   p.homecoming_at, p.crushed_at, p.plot_exposed_at}) {
    EXPECT_EQ(t, -1e9);
  }
  for (double t : {p.last_attack_notice, p.last_attack_ping, p.last_help_call}) EXPECT_EQ(t, -1000);
  EXPECT_EQ(p.born_at, -1);
  EXPECT_EQ(p.embargo_until, -1);
  EXPECT_EQ(p.dissidents_until, 0);
  EXPECT_EQ(p.patriot_due_at, 0);

  // The nation's own effects are in the modifiers at once.
  EXPECT_EQ(p.mods, player::compute_mods(p, {}));
  EXPECT_EQ(p.mods.build_speed, 1.25);
  EXPECT_EQ(p.mods_version, 0);
  EXPECT_TRUE(p.stat_cache.empty());
}

TEST(PlayerCreate, AbsentArticleIsFalse) {
  nations::NationDef plain{.id = "plain", .name = "Plains", .country = "Plainland", .adjective = "Plain"};
  // A default Seat leaves `ai` empty, and this definition sets no article and no effects.
  const player::Player p = player::Player::create(0, player::Seat{}, plain, "#000000", 1);
  EXPECT_EQ(p.country, (player::CountryName{.country = "Plainland", .the = false}));
  EXPECT_FALSE(p.ai.has_value());
  EXPECT_EQ(p.mods, player::empty_mods());
}

TEST(PlayerRecord, FinishedResearchKeepsTheOthersInOrder) {
  player::Player p;
  for (const char* id : {"a", "b", "c", "d"}) p.researching.insert(id);
  // Erasing the middle entry must not disturb the iteration order of the remaining ones.
  p.researching.erase("b");
  EXPECT_EQ(std::vector<std::string>(p.researching.begin(), p.researching.end()),
            (std::vector<std::string>{"a", "c", "d"}));
}

}  // namespace

}  // namespace player_test
