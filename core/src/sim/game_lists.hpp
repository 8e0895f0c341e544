#pragma once
// The world's small records that outlive a tick: queued commands, shots in
// flight, bombs waiting for release, calls for help, planted informers and
// leaflet campaigns. The Game keeps each kind in a list in append order;
// their saved forms are in core/src/state/codec/game_lists.hpp.

#include <cstdint>
#include <optional>
#include <utility>

#include "core/src/sim/commands.hpp"
#include "core/src/state/codec.hpp"

namespace core::sim::game {

namespace codec = ::core::state::codec;

// A command queued until the next step, with the slot of the player it acts
// for.
struct PendingCommand {
  core::sim::commands::Command command{};
  std::int32_t player = 0;
  friend bool operator==(const PendingCommand&, const PendingCommand&) = default;
};

// A call for help that a player sent to its allies.
struct HelpCall {
  std::int32_t from = 0;
  double x = 0;
  double z = 0;
  double tick = 0;
  friend bool operator==(const HelpCall&, const HelpCall&) = default;
};

// An informer planted in a foreign unit or building; `turned` ones give
// distorted reports.
struct Informer {
  std::uint32_t host = 0;
  std::int32_t by = 0;
  bool turned = false;
  friend bool operator==(const Informer&, const Informer&) = default;
};

// One bomb of a bomber's stick, waiting for its release tick.
struct BombDrop {
  double tick = 0;
  std::uint32_t bomber = 0;
  std::int32_t owner = 0;
  std::uint32_t target = 0;
  double damage = 0;
  double atk = 0;
  double x = 0;
  double z = 0;
  friend bool operator==(const BombDrop&, const BombDrop&) = default;
};

// A leaflet campaign over a city, lasting until tick `until`.
struct Leaflets {
  std::uint32_t city = 0;
  std::int32_t by = 0;
  double until = 0;
  friend bool operator==(const Leaflets&, const Leaflets&) = default;
};

// A shot in flight, landing on tick `tick`. A unit fired it when `unit_type`
// is present, a building when `building_type` is. `air`: the splash hurts
// only aircraft in flight (absent counts as false). `aim`: present for a
// shot that can miss, as (tolerance around (x, z), effect kind).
struct PendingHit {
  double tick = 0;
  std::uint32_t attacker = 0;
  std::int32_t owner = 0;
  std::optional<codec::S> unit_type{};
  std::optional<codec::S> building_type{};
  std::uint32_t target = 0;
  double damage = 0;
  double atk = 0;
  double splash = 0;
  double x = 0;
  double z = 0;
  std::optional<bool> air{};
  std::optional<std::pair<double, double>> aim{};
  friend bool operator==(const PendingHit&, const PendingHit&) = default;
};

}  // namespace core::sim::game
