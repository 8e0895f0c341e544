#pragma once
// A small mirrored match for the battle-sound tests: a 64 x 64 grass map,
// four players of four teams, units and buildings inserted as records, and a
// facade whose random source is scripted.

#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "audio/src/audio.hpp"
#include "audio_fixture.hpp"
#include "core/src/sim/events.hpp"
#include "core/tests/client_world_fixture.hpp"

namespace battle_fixture {

namespace cw = core::net::client_world;
namespace ev = core::sim::commands::ev;
namespace cwf = client_world_fixture;
using audio::bank::SoundId;
using core::sim::commands::GameEvent;

inline std::vector<std::string_view> grass(std::size_t side) {
  static const std::string row(64, '.');
  return std::vector<std::string_view>(side, std::string_view(row).substr(0, side));
}

// The test's wall clock: a time well after the epoch, in ms.
inline constexpr double T = 1.0e6;

struct Battle {
  std::shared_ptr<audio_test::Script> script = std::make_shared<audio_test::Script>();
  audio::Audio a = audio::Audio::with_rand(audio_test::scripted(script));
  cw::ClientWorld world = cwf::world(cwf::start(grass(64), 4, 0));

  Battle() {
    world.tick_rate = 10;
    world.snapshot_ms = 100;
  }

  cw::CUnit& add_unit(std::uint32_t id, std::int32_t owner, std::string_view type, double x, double z,
                      std::int32_t task = 0) {
    cw::CUnit u = cwf::unit(id, owner, type, x, z);
    u.task = task;
    world.units.insert(id, std::move(u));
    return *world.units.get_mut(id);
  }
  cw::CBuilding& add_building(std::uint32_t id, std::int32_t owner, std::string_view type, std::int32_t tx,
                              std::int32_t tz) {
    world.buildings.insert(id, cwf::building(id, owner, type, tx, tz));
    return *world.buildings.get_mut(id);
  }
  // Every pair at war, or at the relation given.
  void relations(std::uint8_t all) {
    world.relations = std::vector<std::uint8_t>(world.players.size() * world.players.size(), all);
  }
  void relation(std::int32_t a_, std::int32_t b_, std::uint8_t r) {
    const std::size_t n = world.players.size();
    (*world.relations)[static_cast<std::size_t>(a_) * n + static_cast<std::size_t>(b_)] = r;
    (*world.relations)[static_cast<std::size_t>(b_) * n + static_cast<std::size_t>(a_)] = r;
  }

  void event(const GameEvent& e, double now_ms = T) { a.battle_sound(e, world, now_ms); }

  std::vector<const audio::engine::Voice*> voices_of(SoundId s) const {
    std::vector<const audio::engine::Voice*> out;
    for (const auto& v : a.engine.voices) {
      if (v.sound == s) out.push_back(&v);
    }
    return out;
  }
  std::vector<SoundId> sounds() const {
    std::vector<SoundId> out;
    for (const auto& v : a.engine.voices) out.push_back(v.sound);
    return out;
  }
};

// The level a voice gets from a request of gain g when it is the only one of
// its category, with neutral spreads and without a listener view (0.7).
inline double alone_gain(SoundId s, std::uint32_t variant, double g) {
  return g * 0.7 * audio::bank::variants(s)[variant].gain;
}

}  // namespace battle_fixture
