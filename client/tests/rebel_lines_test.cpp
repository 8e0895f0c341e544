// What a rising's speaker says: the candidates by cause and voice, the pick,
// the filling, and the shape of the eight tables.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "client/src/game/rebel_lines.hpp"

namespace {

namespace rl = client::game::rebel_lines;
using rl::Moment;

// The table's line, for picks that land on lines the table was written with.
std::string_view table_line(std::size_t table, Moment m, std::size_t i) {
  // at() throws on a bad table, moment or index, so a wrong expectation fails the test instead of
  // reading past the end. The moment's enum value is its row.
  return rl::REBEL_LINES().at(table).lines.at(static_cast<std::size_t>(m)).at(i);
}

TEST(RebelLines, CandidatesComeFromTheCauseThenTheVoice) {
  struct Case {
    std::string_view cause, voice;
    Moment moment;
    std::uint64_t pick;
    std::string expected;
  };
  const std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
  // With one side unknown, only three candidates remain: "shouting" leaves bread's caught lines,
  // and 7 mod 3 = 1. Keys match case-sensitively, so "Bread"/"Plain" falls back to freedom, and 3
  // mod 3 = 0.
  const std::vector<Case> cases = {
      {"bread", "shouting", Moment::caught, 7, "Lock me up. At least you will have to feed me."},
      {"glory", "plain", Moment::talk, 4, "Walk with me a moment. Quietly."},
      {"bread", "threat", Moment::talk, 4, std::string(table_line(6, Moment::talk, 1))},
      {"bread", "threat", Moment::talk, 2, std::string(table_line(1, Moment::talk, 2))},
      {"bread", "threat", Moment::talk, most,
       "Join us now, while you still have a choice."},  // 2^64 - 1 = 3 mod 6
      {"", "", Moment::speech, 0, "No crown, no master: we govern ourselves!"},
      {"Bread", "Plain", Moment::convert, 3, "Then you are free already. Come."},  // matched exactly
      {"freedom", "appeal", Moment::plead, 3, "We ask with open hands."},
      {"faith", "appeal", Moment::threat, 0, "Leave our shrines alone, Avalon."},
      {"freedom", "", Moment::threat, 0, "Avalon's governors will answer to the people."},
      {"glory", "appeal", Moment::speech, 1, "Our word is our honour. Dax keeps it."},
      {"glory", "threat", Moment::speech, 4, "Dax forgets nothing, and forgives less."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cause) + "/" + std::string(c.voice));
    EXPECT_EQ(rl::line(c.cause, c.voice, c.moment, c.pick, "Avalon", "Dax"), c.expected);
  }
  // Names are filled in once: a name holding a placeholder stays as it is.
  EXPECT_EQ(rl::line("", "threat", Moment::speech, 1, "{leader}", "{nation}"),
            "{nation} forgets nothing, and forgives less.");
  EXPECT_EQ(rl::line("freedom", "", Moment::threat, 0, "{leader}", "Dax"),
            "{leader}'s governors will answer to the people.");
  // A moment past the last row gives an empty line rather than an exception.
  EXPECT_EQ(rl::line("freedom", "", static_cast<Moment>(6), 0, "Avalon", "Dax"), "");
}

// The keys' order is the tables' order, which is how table_line and the line() cases above index
// them.
TEST(RebelLines, EightTablesOfThreeLinesEachMoment) {
  const std::vector<std::string_view> keys = {"freedom", "bread",  "abandoned", "liberation",
                                              "faith",   "appeal", "threat",    "plain"};
  // Line 0 of every moment, table by table, then the four other lines the
  // tables must hold where they hold them.
  const std::vector<std::vector<std::string_view>> first = {
      {"They tax your harvest and give you nothing back.", "No crown, no master: we govern ourselves!",
       "{nation}'s governors will answer to the people.", "Help us, and a free people will remember it.",
       "You can chain me. You cannot chain an idea.", "Then you are free already. Come."},
      {"When did your children last eat their fill?", "Bread first, then everything else!",
       "Open the granaries, or we open them for you.", "Grain for our children, and we will not forget you.",
       "I only wanted bread for my family.", "Come, there is bread at the fire tonight."},
      {"{nation} left our people in foreign prisons.", "We will bring our people home ourselves!",
       "Bring them home, {nation}, or answer for every day they wait.",
       "Help us free our people, and you have friends for life.", "Now you know how our captives feel.",
       "Good. Together we bring them home."},
      {"Remember the name of your homeland.", "Our homeland will rise again!",
       "{nation} took our land. We will take it back.", "Help a captive people find its home again.",
       "You can hold me. You cannot hold a whole people.", "Welcome home, friend."},
      {"You should be free to pray as you please.", "Freedom to worship, for every soul!",
       "Leave our shrines alone, {nation}.", "Help us keep our faith freely.",
       "You may bind my hands, not my prayers.", "Come, pray as you wish among us."},
      {"I will not force you. Only listen.", "We fight fair, and we fight for you.",
       "We would rather talk. Do not make us fight.", "We ask with open hands.",
       "I am no criminal. I will go quietly.", "Thank you. You will not regret it."},
      {"Join us now, while you still have a choice.", "They will fear us before they respect us.",
       "{nation}'s soldiers will not save it.", "Help us, or help {nation}. Choose.",
       "Kill me and ten more will come.", "Good choice. The only one."},
      {"Just a few words, friend. No one need know.", "Patience. Their walls crumble from within.",
       "We know more about {nation} than it knows about us.", "A little help now, and much gratitude later.",
       "You have the wrong man, surely.", "Slip away tonight. We will find you."},
  };
  EXPECT_EQ(table_line(1, Moment::caught, 1), "Lock me up. At least you will have to feed me.");
  EXPECT_EQ(table_line(7, Moment::talk, 1), "Walk with me a moment. Quietly.");
  EXPECT_EQ(table_line(5, Moment::speech, 1), "Our word is our honour. {leader} keeps it.");
  EXPECT_EQ(table_line(6, Moment::speech, 1), "{leader} forgets nothing, and forgives less.");

  const auto& tables = rl::REBEL_LINES();
  ASSERT_EQ(tables.size(), keys.size());
  std::size_t total = 0, with_leader = 0;
  for (std::size_t t = 0; t < tables.size(); ++t) {
    SCOPED_TRACE(keys[t]);
    EXPECT_EQ(tables[t].key, keys[t]);
    // Uniqueness is checked within each table only, so two tables may share a line.
    std::set<std::string_view> seen;
    for (std::size_t m = 0; m < rl::MOMENT_COUNT; ++m) {
      EXPECT_EQ(tables[t].lines[m][0], first[t][m]);
      for (const std::string_view line : tables[t].lines[m]) {
        ++total;
        EXPECT_FALSE(line.empty());
        EXPECT_TRUE(seen.insert(line).second) << "repeated: " << line;
        // Once both placeholders are cut out, any brace or angle bracket left over points to a
        // mistyped placeholder or to markup.
        std::string rest(line);
        for (const char* p : {"{nation}", "{leader}"}) {
          for (auto at = rest.find(p); at != std::string::npos; at = rest.find(p))
            rest.erase(at, std::string_view(p).size());
        }
        EXPECT_EQ(rest.find_first_of("{}<>"), std::string::npos) << line;
        with_leader += line.find("{leader}") != std::string_view::npos;
      }
    }
  }
  // 8 tables × 6 moments × 3 lines = 144, so a missing or extra line in any row changes the total.
  EXPECT_EQ(total, 144u);
  EXPECT_EQ(with_leader, 2u);  // the two speech lines above only
}

}  // namespace
