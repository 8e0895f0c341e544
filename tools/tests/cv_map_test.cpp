// `cv map` and `cv defs` run as processes: what a user sees on the terminal,
// the exit status, and the files left behind.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace cv_map_test {

namespace {

namespace fs = std::filesystem;

// status stays -1 unless the child exited normally; out and err hold the child's whole stdout and
// stderr.
struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

// Reads the file's bytes whole; a file that cannot be opened reads as empty.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A fresh directory per test: `work` is the program's working directory, its
// output goes beside it so that `work` shows exactly the files it wrote.
class CvProcess : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so pattern then names the directory it created.
    std::string pattern = (fs::temp_directory_path() / "cv_test_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    // The stdout and stderr files sit in root_, outside work_, so they never show up in files().
    work_ = root_ / "work";
    fs::create_directory(work_);
  }
  void TearDown() override {
    // The error_code form keeps a failed removal from throwing out of TearDown.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  Result run(const std::vector<std::string>& args) const {
    const fs::path out = root_ / "stdout", err = root_ / "stderr";
    const pid_t pid = ::fork();
    // In the child, a failure to enter work_ or to redirect either stream ends it with 127 before
    // exec.
    if (pid == 0) {
      if (::chdir(work_.c_str()) != 0 || !std::freopen(out.c_str(), "w", stdout) ||
          !std::freopen(err.c_str(), "w", stderr)) {
        // _Exit leaves at once, running neither exit handlers nor static destructors of the forked
        // copy of the test.
        std::_Exit(127);
      }
      // argv[0] is the binary's path; the const_casts only satisfy execv's signature.
      std::vector<char*> argv{const_cast<char*>(CV_BINARY)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(CV_BINARY, argv.data());
      // Reached only when execv fails.
      std::_Exit(127);
    }
    Result r;
    int wstatus = 0;
    // A failed fork, a failed wait or a death by signal leaves status at -1.
    if (pid > 0 && ::waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus)) r.status = WEXITSTATUS(wstatus);
    // The files are read whatever the status, so a refusal's text is checked even on a failed run.
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
  }

