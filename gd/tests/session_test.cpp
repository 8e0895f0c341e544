// The Session as the scripts drive it: registration, option reading, real
// local matches on a tiny map (on a manual clock, with a fast simulation
// wake), the per-frame update and its signal, the transport forwards,
// saving and ending, the background start and the resume of a saved
// skirmish, and usage reports at the loopback test server.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/packed_float64_array.hpp>

#include "client/src/clock.hpp"
#include "client/src/game/session/mod.hpp"
#include "client/src/net/stats.hpp"
#include "client/src/sim/sim_worker.hpp"
#include "client/tests/sim_fixture.hpp"
#include "client/tests/storage_fixture.hpp"
#include "client/tests/ws_test_server.hpp"
#include "core/src/sim/game_settings.hpp"
#include "engine/src/testing/testing.hpp"
#include "gd/src/lib/bind.hpp"
#include "gd/src/session/convert.hpp"
#include "gd/src/session/session.hpp"
#include "gd/tests/variant_build.hpp"

namespace session_test {
namespace {

using namespace godot;
using namespace std::chrono_literals;
namespace bind = gd::lib::bind;
namespace et = engine::testing;
using gd::session::Session;
using storage_fixture::TempDir;

// Serialises the game settings to text and converts it to a Godot String, so the same value serves
// as the `start_local` argument and as direct `parse_local` input; the default is the fixture's
// two-seat setup.
String settings_json(core::sim::game::GameSettings s = sim_fixture::seats(2)) {
  return gd::session::gstr(core::sim::game::settings_to_text(s));
}

using variant_build::dict;

// Threads of this process with the name, from the system's task list.
int threads_named(const std::string& name) {
  // Counts this process's threads by reading each task's `comm` entry. `getline` drops the
  // trailing newline, so the comparison is exact. A task that exits between the listing and the
  // read yields no line and is not counted.
  int n = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    if (std::getline(comm, line) && line == name) ++n;
  }
  return n;
}

// Polls up to 1200 times at 10 ms, about twelve seconds, for the live report-thread count to reach
// zero. The check after the loop tells a finished wait from a timeout.
bool report_threads_end() {
  for (int i = 0; i < 1200 && client::net::stats::live_report_threads() != 0; ++i)
    std::this_thread::sleep_for(10ms);
  return client::net::stats::live_report_threads() == 0;
}

std::string file_bytes(const std::string& path) {
  // Binary mode keeps every byte as stored, so a rewritten file can later be compared byte for
  // byte.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Answers every start report with id 7, so that report threads end at once.
void acknowledge(ws_test_server::Server& server) {
  // The handler returns the replies for each incoming text; a message without `skirmishStart` gets
  // an empty list and so no reply.
  server.on_message([](const std::string& text) {
    if (text.find("skirmishStart") == std::string::npos) return std::vector<std::string>{};
    return std::vector<std::string>{R"({"t":"statAck","id":7})"};
  });
}

// Each test gets a fresh host and session, a manual clock starting at 1000 ms, a temporary
// directory, and a record of `changed` emissions.
struct SessionTest : ::testing::Test {
  et::Host host;
  Ref<Session> s;
  // Shared with the session's clock below, so the test moves game time only by calling `advance`
  // on this object.
  std::shared_ptr<client::clock::ManualTime> time = std::make_shared<client::clock::ManualTime>(1000);
  std::vector<std::int64_t> changes;  // each emission of `changed`
  TempDir dir;

  SessionTest() {
    // The class is registered and instantiated through the host, so every `call` below goes
    // through the same binding layer that scripts use.
    bind::register_class<Session>();
    s = Ref<Session>(host.instantiate("Session").value);
    // The clock and the short simulation wake are set here, before any test starts a match.
    s->clock = client::clock::Clock(time);
    s->spawn = std::make_unique<client::sim::sim_worker::SpawnOptions>(
        client::sim::sim_worker::SpawnOptions{.wake = 1ms});
    et::connect(s.ptr(), "changed", [this](const std::vector<Variant>& a) {
      // Stores the emitted version. An emission without arguments is stored as -100, so it still
      // counts as an emission.
      changes.push_back(a.empty() ? -100 : int64_t(a[0]));
    });
  }

  Variant call(const char* method, const std::vector<Variant>& args = {}) {
    // A failed call is flagged with the method name, but its value is still returned so the test
    // can go on.
    et::CallResult r = host.call(s.ptr(), method, args);
    EXPECT_TRUE(r.ok()) << method;
    return r.value;
  }
  // Errors the host recorded from the library and from the engine; tests expect zero after clean
  // runs.
  size_t errors() const { return host.count(et::Origin::library) + host.count(et::Origin::engine); }

  String start(const Dictionary& options = {}, core::sim::game::GameSettings settings = sim_fixture::seats(2),
               int seat = 0) {
    // Returns the error text, which is empty on success. By default the match has two seats and
    // the viewer sits at seat 0.
    return call("start_local", {settings_json(std::move(settings)), seat, options});
  }
  // Updates each millisecond until the condition holds (or a generous bound).
  bool update_until(const std::function<bool()>& done) {
    // At most 30000 rounds with 1 ms sleeps, so at least thirty seconds. Each round calls `update`
    // before checking, so the condition sees the latest frame.
    for (int i = 0; i < 30000; ++i) {
      call("update");
      if (done()) return true;
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }
  bool first_frame() {
    // Waits until the world exists and has recorded a tick at or past zero.
    return update_until([&] { return s->world() != nullptr && s->world()->clock.last_tick >= 0; });
  }
  Dictionary poll() { return call("poll_start"); }
  // Polls each millisecond while the start is pending; the polls made.
  std::vector<Dictionary> poll_until_settled() {
    // The result includes the first poll. Its last element is the first state that is not pending,
    // or the last pending poll if the bound runs out.
    std::vector<Dictionary> polls;
    for (int i = 0; i < 30000; ++i) {
      polls.push_back(poll());
      if (String(polls.back()["state"]) != "pending") break;
      std::this_thread::sleep_for(1ms);
    }
    return polls;
  }
};

// ---------------------------------------------------------------- registration

TEST_F(SessionTest, RegistrationFollowsTheMethodIndex) {
  // The class must be registered as an instantiable RefCounted with no properties and a single
  // `changed` signal carrying an int `version`.
  auto info = et::class_info("Session");
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->parent, "RefCounted");
  EXPECT_TRUE(info->instantiable);
  EXPECT_TRUE(info->properties.empty());
  EXPECT_EQ(info->signals, (std::vector<et::SignalView>{{"changed", {{"version", Variant::INT, ""}}}}));

  struct Row {
    size_t position;
    std::string kind;
    std::vector<std::string> args;
  };
  std::map<std::string, Row> index;
  // Each index line holds a position, a name, a kind and comma-separated argument names, with `-`
  // meaning no arguments. Blank lines and `#` lines are skipped, and a repeated name keeps its
  // last row.
  std::ifstream in(std::string(CV_TEST_DATA_DIR) + "/session_index.txt");
  ASSERT_TRUE(in.good());
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Row row;
    std::string name, args;
    fields >> row.position >> name >> row.kind >> args;
    if (args != "-") {
      std::istringstream split(args);
      for (std::string a; std::getline(split, a, ',');) row.args.push_back(a);
    }
    index[name] = row;
  }
  // A truncated or misparsed index fails here, before it can let missing rows pass.
  ASSERT_EQ(index.size(), 213u);

  // The bound rows come in index order with the index's kinds and argument
  // names; the rows of this file are all there.
  size_t last = 0;
  bool first = true;
  std::vector<std::string> bound;
  // Every bound method must appear in the index, and positions must strictly increase, so the
  // binding order follows the index. The index may hold rows that this class does not bind.
  for (const et::MethodView& m : info->methods) {
    SCOPED_TRACE(m.name);
    auto it = index.find(m.name);
    ASSERT_NE(it, index.end());
    if (!first) {
      EXPECT_GT(it->second.position, last);
    }
    first = false;
    last = it->second.position;
    // A `const` row expects NORMAL|CONST, a `static` row expects NORMAL|STATIC, and any other kind
    // expects NORMAL alone.
    const uint32_t kind_flags = it->second.kind == "const"    ? METHOD_FLAG_NORMAL | METHOD_FLAG_CONST
                                : it->second.kind == "static" ? METHOD_FLAG_NORMAL | METHOD_FLAG_STATIC
                                                              : METHOD_FLAG_NORMAL;
    EXPECT_EQ(m.flags, kind_flags);
    std::vector<std::string> args;
    for (const auto& a : m.arguments) args.push_back(a.name);
    EXPECT_EQ(args, it->second.args);
    bound.push_back(m.name);
  }
  // These names must all be bound, whatever else the index lists.
  for (const char* name :
       {"start_local", "begin_local", "restore_local", "poll_start", "update",    "is_running",
        "version",     "now",         "perf_now",      "quit",       "flush",     "dispose",
        "set_paused",  "set_speed",   "paused",        "speed",      "can_pause", "transport_kind",
        "tick_ms",     "clock_debug", "dev",           "godot_rules"}) {
    EXPECT_NE(std::find(bound.begin(), bound.end(), name), bound.end()) << name;
  }
}

// ---------------------------------------------------------------- no match

TEST_F(SessionTest, ANewSessionHasNoMatchAndQuitAndDisposeChangeNothing) {
  const Dictionary idle = dict({{"state", "idle"}, {"progress", 0.0}, {"error", ""}});
  // The first pass, with an empty step, checks a fresh session. The other passes repeat the same
  // checks after `quit` and after `dispose`, which must leave no match behind.
  for (const char* step : {"", "quit", "dispose"}) {
    SCOPED_TRACE(step);
    if (*step != 0) call(step);
    EXPECT_EQ(call("is_running"), Variant(false));
    EXPECT_EQ(call("version"), Variant(int64_t(0)));
    // Without a match, `update` returns version 0, and the flush below proves no deferred
    // `changed` was queued.
    EXPECT_EQ(call("update"), Variant(int64_t(0)));
    host.flush_deferred();
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(call("paused"), Variant(false));
    EXPECT_EQ(call("speed"), Variant(0.0));
    EXPECT_EQ(call("can_pause"), Variant(false));
    EXPECT_EQ(call("transport_kind"), Variant(String()));
    EXPECT_EQ(PackedFloat64Array(call("tick_ms")).size(), 0);
    EXPECT_EQ(PackedFloat64Array(call("clock_debug")).size(), 0);
    EXPECT_EQ(call("godot_rules"), Variant(false));
    EXPECT_EQ(Dictionary(call("poll_start")), idle);
    EXPECT_EQ(s->world(), nullptr);
  }
  // Both clocks read the manual time, which no test step has advanced yet.
  EXPECT_EQ(call("now"), Variant(1000.0));
  EXPECT_EQ(call("perf_now"), Variant(1000.0));
  EXPECT_EQ(errors(), 0u);
}

// ---------------------------------------------------------------- option readers

TEST(SessionOptions, ParseLocalReadsEachOptionOrFallsBack) {
  // Calls the option parser directly, without a session or binding, so every fallback is checked
  // on its own.
  struct Case {
    const char* what;
    Dictionary options;
    double speed;
    std::optional<std::string> dir;
    bool stats;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Speed is taken only as a positive finite number: 0, -1, text and NaN all fall back to 1.0,
  // while 10 passes through unchanged at this stage. The storage directory is taken only from a
  // non-empty String, not from a number or a StringName. Stats is taken only from a boolean true;
  // 1 and "true" stay off.
  const Case cases[] = {
      {"empty", {}, 1.0, std::nullopt, false},
      {"speed 0", dict({{"speed", 0}}), 1.0, std::nullopt, false},
      {"speed -1", dict({{"speed", -1.0}}), 1.0, std::nullopt, false},
      {"speed text", dict({{"speed", "fast"}}), 1.0, std::nullopt, false},
      {"speed NaN", dict({{"speed", nan}}), 1.0, std::nullopt, false},
      {"speed 10 (clamped by the transport)", dict({{"speed", 10}}), 10.0, std::nullopt, false},
      {"speed 0.1", dict({{"speed", 0.1}}), 0.1, std::nullopt, false},
      {"dir", dict({{"storageDir", "/tmp/x"}}), 1.0, "/tmp/x", false},
      {"dir empty", dict({{"storageDir", ""}}), 1.0, std::nullopt, false},
      {"dir number", dict({{"storageDir", 5}}), 1.0, std::nullopt, false},
      {"dir name", dict({{"storageDir", StringName("/tmp/x")}}), 1.0, std::nullopt, false},
      {"stats", dict({{"stats", true}}), 1.0, std::nullopt, true},
      {"stats int", dict({{"stats", 1}}), 1.0, std::nullopt, false},
      {"stats text", dict({{"stats", "true"}}), 1.0, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto parsed = gd::session::parse_local(settings_json(), c.options);
    ASSERT_TRUE(parsed.options.has_value()) << parsed.error;
    EXPECT_EQ(parsed.options->speed, c.speed);
    EXPECT_EQ(parsed.options->storage_dir, c.dir);
    EXPECT_EQ(parsed.options->stats, c.stats);
    // Parsing local options never sets a resume; the default seats keep tactics on.
    EXPECT_FALSE(parsed.options->resume.has_value());
    EXPECT_EQ(parsed.options->settings.tactics, true);
  }

  auto off = sim_fixture::seats(2);
  off.tactics = false;
  EXPECT_EQ(gd::session::parse_local(settings_json(off), {}).options->settings.tactics, false);
  // The inputs are empty text, an unterminated object, an unterminated array, and a seed given as
  // text. Each error starts with the 14-character prefix and must carry detail after it.
  for (const char* bad : {"", "{", "[1,2", "{\"seed\":\"x\"}"}) {
    auto parsed = gd::session::parse_local(bad, {});
    EXPECT_FALSE(parsed.options.has_value()) << bad;
    EXPECT_EQ(parsed.error.rfind("bad settings: ", 0), 0u) << parsed.error;
    EXPECT_GT(parsed.error.size(), 14u);
  }
}

// ---------------------------------------------------------------- a blocking start

TEST_F(SessionTest, StartLocalUpdateAndTheTransportForwards) {
  // Settings that are not JSON return an error string and leave the session idle and not running.
  const String bad = call("start_local", {"not json", 0, Dictionary()});
  EXPECT_EQ(gd::session::ustr(bad).rfind("bad settings: ", 0), 0u);
  EXPECT_EQ(String(poll()["state"]), "idle");
  EXPECT_FALSE(s->is_running());

  ASSERT_EQ(start(), "");
  EXPECT_EQ(call("is_running"), Variant(true));
  EXPECT_EQ(call("transport_kind"), Variant("local"));
  EXPECT_EQ(call("can_pause"), Variant(true));
  EXPECT_EQ(call("godot_rules"), Variant(true));
  // The blocking start has already finished, so the first poll already reports ready.
  EXPECT_EQ(String(poll()["state"]), "ready");

  // The first update announces the match whatever its version.
  const int64_t v = call("update");
  EXPECT_TRUE(changes.empty()) << "deferred until the flush";
  host.flush_deferred();
  EXPECT_EQ(changes, std::vector<int64_t>{v});
  ASSERT_TRUE(first_frame());
  // Once frames arrive, `update` returns the current version.
  EXPECT_EQ(call("update"), call("version"));
  host.flush_deferred();
  const size_t announced = changes.size();
  EXPECT_EQ(changes.back(), int64_t(call("version")));
  // The manual clock has not moved, so no tick runs, the version stays put and no emission is
  // queued.
  call("update");  // nothing new: the clock stands still
  host.flush_deferred();
  EXPECT_EQ(changes.size(), announced);

  // The running transport clamps speed into [0.25, 4]: 10 becomes 4.0 and 0.1 becomes 0.25.
  call("set_speed", {10});
  EXPECT_EQ(call("speed"), Variant(4.0));
  call("set_speed", {0.1});
  EXPECT_EQ(call("speed"), Variant(0.25));
  call("set_paused", {true});
  EXPECT_EQ(call("paused"), Variant(true));
  call("set_paused", {false});
  // At speed 4, the 1000 ms advance below covers more ticks.
  call("set_speed", {4});

  // Time moves: steps come, their durations are handed over once.
  time->advance(1000);
  const double before = s->world()->clock.last_tick;
  ASSERT_TRUE(update_until([&] { return s->world()->clock.last_tick > before; }));
  // `tick_ms` drains on read, so a second call right after returns an empty array.
  const PackedFloat64Array ticks = call("tick_ms");
  EXPECT_GT(ticks.size(), 0);
  EXPECT_EQ(PackedFloat64Array(call("tick_ms")).size(), 0);

  // Five values: the first is not past the second, the second is the world's last tick, and the
  // fifth is its milliseconds per tick.
  const PackedFloat64Array clock = call("clock_debug");
  ASSERT_EQ(clock.size(), 5);
  EXPECT_LE(clock[0], clock[1]);
  EXPECT_EQ(clock[1], s->world()->clock.last_tick);
  EXPECT_EQ(clock[4], s->world()->clock.ms_per_tick);
  EXPECT_EQ(errors(), 0u);
}

// Each `start` replaces the running match, so one session runs every case. Parser fallbacks give
// 1.0, and the transport then clamps 10 to 4.0 and 0.1 to 0.25.
TEST_F(SessionTest, SpeedOptionsAreClampedAndTacticsFollowTheSettings) {
  struct Case {
    Dictionary options;
    double speed;
  };
  const Case cases[] = {
      {{}, 1.0},
      {dict({{"speed", 0}}), 1.0},
      {dict({{"speed", -1}}), 1.0},
      {dict({{"speed", "fast"}}), 1.0},
      {dict({{"speed", std::numeric_limits<double>::quiet_NaN()}}), 1.0},
      {dict({{"speed", 10}}), 4.0},
      {dict({{"speed", 0.1}}), 0.25},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(start(c.options), "");
    EXPECT_EQ(call("speed"), Variant(c.speed));
  }
  auto off = sim_fixture::seats(2);
  off.tactics = false;
  // With tactics off in the settings, `godot_rules` reports false.
  ASSERT_EQ(start({}, off), "");
  EXPECT_EQ(call("godot_rules"), Variant(false));
}

TEST_F(SessionTest, SeatOutsideThirtyTwoBitsIsRefusedByTheBinding) {
  // 2^31 does not fit a 32-bit seat, so the binding refuses the call before the method runs. The
  // result is one library error, no match and no simulation thread.
  host.call(s.ptr(), "start_local", {settings_json(), int64_t(1) << 31, Dictionary()});
  EXPECT_EQ(host.count(et::Origin::library), 1u);
  EXPECT_FALSE(s->is_running());
  EXPECT_EQ(String(poll()["state"]), "idle");
  EXPECT_EQ(threads_named("corvanth-sim"), 0);
}

TEST_F(SessionTest, AFailedStartIsRecorded) {
  // Nine seats exceed the fixture map. The returned error is also stored, so `poll_start` reports
  // failed with the same text.
  const String error = start({}, sim_fixture::seats(9));
  EXPECT_EQ(gd::session::ustr(error).rfind("too many players for this map: 9", 0), 0u)
      << gd::session::ustr(error);
  const Dictionary p = poll();
  EXPECT_EQ(String(p["state"]), "failed");
  EXPECT_EQ(String(p["error"]), error);
  EXPECT_FALSE(s->is_running());
}

TEST_F(SessionTest, AHandlerOfChangedMayUpdateAndDispose) {
  ASSERT_EQ(start(), "");
  int handled = 0;
  // This handler re-enters the session during the signal, calling `update` and then `dispose`. The
  // test expects one run, no errors and the match ended.
  et::connect(s.ptr(), "changed", [&](const std::vector<Variant>&) {
    ++handled;
    s->call("update");
    s->call("dispose");
  });
  call("update");
  host.flush_deferred();
  EXPECT_EQ(handled, 1);
  EXPECT_FALSE(s->is_running());
  EXPECT_EQ(errors(), 0u);
}

// ---------------------------------------------------------------- files

TEST_F(SessionTest, ANewMatchClearsTheSavedSkirmishOnlyInItsOwnDirectory) {
  // The first three are skirmish and resume files that a new match may clear; `settings.v1.json`
  // must survive.
  for (const char* name : {"skirmish.v1.json", "skirmish.v2.bin", "resume.v1", "settings.v1.json"})
    dir.put(name, "x");
  // An empty string and a number do not count as a storage directory, so nothing is cleared and
  // `flush` writes no save over the placeholder.
  for (const Variant& other : {Variant(""), Variant(5)}) {
    ASSERT_EQ(start(dict({{"storageDir", other}})), "");
    ASSERT_TRUE(first_frame());
    call("flush");
    EXPECT_TRUE(dir.exists("skirmish.v2.bin") && dir.exists("resume.v1") && dir.exists("skirmish.v1.json"));
    EXPECT_EQ(dir.get("skirmish.v2.bin"), "x") << "no save sink";
  }
  // With a real directory, starting removes both skirmish saves and the resume file before the
  // first frame is awaited.
  ASSERT_EQ(start(dict({{"storageDir", gd::session::gstr(dir.path())}})), "");
  EXPECT_FALSE(dir.exists("skirmish.v1.json"));
  EXPECT_FALSE(dir.exists("skirmish.v2.bin"));
  EXPECT_FALSE(dir.exists("resume.v1"));
  EXPECT_TRUE(dir.exists("settings.v1.json"));
}

TEST_F(SessionTest, FlushSavesQuitForgetsDisposeKeepsAndRestoreResumes) {
  const Dictionary options = dict({{"storageDir", gd::session::gstr(dir.path())}, {"speed", 2}});
  // Three seats at seat 1 and speed 2, so the resume below can be checked against values that
  // differ from the defaults.
  ASSERT_EQ(start(options, sim_fixture::seats(3), 1), "");
  ASSERT_TRUE(first_frame());
  call("flush");
  EXPECT_TRUE(dir.exists("skirmish.v2.bin"));
  // `quit` ends the match and deletes the save, while `dispose` below ends it and keeps the save.
  call("quit");
  EXPECT_FALSE(dir.exists("skirmish.v2.bin"));
  EXPECT_FALSE(s->is_running());
  EXPECT_EQ(String(poll()["state"]), "idle");

  ASSERT_EQ(start(options, sim_fixture::seats(3), 1), "");
  ASSERT_TRUE(first_frame());
  call("flush");
  call("dispose");
  EXPECT_TRUE(dir.exists("skirmish.v2.bin"));
  EXPECT_FALSE(s->is_running());

  // The resume runs at the saved seat and speed, whatever the options say.
  ASSERT_EQ(call("restore_local", {dict({{"storageDir", gd::session::gstr(dir.path())}, {"speed", 4}})}),
            Variant(true));
  // `restore_local` only begins a background resume, so the test polls until it settles.
  const auto polls = poll_until_settled();
  ASSERT_EQ(String(polls.back()["state"]), "ready");
  EXPECT_TRUE(s->is_running());
  // The saved speed 2 and seat 1 win over the speed 4 passed to `restore_local`.
  EXPECT_EQ(call("speed"), Variant(2.0));
  EXPECT_EQ(s->world()->me, 1);
  EXPECT_TRUE(dir.exists("skirmish.v2.bin")) << "a resumed skirmish keeps its save";
}

// ---------------------------------------------------------------- replacing a match

TEST_F(SessionTest, AReplacedMatchIsLeftAndItsThreadEnds) {
  ws_test_server::Server server;
  acknowledge(server);
  // The report address must be set before `start`, since the start report is sent as the match
  // begins.
  s->report_address = server.url();
  ASSERT_EQ(start(dict({{"stats", true}})), "");
  const auto first = server.next_message(10s);
  ASSERT_TRUE(first.has_value());
  EXPECT_NE(first->find("skirmishStart"), std::string::npos);
  // Exactly one simulation thread, found by name, runs for this match.
  EXPECT_EQ(threads_named("corvanth-sim"), 1);

  // A second start replaces the first: the thread count stays at one, and the old match sends an
  // end report marked abandoned and quit.
  ASSERT_EQ(start(), "");
  EXPECT_EQ(threads_named("corvanth-sim"), 1) << "the old thread was joined";
  const auto end = server.next_message(10s);
  ASSERT_TRUE(end.has_value());
  EXPECT_NE(end->find("skirmishEnd"), std::string::npos);
  EXPECT_NE(end->find("\"abandoned\""), std::string::npos);
  EXPECT_NE(end->find("\"quit\""), std::string::npos);
  ASSERT_TRUE(report_threads_end());
}

TEST_F(SessionTest, UsageReportsOnlyWhenStatsIsTrue) {
  ws_test_server::Server server;
  acknowledge(server);
  s->report_address = server.url();
  // Nil (the key left out), "yes" and 1 all leave stats off, so no report thread starts and the
  // server receives nothing.
  for (const Variant& off : {Variant(), Variant("yes"), Variant(1)}) {
    Dictionary options;
    if (off.get_type() != Variant::NIL) options["stats"] = off;
    ASSERT_EQ(start(options), "");
    EXPECT_EQ(client::net::stats::live_report_threads(), 0);
  }
  EXPECT_TRUE(server.received().empty());
  ASSERT_EQ(start(dict({{"stats", true}})), "");
  const auto report = server.next_message(10s);
  ASSERT_TRUE(report.has_value());
  EXPECT_NE(report->find("skirmishStart"), std::string::npos);
  // `dispose` ends the match; the wait then confirms the report thread finishes.
  call("dispose");
  ASSERT_TRUE(report_threads_end());
}

// ---------------------------------------------------------------- the background start

TEST_F(SessionTest, BeginLocalIsReadyOnceAfterPolling) {
  // `begin_local` returns an empty error at once and builds the match in the background; the first
  // poll reports pending with progress at least zero.
  ASSERT_EQ(call("begin_local", {settings_json(), 0, Dictionary()}), Variant(String()));
  const Dictionary pending = poll();
  EXPECT_EQ(String(pending["state"]), "pending");
  EXPECT_GE(double(pending["progress"]), 0.0);
  const auto polls = poll_until_settled();
  // Only the last poll can be non-pending; it must be ready with progress 1.0.
  size_t ready = 0;
  for (const Dictionary& p : polls) ready += String(p["state"]) == "ready";
  EXPECT_LE(ready, 1u);
  ASSERT_EQ(String(polls.back()["state"]), "ready");
  EXPECT_EQ(double(polls.back()["progress"]), 1.0);
  EXPECT_TRUE(s->is_running());
  call("update");
  host.flush_deferred();
  // The first `update` after the background start queues exactly one emission.
  EXPECT_EQ(changes.size(), 1u);
  // Later polls keep reporting ready with full progress and no error.
  EXPECT_EQ(Dictionary(poll()), dict({{"state", "ready"}, {"progress", 1.0}, {"error", ""}}));

  // Broken settings change nothing.
  EXPECT_EQ(gd::session::ustr(String(call("begin_local", {"{", 0, Dictionary()}))).rfind("bad settings: ", 0),
            0u);
  EXPECT_EQ(String(poll()["state"]), "ready");
  EXPECT_TRUE(s->is_running());
}

TEST_F(SessionTest, RestoreLocalNeedsASavedSkirmish) {
  TempDir empty;
  // No directory, an empty string, a number, and an empty directory all have no save, so
  // `restore_local` returns false and the state stays idle.
  const Dictionary cases[] = {
      {},
      dict({{"storageDir", ""}}),
      dict({{"storageDir", 5}}),
      dict({{"storageDir", gd::session::gstr(empty.path())}}),
  };
  for (const Dictionary& options : cases) {
    EXPECT_EQ(call("restore_local", {options}), Variant(false));
    EXPECT_EQ(Dictionary(poll()), dict({{"state", "idle"}, {"progress", 0.0}, {"error", ""}}));
  }
  // None of the refused resumes started a simulation thread.
  EXPECT_EQ(threads_named("corvanth-sim"), 0);
}

TEST_F(SessionTest, AFailedResumeSetsTheSaveAside) {
  ASSERT_EQ(start(dict({{"storageDir", gd::session::gstr(dir.path())}})), "");
  ASSERT_TRUE(first_frame());
  call("flush");
  call("dispose");
  const std::string path = dir.file("skirmish.v2.bin");
  std::string bytes = file_bytes(path);
  ASSERT_GT(bytes.size(), 64u);
  // Flips one bit in the byte eight from the end, so the file still exists but can no longer be
  // loaded.
  bytes[bytes.size() - 8] = static_cast<char>(bytes[bytes.size() - 8] ^ 0x40);  // inside the compressed state
  dir.put("skirmish.v2.bin", bytes);
  // A placeholder older save, which the failed resume must also remove.
  dir.put("skirmish.v1.json", "{}");

  // The save exists, so the resume is accepted and fails only later in the background.
  ASSERT_EQ(call("restore_local", {dict({{"storageDir", gd::session::gstr(dir.path())}})}), Variant(true));
  const Dictionary failed = poll_until_settled().back();
  EXPECT_EQ(String(failed["state"]), "failed");
  EXPECT_EQ(double(failed["progress"]), 0.0);
  EXPECT_FALSE(String(failed["error"]).is_empty());
  // The damaged save is set aside under a `.bad` name with its bytes unchanged, and both save
  // names are freed.
  EXPECT_FALSE(dir.exists("skirmish.v2.bin"));
  EXPECT_FALSE(dir.exists("skirmish.v1.json"));
  EXPECT_EQ(dir.get("skirmish.v2.bin.bad"), bytes);
  EXPECT_FALSE(s->is_running());

  // Dispose forgets the state but keeps the text; the next start clears it.
  call("dispose");
  const Dictionary idle = poll();
  EXPECT_EQ(String(idle["state"]), "idle");
  EXPECT_EQ(String(idle["error"]), String(failed["error"]));
  ASSERT_EQ(call("begin_local", {settings_json(), 0, Dictionary()}), Variant(String()));
  EXPECT_EQ(String(poll()["error"]), "");
}

// ---------------------------------------------------------------- a whole match

// A tiny local match against two computer seats, played through script calls
// alone as the interface does each frame: update, the deferred signal, the
// state and lists when their counters move, and the drains.
TEST_F(SessionTest, AWholeMatchThroughScriptCallsAlone) {
  // Three seats at speed 4, with a storage directory so that `flush` and `quit` can be checked at
  // the end.
  const Dictionary options = dict({{"storageDir", gd::session::gstr(dir.path())}, {"speed", 4}});
  ASSERT_EQ(start(options, sim_fixture::seats(3)), "");
  ASSERT_TRUE(first_frame());
  host.flush_deferred();
  ASSERT_FALSE(changes.empty());
  // Versions are compared against this value to tell which updates must announce.
  int64_t last = changes.back();  // the version last announced

  // The viewer's citizens go somewhere: a click and a move marker.
  const Array mine = call("my_units");
  ASSERT_GT(mine.size(), 0);
  Array ids;
  for (int64_t i = 0; i < mine.size(); ++i) ids.push_back(Dictionary(mine[i])["id"]);
  // Selects every unit the viewer owns. The following `take_sounds` drains earlier sounds, so a
  // click heard later comes from the command.
  call("select", {ids, false, false});
  call("take_sounds");
  const Dictionary first = mine[0];
  call("command_at", {Variant(), double(first["x"]) + 2, double(first["z"]) + 2, false,
                      std::numeric_limits<double>::quiet_NaN()});
  bool clicked = false;
  const Array sounds = call("take_sounds");
  for (int64_t i = 0; i < sounds.size(); ++i)
    clicked |= Dictionary(sounds[i]).get("id", "") == Variant("click");
  EXPECT_TRUE(clicked);
  const Array markers = Dictionary(call("state"))["markers"];
  ASSERT_GT(markers.size(), 0);
  // The newest marker must be a move marker.
  EXPECT_EQ(Dictionary(markers[markers.size() - 1])["kind"], Variant("move"));

  int64_t capital = -1;
  const Array buildings = call("my_buildings");
  for (int64_t i = 0; i < buildings.size(); ++i) {
    const Dictionary b = buildings[i];
    // The capital is the viewer's building with type `city`; the test trains a citizen there.
    if (b["type"] == Variant("city")) capital = b["id"];
  }
  ASSERT_GE(capital, 0);
  call("train", {capital, "citizen", 1.0});

  double last_feed = 0;
  bool trained = false;
  const double start_tick = double(Dictionary(call("world_info"))["tick"]);
  double tick = start_tick;
  // Each step moves the manual clock 100 ms and runs one frame. The loop stops at the tick target
  // or after 40000 steps.
  for (int step = 0; step < 40000 && tick < start_tick + 1800; ++step) {
    time->advance(100);
    const size_t before = changes.size();
    const int64_t v = call("update");
    host.flush_deferred();
    // A new version must produce exactly one emission carrying it. The state, the lists and the
    // feed are then read as the interface would read them.
    if (v != last) {
      ASSERT_EQ(changes.size(), before + 1);
      EXPECT_EQ(changes.back(), v);
      const Dictionary st = call("state");
      call("my_units");
      call("notices");
      call("feed", {st["lastFeedId"]});
      // Reading the feed again from the same last id must return nothing new.
      EXPECT_EQ(Array(call("feed", {st["lastFeedId"]})).size(), 0);
      last_feed = double(int64_t(st["lastFeedId"]));
    } else {
      // An unchanged version must queue no emission.
      ASSERT_EQ(changes.size(), before);
    }
    last = v;
    // Sounds are drained every frame, and a `trained` sound marks the citizen's training as
    // finished.
    const Array heard = call("take_sounds");
    for (int64_t i = 0; i < heard.size(); ++i)
      trained |= Dictionary(heard[i]).get("id", "") == Variant("trained");
    // The effect and camera queues are drained every frame as the interface does.
    call("take_fx");
    call("take_missile_fx");
    call("take_camera_request");
    tick = double(Dictionary(call("world_info"))["tick"]);
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_GE(tick, start_tick + 1800) << "three game minutes";
  EXPECT_TRUE(trained);
  (void)last_feed;

  // Pausing keeps the match running, so `flush` still writes the save; `quit` then deletes it and
  // ends the match without errors.
  call("set_speed", {4});
  call("set_paused", {true});
  EXPECT_EQ(call("paused"), Variant(true));
  call("flush");
  EXPECT_TRUE(dir.exists("skirmish.v2.bin"));
  call("quit");
  EXPECT_FALSE(dir.exists("skirmish.v2.bin"));
  EXPECT_EQ(call("is_running"), Variant(false));
  EXPECT_EQ(errors(), 0u);
}

}  // namespace
}  // namespace session_test
