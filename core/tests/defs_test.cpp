#include "core/src/defs.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/tests/match_fixture.hpp"
#include "data/src/data/nations.hpp"
#include "data/src/data/units.hpp"
#include "data/src/util/fatal.hpp"

namespace defs_test {

namespace {

namespace defs = core::defs;
namespace units = data::data::units;
using match_fixture::fatal_text;

// Runs first in a fresh process when the file's tests run alone, so the
// tables are built by the competing threads themselves.
TEST(Defs, FirstUseFromManyThreadsAgrees) {
  struct Seen {
    const void* unit = nullptr;
    const void* tech = nullptr;
    const void* rare = nullptr;
  };
  std::vector<Seen> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&seen, i] {
      seen[i].unit = &defs::unit_def(defs::unit_line("spear").variants.front());
      seen[i].tech = &defs::tech_def("civic_1");
      seen[i].rare = defs::rare_resource_def("silk");
    });
  }
  for (auto& t : threads) t.join();
  for (const Seen& s : seen) {
    EXPECT_EQ(s.unit, seen.front().unit);
    EXPECT_EQ(s.tech, seen.front().tech);
    EXPECT_EQ(s.rare, seen.front().rare);
  }
  EXPECT_NE(seen.front().rare, nullptr);
}

TEST(Defs, HitsAreTheTablesOwnDefinitions) {
  const std::string& spearman = units::UNIT_LINES().at("spear").variants.front();
  const auto& a = defs::unit_def(spearman);
  EXPECT_EQ(&a, &defs::unit_def(spearman));
  EXPECT_EQ(&a, &units::UNIT_DEFS().at(spearman));
  EXPECT_EQ(defs::tech_def("civic_1").id, "civic_1");
  EXPECT_EQ(&defs::unit_line("spear"), &units::UNIT_LINES().at("spear"));
  ASSERT_NE(defs::rare_resource_def("silk"), nullptr);
  EXPECT_EQ(defs::rare_resource_def("silk")->id, "silk");
}

TEST(Defs, MissesFailWithTheirTexts) {
  const std::string& spearman = units::UNIT_LINES().at("spear").variants.front();
  ASSERT_NE(spearman, "spear");  // a unit type id that is no line id
  EXPECT_EQ(fatal_text([] { defs::unit_def("nope"); }), "unknown unit nope");
  EXPECT_EQ(fatal_text([] { defs::unit_def("Spear"); }), "unknown unit Spear");
  EXPECT_EQ(fatal_text([] { defs::tech_def(""); }), "unknown tech ");
  EXPECT_EQ(fatal_text([&] { defs::unit_line(spearman); }), "unknown unit line " + spearman);
  EXPECT_EQ(defs::rare_resource_def("nope"), nullptr);
  EXPECT_EQ(defs::rare_resource_def(""), nullptr);
}

TEST(Defs, LineSuccessorFollowsRetirement) {
  // The spear line retires at age 5 into the rifle line, which never retires.
  struct Case {
    std::string line;
    double age;
    std::string want;
  };
  const std::vector<Case> cases{
      {"spear", 1, "spear"},         {"spear", 4.99, "spear"}, {"spear", 5, "rifle"}, {"spear", 8, "rifle"},
      {"rifle", 1, "rifle"},         {"rifle", 8, "rifle"},    {"nope", 8, "nope"},   {"", 8, ""},
      {"bombship", 6, "battleship"},
  };
  for (const Case& c : cases) {
    const std::string_view got = defs::line_successor(c.line, c.age);
    EXPECT_EQ(got, c.want) << c.line << " at " << c.age;
    // A known line answers with the table's own id text.
    if (const auto it = units::UNIT_LINES().find(c.want); it != units::UNIT_LINES().end()) {
      EXPECT_EQ(got.data(), it->first.data()) << c.line;
    }
  }
  // An unknown id outlives the caller's text.
  std::string temp = "gone_line";
  const std::string_view kept = defs::line_successor(temp, 3);
  temp.assign("xxxxxxxxx");
  EXPECT_EQ(kept, "gone_line");
}

}  // namespace

}  // namespace defs_test
