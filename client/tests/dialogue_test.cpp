// Leaders' lines: the rotation per topic and speaker, the filling of the
// names and the capitalised article, the shared use counts under two
// threads, and the shape of the line table.

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "client/src/game/dialogue.hpp"

namespace {

namespace dl = client::game::dialogue;
using dl::Topic;

// The four names a line can hold. The nation is given without an article.
const dl::Words ITALIANS{.leader = "Marco", .nation = "Italians", .capital = "Rome", .you = "Ann"};

// The line of the topic a text was made from, by trying each line with the
// names filled in naively (names without braces fill the same in any order)
// and the article capitalised; -1 for none.
int which_line(Topic topic, const std::string& text, const dl::Words& w) {
  // Indexes the table by the topic's number, so the table's order must follow the Topic values.
  const auto& lines = dl::DIALOGUE_LINES().at(static_cast<std::size_t>(topic)).lines;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string s(lines[i]);
    // The nation gets "the " here, because the table never writes an article before {nation}.
    const std::array<std::pair<std::string, std::string>, 4> fills = {{{"{leader}", w.leader},
                                                                       {"{nation}", "the " + w.nation},
                                                                       {"{capital}", w.capital},
                                                                       {"{you}", w.you}}};
    for (const auto& [from, to] : fills) {
      // The search resumes past the inserted text, so a name that holds a placeholder is not
      // filled again.
      for (auto at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    }
    // An article that opens the line, or follows ". ", "! " or "? ", is capitalised.
    if (s.starts_with("the ")) s[0] = 'T';
    for (const char* mark : {". the ", "! the ", "? the "}) {
      for (auto at = s.find(mark); at != std::string::npos; at = s.find(mark, at + 1)) s[at + 2] = 'T';
    }
    if (s == text) return static_cast<int>(i);
  }
  return -1;
}

// Counts are kept per "topic:salt" key. A key not yet seen starts at salt × 7, and each call says
// the line at count mod the number of lines and then adds 1. Decline has three lines.
TEST(Dialogue, EachSpeakerRotatesThroughTheLinesOfATopic) {
  struct Case {
    std::int32_t salt;
    std::vector<int> lines;  // said by successive calls
  };
  const std::vector<Case> cases = {
      {0, {0, 1, 2, 0}},
      {1, {1, 2, 0}},         // 7 mod 3
      {-1, {0, 0, 0, 0, 0}},  // counts -7, -6, ...: a negative remainder says line 0
      {2147483647, {1, 2}},   // 7 x (2^31 - 1) is exact in a double
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.salt);
    dl::Said said;
    for (const int expected : c.lines)
      EXPECT_EQ(which_line(Topic::decline, dl::dialogue_in(said, Topic::decline, c.salt, ITALIANS), ITALIANS),
                expected);
    // After the calls the count is salt × 7 plus the number of calls, for example 7 + 3 = 10 for
    // salt 1.
    EXPECT_EQ(said.at("decline:" + std::to_string(c.salt)),
              c.salt * 7.0 + static_cast<double>(c.lines.size()));
  }
}

TEST(Dialogue, NamesAndArticlesAreFilledIn) {
  dl::Said said;
  EXPECT_EQ(dl::dialogue_in(said, Topic::meet, 2, ITALIANS),
            "Welcome, stranger. I am Marco of Rome. May our first meeting not be the last peaceful one.");
  EXPECT_EQ(said.at("meet:2"), 15);
  EXPECT_EQ(dl::dialogue_in(said, Topic::meet, 2, ITALIANS),
            "Our scouts tell of your banners, Ann. The Italians offer you courtesy, for now.");
  EXPECT_EQ(said.at("meet:2"), 16);

  said.emplace("decline:5", 1);
  EXPECT_EQ(dl::dialogue_in(said, Topic::decline, 5, ITALIANS),
            "The Italians are not interested. Perhaps another time.");
  said.emplace("fallen:5", 0);
  EXPECT_EQ(dl::dialogue_in(said, Topic::fallen, 5, ITALIANS), "Remember the Italians, Ann...");
  // The key word of the break topic is "break".
  dl::dialogue_in(said, Topic::break_, 5, ITALIANS);
  EXPECT_TRUE(said.contains("break:5"));
  // A topic beyond the table says nothing and counts nothing.
  EXPECT_EQ(dl::dialogue_in(said, static_cast<Topic>(29), 5, ITALIANS), "");
}

