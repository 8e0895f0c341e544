// The server connection, the remote transport and TLS, against the scripted
// loopback server: scripted flows on a manual clock, every wait bounded.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/src/net/server_connection.hpp"
#include "client/src/net/transport.hpp"
#include "client/tests/ws_test_server.hpp"
#include "core/src/net/client_world.hpp"
#include "core/tests/client_world_fixture.hpp"

namespace server_connection_test {
namespace {

namespace sc = client::net::server_connection;
namespace tr = client::net::transport;
namespace protocol = core::net::protocol;
using namespace std::chrono_literals;
using ws_test_server::Server;

// Appears in HELLO and WELCOME, and the logging tests check that it never reaches stderr.
constexpr std::string_view TOKEN = "tok-5ecret-a1";
// The exact first message for a connection made by Link::connect: name "Ann", version 21 and
// TOKEN.
constexpr std::string_view HELLO = R"({"t":"hello","name":"Ann","version":21,"token":"tok-5ecret-a1"})";
// Assigns client id "c1" and returns the same token at the same version, so no token change is
// expected.
constexpr std::string_view WELCOME =
    R"({"t":"welcome","clientId":"c1","token":"tok-5ecret-a1","version":21})";

// A connection on a manual clock, pumped from the test.
struct Link {
  // The manual clock starts at 1000 ms and moves only when a test sets it. So the first ping reads
  // 1000, and the first reconnection is due at 1500.
  std::shared_ptr<client::clock::ManualTime> time = std::make_shared<client::clock::ManualTime>(1000);
  // The connection lives inside a shared object next to its mutex; the test takes that mutex
  // through sc::Lock before calling the connection's methods.
  sc::SharedConnection shared = sc::ServerConnection::new_shared(time);

