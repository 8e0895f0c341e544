#pragma once
// The messages between the main thread and the local simulation thread.
// Snapshots, settings, saves and commands move through the channels; none
// is copied on the way.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "client/src/net/storage.hpp"
#include "core/src/net/protocol.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/game_settings.hpp"

namespace client::sim::protocol {

// ---------------------------------------------------------------- to the thread

namespace to_worker {
// Build the match, from the settings or, with a save, from its state.
struct Create {
  std::int32_t you = 0;
  std::unique_ptr<core::sim::game::GameSettings> settings{};
  std::unique_ptr<client::net::storage::SkirmishSave> save{};  // null: a new match
};
// Begin waking; the first frame holds a full snapshot.
struct Start {
  bool paused = false;
  bool autosave = false;
  double speed = 1.0;
};
// Stop waking.
struct Stop {};
// A command for the viewer's slot.
struct Command {
  std::unique_ptr<core::sim::commands::Command> command{};
};
struct SetPaused {
  bool paused = false;
};
struct SetSpeed {
  double speed = 1.0;
};
// Capture and pack a save now, on the simulation thread.
struct Save {};
// A developer command line, run after the next step.
struct Dev {
  std::string line{};
};
}  // namespace to_worker

using ToWorker = std::variant<to_worker::Create, to_worker::Start, to_worker::Stop, to_worker::Command,
                              to_worker::SetPaused, to_worker::SetSpeed, to_worker::Save, to_worker::Dev>;

// ---------------------------------------------------------------- from the thread

// How the match ended, as the Game recorded it.
struct MatchOutcome {
  std::string reason{};  // may be empty
  std::vector<std::int32_t> winners{};
  double tick = 0;  // the Game's tick when the frame was sent
  std::int32_t winner_team = -1;
  friend bool operator==(const MatchOutcome&, const MatchOutcome&) = default;
};

namespace from_worker {
// Start progress; part of the protocol, never sent by the local thread.
struct Progress {
  double progress = 0;
};
// The match exists.
struct Ready {
  std::unique_ptr<core::net::protocol::GameInit> init{};
  std::optional<std::pair<double, double>> camera{};  // the scenario's camera point (x, z)
  double tick = 0;
};
// What one wake produced.
struct Frame {
  std::vector<core::net::protocol::Snapshot> snapshots{};
  std::vector<double> tick_ms{};
  std::optional<MatchOutcome> outcome{};
  double tick = 0;
};
// A finished save: the packed saved-state container.
struct Saved {
  std::vector<std::uint8_t> bytes{};
  double tick = 0;
};
// An error, or a caught fatal error.
struct Failed {
  std::string text{};
};
}  // namespace from_worker

using FromWorker = std::variant<from_worker::Progress, from_worker::Ready, from_worker::Frame,
                                from_worker::Saved, from_worker::Failed>;

}  // namespace client::sim::protocol