  std::vector<std::string> files() const {
    std::vector<std::string> names;
    // Lists every file and directory under work_ at any depth, relative to it, sorted so a listing
    // compares the same every time.
    for (const auto& e : fs::recursive_directory_iterator(work_)) {
      names.push_back(fs::relative(e.path(), work_).string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path root_;
  fs::path work_;
};

TEST_F(CvProcess, MapRefusalsNameTheProblemAndWriteNothing) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* message;  // the first line on stderr
  };
  // Usage errors exit with 2; failures met while running, such as a missing directory or an absent
  // input, exit with 1.
  const Case cases[] = {
      {{"--out", ""}, 2, "cv map: option --out needs a file name, not an empty one"},
      {{"--png", ""}, 2, "cv map: option --png needs a file name, not an empty one"},
      {{"--in", ""}, 2, "cv map: option --in needs a file name, not an empty one"},
      {{"--out", "."}, 2, "cv map: option --out names the directory ., not a file"},
      {{"--png", "out/"}, 2, "cv map: option --png names the directory out/, not a file"},
      {{"--out", "/dev/null"}, 2, "cv map: option --out names /dev/null, which is not a regular file"},
      {{"--out", "m.json", "--png", "./m.json"}, 2, "cv map: --out and --png both name m.json"},
      {{"--out", "missing/m.json"}, 1, "cv map: cannot write missing/m.json: no directory missing"},
      {{"--png", "a/b/m.png"}, 1, "cv map: cannot write a/b/m.png: no directory a/b"},
      {{"--nations", "a,b,c", "--players", "2"}, 2, "cv map: --nations lists 3 seats but --players is 2"},
      {{"--players", "1", "--nations", "a,"}, 2, "cv map: --nations lists 2 seats but --players is 1"},
      {{"--nations", "--out", "extra"}, 2, "cv map: option --nations needs a value"},
      {{"--seed"}, 2, "cv map: option --seed needs a value"},
      {{"--random-starts", "extra"}, 2, "cv map: unknown option extra"},
      {{"--in", "m.json", "--seed", "3"},
       2,
       "cv map: --in reads a map instead of generating one: --seed does not go with it"},
      {{"--in", "absent.json"}, 1, "cv map: cannot read absent.json: No such file or directory"},
      {{"--players", "9"}, 2, "cv map: a small continental map takes at most 8 players"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"map"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string shown;
    // Each argument is quoted in the trace so an empty one shows as ''.
    for (const std::string& a : c.args) shown += " '" + a + "'";
    SCOPED_TRACE("cv map" + shown);
    const Result r = run(args);
    EXPECT_EQ(r.status, c.status);
    // Only the first line of stderr is compared; with no newline the whole of it is.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.message);
    EXPECT_EQ(r.out, "");
    // All cases share one work_, so a file left by any case also fails every later one.
    EXPECT_TRUE(files().empty()) << "left behind: " << testing::PrintToString(files());
  }
}

TEST_F(CvProcess, SeatsWithoutAHomelandAreNamed) {
  // An empty name in --nations and an unknown nation both still give a map with status 0; the
  // three warnings come in seat order.
  const Result r =
      run({"map", "--type", "world", "--size", "tiny", "--nations", ",nowhere", "--players", "3"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "cv map: seat 0 has no nation, so no homeland: it starts at random\n"
            "cv map: seat 1: nation nowhere has no homeland: it starts at random\n"
            "cv map: seat 2 has no nation, so no homeland: it starts at random\n");
  EXPECT_NE(r.out.find("players 3"), std::string::npos);
}

TEST_F(CvProcess, DefsKindsWithoutAnIdListTheirTable) {
  const Result all = run({"defs", "cities"});
  EXPECT_EQ(all.status, 0);
  // The kind "cities" prints the same table as "city_names".
  EXPECT_EQ(all.out, run({"defs", "city_names"}).out);
  EXPECT_NE(all.out.find("\"names\""), std::string::npos);
  const Result none = run({"defs", "cities", "atlantis"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "cv defs: no cities \"atlantis\"\n");
  EXPECT_EQ(run({"defs", "units", "extra"}).status, 2);
}

// The digest that `--out` reports for the file, from a run's output.
std::string reported(const std::string& out, const std::string& pattern) {
  std::smatch m;
  const std::regex re(pattern);
  return std::regex_search(out, m, re) ? m[1].str() : "";
}

TEST_F(CvProcess, WrittenMapReadsBackWithTheSameDigest) {
  const Result made = run(
      {"map", "--type", "archipelago", "--size", "tiny", "--seed", "3", "--players", "3", "--out", "m.json"});
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string digest = reported(made.out, "wrote m.json \\(read back: digest ([0-9a-f]{16})");
  ASSERT_FALSE(digest.empty()) << made.out;

  // Reading the map back, writing it again and drawing it in one run: the digest, the header line
  // and the file's bytes must all survive.
  const Result back = run({"map", "--in", "m.json", "--out", "again.json", "--png", "m.png"});
  ASSERT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(reported(back.out, "\ndigest ([0-9a-f]{16})\n"), digest);
  EXPECT_NE(back.out.find("map archipelago 96x96 players 3"), std::string::npos) << back.out;
  EXPECT_EQ(slurp(work_ / "again.json"), slurp(work_ / "m.json"));
  // Bytes 1 to 3 of a PNG's signature spell "PNG".
  EXPECT_EQ(slurp(work_ / "m.png").substr(1, 3), "PNG");

  // Damaged copies: cut short, and one bit flipped in the width.
  const std::string text = slurp(work_ / "m.json");
  std::ofstream(work_ / "short.json", std::ios::binary) << text.substr(0, text.size() / 2);
  std::string flipped = text;
  // at + 4 skips the four characters "w": to reach the first digit; the width then reads 86, and
  // an 86x96 map needs 8256 codes where 96 * 96 = 9216 are stored.
  const std::size_t at = flipped.find("\"w\":96");
  ASSERT_NE(at, std::string::npos);
  flipped[at + 4] ^= 0x01;  // '9' becomes '8'
  std::ofstream(work_ / "flipped.json", std::ios::binary) << flipped;
  std::string brace = text;
  // One bit of the first byte is flipped so the text no longer opens as JSON.
  brace[0] ^= 0x04;
  std::ofstream(work_ / "brace.json", std::ios::binary) << brace;

  const Result cut = run({"map", "--in", "short.json"});
  EXPECT_EQ(cut.status, 1);
  EXPECT_TRUE(cut.err.starts_with("cv map: short.json: syntax error")) << cut.err;
  EXPECT_NE(cut.err.find(" at line 1 column "), std::string::npos) << cut.err;
  EXPECT_LT(cut.err.size(), 400u);  // the base64 it choked on is not repeated whole
  const Result bad_w = run({"map", "--in", "flipped.json"});
  EXPECT_EQ(bad_w.status, 1);
  EXPECT_EQ(bad_w.err, "cv map: flipped.json: map tiles hold 9216 codes, a 86x96 map needs 8256\n");
  const Result bad_brace = run({"map", "--in", "brace.json"});
  EXPECT_EQ(bad_brace.status, 1);
  EXPECT_TRUE(bad_brace.err.starts_with("cv map: brace.json: syntax error")) << bad_brace.err;
  EXPECT_EQ(cut.out + bad_w.out + bad_brace.out, "");
}

TEST_F(CvProcess, MatchPrintsTheSameDigestEveryRunAndRefusesBadInput) {
  // A default 40-tick match must open with its digest, tick and players lines, in that order.
  const Result first = run({"match", "--ticks", "40"});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_TRUE(
      std::regex_search(first.out, std::regex("^digest [0-9a-f]{16}\ntick 40\nplayers 8 \\(seats 4\\)\n")))
      << first.out;
  // The first 24 characters are "digest ", 16 hex digits and the newline, so two threads must
  // print the same digest.
  EXPECT_EQ(run({"match", "--ticks", "40", "--threads", "2"}).out.substr(0, 24), first.out.substr(0, 24));

  // The settings are written into work_, where the program runs, so it reads them by a relative
  // name.
  std::ofstream(work_ / "s.json") << R"({"seed":5,"mapType":"continental","mapSize":"tiny",)"
                                  << R"("players":[{"name":"A","nation":"greeks","team":0,"ai":null}]})";
  const Result file = run({"match", "--settings", "s.json", "--ticks", "10"});
  EXPECT_EQ(file.status, 0) << file.err;
  EXPECT_NE(file.out.find("players 2 (seats 1)"), std::string::npos) << file.out;

  std::ofstream(work_ / "bad.json") << R"({"seed":1})";
  // Settings holding only a seed are refused with status 1.
  const Result bad = run({"match", "--settings", "bad.json"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("bad settings: "), std::string::npos) << bad.err;
  const Result crowded = run({"match", "--players", "9"});
  EXPECT_EQ(crowded.status, 1);
  EXPECT_NE(crowded.err.find("too many players for this map: 9 (at most 8)"), std::string::npos)
      << crowded.err;
  // A --ticks value that is not a number is a usage error with status 2.
  const Result usage = run({"match", "--ticks", "many"});
  EXPECT_EQ(usage.status, 2);
  EXPECT_NE(usage.err.find("usage: cv match"), std::string::npos);
}

}  // namespace

}  // namespace cv_map_test