  // Returns the connection without locking; the helpers below take shared->mutex themselves.
  sc::ServerConnection& conn() { return shared->conn; }
  // The token defaults to TOKEN; passing nullopt connects without one.
  void connect(const std::string& url, std::optional<std::string> token = std::string(TOKEN)) {
    const sc::Lock hold(shared->mutex);
    conn().connect(url, "Ann", std::move(token));
  }
  // Polls until `done` holds; false after `wait`.
  template <class P>
  bool until(P done, std::chrono::milliseconds wait = 5s) {
    // The deadline is on the real steady clock, not the manual one, which never advances by
    // itself.
    const auto end = std::chrono::steady_clock::now() + wait;
    for (;;) {
      {
        const sc::Lock hold(shared->mutex);
        // Polling and the test of `done` happen under one lock, so the predicate sees the state
        // that this poll left.
        conn().poll();
        if (done(conn())) return true;
      }
      // The deadline is checked only after a poll, so even a zero wait polls once.
      if (std::chrono::steady_clock::now() >= end) return false;
      // Sleeps with the lock released, so the connection's network thread can take it meanwhile.
      std::this_thread::sleep_for(2ms);
    }
  }
  void poll() {
    const sc::Lock hold(shared->mutex);
    conn().poll();
  }
  // The hello and the first ping of a connection opened now, read in order:
  // whatever the server reads next was sent after them.
  void opening(Server& server) {
    EXPECT_EQ(server.next_message(), HELLO);
    // The ping carries the manual clock rounded with lround: at 1000 it reads "time":1000.
    EXPECT_EQ(server.next_message(),
              R"({"t":"ping","time":)" + std::to_string(std::lround(time->get())) + "}");
  }
  // Connected to `server`, welcomed as "c1"; the opening is read.
  void welcomed(Server& server) {
    // Counts upgrades so far, so wait_upgraded(before + 1) waits for this session and not an
    // earlier one on the same server.
    const int before = server.upgraded();
    connect(server.url());
    // Waits for the client to report the connection open before reading what it sent.
    ASSERT_TRUE(until([](auto& c) { return c.status == sc::ConnStatus::open; }));
    opening(server);
    // The client may see the upgrade before the server has taken the
    // session as its latest one: a welcome sent earlier would be lost.
    ASSERT_TRUE(server.wait_upgraded(before + 1));
    server.send(std::string(WELCOME));
    // The welcome is only known to be handled once the client id appears.
    ASSERT_TRUE(until([](auto& c) { return c.client_id == "c1"; }));
  }
  std::unique_ptr<tr::RemoteTransport> started(Server& server, double seed = 5) {
    // The start carries the given seed on a 4-by-4 map, with the default 2 players and slot 0.
    server.send(start_text(seed));
    // An expect, not an assert, so a timeout returns nullptr and the caller's ASSERT_NE reports
    // it.
    EXPECT_TRUE(until([](auto& c) { return c.waiting_transport != nullptr; }));
    const sc::Lock hold(shared->mutex);
    // Moving out leaves conn().waiting_transport null, as tests such as the resume test expect.
    return std::move(conn().waiting_transport);
  }
  ~Link() {
    {
      const sc::Lock hold(shared->mutex);
      // Closes under the lock before waiting for the network threads.
      conn().close();
    }
    // A closed connection's thread ends on its own, soon after; the test
    // program must not exit while one is still inside the TLS library,
    // whose exit handlers pull its state from under it.
    const auto end = std::chrono::steady_clock::now() + 10s;
    // The wait gives up silently after 10 seconds rather than hanging the test.
    while (sc::live_network_threads() > 0 && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(2ms);
  }

  // Builds a start message whose init comes from the client-world fixture: a four-by-four map of
  // "." rows, `players` players, the player's own slot `you` and the given seed.
  static std::string start_text(double seed, std::int32_t you = 0, std::size_t players = 2) {
    core::sim::game::GameSettings settings;
    settings.seed = seed;
    auto init = client_world_fixture::start({"....", "....", "....", "...."}, players, you, settings);
    return R"({"t":"start","init":)" + protocol::write_json(init) + "}";
  }
};

std::string snap_text(bool full, double tick) {
  // `full` is set only when asked for, so partial snapshots leave it at its default.
  protocol::Snapshot s;
  s.tick = tick;
  if (full) s.full = true;
  return R"({"t":"snap","s":)" + protocol::write_json(s) + "}";
}

// Every event a transport hands over within `wait` (started transports).
std::vector<tr::TransportEvent> events_of(tr::RemoteTransport& t, std::size_t n,
                                          std::chrono::milliseconds wait = 5s) {
  // Whole poll batches are appended, so more than n events may come back, or fewer on timeout;
  // callers assert the size.
  std::vector<tr::TransportEvent> out;
  const auto end = std::chrono::steady_clock::now() + wait;
  while (out.size() < n && std::chrono::steady_clock::now() < end) {
    for (auto& e : t.poll()) out.push_back(std::move(e));
    std::this_thread::sleep_for(2ms);
  }
  return out;
}

std::string ended_text(const tr::TransportEvent& e) {
  // Anything other than an Ended event yields a placeholder, so a comparison with the expected
  // text fails readably.
  const auto* ended = std::get_if<tr::event::Ended>(&e);
  return ended ? ended->text : "<not ended>";
}

// ---------------------------------------------------------------- lobby

TEST(ServerConnection, HelloWelcomeRoomsChatAndPong) {
  Server server;
  Link link;
  link.connect(server.url());
  ASSERT_TRUE(link.until([](auto& c) { return c.status == sc::ConnStatus::open; }));
  EXPECT_EQ(server.next_message(), HELLO);
  // The ping's time is the manual clock, still at 1000.
  EXPECT_EQ(server.next_message(), R"({"t":"ping","time":1000})");

  // A welcome with a new token: the connection adopts it and queues exactly one Token event.
  server.send(R"({"t":"welcome","clientId":"c1","token":"tok-next","version":21,"motd":"hi"})");
  ASSERT_TRUE(link.until([](auto& c) { return c.client_id == "c1"; }));
  {
    const sc::Lock hold(link.shared->mutex);
    EXPECT_EQ(link.conn().token, "tok-next");
    EXPECT_EQ(link.conn().motd, "hi");
    ASSERT_EQ(link.conn().events.size(), 1u);
    EXPECT_EQ(std::get<sc::conn_event::Token>(link.conn().events[0]).token, "tok-next");
  }

  protocol::RoomState room;
  room.id = "r1";
  room.slots.resize(3);
  room.slots[2].client_id = "c1";
  // The room message carries no "you", so the slot is found by the client id.
  server.send(R"({"t":"room","room":)" + protocol::write_json(room) + "}");
  ASSERT_TRUE(link.until([](auto& c) { return c.room.has_value(); }));
  EXPECT_EQ(link.conn().my_slot, 2);  // found by the client id
  // An explicit "you" overrides the lookup: slot 1 although slot 2 holds "c1".
  server.send(R"({"t":"room","you":1,"room":)" + protocol::write_json(room) + "}");
  ASSERT_TRUE(link.until([](auto& c) { return c.my_slot == 1; }));
  // Leaving clears the room and resets the slot to -1.
  server.send(R"({"t":"left"})");
  ASSERT_TRUE(link.until([](auto& c) { return !c.room.has_value(); }));
  EXPECT_EQ(link.conn().my_slot, -1);

  // 101 lines, "0" to "100", then a whisper. The log keeps 100 lines, so "0" is pushed out and "1"
  // becomes the oldest.
  for (int i = 0; i <= 100; ++i)
    server.send(R"({"t":"chat","from":"Bo","text":")" + std::to_string(i) + R"("})");
  server.send(R"({"t":"chat","from":"Bo","text":"psst","channel":"whisper"})");
  ASSERT_TRUE(link.until([](auto& c) { return !c.chat.empty() && c.chat.back().text == "100"; }));
  // One more poll, to handle the whisper sent after "100" before checking that it was not
  // appended.
  link.poll();
  EXPECT_EQ(link.conn().chat.size(), 100u);
  EXPECT_EQ(link.conn().chat.front().text, "1");   // the oldest went
  EXPECT_EQ(link.conn().chat.back().text, "100");  // the whisper is not logged

  // A pong in the lobby is a change; requests go out while open.
  link.time->set(1250);
  const auto before = link.conn().version;
  server.send(R"({"t":"pong","time":1000})");
  ASSERT_TRUE(link.until([](auto& c) { return c.latency_ms == 250; }));
  // The version counter rising marks the latency change as a lobby change.
  EXPECT_GT(link.conn().version, before);
  {
    const sc::Lock hold(link.shared->mutex);
    // Both requests are sent in call order, as the two reads below check.
    link.conn().join_room("r9");
    link.conn().send_chat("hello all");
  }
  EXPECT_EQ(server.next_message(), R"({"t":"joinRoom","roomId":"r9"})");
  EXPECT_EQ(server.next_message(), R"({"t":"chat","text":"hello all"})");
}

// ---------------------------------------------------------------- a match

TEST(ServerConnection, MatchCommandsChatHeldSnapshotsAndLatency) {
  Server server;
  Link link;
  link.welcomed(server);
  auto t = link.started(server);
  ASSERT_NE(t, nullptr);
  // A remote match reports kind 1, cannot pause and ignores set_speed: the speed stays 1.0 after
  // asking for 3.
  EXPECT_EQ(t->kind(), 1);
  EXPECT_FALSE(t->can_pause());
  t->set_speed(3);
  EXPECT_EQ(t->speed(), 1.0);
  // Handing over the transport leaves a Started event last in the connection's events.
  EXPECT_TRUE(std::holds_alternative<sc::conn_event::Started>(link.conn().events.back()));

  core::sim::commands::Command cmd = core::sim::commands::cmd::Move{.ids = {4, 9}, .x = 12.5, .z = 3};
  t->send(cmd);
  t->chat("gg", protocol::ChatChannel::allies, std::nullopt);
  // The command is sent exactly as protocol::to_json writes a Cmd message.
  EXPECT_EQ(server.next_message(), protocol::to_json(protocol::msg::Cmd{cmd}));
  EXPECT_EQ(server.next_message(), R"({"t":"chat","text":"gg","channel":"allies"})");

  // Before the session starts: the full snapshot drops the earlier ones.
  server.send(snap_text(false, 1));
  server.send(snap_text(false, 2));
  server.send(
      R"({"t":"chat","from":"Bo","text":"psst","channel":"whisper","whisper":{"from":1,"to":0,"toName":"Ann"}})");
  server.send(snap_text(true, 3));
  const auto end = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < end) {
    // Before start, poll hands nothing over; everything waits in `pending`.
    EXPECT_TRUE(t->poll().empty());
    // Until the full snapshot: the two earlier ones alone also make two.
    if (t->pending.size() == 2 && std::holds_alternative<tr::event::Snapshot>(t->pending.back()) &&
        std::get<tr::event::Snapshot>(t->pending.back()).snapshot->tick == 3)
      break;
    std::this_thread::sleep_for(2ms);
  }
  // The full snapshot dropped both earlier snapshots but kept the chat line that came before it.
  ASSERT_EQ(t->pending.size(), 2u);
  EXPECT_EQ(std::get<tr::event::Chat>(t->pending[0]).text, "psst");  // a whisper reaches the match
  EXPECT_EQ(std::get<tr::event::Snapshot>(t->pending[1]).snapshot->tick, 3);

