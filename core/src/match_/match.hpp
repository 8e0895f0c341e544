#pragma once
// One running match as its owner sees it: the world, its computer players,
// a view per viewer and the intake of commands. The owner steps `game`
// itself; the computer players think inside the step, through a hook that
// shares their lock with the match.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/src/ai/ai.hpp"
#include "core/src/net/protocol.hpp"
#include "core/src/net/snapshot.hpp"
#include "core/src/scenario.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/game.hpp"

namespace core::match_::match {

// The computer players of a match.
struct MatchAis {
  std::vector<ai::ai::AiPlayer> ais{};  // creation order; each knows its slot
  // Per player index: the `born_at` of the player its computer player was
  // made for.
  data::util::OrderedMap<std::int32_t, double> ai_born{};
  // Set when a fatal error left the hook while it held the lock: the state
  // may be half changed, and whoever takes the lock next must know.
  bool poisoned = false;
};

// The lock around the computer players, shared by the match and its hook.
struct SharedAis {
  std::mutex lock;
  MatchAis ais;
};

struct Match {
  sim::game::Game game{};
  std::optional<scenario::Point> scenario_camera{};
  data::util::OrderedMap<std::int32_t, net::snapshot::SnapshotView> views{};
  std::optional<net::mapcodec::PackedMap> packed{};
  std::shared_ptr<SharedAis> ai{};
  double snapshot_every = 1;

  // A new match, or the refusal: more seats than the map takes ("too many
  // players for this map: N (at most M)"), or a scenario that cannot be
  // applied (its own text).
  static std::variant<Match, std::string> try_new(sim::game::GameSettings settings,
                                                  std::optional<double> snapshot_every);
  // Puts the computer players behind a lock, registers the per-step hook
  // that runs them (holding one handle) and returns the other handle.
  static std::shared_ptr<SharedAis> think(sim::game::Game& game, MatchAis ais);

  // One tick: the game steps, then every viewer's feed takes the tick's
  // events, in the order the views were made.
  void step();
  // Whether this tick is one the viewers get a snapshot of: the tick count
  // is a whole multiple of the snapshot interval.
  bool should_snapshot() const;

  // Queues a player's command; an unknown kind or a slot outside the player
  // list is dropped without a word.
  void command(std::int32_t player, sim::commands::Command command);
  // The match-start payload of one viewer.
  net::protocol::GameInit init(std::int32_t viewer);
  // The snapshot view of the viewer, made on first use.
  net::snapshot::SnapshotView& view(std::int32_t viewer);
  // The viewer's next snapshot, built through its view (made on first use);
  // the first one of a viewer is normally full.
  net::protocol::Snapshot snapshot(std::int32_t viewer, bool full);
};

// None when the map of the settings takes all their seats, else the
// refusal: "too many players for this map: N (at most M)". Without it a
// settings text with thousands of seats would build n x n tables for them.
std::optional<std::string> seat_refusal(const sim::game::GameSettings& settings);

}  // namespace core::match_::match
