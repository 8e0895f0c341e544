#pragma once
// The stage every Session test stands on: the recording engine host, a
// Session made through the engine as scripts make it, the client's session
// fixture beside it, script calls that must succeed, and the hand-over of
// the fixture's match to the Session.

#include <cstddef>
#include <utility>
#include <vector>

#include "client/src/game/session/mod.hpp"
#include "client/tests/session_fixture.hpp"
#include "engine/src/testing/testing.hpp"
#include "gd/src/lib/bind.hpp"
#include "gd/src/session/session.hpp"

namespace session_host {

struct SessionHost : ::testing::Test {
  engine::testing::Host host;
  godot::Ref<gd::session::Session> s;
  session_fixture::Fixture f;

  // The fixture's arguments (viewer slot, start record), when not its defaults.
  template <class... Args>
  explicit SessionHost(Args&&... fixture_args) : f(std::forward<Args>(fixture_args)...) {
    gd::lib::bind::register_class<gd::session::Session>();
    s = godot::Ref<gd::session::Session>(host.instantiate("Session").value);
  }

  // A script call of `method`; a call the engine refuses fails the test.
  godot::Variant call(const char* method, const std::vector<godot::Variant>& args = {}) {
    engine::testing::CallResult r = host.call(s.ptr(), method, args);
    EXPECT_TRUE(r.ok()) << method;
    return r.value;
  }
  // The fixture's match becomes the Session's.
  client::game::session::GameSession& take_match() {
    s->game = std::move(f.session);
    return *s->game;
  }
  // The Session reads the fixture's hand-driven clock.
  void use_fixture_clock() { s->clock = client::clock::Clock(f.time); }
  // Commands the match sent, in order.
  std::vector<core::sim::commands::Command>& sent() { return f.transport->sent; }
  // Errors the library or the engine printed.
  std::size_t errors() const {
    return host.count(engine::testing::Origin::library) + host.count(engine::testing::Origin::engine);
  }
};

}  // namespace session_host
