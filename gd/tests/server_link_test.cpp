/*
 * Tests the ServerLink script class only as scripts reach it: by name through the recording engine
 * host. The cases cover its registration, a fresh link that ignores every call, how slot and
 * settings patches are read from dictionaries, and a lobby conversation against a loopback
 * WebSocket server. The LinkCalls fixture polls the link until its state dictionary shows a
 * condition. welcomed() performs the connect-and-welcome handshake that most cases start from. The
 * last cases hand a match the lobby started to a Session, and call Session's static services by
 * class name.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "client/src/net/server_connection.hpp"
#include "client/tests/ws_test_server.hpp"
#include "core/src/net/protocol.hpp"
#include "core/tests/client_world_fixture.hpp"
#include "engine/src/testing/testing.hpp"
#include "gd/src/lib/bind.hpp"
#include "gd/src/session/server_link.hpp"
#include "gd/src/session/session.hpp"
#include "gd/tests/typed_text.hpp"

using namespace godot;
namespace et = engine::testing;
namespace tt = typed_text;
namespace gs = gd::session;
namespace protocol = core::net::protocol;

namespace server_link_test {

using namespace std::chrono_literals;

// The server's first message after the upgrade. welcomed() waits for its clientId "c1", its token
// comes back as a "token" event, and its motd is kept in state.
constexpr const char* WELCOME = R"({"t":"welcome","clientId":"c1","token":"tok-1","version":21,"motd":"hi"})";

// The next message the server received that is not a ping; none after a
// while.
std::optional<std::string> next_request(ws_test_server::Server& server, std::chrono::milliseconds wait = 5s) {
  // Pings the link sends on its own are skipped, so a case sees only the requests its calls
  // caused.
  for (;;) {
    auto m = server.next_message(wait);
    // An empty optional (nothing within `wait`) ends the loop as well. The ping test is a
    // substring match on the raw text.
    if (!m || m->find(R"("t":"ping")") == std::string::npos) return m;
  }
}

}  // namespace server_link_test

// Each case gets its own host and its own ServerLink instance, made through the engine by class
// name.
struct LinkCalls : ::testing::Test {
  et::Host host;
  // The Variant holds the RefCounted instance alive for the fixture's lifetime; `link` is the raw
  // pointer that calls go through.
  Variant held;
  Object* link = nullptr;

  LinkCalls() {
    // The class must be registered before the host can instantiate it by name.
    gd::lib::bind::register_class<gs::ServerLink>();
    held = host.instantiate("ServerLink").value;
    link = held;
  }
  // Closing first lets the connection's network threads finish. Otherwise a thread could still be
  // running when the next case starts.
  ~LinkCalls() override {
    call("close");
    // Waits at most 10 s, checking every 2 ms; past the deadline it gives up without failing.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (client::net::server_connection::live_network_threads() > 0 &&
           std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }

  // Only the value is returned. A refused call shows up in the host's message counts, which the
  // cases read.
  Variant call(const char* method, const std::vector<Variant>& args = {}) {
    return host.call(link, method, args).value;
  }
  Dictionary state() { return call("state"); }

  // Polls through the script method until `done` holds on the state.
  template <class P>
  bool until(P done) {
    // Gives each wait 5 s. The check runs once more after the deadline, because the deadline is
    // tested only after a poll and a check.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
      // State changes only show after a poll, so each check is preceded by one.
      call("poll");
      if (done(state())) return true;
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  // An empty token makes the hello carry no token field (compare the two hello requests in the
  // lobby case).
  void welcomed(ws_test_server::Server& server, const char* token = "") {
    // Upgrades are counted across connections, so the wait is for one more than before, not for a
    // fixed number.
    const int before = server.upgraded();
    call("connect_to", {gs::gstr(server.url()), "Ann", token});
    // "open" means the client side is up. The server must also have upgraded before it can send
    // the welcome.
    ASSERT_TRUE(until([](const Dictionary& s) { return s["status"] == Variant("open"); }));
    ASSERT_TRUE(server.wait_upgraded(before + 1));
    server.send(server_link_test::WELCOME);
    ASSERT_TRUE(until([](const Dictionary& s) { return s["clientId"] == Variant("c1"); }));
  }
};

// Method order and flags are part of what scripts see, so both are pinned.
TEST_F(LinkCalls, RegistrationAndAFreshLinkIsInert) {
  const auto info = et::class_info("ServerLink");
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->parent, "RefCounted");
  std::vector<std::string> names;
  for (const auto& m : info->methods) names.push_back(m.name);
  EXPECT_EQ(names, (std::vector<std::string>{"connect_to", "close", "poll", "state", "take_events", "rename",
                                             "list_rooms", "create_room", "join_room", "leave_room",
                                             "update_slot", "update_settings", "set_ready", "start_game",
                                             "send_chat", "clear_error"}));
  // Index 3 is "state", bound as a const method.
  EXPECT_EQ(info->methods[3].flags, uint32_t(METHOD_FLAG_NORMAL | METHOD_FLAG_CONST));
  // Index 10 is "update_slot"; its first argument must be named "slot".
  EXPECT_EQ(info->methods[10].arguments[0].name, "slot");

  // Every act, called before any connect_to. Some arguments, such as team 2.0, would be refused
  // anyway.
  const std::vector<std::pair<const char*, std::vector<Variant>>> inert = {
      {"close", {}},
      {"rename", {"Bo"}},
      {"list_rooms", {}},
      {"create_room", {"r", tt::dict({{"mapSize", "huge"}})}},
      {"join_room", {"x"}},
      {"leave_room", {}},
      {"update_slot", {0, tt::dict({{"team", 2.0}})}},
      {"update_settings", {tt::dict({{"mapSize", "huge"}})}},
      {"set_ready", {true}},
      {"start_game", {}},
      {"send_chat", {"hello"}},
      {"clear_error", {}},
  };
  // Poll stays at 0 and state and events stay empty after each call, so none of them creates a
  // connection or steps the counter. This includes clear_error, which does step it once connected.
  for (const auto& [method, args] : inert) {
    call(method, args);
    EXPECT_EQ(tt::typed(call("poll")), "0") << method;
    EXPECT_EQ(tt::typed(call("state")), "{}") << method;
    EXPECT_EQ(tt::typed(call("take_events")), "[]") << method;
  }
  // No connection record exists until connect_to.
  EXPECT_EQ(Object::cast_to<gs::ServerLink>(link)->connection(), nullptr);
  // None of the calls above printed anything.
  EXPECT_EQ(host.count(et::Origin::library) + host.count(et::Origin::engine), 0u);
  // The slot is a 32-bit argument.
  call("update_slot", {int64_t(1) << 31, Dictionary()});
  // 1 << 31 is 2147483648, one past the largest 32-bit signed value, so the binding refuses the
  // call with exactly one print.
  EXPECT_EQ(host.count(et::Origin::library) + host.count(et::Origin::engine), 1u);
}

// A patch either reads completely or is refused. Unknown keys are dropped and nil values are left
// out, but a value of the wrong type or an unknown word refuses the whole patch.
TEST_F(LinkCalls, PatchesReadWholeOrNotAtAll) {
  struct Row {
    Dictionary patch;
    std::optional<std::string> json;  // what the patch reads as
  };
  // Rows: team must be an integer, so 2.0 is refused. "Expert" is refused where "expert" reads. 1
  // << 40 does not fit a team and is refused. "other" is dropped.
  const Row slots[] = {
      {tt::dict({{"team", 2}}), R"({"team":2})"},
      {tt::dict({{"team", 2.0}}), std::nullopt},
      {tt::dict({{"team", Variant()}, {"color", "#ff0000"}}), R"({"color":"#ff0000"})"},
      {tt::dict({{"ai", "expert"}, {"kind", "ai"}, {"other", 5}}), R"({"ai":"expert","kind":"ai"})"},
      {tt::dict({{"ai", "Expert"}}), std::nullopt},
      {tt::dict({{"team", int64_t(1) << 40}}), std::nullopt},
  };
  for (const Row& r : slots) {
    const auto read = gs::from_var<protocol::SlotPatch>(r.patch);
    // The read patch is written back as JSON text so that the two sides compare as strings; a
    // refused patch is nullopt on both sides.
    EXPECT_EQ(read ? std::optional<std::string>(protocol::to_value(*read).dump()) : std::nullopt, r.json)
        << tt::typed(r.patch);
  }
  // maxPlayers reads from an integer but comes back as 8.0, so it is held as a number. The dump
  // sorts keys, which puts gameSpeed first. An empty dictionary is an empty patch, not a refusal.
  const Row settings[] = {
      {tt::dict({{"mapSize", "huge"}, {"volume", 3}}), R"({"mapSize":"huge"})"},
      {tt::dict({{"mapSize", "vast"}}), std::nullopt},
      {tt::dict({{"maxPlayers", "8"}}), std::nullopt},
      {tt::dict({{"maxPlayers", 8}, {"gameSpeed", 1.5}}), R"({"gameSpeed":1.5,"maxPlayers":8.0})"},
      {Dictionary(), "{}"},
  };
  for (const Row& r : settings) {
    const auto read = gs::from_var<protocol::RoomSettingsPatch>(r.patch);
    EXPECT_EQ(read ? std::optional<std::string>(protocol::to_value(*read).dump()) : std::nullopt, r.json)
        << tt::typed(r.patch);
  }
}

// One connection covers the whole lobby flow, then close and a reconnect with the saved token.
TEST_F(LinkCalls, LobbyAgainstTheLoopbackServer) {
  using server_link_test::next_request;
  ws_test_server::Server server;
  welcomed(server);
  EXPECT_EQ(next_request(server), R"({"t":"hello","name":"Ann","version":21})");
  // The welcome's token arrives once as an event; take_events drains, so the second take is empty.
  EXPECT_EQ(tt::typed(call("take_events")), R"([{"event": "token", "token": "tok-1"}])");
  EXPECT_EQ(tt::typed(call("take_events")), "[]");

  // Every room list, also the answer to list_rooms, is one "noMatch".
  call("list_rooms");
  EXPECT_EQ(next_request(server), R"({"t":"listRooms"})");
  server.send(R"({"t":"rooms","rooms":[]})");
  // roomsAt becomes positive once a room list has arrived, which makes it the signal that the
  // answer was read.
  ASSERT_TRUE(until([](const Dictionary& s) { return double(s["roomsAt"]) > 0; }));
  // An empty list still produces exactly one "noMatch" event.
  EXPECT_EQ(tt::typed(call("take_events")), R"([{"event": "noMatch"}])");

  // Patches that do not read send nothing: the next request is the one after.
  call("update_slot", {0, tt::dict({{"team", 2.0}})});
  call("update_slot", {0, tt::dict({{"team", 2}})});
  EXPECT_EQ(next_request(server), R"({"t":"updateSlot","slot":0,"patch":{"team":2}})");
  // The nil team is left out and only the color is sent.
  call("update_slot", {1, tt::dict({{"team", Variant()}, {"color", "#ff0000"}})});
  EXPECT_EQ(next_request(server), R"({"t":"updateSlot","slot":1,"patch":{"color":"#ff0000"}})");
  call("update_settings", {tt::dict({{"mapSize", "vast"}})});
  call("update_settings", {tt::dict({{"mapSize", "huge"}, {"volume", 3}})});
  EXPECT_EQ(next_request(server), R"({"t":"updateSettings","settings":{"mapSize":"huge"}})");
  // The settings are refused (maxPlayers as text), yet the room is still created: the request
  // carries the name and no settings.
  call("create_room", {"r", tt::dict({{"maxPlayers", "8"}})});
  EXPECT_EQ(next_request(server), R"({"t":"createRoom","name":"r"})");
  call("start_game");
  EXPECT_EQ(next_request(server), R"({"t":"start"})");

  // clear_error steps the counter even without an error.
  const int64_t before = call("poll");
  call("clear_error");
  // Exactly one step, although no error was set.
  EXPECT_EQ(int64_t(call("poll")), before + 1);

  const Dictionary open = state();
  // The key order of the state dictionary is fixed, and scripts may rely on it.
  EXPECT_EQ(
      tt::typed(open.keys()),
      R"(["status", "error", "clientId", "token", "motd", "rooms", "roomsAt", "room", "mySlot", "chat", "url", )"
      R"("latencyMs", "outdated", "online", "isHost", "inGame", "version"])");
  // Before any room: online true, not host, and mySlot -1.
  EXPECT_EQ(tt::typed(open["online"]) + tt::typed(open["isHost"]) + tt::typed(open["mySlot"]), "truefalse-1");

  // The same record across close and a new connection.
  const auto record = Object::cast_to<gs::ServerLink>(link)->connection();
  call("close");
  const Dictionary closed = state();
  // Close resets what belongs to the connection: status "idle", no room, an empty room list,
  // roomsAt 0.0 and not in game.
  EXPECT_EQ(tt::typed(closed["status"]) + tt::typed(closed["room"]) + tt::typed(closed["rooms"]) +
                tt::typed(closed["roomsAt"]) + tt::typed(closed["inGame"]),
            R"("idle"null[]0.0false)");
  // The identity from the welcome survives close.
  EXPECT_EQ(tt::typed(closed["clientId"]) + tt::typed(closed["token"]) + tt::typed(closed["motd"]),
            R"("c1""tok-1""hi")");
  welcomed(server, "tok-1");
  // Reconnecting reuses the same connection record rather than making a new one.
  EXPECT_EQ(Object::cast_to<gs::ServerLink>(link)->connection(), record);
  // With a saved token the hello now carries it.
  EXPECT_EQ(next_request(server), R"({"t":"hello","name":"Ann","version":21,"token":"tok-1"})");
}

// mySlot is the server's "you" only when it indexes one of the room's slots; otherwise it is -1.
// isHost follows from host_id matching the clientId "c1", whatever the slot.
TEST_F(LinkCalls, ASlotOutsideTheRoomIsNoSeat) {
  ws_test_server::Server server;
  welcomed(server);
  protocol::RoomState room;
  room.id = "r1";
  room.host_id = "c1";
  // Two slots, so only 0 and 1 are seats. Of 99, 1 and -5, only 1 is a seat.
  room.slots.resize(2);
  for (const int you : {99, 1, -5}) {
    server.send(R"({"t":"room","you":)" + std::to_string(you) + R"(,"room":)" + protocol::write_json(room) +
                "}");
    // From the second round on the room is already a dictionary, so the next wait is the one that
    // sees the new "you".
    ASSERT_TRUE(until([](const Dictionary& s) { return s["room"].get_type() == Variant::DICTIONARY; }));
    ASSERT_TRUE(until([&](const Dictionary& s) {
      return int64_t(s["mySlot"]) == (you == 1 ? 1 : -1) && bool(s["isHost"]);
    })) << you;
  }
}

// The online match the lobby started, taken over by a Session.
TEST_F(LinkCalls, JoiningTheStartedMatch) {
  using server_link_test::next_request;
  // The Session class must be registered before it can be made by name.
  gd::lib::bind::register_class<gs::Session>();
  Variant session_held = host.instantiate("Session").value;
  Object* session = session_held;
  // Returns the whole call result, so the cases can tell a refused call (no value) from a false
  // answer.
  auto join = [&](const Variant& link_arg) { return host.call(session, "join_remote", {link_arg}); };

  // Before any connection there is no match to take.
  EXPECT_EQ(join(held).value, Variant(false));  // never connected
  host.clear_messages();
  // Refused before the method runs, with one print: null by the library
  // (the row's empty value), an object of another class by the engine (nil).
  const std::pair<Variant, Variant> wrongs[] = {{Variant(), Variant(false)}, {session_held, Variant()}};
  for (const auto& [wrong, result] : wrongs) {
    EXPECT_EQ(join(wrong).value, result);
    EXPECT_EQ(host.count(et::Origin::library) + host.count(et::Origin::engine), 1u);
    host.clear_messages();
  }

  ws_test_server::Server server;
  welcomed(server);
  EXPECT_EQ(next_request(server), R"({"t":"hello","name":"Ann","version":21})");
  call("take_events");
  // A started world from the client world fixture; the server sends it as the start message's
  // init.
  const auto init = client_world_fixture::start({"....", "....", "....", "...."}, 2, 0);
  server.send(R"({"t":"start","init":)" + protocol::write_json(init) + "}");
  // The predicate ignores state and drains events on each round, waiting until one take returns
  // just the "started" event.
  ASSERT_TRUE(until([&](const Dictionary&) {
    const Array events = call("take_events");
    return events.size() == 1 && tt::typed(events[0]) == R"({"event": "started"})";
  }));
  // The first join takes the prepared match; the second finds it gone.
  EXPECT_EQ(join(held).value, Variant(true));
  EXPECT_EQ(join(held).value, Variant(false));  // the prepared match is taken
  // The taken match runs remotely, cannot be paused and runs at speed 1.0; the link now reports
  // inGame.
  EXPECT_EQ(tt::typed(host.call(session, "transport_kind").value), "\"remote\"");
  EXPECT_EQ(host.call(session, "can_pause").value, Variant(false));
  EXPECT_EQ(tt::typed(host.call(session, "speed").value), "1.0");
  EXPECT_EQ(tt::typed(state()["inGame"]), "true");

  std::vector<int64_t> changes;
  // Records the first argument of each "changed" emission.
  et::connect(session, "changed", [&](const std::vector<Variant>& args) { changes.push_back(args.at(0)); });
  const int64_t v = host.call(session, "update").value;
  // The signal is emitted deferred, so `changes` fills only after the deferred calls are flushed.
  host.flush_deferred();
  // Exactly one change, carrying the version that update returned.
  EXPECT_EQ(changes, std::vector<int64_t>{v});

  // Quitting the remote match makes the link leave the room.
  host.call(session, "quit");
  EXPECT_EQ(next_request(server), R"({"t":"leaveRoom"})");
}

// The static services by name, as a script calls them on the class.
TEST_F(LinkCalls, SessionStaticServicesByName) {
  // The static methods are reached through the registered class, with no instance.
  gd::lib::bind::register_class<gs::Session>();
  // With an empty argument, load_settings gives the defaults: the name "Commander", camera speed
  // 1.0 and no music.
  const Dictionary defaults = host.call_static("Session", "load_settings", {""}).value;
  EXPECT_EQ(
      tt::typed(defaults["playerName"]) + tt::typed(defaults["cameraSpeed"]) + tt::typed(defaults["music"]),
      R"("Commander"1.0null)");
  // The same URL the client library itself reports.
  EXPECT_EQ(tt::typed(host.call_static("Session", "server_url").value),
            "\"" + client::net::server_url::server_url() + "\"");
  const Dictionary settings = tt::dict({{"sessionToken", "tok"}});
  // For the default endpoint the token comes from the settings' "sessionToken".
  EXPECT_EQ(tt::typed(host.call_static("Session", "session_token_for",
                                       {settings, gs::gstr(client::net::server_url::default_endpoint())})
                          .value),
            R"("tok")");
  EXPECT_EQ(host.call_static("Session", "load_resume", {""}).value, Variant(false));
  EXPECT_EQ(host.call_static("Session", "has_saved_skirmish", {""}).value, Variant(false));
  // None of the static calls printed.
  EXPECT_EQ(host.count(et::Origin::library) + host.count(et::Origin::engine), 0u);
}
