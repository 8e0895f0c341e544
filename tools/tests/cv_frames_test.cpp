// `cv frames` on a tiny match, run as a process: the summary's shape, that
// the view drew the match, that nothing is left alive at the end, that two
// runs draw the same frames, that a saved match is drawn from its tick, and
// the refused options.

#include <cstdio>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "tools/tests/cv_process.hpp"

namespace cv_frames_test {

namespace {

using cv_process::cv;
using cv_process::line_of;
using cv_process::Result;

const std::string TINY = "--type continental --size tiny --seed 3 --players 2 --ai 2";

// The summary without its CPU times, which differ from run to run.
std::string without_times(const std::string& out) {
  const std::regex times("  (opening|still|panning) +[0-9.]+ +[0-9.]+ +[0-9.]+");
  std::string kept;
  std::size_t from = 0;
  for (std::size_t end; (end = out.find('\n', from)) != std::string::npos; from = end + 1) {
    const std::string line = out.substr(from, end - from);
    if (!std::regex_match(line, times) && !line.starts_with("  opening after its first frame"))
      kept += line + "\n";
  }
  return kept;
}

// The mean instances shown of a layer's row in a kind's column (0 opening,
// 1 still, 2 panning); -1 when the row is missing.
double shown(const std::string& out, const std::string& layer, int kind) {
  const std::string row = line_of(out, "  " + layer + " ");
  std::smatch m;
  const std::regex cell("([0-9]+) / ([0-9]+) / ([0-9]+)");
  std::string rest = row;
  for (int k = 0; std::regex_search(rest, m, cell); ++k) {
    if (k == kind) return std::stod(m[2]);
    rest = m.suffix();
  }
  return -1;
}

TEST(CvFrames, DrawsATinyMatchAndLeavesNothingAlive) {
  const Result r = cv("frames " + TINY + " --ticks 40 --frames 40");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(line_of(r.out, "frames "),
            "frames 40, 16 ms of game clock apart at speed 1, seat 0 watching, ticks 40 to 46");
  EXPECT_EQ(line_of(r.out, "kinds: "),
            "kinds: opening 4 (over seat 0's home), still 9 (the camera held there), panning 27 (one loop "
            "over the 2 homes)");
  for (const char* kind : {"opening", "still", "panning"}) {
    SCOPED_TRACE(kind);
    // Mean, p99 and worst CPU time; then uploads, KiB, meshes, multimeshes,
    // sounds and signals.
    EXPECT_TRUE(
        std::regex_search(r.out, std::regex(std::string("\n  ") + kind + " +[0-9.]+ +[0-9.]+ +[0-9.]+\n")));
    EXPECT_TRUE(std::regex_search(
        r.out, std::regex(std::string("\n  ") + kind +
                          " +[0-9.]+ +[0-9.]+ KiB +[1-9][0-9]* +[1-9][0-9]* +[0-9]+ +[0-9]+\n")));
  }
  EXPECT_TRUE(
      std::regex_search(r.out, std::regex("\n  opening after its first frame \\(which loads the view\\): "
                                          "mean [0-9.]+, p99 [0-9.]+, worst [0-9.]+\n")));
  // The units and buildings, the ground and the trees were drawn in every
  // kind of frame.
  for (const char* layer : {"models", "terrain", "forest", "water"})
    for (int kind = 0; kind < 3; ++kind) EXPECT_GT(shown(r.out, layer, kind), 0) << layer << " " << kind;
  EXPECT_EQ(line_of(r.out, "resources missing "), "resources missing 0, errors printed: library 0, engine 0");
  EXPECT_EQ(line_of(r.out, "left after "),
            "left after freeing the view and the session and unloading the extension: 0 objects, 0 rendering "
            "handles, 0 deferred calls dropped");
  EXPECT_EQ(line_of(r.out, "left when "), "left when the engine ended: 0 objects, 0 rendering handles");
  EXPECT_EQ(line_of(r.out, "leaks: "), "leaks: none");

  // The session's clock is driven by hand and each frame waits for its
  // ticks: a second run draws the same frames.
  const Result again = cv("frames " + TINY + " --ticks 40 --frames 40");
  EXPECT_EQ(without_times(again.out), without_times(r.out));
}

TEST(CvFrames, ASavedMatchIsDrawnFromItsTick) {
  const std::string save = ::testing::TempDir() + "cv_frames_test_" + std::to_string(::getpid()) + ".save";
  ASSERT_EQ(cv("match " + TINY + " --ticks 30 --save " + save).status, 0);
  const Result r = cv("frames --load " + save + " --frames 25 --speed 4 --seat 1");
  std::remove(save.c_str());
  ASSERT_EQ(r.status, 0) << r.out;
  // 25 frames of 16 ms at four times the speed: 16 ticks.
  EXPECT_EQ(line_of(r.out, "frames "),
            "frames 25, 16 ms of game clock apart at speed 4, seat 1 watching, ticks 30 to 46");
  EXPECT_EQ(line_of(r.out, "leaks: "), "leaks: none");
}

// The count of each sound on the line of sounds started by name.
std::map<std::string, int> sounds_by_name(const std::string& out) {
  std::map<std::string, int> counts;
  std::string rest = line_of(out, "sounds started by name");
  const std::regex entry("([a-z_?]+) ([0-9]+)");
  for (std::smatch m; std::regex_search(rest, m, entry); rest = m.suffix()) counts[m[1]] = std::stoi(m[2]);
  return counts;
}

TEST(CvFrames, HearsTheBattleItSees) {
  // The air, sea and missile scenario, drawn over Bo's capital while
  // Ann's aircraft raid it and the fleets fire at each other: the listener
  // stands where the camera looks, so the battle in view is heard.
  const std::string dir = std::string(CV_SOURCE_DIR) + "/tools/cv/scenarios/";
  const Result r = cv("frames --settings " + dir + "air_sea.json --commands " + dir +
                      "air_sea_commands.json --ticks 100 --seat 1 --frames 300 --speed 4");
  ASSERT_EQ(r.status, 0) << r.out;
  const std::map<std::string, int> heard = sounds_by_name(r.out);
  struct Group {
    const char* what;
    std::vector<std::string> sounds;
  };
  const Group groups[] = {
      {"shots", {"airgun", "artillery", "flak", "missile", "naval", "rocket", "torpedo"}},
      {"booms", {"blast", "bigblast"}},
      {"battle ambience", {"fray", "jet", "motor", "prop", "tracks"}},
  };
  for (const Group& g : groups) {
    int started = 0;
    for (const std::string& s : g.sounds) started += heard.count(s) != 0 ? heard.at(s) : 0;
    EXPECT_GT(started, 0) << g.what << "\n" << r.out;
  }
  for (const char* kind : {"still", "panning"}) {
    std::smatch m;
    const std::string row = line_of(r.out, std::string("  ") + kind + " +[0-9.]+ +[0-9.]+ KiB");
    ASSERT_TRUE(std::regex_search(row, m, std::regex("KiB +[0-9]+ +[0-9]+ +([0-9]+) +[0-9]+$"))) << row;
    EXPECT_GT(std::stoi(m[1]), 0) << kind;
  }
  EXPECT_EQ(line_of(r.out, "leaks: "), "leaks: none");
}

TEST(CvFrames, RefusesWhatItCannotDraw) {
  struct Case {
    std::string args;
    int status;
  };
  const Case cases[] = {
      {"--speed 3", 2},                 // not a power of two
      {"--frames 0", 2},                //
      {"--save x.save", 2},             // cv match's own
      {"--png x.png", 2},               //
      {"--seat 2", 1},                  // two seats only
      {"--load /nonexistent.save", 1},  //
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const std::string match = c.args.rfind("--load", 0) == 0 ? "" : TINY + " --ticks 1 ";
    EXPECT_EQ(cv("frames " + match + "--frames 2 " + c.args).status, c.status);
  }
}

}  // namespace

}  // namespace cv_frames_test