TEST(Dialogue, NamesAreNeverFilledInASecondTime) {
  // Each name is another placeholder. The lines come out with them as written, and the article
  // still goes before the nation's text.
  const dl::Words odd{.leader = "{capital}", .nation = "{you}", .capital = "{leader}", .you = "{nation}"};
  dl::Said said;
  said.emplace("meet:0", 2);
  EXPECT_EQ(
      dl::dialogue_in(said, Topic::meet, 0, odd),
      "Welcome, stranger. I am {capital} of {leader}. May our first meeting not be the last peaceful one.");
  EXPECT_EQ(dl::dialogue_in(said, Topic::meet, 0, odd),
            "Our scouts tell of your banners, {nation}. The {you} offer you courtesy, for now.");
}

// dialogue works on the process-wide counts in SAID, which its mutex guards.
TEST(Dialogue, TwoThreadsShareTheCountsOfAKey) {
  constexpr std::int32_t SALT = 424242;  // no other test speaks with it
  const std::string key = "decline:" + std::to_string(SALT);
  auto& shared = dl::SAID();
  // The counts live as long as the process: a run before this one (the
  // test repeated) left its own.
  const double before = [&] {
    const std::lock_guard hold(shared.mutex);
    const auto it = shared.said.find(key);
    // Without a key the count starts at salt × 7, the same start the rotation test shows for
    // dialogue_in.
    return it != shared.said.end() ? it->second : SALT * 7.0;
  }();
  std::array<std::vector<std::string>, 2> heard;
  auto speak = [&](std::vector<std::string>& out) {
    // A thousand calls per thread, two thousand in all.
    for (int i = 0; i < 1000; ++i) out.push_back(dl::dialogue(Topic::decline, SALT, ITALIANS));
  };
  std::thread a(speak, std::ref(heard[0])), b(speak, std::ref(heard[1]));
  a.join();
  b.join();
  std::array<int, 3> per_line{};
  for (const auto& list : heard) {
    for (const auto& text : list) {
      const int at = which_line(Topic::decline, text, ITALIANS);
      ASSERT_GE(at, 0) << text;
      ++per_line[static_cast<std::size_t>(at)];
    }
  }
  // Two thousand successive counts over three lines is 3 × 666 + 2, so two lines are said 667
  // times and one 666 times. This holds only if no two calls took the same count.
  for (const int n : per_line) EXPECT_TRUE(n == 666 || n == 667) << n;
  const std::lock_guard hold(shared.mutex);
  // Each call adds exactly one to the count, whatever the interleaving of the threads.
  EXPECT_EQ(shared.said.at(key), before + 2000);
}

