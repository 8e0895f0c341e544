// Which sound a shooter's weapon makes and which blow a fighter strikes, and
// the proximity index through which a fighter finds what it strikes.
#include <algorithm>
#include <cmath>
#include <string_view>

#include "audio/src/audio.hpp"
#include "audio/src/battle_sounds.hpp"
#include "data/src/util/js.hpp"

namespace audio::battle_sounds {
namespace js = data::util::js;
using bank::SoundId;

namespace {

// Exact, case-sensitive match against each listed string.
bool is_one_of(std::string_view s, std::initializer_list<std::string_view> list) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

// ⌊2r⌋: 0 or 1 for a number in [0, 1).
std::uint32_t coin(Rand& random) { return random() < 0.5 ? 0u : 1u; }

// A shot sound with only its sound set; rate, variant and gain keep their defaults.
ShotSound plain(SoundId s) { return ShotSound{.sound = s}; }

// The last rule: by the projectile kind alone, with the musket and rifle
// marksmen set apart.
std::optional<ShotSound> unit_shot_by_kind(const types::UnitDef& type, int k, Rand& random) {
  // k is the projectile kind, and a kind not listed gives no sound. Example: a bullet unit of age
  // 6 that is not a musket model sounds as a rifle, with variant 0 or 1 by coin; the listed
  // marksmen always take variant 2.
  switch (k) {
    case ARROW:
    case JAVELIN:
      return plain(SoundId::bow);
    case BULLET:
      // Musket models, and any unit of age 5 or less, count as musket fire.
      if (type.model == "musket" || type.age <= 5) {
        const bool marksman = is_one_of(type.id, {"janissary", "arquebusier", "bandeirante"});
        return ShotSound{.variant = marksman ? 2u : coin(random), .sound = SoundId::musket};
      } else {
        const bool marksman =
            is_one_of(type.id, {"sniper", "marksman", "jezailchi", "sharpshooter", "boer_commando"});
        return ShotSound{.variant = marksman ? 2u : coin(random), .sound = SoundId::rifle};
      }
    case ROCK:
      return plain(SoundId::catapult);
    case SHELL:
      return plain(type.age <= 5 ? SoundId::cannon : SoundId::artillery);
    case MISSILE:
      return plain(SoundId::rocket);
    default:
      return std::nullopt;
  }
}

// Ships by their kind of fire; the gunfire of a ship by its line and age.
std::optional<ShotSound> ship_shot(const types::UnitDef& type, int k, Rand& random) {
  // Arrow, missile and torpedo fire is set by kind alone, and depth charges and flame are silent.
  // Every other kind falls through to the ship's line and age.
  switch (k) {
    case ARROW:
      return plain(SoundId::bow);
    case MISSILE:
      return plain(SoundId::missile);
    case TORPEDO:
      return plain(SoundId::torpedo);
    case DEPTH_CHARGE:
    case FLAME:
      return std::nullopt;
    default:
      break;
  }
  if (type.line == "battleship" || type.id == "ironclad") {
    // Example: a battleship of age 6 fires at rate 1.08, one of age 7 at 1.0.
    return ShotSound{.rate = type.age <= 6 ? 1.08 : 1.0, .sound = SoundId::naval};
  }
  if (type.line == "bombship") return ShotSound{.rate = 0.8, .sound = SoundId::cannon};
  if (type.age <= 5) {
    // random is drawn only for an early warship, because && stops before it on other lines; 40 %
    // of those shots are broadsides.
    if (type.line == "warship" && random() < 0.4) return plain(SoundId::broadside);
    return plain(SoundId::cannon);
  }
  return ShotSound{.rate = 1.1, .sound = SoundId::artillery};
}

// Siege engines by their model; none for a model without a sound of its own.
std::optional<ShotSound> siege_shot(const types::UnitDef& type) {
  if (type.model == "cannon")
    return ShotSound{.variant = type.id == "bombard" ? 1u : 0u, .sound = SoundId::cannon};
  if (type.model == "catapult") return plain(type.id == "trebuchet" ? SoundId::trebuchet : SoundId::catapult);
  if (type.model == "artillery") {
    ShotSound s = plain(SoundId::artillery);
    // Only the unit whose id is artillery takes variant 2.
    if (type.id == "artillery") s.variant = 2u;
    return s;
  }
  if (type.model == "rocketArtillery") return plain(SoundId::salvo);
  return std::nullopt;
}

}  // namespace

// Lines are tried in a fixed order and the first match decides. A line with no rule of its own, or
// a bow firing anything but arrows, ends in the by-kind rules.
std::optional<ShotSound> unit_shot(const types::UnitDef& type, int k, Rand& random) {
  const std::string_view line = type.line;
  if (line == "at") return plain(k == MISSILE ? SoundId::rocket : SoundId::atrifle);
  if (line == "aa") return plain(k == MISSILE ? SoundId::missile : SoundId::flak);
  if (line == "bow" && k == ARROW) {
    if (is_one_of(type.id, {"yeoman", "longbowman"})) return ShotSound{.rate = 0.92, .sound = SoundId::bow};
    if (is_one_of(type.id, {"arbalest", "crossbowman", "co_loa_crossbowman"})) {
      return ShotSound{.rate = 1.0, .sound = SoundId::crossbow};
    }
    if (type.id == "chu_ko_nu") return ShotSound{.rate = 1.15, .variant = 1u, .sound = SoundId::crossbow};
    return ShotSound{.rate = 1.0, .sound = SoundId::bow};
  }
  if (line == "mgun") {
    const std::uint32_t base = coin(random);
    // Variants run from 0 to 3: the coin gives 0 or 1, and units past age 6 add 2. An age 7 gun
    // with coin 1 therefore plays variant 3.
    return ShotSound{.variant = base + (type.age > 6 ? 2u : 0u), .sound = SoundId::mgun};
  }
  if (line == "tank") {
    if (type.model == "armoredCar") return ShotSound{.rate = 1.3, .gain = 0.7, .sound = SoundId::tankgun};
    return plain(SoundId::tankgun);
  }
  if (line == "siege") {
    if (auto s = siege_shot(type)) return s;
    return unit_shot_by_kind(type, k, random);
  }
  if (line == "fighter") return ShotSound{.variant = type.age >= 8 ? 1u : 0u, .sound = SoundId::airgun};
  if (line == "submarine") return plain(SoundId::torpedo);
  if (is_one_of(line, {"warship", "bombship", "lightship", "battleship"})) return ship_shot(type, k, random);
  return unit_shot_by_kind(type, k, random);
}

std::optional<ShotSound> building_shot(const cw::CBuilding& building, int k, double owner_age) {
  // A missing def, a missing attack or an unset flag all count as not anti-air.
  const bool anti_air =
      building.def && building.def->attack && building.def->attack->anti_air.value_or(false);
  if (anti_air) {
    if (k == BULLET) return ShotSound{.variant = 2u, .sound = SoundId::mgun};
    return plain(k == MISSILE ? SoundId::missile : SoundId::flak);
  }
  switch (k) {
    case ARROW:
    case JAVELIN:
      return plain(SoundId::bow);
    case BULLET:
      // owner_age is a double, so 5.5 already counts as past 5 and gets the rifle.
      return plain(owner_age <= 5 ? SoundId::musket : SoundId::rifle);
    case ROCK:
      return plain(SoundId::catapult);
    case SHELL:
      return plain(owner_age <= 5 ? SoundId::cannon : SoundId::artillery);
    case MISSILE:
      return plain(SoundId::rocket);
    default:
      return std::nullopt;
  }
}

// ---------------------------------------------------------------- the proximity index

namespace {

// Floors v / cell and clamps it into [0, count - 1]. Example with cell 8 and count 13: v = 20
// gives 2, v = -3 gives 0, and v = 500 gives 12.
std::uint64_t cell_axis(double v, double cell, std::uint64_t count) {
  const double f = std::floor(v / cell);
  if (!(f > 0)) return 0;  // negative, or not a number
  if (f >= static_cast<double>(count - 1)) return count - 1;
  return static_cast<std::uint64_t>(f);
}

// Gives at least one cell per axis: extent 100 with cell 8 gives 13, and extent 0 or less gives 1.
std::uint64_t cells_along(double extent, double cell) {
  const double n = std::ceil(extent / cell);
  return n >= 1 ? static_cast<std::uint64_t>(n) : 1;
}

// Files ids into cells by a counting pass, a running sum and a fill in the
// mirror's order.
template <class Map, class Pick, class Size>
void file_into(const Near& near, const Map& records, Pick&& take, Size&& extent,
               std::vector<std::uint32_t>& starts, std::vector<std::uint32_t>& ids, double& max_extent) {
  const std::size_t cells = near.columns * near.rows;
  // There is one slot more than there are cells. Each count goes one slot ahead, so the running
  // sum turns slot c into the first index of cell c.
  starts.assign(cells + 1, 0);
  ids.clear();
  for (const auto& r : records) {
    if (!take(r)) continue;
    ++starts[near.row_of(r.z) * near.columns + near.column_of(r.x) + 1];
    max_extent = js::max(max_extent, extent(r));
  }
  // Example: counts 2, 0 and 1 for cells 0 to 2 leave starts at 0, 2, 0, 1, and the running sum
  // makes it 0, 2, 2, 3.
  for (std::size_t c = 0; c < cells; ++c) starts[c + 1] += starts[c];
  ids.resize(starts[cells]);
  // Each cell's start serves as its write cursor and ends at the next cell's
  // start; shifting the offsets back by one restores them.
  for (const auto& r : records) {
    if (!take(r)) continue;
    // This pass uses the same filter and the same record order as the counting pass, so each cell
    // receives exactly the number of slots reserved for it.
    ids[starts[near.row_of(r.z) * near.columns + near.column_of(r.x)]++] = r.id;
  }
  // With starts 0, 2, 2, 3 the fill leaves 2, 2, 3, 3, and the shift restores 0, 2, 2, 3.
  for (std::size_t c = cells; c > 0; --c) starts[c] = starts[c - 1];
  starts[0] = 0;
}

}  // namespace

std::uint64_t Near::column_of(double x) const { return cell_axis(x, cell, columns); }
std::uint64_t Near::row_of(double z) const { return cell_axis(z, cell, rows); }

void Near::build(const cw::ClientWorld& world) {
  // blow rebuilds the index only while built is false, so the cells keep the positions of this
  // call.
  built = true;
  cell = 8;
  columns = cells_along(static_cast<double>(world.map.w), cell);
  rows = cells_along(static_cast<double>(world.map.h), cell);
  // The maxima are reset here because file_into only ever raises them.
  max_unit_radius = 0;
  max_building_half = 0;
  const auto numeric = [](double x, double z) { return !std::isnan(x) && !std::isnan(z); };
  file_into(
      *this, world.units, [&](const cw::CUnit& u) { return u.def && !u.inside && numeric(u.x, u.z); },
      [](const cw::CUnit& u) { return u.def->radius; }, unit_starts, unit_ids, max_unit_radius);
  // A building that is gone has left the mirror: every present one counts.
  file_into(
      *this, world.buildings, [&](const cw::CBuilding& b) { return numeric(b.x, b.z); },
      [](const cw::CBuilding& b) { return b.size * 0.5; }, building_starts, building_ids, max_building_half);
}

bool blow_enemies(const cw::ClientWorld& world, std::int32_t a, std::int32_t b) {
  // A negative owner on either side always counts as an enemy.
  if (a < 0 || b < 0) return true;
  const auto n = world.players.size();
  const bool a_out = static_cast<std::size_t>(a) >= n, b_out = static_cast<std::size_t>(b) >= n;
  if (world.relations && !a_out && !b_out) {
    // The table is row-major, n × n: with 4 players, a = 1 and b = 2 read entry 6. Any entry
    // except 2 counts as enemies.
    const std::size_t at = static_cast<std::size_t>(a) * n + static_cast<std::size_t>(b);
    // A table too short for the player list says nothing: the team rule decides.
    if (at < world.relations->size()) return (*world.relations)[at] != 2;
  }
  // Without a usable table, exactly one out-of-range owner means enemies and two mean not;
  // otherwise the teams decide.
  if (a_out || b_out) return a_out != b_out;
  return world.players[static_cast<std::size_t>(a)].info.team !=
         world.players[static_cast<std::size_t>(b)].info.team;
}

}  // namespace audio::battle_sounds

