// `cv match` on the bundled scenario, run as a process: the same digest on
// every run and thread count, and what it prints of the scenario.

#include <cstdio>
#include <regex>
#include <string>

#include <gtest/gtest.h>

namespace cv_match_test {

namespace {

struct Result {
  int status = -1;
  std::string out;
};

// Runs cv with the arguments (no quoting needed) and collects its stdout.
Result cv(const std::string& args) {
  Result r;
  const std::string command = std::string(CV_BINARY) + " " + args + " 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return r;
  char buf[4096];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) r.out.append(buf, n);
  const int status = ::pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string line_of(const std::string& out, const std::string& key) {
  std::smatch m;
  if (!std::regex_search(out, m, std::regex("(^|\n)(" + key + "[^\n]*)"))) return "";
  return m[2];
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
  const std::string a = ::testing::TempDir() + "cv_match_resume_a";
  const std::string b = ::testing::TempDir() + "cv_match_resume_b";
  const std::string c = ::testing::TempDir() + "cv_match_resume_c";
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
  const std::string settings = ::testing::TempDir() + "cv_match_bad_scenario.json";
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

}  // namespace

}  // namespace cv_match_test
