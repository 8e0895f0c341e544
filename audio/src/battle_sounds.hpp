#pragma once
// The battle state of the audio facade and the choices it makes: which sound
// a shooter's weapon makes, which blow a fighter strikes, which engine loop a
// unit feeds, and the proximity index through which a fighter finds what it
// strikes. The facade (audio/src/audio.hpp) plays what these choose.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "audio/src/bank.hpp"
#include "audio/src/engine.hpp"
#include "core/src/net/client_world.hpp"
#include "data/src/data/types.hpp"
#include "data/src/util/collections.hpp"

namespace audio {
class Rand;
}

namespace audio::battle_sounds {

namespace cw = ::core::net::client_world;
namespace types = ::data::data::types;

// Projectile kinds by their number.
inline constexpr int ARROW = 0, JAVELIN = 1, BULLET = 2, ROCK = 3, SHELL = 4, MISSILE = 5, BOMB = 6,
                     NO_SHOT = 7, TORPEDO = 8, DEPTH_CHARGE = 9, FLAME = 10;

// The ambience loops, by index: four engine loops and the fray.
inline constexpr std::array<bank::SoundId, 5> AMBIENCE_LOOPS = {bank::SoundId::tracks, bank::SoundId::motor,
                                                                bank::SoundId::prop, bank::SoundId::jet,
                                                                bank::SoundId::fray};
inline constexpr std::size_t FRAY = 4;

// A shell, rock or missile whose explosion is voiced when its boom arrives.
struct Impact {
  std::optional<std::uint32_t> variant{};
  double x = 0, z = 0;  // the aimed point
  double due = 0;       // ms, when the projectile arrives
  bank::SoundId sound = bank::SoundId::blast;
};
inline constexpr std::size_t MAX_IMPACTS = 64;

// The units and buildings of the mirror filed in 8-unit cells, rebuilt at
// most once a frame and only when a blow needs it.
struct Near {
  double cell = 8;
  std::uint64_t columns = 1, rows = 1;
  std::vector<std::uint32_t> unit_starts{}, unit_ids{};
  std::vector<std::uint32_t> building_starts{}, building_ids{};
  double max_unit_radius = 0;
  double max_building_half = 0;
  bool built = false;

  void build(const cw::ClientWorld& world);
  // The cell of a point, each axis clamped into the grid.
  std::uint64_t column_of(double x) const;
  std::uint64_t row_of(double z) const;
};

struct Battle {
  std::optional<double> last_prune{};     // ms
  std::optional<double> last_ambience{};  // ms
  std::deque<Impact> impacts{};           // oldest first
  Near near{};
  data::util::FastMap<std::uint32_t, double>
      repeat_times{};                                        // shooter -> ms of its last repeating-fire sound
  data::util::FastMap<std::uint32_t, double> blow_cycles{};  // fighter -> its blow cycle
  data::util::FastSet<std::uint32_t> chopping{};             // fighters whose last blow hit a building
  data::util::FastMap<std::uint32_t, double> blow_events{};  // fighter -> ms of its last voiced blow event
  std::array<double, 5> ambience_level{};
  std::array<double, 5> ambience_pan{};
};

// What a shot sounds like.
struct ShotSound {
  std::optional<double> rate{};
  std::optional<double> gain{};
  std::optional<std::uint32_t> variant{};
  bank::SoundId sound = bank::SoundId::bow;
};

// What a blow sounds like, placed at the fighter.
struct BlowSound {
  bank::SoundId sound = bank::SoundId::blunt;
  engine::PlayOpts opts{};
};

// The weapon sound of a unit type firing projectile kind k; draws from the
// random source only where a rule needs a number.
std::optional<ShotSound> unit_shot(const types::UnitDef& type, int k, Rand& random);
// The weapon sound of a building firing kind k, by its owner's age.
std::optional<ShotSound> building_shot(const cw::CBuilding& building, int k, double owner_age);
// Which engine loop (0 tracks, 1 motor, 2 prop, 3 jet) a unit feeds, if any.
std::optional<std::size_t> engine_of(const cw::CUnit& unit);

// Whether a fighter of owner a may strike owner b: peace counts as enemy
// here; only alliance and shared teams hold a blow back.
bool blow_enemies(const cw::ClientWorld& world, std::int32_t a, std::int32_t b);

}  // namespace audio::battle_sounds