TEST(Dialogue, TheLineTableHasEveryTopicWithItsLines) {
  struct Row {
    std::string_view key;
    std::size_t lines;
  };
  // The keys are the words before the colon in the count keys, in Topic order.
  const std::vector<Row> rows = {
      {"meet", 6},        {"war", 5},       {"alliance", 4},  {"peace", 4},        {"trade", 3},
      {"demand", 4},      {"pact", 4},      {"peaceMade", 3}, {"allianceMade", 3}, {"pactMade", 3},
      {"decline", 3},     {"break", 3},     {"help", 4},      {"fallen", 3},       {"rebelLeader", 4},
      {"rebelSpeech", 5}, {"rebelFree", 3}, {"rebelCoup", 3}, {"resistance", 3},   {"grateful", 4},
      {"pleased", 3},     {"annoyed", 3},   {"snubbed", 3},   {"haggled", 3},      {"angry", 4},
      {"furious", 3},     {"wary", 3},      {"warming", 3},   {"cooling", 3},
  };
  // The lines the table must hold where it holds them: (topic, line, text).
  struct Given {
    std::size_t topic, line;
    std::string_view text;
  };
  // topic is the table index and line the index within that topic.
  const std::vector<Given> given = {
      {0, 0,
       "Greetings, {you}. Envoys from {capital} bring word: {nation} have long wondered who lived beyond the "
       "horizon."},
      {0, 2,
       "Welcome, stranger. I am {leader} of {capital}. May our first meeting not be the last peaceful one."},
      {0, 3, "Our scouts tell of your banners, {you}. {nation} offer you courtesy, for now."},
      {1, 0, "Your borders have grown too close to ours, {you}. {nation} will settle this by the sword."},
      {2, 0, "Together, {you}, no one could stand against us. Will you march beside {nation}?"},
      {3, 0, "Enough blood has been spilled, {you}. Let us make peace."},
      {4, 0, "{nation} have goods to spare and needs of our own, {you}. Shall we bargain?"},
      {5, 0, "Pay tribute to {capital}, {you}, or learn what our armies can do."},
      {6, 0, "Friends should trade, {you}. Let our caravans carry what each of us has too much of."},
      {7, 0, "Peace, then. {nation} will hold to it while you do, {you}."},
      {8, 0, "Then we are allies, {you}! Call on {nation} when you need us."},
      {9, 0, "Then let the caravans roll, {you}! {capital} awaits your traders."},
      {10, 0, "No, {you}. Not on those terms."},
      {10, 1, "{nation} are not interested. Perhaps another time."},
      {11, 0, "Our paths part here, {you}. {nation} must look to their own interests."},
      {12, 0, "We are under attack, {you}! Send whatever soldiers you can!"},
      {13, 0, "Remember {nation}, {you}..."},
      {14, 0, "Your people go hungry while you feast, {you}. I am {leader}, and they follow me now."},
      {15, 0, "Hear me, {nation}! Lay down your tools and take up your rights!"},
      {16, 0, "From this day {capital} answers to no one but its own people, {you}."},
      {17, 0, "Your palace is ours, {you}. The government of {nation} is no more."},
      {18, 0, "You took our homes, {you}, but not our hearts. We are going home."},
      {19, 0, "{nation} will not forget such kindness, {you}."},
      {20, 0, "Good dealing makes good neighbours, {you}. {nation} are pleased."},
      {21, 0, "You disappoint us, {you}."},
      {22, 0, "You turned down our trade pact, {you}? {nation} will remember that."},
      {23, 0, "Always haggling, {you}. Very well, we will think on it."},
      {24, 0, "You go too far, {you}!"},
      {25, 0, "Blood calls for blood, {you}. {nation} will have vengeance."},
      {26, 0, "Your conquests worry us, {you}. Where will your armies stop?"},
      {27, 0, "Perhaps we misjudged you, {you}."},
      {28, 0, "Our patience wears thin, {you}."},
  };
  const auto& table = dl::DIALOGUE_LINES();
  ASSERT_EQ(table.size(), rows.size());
  std::size_t total = 0;
  for (std::size_t t = 0; t < rows.size(); ++t) {
    SCOPED_TRACE(rows[t].key);
    EXPECT_EQ(table[t].key, rows[t].key);
    EXPECT_EQ(table[t].lines.size(), rows[t].lines);
    total += table[t].lines.size();
    // The lines of a topic are all distinct.
    EXPECT_EQ(std::set<std::string_view>(table[t].lines.begin(), table[t].lines.end()).size(),
              table[t].lines.size())
        << "a line repeats";
    for (const std::string_view line : table[t].lines) {
      // Only the four placeholders; the names alone never start a word in braces.
      std::string rest(line);
      // Every placeholder is removed first, so any brace left marks an unknown name and any angle
      // bracket marks markup.
      for (const char* p : {"{leader}", "{nation}", "{capital}", "{you}"}) {
        for (auto at = rest.find(p); at != std::string::npos; at = rest.find(p))
          rest.erase(at, std::string_view(p).size());
      }
      EXPECT_EQ(rest.find_first_of("{}<>"), std::string::npos) << line;
      // Filling adds the article itself, so a written "the" or "The" before {nation} would print
      // it twice.
      EXPECT_EQ(line.find("the {nation}"), std::string_view::npos) << line;
      EXPECT_EQ(line.find("The {nation}"), std::string_view::npos) << line;
    }
  }
  // 102 is the sum of the line counts in the rows.
  EXPECT_EQ(total, 102u);
  for (const auto& g : given) EXPECT_EQ(table.at(g.topic).lines.at(g.line), g.text);
}

}  // namespace