  // Starting releases the two held events to the next poll.
  t->start();
  EXPECT_EQ(t->poll().size(), 2u);
  server.send(snap_text(false, 4));
  server.send(snap_text(true, 5));
  // After start a partial snapshot followed by a full one both arrive: two events, the second at
  // tick 5.
  const auto after = events_of(*t, 2);
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(std::get<tr::event::Snapshot>(after[1]).snapshot->tick, 5);

  // A pong in a match updates the latency without a lobby change.
  link.time->set(1400);
  link.poll();
  const auto version = link.conn().version;
  server.send(R"({"t":"pong","time":1000})");
  ASSERT_TRUE(link.until([](auto& c) { return c.latency_ms == 400; }));
  EXPECT_EQ(link.conn().version, version);
}

TEST(ServerConnection, DropResumeAndEndWhileDisconnected) {
  Server server;
  Link link;
  link.welcomed(server);
  auto t = link.started(server, 5);
  ASSERT_NE(t, nullptr);
  t->start();

  // The drop happens with the clock still at 1000, so the first retry is due at 1000 + 500 = 1500.
  server.drop();
  ASSERT_TRUE(link.until([](auto& c) { return c.status == sc::ConnStatus::reconnecting; }));
  EXPECT_EQ(link.conn().reconnect_at, 1500);
  auto ev = events_of(*t, 1);
  ASSERT_EQ(ev.size(), 1u);
  // The started transport is told the link went down.
  EXPECT_FALSE(std::get<tr::event::Connection>(ev[0]).up);

  // While reconnecting, leaving is remembered and told after "welcome".
  // (Here the player stays: the same match resumes.)
  link.time->set(1500);
  ASSERT_TRUE(link.until([](auto& c) { return c.status == sc::ConnStatus::open; }));
  // Because the attempt count is back at 0, the next drop waits the first delay again.
  EXPECT_EQ(link.conn().attempts, 0u);  // the schedule starts over
  // The second upgrade on this server is the reconnection; the welcome must follow it.
  ASSERT_TRUE(server.wait_upgraded(2));
  server.send(std::string(WELCOME));
  // A start with the same seed 5 resumes the running transport: it gets Connection up, then the
  // snapshot. No new waiting transport is made.
  server.send(Link::start_text(5));
  server.send(snap_text(false, 9));
  ev = events_of(*t, 2);
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_TRUE(std::get<tr::event::Connection>(ev[0]).up);
  EXPECT_EQ(std::get<tr::event::Snapshot>(ev[1]).snapshot->tick, 9);
  EXPECT_EQ(link.conn().waiting_transport, nullptr);

  // Another drop; this time a room list comes instead of the match.
  server.drop();
  ASSERT_TRUE(link.until([](auto& c) { return c.status == sc::ConnStatus::reconnecting; }));
  // The clock is at 1500 and the delay has restarted at 500, so the retry is due at 2000.
  EXPECT_EQ(link.conn().reconnect_at, 1500 + 500);
  link.time->set(2000);
  ASSERT_TRUE(link.until([](auto& c) { return c.status == sc::ConnStatus::open; }));
  ASSERT_TRUE(server.wait_upgraded(3));
  server.send(std::string(WELCOME));
  // A room list instead of a start after the welcome means the match is gone.
  server.send(R"({"t":"rooms","rooms":[]})");
  ev = events_of(*t, 2);
  ASSERT_EQ(ev.size(), 2u);
  // The first event is the second drop's link-down; the second is the ending caused by the room
  // list.
  EXPECT_FALSE(std::get<tr::event::Connection>(ev[0]).up);
  EXPECT_EQ(ended_text(ev[1]), "Your match ended while you were disconnected.");

  // A different start replaces the waiting transport.
  auto first = link.started(server, 5);
  server.send(Link::start_text(6));
  ASSERT_TRUE(link.until([](auto& c) { return c.waiting_transport != nullptr; }));
  EXPECT_EQ(link.conn().waiting_transport->init().settings.seed, 6);
}

TEST(ServerConnection, LeavingWhileReconnectingIsToldAfterWelcome) {
  Server server;
  Link link;
  link.welcomed(server);
  server.drop();
  ASSERT_TRUE(link.until([](auto& c) { return c.status == sc::ConnStatus::reconnecting; }));
  {
    const sc::Lock hold(link.shared->mutex);
    // While reconnecting, the request is only recorded in `leaving`.
    link.conn().leave_room();
    EXPECT_TRUE(link.conn().leaving);
  }
  link.time->set(1500);
  ASSERT_TRUE(link.until([](auto& c) { return c.status == sc::ConnStatus::open; }));
  ASSERT_TRUE(server.wait_upgraded(2));
  // Open and polled again, not yet welcomed: a leaveRoom sent by any of
  // these polls reaches the server before the marker.
  link.poll();
  {
    const sc::Lock hold(link.shared->mutex);
    link.conn().send_chat("marker");
  }
  // The new connection's hello and ping come before the marker, and no leaveRoom sits between
  // them. So the request was held back until welcomed.
  link.opening(server);
  EXPECT_EQ(server.next_message(), R"({"t":"chat","text":"marker"})");
  server.send(std::string(WELCOME));
  // Two events: the first welcome's token and this one's.
  ASSERT_TRUE(link.until([](auto& c) { return c.events.size() == 2; }));  // the second welcome's token
  // Only now, after the welcome, is the held leaveRoom sent.
  EXPECT_EQ(server.next_message(), R"({"t":"leaveRoom"})");
}

TEST(ServerConnection, ReconnectionScheduleThenGivingUp) {
  // Held through a pointer so the server can be destroyed partway through.
  auto server = std::make_unique<Server>();
  Link link;
  link.welcomed(*server);
  auto t = link.started(*server);
  ASSERT_NE(t, nullptr);
  t->start();
  const std::string url = server->url();
  server.reset();  // every reconnection is now refused at once
  ASSERT_TRUE(link.until([](auto& c) { return c.status == sc::ConnStatus::reconnecting; }));

  std::vector<double> delays;
  // Close numbers 2 to 35 are 34 rounds, one for each delay in the schedule. Each round records
  // the delay, moves the clock to the due time, then waits for a later retry or for the close.
  for (int close = 2; close <= 35; ++close) {
    // reconnect_at stays set in every round, since each round ends only on a later retry or, in
    // the last, on the close.
    const double due = *link.conn().reconnect_at;
    delays.push_back(due - link.time->get());
    link.time->set(due);
    ASSERT_TRUE(link.until([&](auto& c) {
      return c.status == sc::ConnStatus::closed || (c.reconnect_at && *c.reconnect_at > due);
    })) << close;
  }
  const std::vector<double> expected = sc::RECONNECT_DELAYS();
  EXPECT_EQ(delays, expected);
  // The delays double from 500 until the sixth, which is 10000 rather than 16000.
  EXPECT_EQ(std::vector<double>(expected.begin(), expected.begin() + 6),
            (std::vector<double>{500, 1000, 2000, 4000, 8000, 10000}));
  EXPECT_EQ(expected.size(), 34u);
  EXPECT_EQ(link.conn().status, sc::ConnStatus::closed);
  EXPECT_EQ(link.conn().error, "Lost the connection to the game server.");
  // The events are already queued, so a short wait suffices.
  const auto ev = events_of(*t, 2, 200ms);
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_FALSE(std::get<tr::event::Connection>(ev[0]).up);
  EXPECT_EQ(ended_text(ev[1]), "Connection to the server was lost.");
}

TEST(ServerConnection, CloseCodesEndTheMatch) {
  struct Case {
    std::uint16_t code;
    sc::ConnStatus status;
    std::optional<std::string> error;
    std::string ended;
  };
  // 4001 ends for good, with an error. 1001 reconnects without one, yet the match still ends. Only
  // 1001 schedules a reconnection.
  const std::vector<Case> cases{
      {4001, sc::ConnStatus::closed, "Signed in from another window.", "You signed in from another window."},
      {1001, sc::ConnStatus::reconnecting, std::nullopt, "The server restarted for an update."},
  };
  for (const auto& c : cases) {
    Server server;
    Link link;
    link.welcomed(server);
    auto t = link.started(server);
    ASSERT_NE(t, nullptr);
    t->start();
    server.close(c.code);
    ASSERT_TRUE(link.until([&](auto& conn) { return conn.status == c.status; })) << c.code;
    EXPECT_EQ(link.conn().error, c.error);
    const auto ev = events_of(*t, 1);
    ASSERT_EQ(ev.size(), 1u) << c.code;
    EXPECT_EQ(ended_text(ev[0]), c.ended);
    EXPECT_EQ(link.conn().reconnect_at.has_value(), c.code == 1001);
  }
}

TEST(ServerConnection, RefusedUpgradeAndSilentServer) {
  // Both refusals mark the client outdated, close with TEXT_OUTDATED and schedule no retry.
  for (auto mode : {ws_test_server::Mode::refuse_404, ws_test_server::Mode::refuse_410}) {
    Server server;
    server.set_mode(mode);
    Link link;
    link.connect(server.url());
    ASSERT_TRUE(link.until([](auto& c) { return c.status == sc::ConnStatus::closed; }));
    EXPECT_TRUE(link.conn().outdated);
    EXPECT_EQ(link.conn().error, std::string(sc::TEXT_OUTDATED));
    EXPECT_FALSE(link.conn().reconnect_at.has_value());
  }
  Server server;
  server.set_mode(ws_test_server::Mode::silent);
  Link link;
  // Set before connecting so that the silent server is given up on after 300 ms. It ends with
  // TEXT_UNREACHABLE and no retry.
  link.conn().socket_options.connect_timeout = 300ms;
  link.connect(server.url());
  ASSERT_TRUE(link.until([](auto& c) { return c.status == sc::ConnStatus::closed; }));
  EXPECT_EQ(link.conn().error, std::string(sc::TEXT_UNREACHABLE));
  EXPECT_FALSE(link.conn().reconnect_at.has_value());
}

TEST(ServerConnection, AddressesAndVersions) {
  Link link;
  // An upper-case scheme is accepted. Right after connect the status is still connecting, with no
  // error.
  link.connect("WSS://127.0.0.1:1/ws");
  EXPECT_EQ(link.conn().url, "WSS://127.0.0.1:1/ws");
  EXPECT_EQ(link.conn().status, sc::ConnStatus::connecting);
  EXPECT_FALSE(link.conn().error.has_value());

  const std::vector<std::pair<std::string, std::string>> refused{
      {"http://x", "Invalid server address: http://x"},
      {"ws://example.com/ws",
       "Invalid server address: ws://example.com/ws (an unencrypted ws:// address must name this machine; "
       "use "
       "wss://)"},
      {"ws://10.0.0.1:80/ws",
       "Invalid server address: ws://10.0.0.1:80/ws (an unencrypted ws:// address must name this machine; "
       "use "
       "wss://)"},
  };
  // The same link is reused; each refused address closes at once, without opening a socket.
  for (const auto& [url, text] : refused) {
    link.connect(url);
    EXPECT_EQ(link.conn().status, sc::ConnStatus::closed) << url;
    EXPECT_EQ(link.conn().error, text);
    EXPECT_FALSE(link.conn().socket.has_value());
  }
  // Loopback forms pass the check: localhost, any 127.x address and [::1].
  for (const std::string url : {"ws://localhost:9/x", "ws://127.3.0.1:9/x", "ws://[::1]:9/x"})
    EXPECT_EQ(client::net::ws::check_url(url), client::net::ws::UrlCheck::ok) << url;

  // The environment is read through the rule's own entry: the connection
  // above left a network thread running, and changing the environment
  // under it is a crash.
  using client::net::server_url::server_url;
  // Surrounding spaces and tabs are trimmed, and the scheme's case is kept.
  EXPECT_EQ(server_url("  wss://example.org/ws \t"), "wss://example.org/ws");
  EXPECT_EQ(server_url("WS://127.0.0.1:9/x"), "WS://127.0.0.1:9/x");
  for (const char* other : {"https://example.org/ws", "", static_cast<const char*>(nullptr)}) {
    const std::string fallback = server_url(other);
    EXPECT_EQ(fallback.rfind("wss://", 0), 0u);
    EXPECT_EQ(fallback.substr(fallback.size() - 10), "/ws/p21s17");
  }

  using client::net::update::mismatched_server_version;
  // The leading digits after the phrase are taken, so "21.3" gives "21". Anything else there, or
  // nothing at all, gives nullopt.
  EXPECT_EQ(mismatched_server_version("Client 20 does not match server version 21.3"), "21");
  EXPECT_EQ(mismatched_server_version("does not match server version x21"), std::nullopt);
  EXPECT_EQ(mismatched_server_version("does not match server version"), std::nullopt);
  EXPECT_EQ(mismatched_server_version("room is full"), std::nullopt);
}

// ---------------------------------------------------------------- misbehaving servers

TEST(ServerConnection, MalformedMessagesAreDroppedQuietly) {
  Server server;
  Link link;
  link.connect(server.url());
  ASSERT_TRUE(link.until([](auto& c) { return c.status == sc::ConnStatus::open; }));
  ASSERT_TRUE(server.wait_upgraded(1));
  // Captures stderr so the test can check what the dropped messages logged.
  testing::internal::CaptureStderr();
  // Three bad messages: a welcome with a string version, an unknown type and a binary frame.
  // `dropped` counts two of them, and stderr gets one line.
  server.send(R"({"t":"welcome","clientId":"c1","token":"tok-5ecret-a1","version":"tok-5ecret-a1"})");
  server.send(R"({"t":"nope","secret":"tok-5ecret-a1"})");
  server.send_binary("binary");
  // A good welcome afterwards is still handled, so bad messages do not end the connection.
  server.send(std::string(WELCOME));
  const bool welcomed = link.until([](auto& c) { return c.client_id == "c1"; });
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(welcomed);
  EXPECT_EQ(link.conn().dropped, 2u);
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("bytes"), std::string::npos) << err;
  EXPECT_EQ(err.find(TOKEN), std::string::npos) << err;
  EXPECT_EQ(err.find("welcome"), std::string::npos) << err;
}

TEST(ServerConnection, OversizedMessageClosesWith1009) {
  Server server;
  Link link;
  link.connect(server.url());
  ASSERT_TRUE(link.until([](auto& c) { return c.status == sc::ConnStatus::open; }));
  ASSERT_TRUE(server.wait_upgraded(1));
  // 65 << 20 bytes, that is 65 MiB, in a single text message; the 20 s wait below allows for
  // sending it.
  server.send(std::string((std::size_t{65} << 20), 'x'));
  ASSERT_TRUE(link.until([](auto& c) { return c.status == sc::ConnStatus::closed; }, 20s));
  EXPECT_EQ(link.conn().error, std::string(sc::TEXT_TOO_LARGE));
  EXPECT_FALSE(link.conn().socket.has_value());
}

TEST(ServerConnection, StartBeyondThePlayersIsRefused) {
  Server server;
  Link link;
  link.welcomed(server);
  // Two players: slot 2 does not exist; then 17 players on a tiny map of
  // eight seats and their eight reserve slots.
  for (const auto& [you, players] : {std::pair<std::int32_t, std::size_t>{2, 2}, {0, 17}}) {
    server.send(Link::start_text(5, you, players));
    // Builds the same init locally so check_start yields the exact error text the connection must
    // show.
    const auto init = client_world_fixture::start({"....", "....", "....", "...."}, players, you);
    const auto refusal = core::net::client_world::check_start(init);
    ASSERT_TRUE(refusal.has_value());
    ASSERT_TRUE(link.until([&](auto& c) { return c.error == refusal; })) << *refusal;
    // A refused start leaves neither a waiting transport nor game events behind.
    EXPECT_EQ(link.conn().waiting_transport, nullptr);
    EXPECT_FALSE(link.conn().game_events.has_value());
  }
  server.send(Link::start_text(5, -1));  // an onlooker is welcome
  ASSERT_TRUE(link.until([](auto& c) { return c.waiting_transport != nullptr; }));
}

TEST(ServerConnection, CloseInTheLobbyLetsTheConnectionGo) {
  Server server;
  // Watches the shared object without keeping it alive.
  std::weak_ptr<sc::Shared> weak;
  {
    Link link;
    link.welcomed(server);
    server.send(Link::start_text(5));
    ASSERT_TRUE(link.until([](auto& c) { return c.waiting_transport != nullptr; }));
    weak = link.shared;
  }
  // Once the Link is gone, nothing else holds the shared object, even though a waiting transport
  // was left in the connection.
  EXPECT_TRUE(weak.expired());
}

// ---------------------------------------------------------------- TLS

TEST(ServerConnectionTls, VerifiesTheCertificateAndTheHostName) {
  // `good` and `stranger` name the same hosts but are separate certificates. Only good's PEM is
  // trusted below, so `stranger` fails on trust alone.
  const auto good = ws_test_server::make_cert({"localhost"}, {"127.0.0.1"});
  const auto stranger = ws_test_server::make_cert({"localhost"}, {"127.0.0.1"});
  const auto other = ws_test_server::make_cert({"other.test"}, {});
  // Captures the TLS failures' log lines for the checks at the end.
  testing::internal::CaptureStderr();
  {
    Server server(good);
    Link link;
    // Trusts only `good`; connecting by host name sends it as the SNI.
    link.conn().socket_options.trusted_pem = good.cert_pem;
    link.connect(server.url("localhost"));
    ASSERT_TRUE(link.until([](auto& c) { return c.status == sc::ConnStatus::open; }));
    EXPECT_EQ(server.last_sni(), "localhost");
    EXPECT_EQ(server.next_message(), HELLO);
    server.send(std::string(WELCOME));
    ASSERT_TRUE(link.until([](auto& c) { return c.client_id == "c1"; }));
  }
  struct Case {
    ws_test_server::Cert presented;
    std::string host;
  };
  // Three failures: an untrusted certificate with the right name, a trusted one for the wrong
  // name, and that same one reached by an address it does not list.
  for (const auto& c : {Case{stranger, "localhost"}, Case{other, "localhost"}, Case{other, "127.0.0.1"}}) {
    Server server(c.presented);
    Link link;
    // Both `good` and `other` are trusted, so the failures with `other` come from the name check,
    // not from trust.
    link.conn().socket_options.trusted_pem = good.cert_pem + other.cert_pem;
    link.connect(server.url(c.host));
    ASSERT_TRUE(link.until([](auto& conn) { return conn.status == sc::ConnStatus::closed; }));
    EXPECT_EQ(link.conn().error, std::string(sc::TEXT_UNREACHABLE));
    // No session was ever upgraded, so the TLS failure stops the connection before any WebSocket
    // traffic.
    EXPECT_EQ(server.upgraded(), 0);
  }
  const std::string err = testing::internal::GetCapturedStderr();
  // One line per failure. The text includes the host name but never the token.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 3) << err;
  EXPECT_NE(err.find("localhost"), std::string::npos) << err;
  EXPECT_EQ(err.find(TOKEN), std::string::npos) << err;
}

// ---------------------------------------------------------------- the socket

// Orders, chat lines and pings are small writes, often right behind one
// another: the socket must send each at once, not hold it back until the
// server acknowledges the one before.
TEST(WsClient, TheConnectedSocketSendsWithoutDelay) {
  namespace ws = client::net::ws;
  const auto cert = ws_test_server::make_cert({"localhost"}, {"127.0.0.1"});
  // Checks the option both for plain and for TLS connections.
  for (const bool tls : {false, true}) {
    Server server(tls ? std::optional(cert) : std::nullopt);
    ws::Options options;
    if (tls) options.trusted_pem = cert.cert_pem;
    // connect returns a variant; get_if gives nullptr unless it holds a connected client.
    auto connected = ws::Client::connect(server.url(), options);
    auto* client = std::get_if<std::unique_ptr<ws::Client>>(&connected);
    ASSERT_NE(client, nullptr) << (tls ? "wss" : "ws");
    int no_delay = 0;
    socklen_t size = sizeof no_delay;
    // Reads TCP_NODELAY straight from the client's socket.
    ASSERT_EQ(getsockopt((*client)->native_socket(), IPPROTO_TCP, TCP_NODELAY, &no_delay, &size), 0);
    EXPECT_NE(no_delay, 0) << (tls ? "wss" : "ws");
    (*client)->close(ws::CLOSE_NORMAL, 5s);
  }
}

}  // namespace
}  // namespace server_connection_test
