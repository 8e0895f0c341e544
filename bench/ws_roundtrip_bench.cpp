// How long a command takes from the game session to the server.
//
// From `RemoteTransport::send` to the loopback WebSocket server's receipt of
// the "cmd" text, for 1000 commands one at a time (a move of 8 units), over
// plain WebSocket on 127.0.0.1. The network thread waits up to 4 ms for an
// outgoing item per round, so that bounds the figure. Reports the median
// and the 99th percentile in microseconds.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "client/src/net/server_connection.hpp"
#include "client/src/net/transport.hpp"
#include "client/tests/ws_test_server.hpp"
#include "core/src/net/mapcodec.hpp"

namespace {

namespace sc = client::net::server_connection;
namespace tr = client::net::transport;
namespace protocol = core::net::protocol;
using namespace std::chrono_literals;

template <class P>
bool pump_until(const sc::SharedConnection& shared, P done) {
  const auto end = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < end) {
    {
      const sc::Lock hold(shared->mutex);
      shared->conn.poll();
      if (done(shared->conn)) return true;
    }
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

void BM_CommandToServer(benchmark::State& state) {
  ws_test_server::Server server;
  auto shared = sc::ServerConnection::new_shared();
  {
    const sc::Lock hold(shared->mutex);
    shared->conn.connect(server.url(), "Bench", std::nullopt);
  }
  if (!pump_until(shared, [](auto& c) { return c.status == sc::ConnStatus::open; })) {
    state.SkipWithError("no connection");
    return;
  }
  server.send(R"({"t":"welcome","clientId":"c1","token":"t","version":21})");
  protocol::GameInit init;
  init.you = 0;
  init.players.push_back(protocol::PublicPlayerInfo{.index = 0, .name = "Bench", .nation = "italians"});
  server.send(R"({"t":"start","init":)" + protocol::write_json(init) + "}");
  if (!pump_until(shared, [](auto& c) { return c.waiting_transport != nullptr; })) {
    state.SkipWithError("no match");
    return;
  }
  std::unique_ptr<tr::RemoteTransport> transport;
  {
    const sc::Lock hold(shared->mutex);
    transport = std::move(shared->conn.waiting_transport);
  }
  while (server.next_message(50ms)) {
  }
  const core::sim::commands::Command cmd =
      core::sim::commands::cmd::Move{.ids = {1, 2, 3, 4, 5, 6, 7, 8}, .x = 40, .z = 12};
  std::vector<double> us;
  us.reserve(1000);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    transport->send(cmd);
    const auto got = server.next_message(2s);
    const double elapsed =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    if (!got) {
      state.SkipWithError("a command was lost");
      break;
    }
    us.push_back(elapsed);
    state.SetIterationTime(elapsed / 1e6);
  }
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  state.counters["commands"] = static_cast<double>(us.size());
  state.counters["median_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
  transport.reset();
  const sc::Lock hold(shared->mutex);
  shared->conn.close();
}
BENCHMARK(BM_CommandToServer)->Iterations(1000)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
