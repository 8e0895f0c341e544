// Arbitrary text through the game event reader and the client event reader
// (a game event, else a chat line):
// every read either gives an event or an error text, never a crash. What
// reads writes back in both number styles and as a JSON value, and each form
// reads back equal; then every kind of viewer filters it without reading
// outside its tables.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/src/net/protocol.hpp"
#include "core/src/net/snapshot.hpp"
#include "core/src/sim/events_json.hpp"

namespace {

namespace cmd = core::sim::commands;
namespace snap = core::net::snapshot;

void same_or_trap(const cmd::EventRead& r, const cmd::GameEvent& e) {
  if (!r.event || !(*r.event == e)) __builtin_trap();
}

// Three players, the last defeated, on a 4 × 3 map; one grid per team.
struct Small {
  std::vector<snap::FeedWorld::Player> players{{true, 0}, {true, 1}, {false, 1}};
  std::vector<std::uint8_t> relations{2, 1, 0, 1, 2, 2, 0, 2, 2};
  std::vector<std::uint8_t> met{1, 1, 0, 1, 1, 1, 0, 1, 1};
  std::vector<std::uint8_t> fog0{2, 1, 0, 2, 2, 2, 1, 0, 0, 1, 2, 2},
      fog1{0, 0, 2, 2, 1, 1, 1, 1, 2, 2, 2, 2};
  std::vector<snap::FeedWorld::Grid> grids{{0, 4, 3, fog0}, {1, 4, 3, fog1}};
  snap::FeedWorld world;
  Small() {
    world.players = players;
    world.relations = relations;
    world.met = met;
    world.grids = grids;
    world.entity = [](std::uint32_t id) -> std::optional<snap::FeedWorld::Entity> {
      if (id % 4 == 0) return std::nullopt;
      return snap::FeedWorld::Entity{id % 2 == 1, id % 3 != 0, static_cast<std::int32_t>(id % 5) - 1};
    };
    world.can_see_entity = [](std::int32_t viewer, std::uint32_t id) { return (id + viewer) % 2 == 0; };
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const cmd::EventRead read = cmd::read_event(text);
  const core::net::protocol::ClientEventRead client = core::net::protocol::read_client_event(text);
  // A client event is a game event, else a chat line.
  if (read.event.has_value() && !client.event.has_value()) __builtin_trap();
  if (!read.event && client.event && !std::holds_alternative<core::net::protocol::ChatEvent>(*client.event))
    __builtin_trap();
  if (!read.event) {
    if (!client.event && client.error.empty()) __builtin_trap();
    if (read.error.empty()) __builtin_trap();
    return 0;
  }
  const cmd::GameEvent& e = *read.event;
  // The reader refuses numbers out of range, so every real read is finite
  // and every form reads back exactly.
  for (auto style : {data::util::record::NumberStyle::saved, data::util::record::NumberStyle::wire}) {
    std::string out;
    cmd::write_event(out, e, style);
    same_or_trap(cmd::read_event(out), e);
  }
  same_or_trap(cmd::read_event_value(cmd::to_value(e)), e);

  static const Small small;
  for (std::int32_t viewer : {-1, 0, 1, 2, 3}) {
    snap::SnapshotView view{viewer, {}};
    view.push_events(small.world, std::span<const cmd::GameEvent>(&e, 1));
    if (view.pending.size() > 1) __builtin_trap();
  }
  return 0;
}
