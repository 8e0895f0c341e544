// The event side of the battle sounds: a shot is heard where it was fired,
// its impact after the flight time or, for weapons with splash, when the
// matching explosion arrives; bombs, deaths, blows and interceptions have
// sounds of their own.
#include "audio/src/battle_sounds.hpp"

#include <cmath>
#include <string_view>

#include "audio/src/audio.hpp"
#include "core/src/defs.hpp"
#include "core/src/sim/events.hpp"
#include "data/src/util/js.hpp"

namespace audio {
namespace js = data::util::js;
namespace ev = core::sim::commands::ev;
namespace cw = core::net::client_world;
using bank::SoundId;
using namespace battle_sounds;

namespace {

// The projectile kind of an event: a whole number from 0 to 10, else an arrow.
int projectile_kind(double kind) {
  if (kind >= 0 && kind <= 10 && std::floor(kind) == kind) return static_cast<int>(kind);
  return ARROW;
}

// Milliseconds that a number of simulation ticks takes. A tick rate that is
// no positive finite number (the mirror comes from outside) counts as the
// game's own 10 ticks a second, so that no sound is delayed for ever.
double ticks_to_ms(double ticks, const cw::ClientWorld& world) {
  const double rate = world.tick_rate;
  if (!(rate > 0) || !std::isfinite(rate)) return ticks * 100.0;
  return ticks * 1000.0 / rate;
}

// How long a repeating weapon must have been silent before its sound plays
// again, or 0 for a weapon that is heard on every shot.
double repeat_gap(SoundId s) {
  switch (s) {
    case SoundId::mgun:
      return 420;
    case SoundId::airgun:
      return 400;
    case SoundId::salvo:
      return 1200;
    case SoundId::broadside:
      return 1500;
    case SoundId::flak:
      return 700;
    default:
      return 0;
  }
}

// A shooter that is neither a known unit nor a known building.
std::optional<ShotSound> shot_by_kind(int k) {
  switch (k) {
    case BULLET:
      return ShotSound{.sound = SoundId::rifle};
    case ROCK:
      return ShotSound{.sound = SoundId::catapult};
    case SHELL:
      return ShotSound{.sound = SoundId::artillery};
    case MISSILE:
      return ShotSound{.sound = SoundId::rocket};
    case ARROW:
    case JAVELIN:
      return ShotSound{.sound = SoundId::bow};
    default:
      return std::nullopt;
  }
}

const cw::CUnit* unit_in(const cw::ClientWorld& world, std::uint32_t id) {
  const cw::CUnit* u = world.units.get(id);
  return u && u->def ? u : nullptr;
}

const cw::CBuilding* building_in(const cw::ClientWorld& world, std::uint32_t id) {
  return world.buildings.get(id);
}

// The age of a player slot, when it is one of the world's players.
std::optional<double> age_of(const cw::ClientWorld& world, std::int32_t owner) {
  if (owner < 0 || static_cast<std::size_t>(owner) >= world.players.size()) return std::nullopt;
  return world.players[static_cast<std::size_t>(owner)].age;
}

struct Shooter {
  double splash = 0;
  bool old = false;  // early-age guns whose shells hit with a thud, not a blast
};

Shooter shooter_of(const cw::ClientWorld& world, std::uint32_t id) {
  if (const cw::CUnit* u = unit_in(world, id)) {
    return {.splash = u->def->splash, .old = u->def->age <= 5 && u->def->line != "bombship"};
  }
  if (const cw::CBuilding* b = building_in(world, id)) {
    const double splash = b->def && b->def->attack ? b->def->attack->splash.value_or(0.0) : 0.0;
    const auto age = age_of(world, b->owner);
    return {.splash = splash, .old = age && *age <= 5};
  }
  return {};
}

// Ship 0, building 1, anything else none.
std::optional<std::uint32_t> target_variant(const cw::ClientWorld& world, std::uint32_t id) {
  if (const cw::CUnit* u = unit_in(world, id)) {
    if (u->def->domain == types::Domain::sea) return 0u;
    return std::nullopt;
  }
  if (building_in(world, id)) return 1u;
  return std::nullopt;
}

}  // namespace

void Audio::battle_sound(const core::sim::commands::GameEvent& event, const cw::ClientWorld& world,
                         double now_ms) {
  if (!sound_enabled) return;
  if (const auto* shot = std::get_if<ev::Shot>(&event)) {
    play_shot(*shot, world, now_ms);
  } else if (const auto* boom = std::get_if<ev::Boom>(&event)) {
    play_boom(boom->x, boom->z, boom->size, now_ms);
  } else if (const auto* blow_ev = std::get_if<ev::Blow>(&event)) {
    battle.blow_events[blow_ev->from] = now_ms;
    if (const cw::CUnit* u = unit_in(world, blow_ev->from)) {
      if (listener.view_offset(u->x, u->z).r < 2.2) {
        const BlowSound b = blow(world, *u);
        play(b.sound, b.opts, now_ms);
      }
    }
  } else if (const auto* bomb = std::get_if<ev::Bomb>(&event)) {
    const double fall_ms = ticks_to_ms(bomb->dur, world);
    play(SoundId::bigblast, {.x = bomb->x1, .z = bomb->z1, .delay = fall_ms / 1000.0}, now_ms);
    expected.expect(now_ms + fall_ms);
  } else if (const auto* death = std::get_if<ev::Death>(&event)) {
    play_death(*death, now_ms);
  } else if (const auto* ic = std::get_if<ev::Intercept>(&event)) {
    play(ic->nuclear ? SoundId::bigblast : SoundId::blast, {.x = ic->x, .z = ic->z, .gain = 0.8}, now_ms);
  } else if (const auto* launch = std::get_if<ev::Interceptor>(&event)) {
    play(SoundId::missile, {.x = launch->x0, .z = launch->z0, .gain = 0.7, .rate = 1.35}, now_ms);
  }
}

void Audio::play_shot(const ev::Shot& shot, const cw::ClientWorld& world, double now_ms) {
  const int k = projectile_kind(shot.kind);
  if (k == NO_SHOT) return;
  voice_shot(shot, k, world, now_ms);
  if (k != ROCK && k != SHELL && k != MISSILE) return;
  play_impact(shot, k, world, now_ms);
}

void Audio::voice_shot(const ev::Shot& shot, int k, const cw::ClientWorld& world, double now_ms) {
  std::optional<ShotSound> s;
  if (const cw::CUnit* u = unit_in(world, shot.from)) {
    s = unit_shot(*u->def, k, random);
  } else if (const cw::CBuilding* b = building_in(world, shot.from)) {
    s = building_shot(*b, k, age_of(world, b->owner).value_or(8.0));
  } else {
    s = shot_by_kind(k);
  }
  if (!s) return;
  if (const double gap = repeat_gap(s->sound); gap > 0) {
    const auto it = battle.repeat_times.find(shot.from);
    if (it != battle.repeat_times.end() && now_ms - it->second < gap) return;
    battle.repeat_times[shot.from] = now_ms;
  }
  // Spreads the shots that one snapshot delivers over its interval.
  const double delay = random() * js::min(0.12, world.snapshot_ms / 1000.0);
  play(s->sound,
       {.x = shot.x0, .z = shot.z0, .gain = s->gain, .rate = s->rate, .delay = delay, .variant = s->variant},
       now_ms);
}

void Audio::play_impact(const ev::Shot& shot, int k, const cw::ClientWorld& world, double now_ms) {
  const double flight_ms = ticks_to_ms(shot.dur, world);
  const Shooter shooter = shooter_of(world, shot.from);
  const std::optional<std::uint32_t> variant = target_variant(world, shot.to);
  SoundId sound = SoundId::blast;
  if (k == ROCK) {
    sound = SoundId::rockhit;
  } else if (k == SHELL && shooter.old) {
    sound = variant ? SoundId::hull : SoundId::ballhit;
  }
  const double due = now_ms + flight_ms;
  if (shooter.splash > 0) {
    battle.impacts.push_back(
        Impact{.variant = variant, .x = shot.x1, .z = shot.z1, .due = due, .sound = sound});
    while (battle.impacts.size() > MAX_IMPACTS) battle.impacts.pop_front();
    return;
  }
  if (shot.air.value_or(false)) {
    play(SoundId::blast, {.x = shot.x1, .z = shot.z1, .gain = 0.3, .rate = 1.35, .delay = flight_ms / 1000.0},
         now_ms);
    return;
  }
  const bool blast = sound == SoundId::blast;
  play(sound,
       {.x = shot.x1,
        .z = shot.z1,
        .gain = blast ? 0.5 : 0.8,
        .rate = blast ? 1.15 : 1.0,
        .delay = flight_ms / 1000.0,
        .variant = variant},
       now_ms);
}

void Audio::play_boom(double x, double z, double size, double now_ms) {
  auto& queue = battle.impacts;
  std::erase_if(queue, [&](const Impact& i) { return now_ms - i.due > 3000.0; });
  auto best = queue.end();
  double best_d = 0;
  for (auto it = queue.begin(); it != queue.end(); ++it) {
    if (!(std::fabs(it->due - now_ms) <= 1500.0)) continue;
    const double d = js::hypot(it->x - x, it->z - z);
    if (!(d < 3.0)) continue;
    if (best == queue.end() || d < best_d) {
      best = it;
      best_d = d;
    }
  }
  if (best != queue.end()) {
    const Impact hit = *best;
    queue.erase(best);
    const double gain = hit.sound == SoundId::blast ? js::min(1.2, 0.75 + 0.2 * size) : 1.0;
    play(hit.sound, {.x = x, .z = z, .gain = gain, .variant = hit.variant}, now_ms);
    return;
  }
  play(size >= 1.5 ? SoundId::bigblast : SoundId::blast, {.x = x, .z = z}, now_ms);
}

void Audio::play_death(const ev::Death& death, double now_ms) {
  if (death.building) {
    const types::BuildingDef* def = core::defs::building_def_opt(death.type);
    const double w = def ? def->size : 3.0;
    const bool big = !(w < 4);
    play(SoundId::collapse,
         {.x = death.x,
          .z = death.z,
          .gain = js::min(1.2, 0.6 + 0.12 * w),
          .rate = big ? 0.92 : 1.05,
          .variant = big ? 1u : 0u},
         now_ms);
    return;
  }
  const types::UnitDef* def = core::defs::unit_def_opt(death.type);
  if (!def) return;
  using types::Domain;
  using types::UnitClass;
  const bool explodes = def->cls == UnitClass::armor || def->domain == Domain::air ||
                        (def->domain == Domain::sea && def->cls != UnitClass::civilian) ||
                        (def->domain == Domain::land && def->cls == UnitClass::siege && def->age >= 4);
  if (!explodes) return;
  const bool ship = def->domain == Domain::sea;
  play(SoundId::blast, {.x = death.x, .z = death.z, .gain = ship ? 0.9 : 0.65, .rate = ship ? 0.85 : 1.15},
       now_ms);
}

}  // namespace audio
