// Research: which building of a pool works on which queued technology, one
// tick of progress and the completions, and what happens to the queue of a
// lost building.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "core/src/defs.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/research.hpp"
#include "core/src/sim/systems.hpp"
#include "core/tests/game_fixture.hpp"

namespace research_test {

namespace {

namespace game = core::sim::game;
namespace research = core::sim::research;
namespace systems = core::sim::systems;
namespace entities = core::sim::entities;
namespace ev = core::sim::commands::ev;
using data::data::types::Cost;
using data::data::types::Res;
using entities::queue_item::Tech;
using research::Job;

// clang-format off
const std::vector<std::string_view> FIELD = {
    "....................",
    "....................",
    "....................",
    "....................",
    "....................",
    "....................",
    "....................",
    "....................",
    "....................",
    "....................",
};
// clang-format on

TEST(ResearchJobs, HeadsFirstThenIdleBuildingsTakeTheRest) {
  const bool T = true, U = false;
  struct Case {
    const char* what;
    std::vector<std::vector<bool>> queues;
    // T marks a technology item and U a unit item; each inner vector is one building's queue,
    // front first. As the cases read, a job names the building whose queue holds the item, the
    // slot in that queue, and the building that works it.
    std::vector<Job> jobs;
  };
  // Every queue's head is worked by its own building first. Then buildings with empty queues take
  // the remaining technology slots in queue order, one each, skipping unit items. In "heads listed
  // before helpers", building 2's head is a unit, so its slots 1 and 2 go to the empty buildings 0
  // and 3, in that order. A building with anything queued, even a unit head, never helps.
  const std::vector<Case> cases = {
      {"one idle helper", {{T, T, T}, {}}, {{0, 0, 0}, {0, 1, 1}}},
      {"two idle helpers", {{T, T, T}, {}, {}}, {{0, 0, 0}, {0, 1, 1}, {0, 2, 2}}},
      {"a unit head leaves its techs to idle ones", {{U, T}, {}}, {{0, 1, 1}}},
      {"a unit head alone does nothing", {{U, T, T}}, {}},
      {"heads listed before helpers", {{}, {T}, {U, T, T}, {}}, {{1, 0, 1}, {2, 1, 0}, {2, 2, 3}}},
      {"a busy building does not help", {{T, U, T}, {}, {T, T}}, {{0, 0, 0}, {2, 0, 2}, {0, 2, 1}}},
      {"more helpers than work", {{T}, {}, {}}, {{0, 0, 0}}},
      {"nothing queued", {{}, {}}, {}},
      {"no buildings", {}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(research::research_jobs(c.queues), c.jobs) << c.what;
}

// Builds a world on the empty field. `g` is declared after `w`, so by member order it is bound
// only once the world's game exists.
struct Lab {
  game_fixture::World w{FIELD, 2};
  game::Game& g = w.g;

  // Libraries stand at x = tx on row 0; the tests space them three tiles apart.
  std::uint32_t library(double tx, std::int32_t owner = 0) { return w.add_building(owner, "library", tx, 0); }
  // Appends a technology with its progress and paid knowledge already set, and records it in the
  // owner's researching set. The release tests expect that set to lose the name when the
  // technology is refunded.
  void queue_tech(std::uint32_t b, std::string_view tech, double progress = 0, double paid = 0) {
    g.bm(b).queue.emplace_back(Tech{.tech = core::state::codec::intern(tech),
                                    .progress = progress,
                                    .paid = Cost::of(Res::knowledge, paid)});
    g.players[static_cast<std::size_t>(g.b(b).owner)].researching.insert(std::string(tech));
  }
  // Appends a citizen with food already paid; the release tests read that food back as the refund.
  void queue_unit(std::uint32_t b, double paid = 0) {
    g.bm(b).queue.emplace_back(entities::queue_item::Unit{
        .line = "citizen", .unit = core::state::codec::intern("citizen"), .paid = Cost::of(Res::food, paid)});
  }
  // The progress of each item of a building's queue (-1 for a unit item).
  std::vector<double> progress(std::uint32_t b) const {
    std::vector<double> out;
    for (const auto& item : g.b(b).queue) {
      const auto* t = std::get_if<Tech>(&item);
      // A unit item is reported as -1, so its place in the queue still shows.
      out.push_back(t ? t->progress : -1);
    }
    return out;
  }
  // Names carried by the Tech events among the game's events, in event order; the tests read them
  // as the completions of the last tick.
  std::vector<std::string> announced() const {
    std::vector<std::string> out;
    for (const auto& e : g.events) {
      if (const auto* t = std::get_if<ev::Tech>(&e)) out.push_back(t->tech);
    }
    return out;
  }
};

// Progress that one working library adds to a technology in one tick: 0.1 over its time, so a
// technology of time 60 needs 600 ticks.
double step_of(std::string_view tech) { return 0.1 / core::defs::tech_def(tech).time; }

// Three technologies sit in one library's queue. That library takes the head, and each other idle
// library of player 0 takes one further slot, in order.
TEST(AdvanceResearch, IdleLibrariesOfThePoolHelp) {
  for (int libraries : {2, 3}) {
    Lab lab;
    const std::uint32_t a = lab.library(0);
    for (int i = 1; i < libraries; ++i) lab.library(3.0 * i);
    // Another owner's idle library is another pool and never helps.
    lab.library(12, 1);
    lab.queue_tech(a, "military_1");
    lab.queue_tech(a, "civic_1");
    lab.queue_tech(a, "science_1");
    systems::advance_research(lab.g);
    // With two libraries the third slot has no worker and stays at 0.
    const double third = libraries == 3 ? step_of("science_1") : 0;
    EXPECT_EQ(lab.progress(a), (std::vector<double>{step_of("military_1"), step_of("civic_1"), third}))
        << libraries;
  }
}

TEST(AdvanceResearch, WhoMayWork) {
  struct Case {
    const char* what;
    bool unit_head;
    bool helper;
    bool assimilating;
    bool progresses;
  };
  const std::vector<Case> cases = {
      {"a unit head blocks its own queue", true, false, false, false},
      {"an idle library of the pool works past a unit head", true, true, false, true},
      {"a library in a city being assimilated does nothing", false, false, true, false},
      {"nor does its pool's helper work on its queue", false, true, true, false},
  };
  for (const Case& c : cases) {
    Lab lab;
    const std::uint32_t a = lab.library(0);
    if (c.helper) lab.library(3);
    // A nonzero assimilate on the library's city is enough to stop work on its queue.
    if (c.assimilating) {
      const std::uint32_t city = lab.w.add_building(0, "city", 10, 4);
      lab.g.bm(city).assimilate = 50;
      lab.g.bm(a).city_id = city;
    }
    if (c.unit_head) lab.queue_unit(a);
    lab.queue_tech(a, "military_1");
    systems::advance_research(lab.g);
    // The technology is the last item whether or not a unit was queued in front of it.
    const auto& item = std::get<Tech>(lab.g.b(a).queue.back());
    EXPECT_EQ(item.progress > 0, c.progresses) << c.what;
  }
}

TEST(AdvanceResearch, AgePaceStretchesOnlyAgeTechs) {
  struct Case {
    std::string_view tech;
    double pace;
    double step;
  };
  // At pace 1.5 the 60-second age_4 takes 90 seconds, a step of 0.1 / 90; military_1 keeps its
  // usual step whatever the pace.
  const std::vector<Case> cases = {
      {"age_4", 1.5, 0.1 / (60 * 1.5)},
      {"age_4", 1, 0.1 / 60},
      {"military_1", 1.5, step_of("military_1")},
  };
  for (const Case& c : cases) {
    Lab lab;
    // Only player 0's pace is set, and the library here is player 0's.
    lab.g.players[0].age_pace = c.pace;
    const std::uint32_t a = lab.library(0);
    lab.queue_tech(a, c.tech);
    systems::advance_research(lab.g);
    EXPECT_EQ(lab.progress(a), std::vector{c.step}) << c.tech << " " << c.pace;
  }
}

// Ninety seconds are 900 steps of 0.1 / 90, whose float sum stays a hair
// below 1, so the age arrives on the 901st tick; the age then counts.
TEST(AdvanceResearch, AnAgeOfSixtySecondsAtPaceOneAndAHalf) {
  Lab lab;
  lab.g.players[0].age_pace = 1.5;
  const std::uint32_t a = lab.library(0);
  lab.queue_tech(a, "age_4");
  for (int i = 0; i < 900; ++i) systems::advance_research(lab.g);
  EXPECT_FALSE(lab.g.players[0].techs.contains("age_4"));
  // The shortfall comes from the float sum, not a missing step: progress is already within 1e-7 of
  // done.
  EXPECT_GT(std::get<Tech>(lab.g.b(a).queue[0]).progress, 0.9999999);
  // The 901st tick completes it: the item leaves the queue, the name leaves researching, the
  // technology is added and the age becomes 4.
  systems::advance_research(lab.g);
  EXPECT_TRUE(lab.g.players[0].techs.contains("age_4"));
  EXPECT_TRUE(lab.g.b(a).queue.empty());
  EXPECT_FALSE(lab.g.players[0].researching.contains("age_4"));
  EXPECT_EQ(lab.g.players[0].age, 4);
}

TEST(AdvanceResearch, CompletionsOfOneQueueInOneTick) {
  struct Case {
    const char* what;
    std::vector<double> before;  // progress of military_1, civic_1, science_1 in one library
    std::vector<std::string> done;
    std::vector<double> left;
  };
  // Close enough to 1 that one step completes the technology within the tick.
  const double almost = 0.99999;
  // Three libraries work all three slots at once. Completed items are announced in queue order and
  // removed, and a surviving item keeps its own step, as slot 1 at 0.5 does in the second case.
  const std::vector<Case> cases = {
      {"slots 0 and 1", {almost, almost, 0}, {"military_1", "civic_1"}, {step_of("science_1")}},
      {"slots 0 and 2 leave slot 1",
       {almost, 0.5, almost},
       {"military_1", "science_1"},
       {0.5 + step_of("civic_1")}},
  };
  for (const Case& c : cases) {
    Lab lab;
    const std::uint32_t a = lab.library(0);
    lab.library(3);
    lab.library(6);
    lab.queue_tech(a, "military_1", c.before[0]);
    lab.queue_tech(a, "civic_1", c.before[1]);
    lab.queue_tech(a, "science_1", c.before[2]);
    systems::advance_research(lab.g);
    EXPECT_EQ(lab.announced(), c.done) << c.what;
    EXPECT_EQ(lab.progress(a), c.left) << c.what;
  }
}

// The lost library holds a technology at 0.4 with 100 knowledge paid, and a citizen with 50 food
// paid. The sister with one queued unit gets the technology, appended after its own item, while
// the sister with three gets nothing.
TEST(ReleaseQueue, TechsMoveToTheLeastBusySisterAndTheRestIsRefunded) {
  Lab lab;
  const std::uint32_t lost = lab.library(0);
  const std::uint32_t busy = lab.library(3);
  const std::uint32_t light = lab.library(6);
  for (int i = 0; i < 3; ++i) lab.queue_unit(busy);
  lab.queue_unit(light);
  lab.queue_tech(lost, "military_1", 0.4, 100);
  lab.queue_unit(lost, 50);
  research::release_queue(lab.g, lost, {});
  EXPECT_TRUE(lab.g.b(lost).queue.empty());
  EXPECT_EQ(lab.progress(light), (std::vector<double>{-1, 0.4}));
  EXPECT_EQ(lab.g.b(busy).queue.size(), 3u);
  EXPECT_EQ(lab.g.players[0].res[0], 50);  // the unit's food back in full
  EXPECT_EQ(lab.g.players[0].res[5], 0);   // the moved tech keeps its payment
  EXPECT_TRUE(lab.g.players[0].researching.contains("military_1"));
}

// Both sisters start empty. military_1 goes to s1 on the tie, civic_1 to s2, which then has fewer,
// and science_1 back to s1, since the tie again goes to the earlier building.
TEST(ReleaseQueue, ItemsSpreadOverSisters) {
  Lab lab;
  const std::uint32_t lost = lab.library(0);
  const std::uint32_t s1 = lab.library(3);
  const std::uint32_t s2 = lab.library(6);
  lab.queue_tech(lost, "military_1");
  lab.queue_tech(lost, "civic_1");
  lab.queue_tech(lost, "science_1");
  research::release_queue(lab.g, lost, {});
  EXPECT_EQ(lab.g.b(s1).queue.size(), 2u);
  EXPECT_EQ(lab.g.b(s2).queue.size(), 1u);
  EXPECT_EQ(std::get<Tech>(lab.g.b(s2).queue[0]).tech, "civic_1");
}

// A sister of another owner, an unbuilt one, a dead one or an excluded one is no target. So the
// technology's 100 knowledge and the citizen's 50 food both come back, and the technology leaves
// researching.
TEST(ReleaseQueue, WithoutAFitSisterEverythingIsRefunded) {
  struct Case {
    const char* what;
    std::int32_t sister_owner;
    bool sister_built;
    bool sister_alive;
    bool excluded;
  };
  const std::vector<Case> cases = {
      {"no sister of the same owner", 1, true, true, false},
      {"an unfinished sister", 0, false, true, false},
      {"a fallen sister", 0, true, false, false},
      {"an excluded sister", 0, true, true, true},
  };
  for (const Case& c : cases) {
    Lab lab;
    const std::uint32_t lost = lab.library(0);
    const std::uint32_t sister = lab.library(3, c.sister_owner);
    lab.g.bm(sister).built = c.sister_built;
    lab.g.bm(sister).alive = c.sister_alive;
    lab.queue_tech(lost, "military_1", 0.4, 100);
    lab.queue_unit(lost, 50);
    const std::vector<std::uint32_t> exclude =
        c.excluded ? std::vector{sister} : std::vector<std::uint32_t>{};
    research::release_queue(lab.g, lost, exclude);
    EXPECT_TRUE(lab.g.b(sister).queue.empty()) << c.what;
    EXPECT_EQ(lab.g.players[0].res[0], 50) << c.what;
    // res[5] is where the refunded knowledge shows up in these tests.
    EXPECT_EQ(lab.g.players[0].res[5], 100) << c.what;
    EXPECT_FALSE(lab.g.players[0].researching.contains("military_1")) << c.what;
  }
}

}  // namespace

}  // namespace research_test
