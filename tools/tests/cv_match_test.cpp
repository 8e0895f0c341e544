// `cv match` on the bundled scenario, run as a process: the same digest on
// every run and thread count, and what it prints of the scenario.

#include <algorithm>
#include <cstdio>
#include <regex>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "tools/tests/cv_process.hpp"

namespace cv_match_test {

namespace {

using cv_process::cv;
using cv_process::cv_errors;
using cv_process::line_of;
using cv_process::Result;

// A path in the test's temporary directory that no other run of these
// tests on the machine uses at the same time.
std::string temp_path(const std::string& name) {
  return ::testing::TempDir() + "cv_test_" + std::to_string(::getpid()) + "_" + name;
}

// Writes `text` to a file of the test's temporary directory.
std::string temp_file(const std::string& name, const std::string& text) {
  const std::string path = temp_path(name);
  FILE* f = std::fopen(path.c_str(), "w");
  if (f != nullptr) {
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }
  return path;
}

const std::string OPENING = std::string(CV_SOURCE_DIR) + "/tools/cv/scenarios/opening.json";

TEST(CvMatch, BundledScenarioIsRepeatableOnAnyThreadCount) {
  const Result one = cv("match --settings " + OPENING + " --ticks 600 --threads 1");
  ASSERT_EQ(one.status, 0) << one.out;
  const std::string digest = line_of(one.out, "digest ");
  ASSERT_FALSE(digest.empty()) << one.out;
  EXPECT_EQ(line_of(cv("match --settings " + OPENING + " --ticks 600 --threads 1").out, "digest "), digest);
  EXPECT_EQ(line_of(cv("match --settings " + OPENING + " --ticks 600 --threads 4").out, "digest "), digest);
  // The scenario's 20 settling ticks come before the 600 timed ones.
  EXPECT_EQ(line_of(one.out, "tick "), "tick 620");
  EXPECT_TRUE(std::regex_search(one.out, std::regex("\ncamera -?[0-9.]+ -?[0-9.]+\n"))) << one.out;
  EXPECT_TRUE(std::regex_search(one.out, std::regex("\nplayer 0 Ann: units [0-9]+, buildings [0-9]+, kills")))
      << one.out;
  EXPECT_TRUE(std::regex_search(one.out, std::regex("\nplayer 1 Bo: units [0-9]+, buildings [0-9]+, kills")))
      << one.out;
}

TEST(CvMatch, TheBundledBattleResumesFromASaveWithItsMemories) {
  // The two nations kill each other's units in the first 1500 ticks, so the
  // save carries their memories; a resumed run ends where the uninterrupted
  // one does, memories included (the digest walks them).
  const std::string a = temp_path("cv_match_resume_a");
  const std::string b = temp_path("cv_match_resume_b");
  const std::string c = temp_path("cv_match_resume_c");
  const Result first = cv("match --settings " + OPENING + " --ticks 1500 --threads 1 --save " + a);
  ASSERT_EQ(first.status, 0) << first.out;
  EXPECT_FALSE(std::regex_search(first.out, std::regex("kills 0, losses 0"))) << first.out;
  const Result resumed = cv("match --load " + a + " --ticks 1500 --threads 1 --save " + b);
  const Result whole = cv("match --settings " + OPENING + " --ticks 3000 --threads 1 --save " + c);
  for (const std::string& f : {a, b, c}) std::remove(f.c_str());
  ASSERT_EQ(resumed.status, 0) << resumed.out;
  ASSERT_EQ(whole.status, 0) << whole.out;
  EXPECT_EQ(line_of(resumed.out, "digest "), line_of(whole.out, "digest "));
  EXPECT_EQ(line_of(resumed.out, "tick "), line_of(whole.out, "tick "));
  EXPECT_EQ(line_of(resumed.out, "body hash "), line_of(whole.out, "body hash "));
}

TEST(CvMatch, ScenarioThatCannotBeAppliedIsRefused) {
  const std::string settings = temp_path("cv_match_bad_scenario.json");
  FILE* f = std::fopen(settings.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs(R"({"seed":1,"mapType":"continental","mapSize":"tiny","players":[{"name":"A","team":0}],)"
             R"("scenario":{"units":[{"type":"spear","owner":3,"at":{"x":1,"z":1}}]}})",
             f);
  std::fclose(f);
  const Result r = cv("match --settings " + settings + " --ticks 1");
  std::remove(settings.c_str());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
}

TEST(CvMatch, DamagedCommandScriptsAreRefusedBeforeAnyTick) {
  const std::string good = R"({"tick":30,"player":0,"command":{"c":"diplo","to":1,"action":"peace"}})";
  struct Case {
    const char* script;
    const char* text;
  };
  const Case cases[] = {
      {"[", "cv match: bad commands: not JSON: "},
      {"{}", "cv match: bad commands: not an array of entries\n"},
      {"[1]", "cv match: bad commands: entry 0: not an object\n"},
      {R"([{"player":0,"command":{"c":"diplo","to":1,"action":"war"}}])",
       "cv match: bad commands: entry 0: missing field `tick`\n"},
      {R"([{"tick":3,"command":{"c":"diplo","to":1,"action":"war"}}])",
       "cv match: bad commands: entry 0: missing field `player`\n"},
      {R"([{"tick":3,"player":0}])", "cv match: bad commands: entry 0: missing field `command`\n"},
      {R"([{"tick":2.5,"player":0,"command":{"c":"diplo","to":1,"action":"war"}}])",
       "cv match: bad commands: entry 0: `tick` is not a whole number from 0 to 9007199254740991\n"},
      {R"([{"tick":"3","player":0,"command":{"c":"diplo","to":1,"action":"war"}}])",
       "cv match: bad commands: entry 0: `tick` is not a whole number from 0 to 9007199254740991\n"},
      {R"([{"tick":3,"player":-1,"command":{"c":"diplo","to":1,"action":"war"}}])",
       "cv match: bad commands: entry 0: `player` is not a whole number from 0 to 2147483647\n"},
      // The command reader's own text follows the entry's number.
      {R"([{"tick":3,"player":0,"command":{"c":"diplo","to":1,"action":"hug"}}])",
       "cv match: bad commands: entry 0: "},
      {R"([{"tick":3,"player":0,"command":{"c":"nonsense"}}])", "cv match: bad commands: entry 0: "},
  };
  for (const Case& c : cases) {
    // A damaged entry after a good one still stops the run before it starts.
    std::string text = c.script;
    if (text.size() > 2 && text.rfind("[{", 0) == 0) text = "[" + good + "," + text.substr(1);
    const std::string path = temp_file("cv_match_bad_commands.json", text);
    const Result r = cv_errors("match --settings " + OPENING + " --ticks 50 --commands " + path);
    std::remove(path.c_str());
    EXPECT_EQ(r.status, 1) << text;
    std::string expected = c.text;
    if (text != c.script) {
      const auto at = expected.find("entry 0");
      if (at != std::string::npos) expected.replace(at, 7, "entry 1");
    }
    // Nothing ran: no digest on stdout (cv_errors drops it, so check the status
    // and that the refusal is the whole of stderr).
    if (expected.back() == '\n') {
      EXPECT_EQ(r.out, expected) << text;
    } else {
      EXPECT_EQ(r.out.rfind(expected, 0), 0U) << text << "\n" << r.out;
      EXPECT_GT(r.out.size(), expected.size() + 1) << "the reader's text is missing: " << r.out;
      EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
    }
  }
  const std::string path = temp_file("cv_match_bad_commands.json", "[1]");
  const Result r = cv("match --settings " + OPENING + " --ticks 50 --commands " + path);
  std::remove(path.c_str());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
}

TEST(CvMatch, AScriptOfCommandsChangesTheMatchAndResumesAfterASave) {
  // The bundled battle is a war; peace proposed at tick 30 and accepted at
  // 40 ends it, which shows in the printed state and the digest. Entries of
  // one tick run in file order: the acceptance listed after the proposal at
  // the same tick finds it.
  const std::string script = temp_file("cv_match_script.json", R"([
    {"tick": 40, "player": 1, "command": {"c": "diplo", "to": 0, "action": "accept"}},
    {"tick": 5, "player": 0, "command": {"c": "diplo", "to": 1, "action": "peace"}},
    {"tick": 30, "player": 0, "command": {"c": "diplo", "to": 1, "action": "peace"}},
    {"tick": 30, "player": 1, "command": {"c": "diplo", "to": 0, "action": "accept"}},
    {"tick": 300, "player": 0, "command": {"c": "deal", "to": 1, "kind": "trade",
                                           "give": {"food": 10}, "ask": {"wealth": 5}}}
  ])");
  const Result plain = cv("match --settings " + OPENING + " --ticks 600 --threads 1");
  const Result scripted = cv("match --settings " + OPENING + " --ticks 600 --threads 1 --commands " + script);
  ASSERT_EQ(plain.status, 0) << plain.out;
  ASSERT_EQ(scripted.status, 0) << scripted.out;
  EXPECT_NE(line_of(plain.out, "digest "), line_of(scripted.out, "digest "));
  EXPECT_EQ(line_of(plain.out, "war "), "war 0 1");
  EXPECT_EQ(line_of(scripted.out, "war "), "") << scripted.out;
  EXPECT_EQ(line_of(scripted.out, "proposal "),
            "proposal 0 1 trade since 300 give {\"food\":10} ask {\"wealth\":5}")
      << scripted.out;
  EXPECT_TRUE(std::regex_search(scripted.out, std::regex("\nopinion 0 1:-?[0-9]+\nopinion 1 0:-?[0-9]+\n")))
      << scripted.out;
  // The same run in two halves with the same script ends where the whole run does.
  const std::string a = temp_path("cv_match_script_a");
  const std::string b = temp_path("cv_match_script_b");
  const std::string c = temp_path("cv_match_script_c");
  const Result first =
      cv("match --settings " + OPENING + " --ticks 25 --threads 1 --save " + a + " --commands " + script);
  const Result second =
      cv("match --load " + a + " --ticks 575 --threads 4 --save " + b + " --commands " + script);
  const Result whole =
      cv("match --settings " + OPENING + " --ticks 600 --threads 1 --save " + c + " --commands " + script);
  for (const std::string& f : {a, b, c, script}) std::remove(f.c_str());
  ASSERT_EQ(first.status, 0) << first.out;
  ASSERT_EQ(second.status, 0) << second.out;
  EXPECT_EQ(line_of(second.out, "digest "), line_of(scripted.out, "digest "));
  EXPECT_EQ(line_of(second.out, "digest "), line_of(whole.out, "digest "));
  EXPECT_EQ(line_of(second.out, "body hash "), line_of(whole.out, "body hash "));
}

TEST(CvMatch, TheDiplomaticExampleIsRepeatableAndResumesWithItsScript) {
  const std::string example = std::string(CV_SOURCE_DIR) + "/examples/diplomacy.json";
  const std::string script = std::string(CV_SOURCE_DIR) + "/examples/diplomacy_commands.json";
  const std::string a = temp_path("cv_match_diplomacy_a");
  const std::string b = temp_path("cv_match_diplomacy_b");
  const std::string c = temp_path("cv_match_diplomacy_c");
  const std::string run = "match --settings " + example + " --commands " + script;
  const Result one = cv(run + " --ticks 1500 --threads 1 --save " + c);
  const Result four = cv(run + " --ticks 1500 --threads 4");
  const Result first = cv(run + " --ticks 750 --threads 1 --save " + a);
  const Result second =
      cv("match --load " + a + " --commands " + script + " --ticks 750 --threads 4 --save " + b);
  for (const std::string& f : {a, b, c}) std::remove(f.c_str());
  ASSERT_EQ(one.status, 0) << one.out;
  ASSERT_EQ(first.status, 0) << first.out;
  ASSERT_EQ(second.status, 0) << second.out;
  EXPECT_EQ(line_of(four.out, "digest "), line_of(one.out, "digest "));
  EXPECT_EQ(line_of(second.out, "digest "), line_of(one.out, "digest "));
  EXPECT_EQ(line_of(second.out, "body hash "), line_of(one.out, "body hash "));
  // Halfway the alliance and its pact stand; by the end the alliance is
  // broken, the pact gone, and the war with Cy long over.
  EXPECT_EQ(line_of(first.out, "alliance "), "alliance 0 1") << first.out;
  EXPECT_TRUE(std::regex_search(first.out, std::regex("\npact 0 1 since 70 sends [{]\"food\":20[}] / "
                                                      "[{]\"wealth\":10[}] limits 2 2 trips")))
      << first.out;
  EXPECT_EQ(line_of(one.out, "alliance "), "") << one.out;
  EXPECT_EQ(line_of(one.out, "war "), "") << one.out;
  EXPECT_EQ(line_of(one.out, "pact "), "") << one.out;
  EXPECT_TRUE(std::regex_search(one.out, std::regex("\nopinion 0 1:-?[0-9]+ 2:-?[0-9]+ 3:-?[0-9]+\n")))
      << one.out;
  // Ann funds Di's dissidents at tick 600; the disinformation and the fund
  // against her ally are refused. Her merchant stirs Di's people while it
  // lives on Di's land.
  EXPECT_EQ(line_of(one.out, "meddling 3 "), "meddling 3 foreign 0 dissidents until 3600") << one.out;
  EXPECT_EQ(line_of(one.out, "meddling 1 "), "meddling 1 foreign 0") << one.out;
  EXPECT_EQ(line_of(one.out, "meddling 2 "), "meddling 2 foreign 0") << one.out;
  const Result early = cv(run + " --ticks 300");
  EXPECT_EQ(line_of(early.out, "meddling 3 "), "meddling 3 foreign 2") << early.out;
}

TEST(CvMatch, SnapshotsAreMeasuredAndLeaveTheWorldAsItIs) {
  const Result plain = cv("match --settings " + OPENING + " --ticks 300");
  const Result watched = cv("match --settings " + OPENING + " --ticks 300 --snapshots");
  ASSERT_EQ(watched.status, 0) << watched.out;
  EXPECT_EQ(line_of(watched.out, "digest "), line_of(plain.out, "digest "));
  EXPECT_TRUE(std::regex_search(
      watched.out, std::regex("snapshots player 0: 300, change-only mean [0-9]+ bytes, largest [0-9]+ bytes, "
                              "first full [0-9]+ bytes")))
      << watched.out;
  EXPECT_FALSE(line_of(watched.out, "snapshots spectator: 300").empty()) << watched.out;
  EXPECT_TRUE(std::regex_search(
      watched.out, std::regex("events per snapshot: (none|at most [1-9][0-9]* of one kind \\([a-zA-Z]+, "
                              "(player [0-9]+|spectator), tick [0-9]+\\))\n")))
      << watched.out;
  EXPECT_TRUE(line_of(plain.out, "snapshots").empty());
  EXPECT_TRUE(line_of(plain.out, "events per snapshot").empty());
}

// The number after `key` in the output, -1 when it is missing.
long long number_after(const std::string& out, const std::string& key) {
  std::smatch m;
  if (!std::regex_search(out, m, std::regex(key + " ([0-9]+)"))) return -1;
  return std::stoll(m[1]);
}

const std::string AIR_SEA = std::string(CV_SOURCE_DIR) + "/tools/cv/scenarios/air_sea.json";
const std::string AIR_SEA_COMMANDS = std::string(CV_SOURCE_DIR) + "/tools/cv/scenarios/air_sea_commands.json";

TEST(CvMatch, TheAirSeaScenarioShowsItsWarsAndIsRepeatable) {
  const std::string run = "match --settings " + AIR_SEA + " --commands " + AIR_SEA_COMMANDS + " --ticks 1500";
  const Result one = cv(run + " --threads 1");
  ASSERT_EQ(one.status, 0) << one.out;
  EXPECT_GT(number_after(one.out, "volleys"), 0) << one.out;
  EXPECT_GT(number_after(one.out, "bombs"), 0) << one.out;
  EXPECT_GE(number_after(one.out, "missiles"), 1) << one.out;
  EXPECT_GE(number_after(one.out, "interceptors [0-9]+ \\(hits"), 1) << one.out;
  EXPECT_GE(number_after(one.out, "intercepts"), 1) << one.out;
  EXPECT_TRUE(
      std::regex_search(one.out, std::regex("\naircraft parked [0-9]+, takeoff [0-9]+, flight [0-9]+, "
                                            "landing [0-9]+\nstrikes in flight [0-9]+\nbombs drops "
                                            "[0-9]+, bomber hits pending [0-9]+\n")))
      << one.out;
  const Result four = cv(run + " --threads 4");
  EXPECT_EQ(line_of(four.out, "digest "), line_of(one.out, "digest "));
}

TEST(CvMatch, TheAirSeaScenarioResumesMidSortie) {
  const std::string a = temp_path("cv_match_air_sea_a");
  const std::string b = temp_path("cv_match_air_sea_b");
  const std::string c = temp_path("cv_match_air_sea_c");
  const std::string run = "match --settings " + AIR_SEA + " --commands " + AIR_SEA_COMMANDS;
  // 224 ticks after the 20 settling ones: the missile launched at tick 240
  // is in the air while the bombers' second run falls.
  const Result first = cv(run + " --ticks 224 --threads 1 --save " + a);
  const Result second =
      cv("match --load " + a + " --commands " + AIR_SEA_COMMANDS + " --ticks 1276 --threads 4 --save " + b);
  const Result whole = cv(run + " --ticks 1500 --threads 1 --save " + c);
  for (const std::string& f : {a, b, c}) std::remove(f.c_str());
  ASSERT_EQ(first.status, 0) << first.out;
  ASSERT_EQ(second.status, 0) << second.out;
  ASSERT_EQ(whole.status, 0) << whole.out;
  EXPECT_GT(number_after(first.out, "flight"), 0) << first.out;
  EXPECT_GE(number_after(first.out, "strikes in flight"), 1) << first.out;
  EXPECT_GT(number_after(first.out, "bombs drops") + number_after(first.out, "bomber hits pending"), 0)
      << first.out;
  EXPECT_EQ(line_of(second.out, "tick "), "tick 1520");
  EXPECT_EQ(line_of(second.out, "digest "), line_of(whole.out, "digest "));
  EXPECT_EQ(line_of(second.out, "body hash "), line_of(whole.out, "body hash "));
}

// A match of computer players drawn at its last tick: the picture is a PNG,
// drawing it changes nothing else printed, and a run into pipes shows no
// progress display. Without a command the tool prints its usage and fails.
TEST(CvMatch, TheWorldIsDrawnAndPipesSeeNoProgress) {
  const std::string png = temp_path("cv_match_world.png");
  const std::string run = "match --players 2 --ai 2 --ticks 300 --threads 1";
  const Result plain = cv(run);
  const Result drawn = cv(run + " --png " + png);
  ASSERT_EQ(drawn.status, 0) << drawn.out;
  EXPECT_EQ(line_of(drawn.out, "digest "), line_of(plain.out, "digest "));
  EXPECT_FALSE(line_of(drawn.out, "wrote ").empty()) << drawn.out;
  EXPECT_TRUE(line_of(plain.out, "wrote ").empty()) << plain.out;
  EXPECT_TRUE(
      std::regex_search(plain.out, std::regex("\nplayer 1 Player 2 \\(computer, moderate\\): units [0-9]+, "
                                              "buildings [0-9]+, kills [0-9]+, losses [0-9]+, age "
                                              "[0-9]+, population [0-9]+, technologies [0-9]+\n")))
      << plain.out;
  EXPECT_FALSE(line_of(plain.out, "game seconds per wall second ").empty()) << plain.out;
  std::string head(8, '\0');
  FILE* f = std::fopen(png.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(std::fread(head.data(), 1, head.size(), f), head.size());
  std::fclose(f);
  std::remove(png.c_str());
  EXPECT_EQ(head, "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(cv_errors(run).out, "");
  EXPECT_EQ(cv("", " 2>/dev/null").status, 2);
}

}  // namespace

}  // namespace cv_match_test