namespace audio {
using namespace battle_sounds;

namespace {

// Calls visit(id) for the ids of the cells overlapping the square of half
// side reach around (x, z): rows, then columns, then each cell's own order;
// stops at the first id that visit accepts.
template <class Visit>
bool walk_near(const Near& near, const std::vector<std::uint32_t>& starts,
               const std::vector<std::uint32_t>& ids, double x, double z, double reach, Visit&& visit) {
  // row_of and column_of clamp, so a square that reaches off the map walks only the edge cells.
  const std::uint64_t r0 = near.row_of(z - reach), r1 = near.row_of(z + reach);
  const std::uint64_t c0 = near.column_of(x - reach), c1 = near.column_of(x + reach);
  for (std::uint64_t r = r0; r <= r1; ++r) {
    for (std::uint64_t c = c0; c <= c1; ++c) {
      const std::size_t cell = r * near.columns + c;
      for (std::uint32_t i = starts[cell]; i < starts[cell + 1]; ++i) {
        if (visit(ids[i])) return true;
      }
    }
  }
  return false;
}

}  // namespace

// Chooses the sound of one blow. The result is a chop when no enemy unit but an enemy building is
// within reach; otherwise it is a strike sound chosen by model or class. The index is built on
// first use.
BlowSound Audio::blow(const cw::ClientWorld& world, const cw::CUnit& unit) {
  Near& near = battle.near;
  if (!near.built) near.build(world);
  const double x = unit.x, z = unit.z;
  // The cell search widens reach by the largest unit radius, so no unit whose square overlaps is
  // missed; the exact square test then trims the result.
  const double reach = unit.def->radius + 1.6;
  const engine::PlayOpts at{.x = x, .z = z};

  const bool enemy_unit = walk_near(near, near.unit_starts, near.unit_ids, x, z, near.max_unit_radius + reach,
                                    [&](std::uint32_t id) {
                                      const cw::CUnit* o = world.units.get(id);
                                      if (!o || !o->def || o->inside || o->owner == unit.owner) return false;
                                      const double within = o->def->radius + reach;
                                      return std::fabs(o->x - x) < within && std::fabs(o->z - z) < within &&
                                             blow_enemies(world, unit.owner, o->owner);
                                    });
  // Buildings are searched only when no enemy unit is near, so a fighter beside both strikes the
  // unit.
  if (!enemy_unit) {
    const bool enemy_building = walk_near(near, near.building_starts, near.building_ids, x, z,
                                          near.max_building_half + 1.6, [&](std::uint32_t id) {
                                            const cw::CBuilding* b = world.buildings.get(id);
                                            if (!b || b->owner == unit.owner) return false;
                                            const double within = b->size * 0.5 + 1.6;
                                            return std::fabs(b->x - x) < within &&
                                                   std::fabs(b->z - z) < within &&
                                                   blow_enemies(world, unit.owner, b->owner);
                                          });
    if (enemy_building) {
      battle.chopping.insert(unit.id);
      return {.sound = SoundId::chop, .opts = at};
    }
  }
  battle.chopping.erase(unit.id);
  // One number is drawn for every blow that is not a chop, even a blunt one that ignores it.
  const double r = random();
  const types::UnitDef& def = *unit.def;
  BlowSound b{.sound = SoundId::blunt, .opts = at};
  if (def.model == "elephant") {
    b.sound = SoundId::elephant;
    // Example: r = 0.3 gives elephant variant 1, and r = 0.1 gives variant 0.
    b.opts.variant = r >= 0.25 ? 1u : 0u;
  } else if (def.cls == types::UnitClass::heavyCav) {
    b.sound = SoundId::cavalry;
    // Heavy cavalry takes variant 2 below 0.5 and variant 1 otherwise. Light cavalry takes variant
    // 1 from 0.65 up, else 0.
    b.opts.variant = r < 0.5 ? 2u : 1u;
  } else if (def.cls == types::UnitClass::lightCav) {
    b.sound = SoundId::cavalry;
    b.opts.variant = r >= 0.65 ? 1u : 0u;
  } else if (def.model == "general" || def.model == "sword") {
    // Swords and generals hit a shield 20 % of the time, and spears 25 %.
    b.sound = r < 0.2 ? SoundId::shield : SoundId::sword;
  } else if (def.model == "spear") {
    b.sound = r < 0.25 ? SoundId::shield : SoundId::spear;
  }
  return b;
}

}  // namespace audio
