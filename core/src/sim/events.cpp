/*
 * Carries game events to and from JSON, and holds the small calculations that event emitters
 * share. Every JSON form goes through the tagged codec of GameEvent. Both readers turn a decoding
 * error into an EventRead that carries the message instead of an event. Flight and fall times come
 * out in whole ticks, never under 1. Notice throttling keeps its per-player tick stamps on the
 * Player, so each call both decides and stamps. The codec of DiploWhy tries the decline reason
 * before the alliance tag.
 */
#include "core/src/sim/events_json.hpp"

#include <cmath>

#include "core/src/sim/player.hpp"
#include "data/src/data/types.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"
#include "data/src/util/tagged_codec.hpp"

namespace core::sim::commands {

namespace rec = data::util::record;
namespace json = data::util::json;
using EventCodec = rec::TaggedCodec<GameEvent>;

// ---------------------------------------------------------------- JSON forms

nlohmann::json to_value(const GameEvent& event) { return EventCodec::to_value(event); }

void write_event(std::string& out, const GameEvent& event, rec::NumberStyle style) {
  EventCodec::write_json(out, event, style);
}

namespace {
// Any DecodeError thrown here reaches the two public readers, which catch it.
EventRead read_doc(const json::Doc& doc) {
  json::Cursor cursor(doc);
  GameEvent event;
  EventCodec::read_json(cursor, event);
  return {std::move(event), {}};
}
}  // namespace

EventRead read_event(std::string_view text) {
  try {
    return read_doc(json::Doc::parse(text));
  } catch (const data::util::DecodeError& e) {
    return {std::nullopt, e.what()};
  }
}

EventRead read_event_value(const nlohmann::json& value) {
  try {
    return read_doc(json::Doc::from_value(value));
  } catch (const data::util::DecodeError& e) {
    return {std::nullopt, e.what()};
  }
}

// ---------------------------------------------------------------- emission helpers

double projectile_speed(data::data::types::ProjectileKind kind) {
  using K = data::data::types::ProjectileKind;
  // "none" gives 0, and flight_ticks treats that as fatal.
  switch (kind) {
    case K::arrow:
      return 14;
    case K::javelin:
      return 12;
    case K::bullet:
      return 45;
    case K::rock:
      return 9;
    case K::shell:
      return 22;
    case K::missile:
      return 16;
    case K::bomb:
      return 10;
    case K::none:
      return 0;
    case K::torpedo:
      return 6;
    case K::depthCharge:
      return 4;
    case K::flame:
      return 9;
  }
  // Reached only for a value that matches none of the listed kinds.
  return 0;
}

double flight_ticks(data::data::types::ProjectileKind kind, double distance) {
  const double speed = projectile_speed(kind);
  // A hit due at an infinite tick would never land and its shot never arrive.
  if (speed == 0) data::util::fatal("projectile kind " + std::string(rec::name_of(kind)) + " does not fly");
  // An arrow over 21 units takes 21 / 14 × 10 = 15 ticks. A bullet over 3 units takes 0.67 ticks,
  // which rounds to 1.
  const double ticks = data::util::js::round(distance / speed * 10);
  // Not `js::max`: a distance that is not a number must not make a tick that
  // is not one (the hit would never be due), so it flies for one tick.
  return ticks > 1 ? ticks : 1;
}

double bomb_fall_ticks(double ground_height) {
  const double ground = ground_height > 0 ? ground_height : 0;  // below sea level (or unknown) counts as 0
  // Over flat ground h = 6.5, so sqrt(13 / 9) × 10 ≈ 12.02, which rounds to 12 ticks. Any ground
  // from 4.5 up clamps h to 2, giving 6.67, which rounds to 7 ticks.
  const double h = 6.5 - ground > 2 ? 6.5 - ground : 2;
  const double ticks = data::util::js::round(std::sqrt(2 * h / 9) * 10);
  return ticks > 1 ? ticks : 1;
}

// For example, 3.14159 becomes 314.159, rounds to 314, and comes back as 3.14.
double round2(double value) { return data::util::js::round(value * 100) / 100; }

bool notice_due(player::Player& player, std::string_view key, double cooldown, double tick) {
  auto& last_notice = player.last_notice;
  auto it = last_notice.find(key);
  const double last = it == last_notice.end() ? -100000.0 : it->second;
  // A gap equal to the cooldown is allowed. With cooldown 50 and last 100, tick 140 is refused and
  // tick 150 passes.
  if (cooldown > tick - last) return false;
  if (it == last_notice.end()) {
    // The key is copied into a stored string only when it is stamped for the first time.
    last_notice.emplace(std::string(key), tick);
  } else {
    it.value() = tick;
  }
  return true;
}

std::optional<ev::UnderAttack> under_attack(player::Player& player, std::int32_t slot, double x, double z,
                                            double tick) {
  // An announcement also resets the ping stamp. After an announcement at tick 0, a hit at 10 gives
  // nothing, one at 25 is quiet, and one at 150 announces again.
  if (tick - player.last_attack_notice >= 150) {
    player.last_attack_notice = tick;
    player.last_attack_ping = tick;
    return ev::UnderAttack{.player = slot, .x = x, .z = z, .quiet = std::nullopt};
  }
  if (tick - player.last_attack_ping >= 20) {
    player.last_attack_ping = tick;
    return ev::UnderAttack{.player = slot, .x = x, .z = z, .quiet = true};
  }
  return std::nullopt;
}

ev::Rebel rebel_event(RebelEventArgs args) {
  ev::Rebel e;
  e.kind = args.kind;
  e.slot = args.slot;
  e.parent = args.parent;
  // Without a unit position, x and z keep their default 0.
  if (args.unit_at) {
    e.x = args.unit_at->first;
    e.z = args.unit_at->second;
  }
  if (!args.detail.empty()) e.detail = std::move(args.detail);
  e.to = args.to;
  return e;
}

std::string_view say_voice(double honour, double ruthless, double cunning) {
  // Ties favour the earlier test. With honour 3, ruthless 3 and cunning 5, ruthless loses to
  // cunning, and cunning beats honour, so the voice is "plain".
  if (ruthless >= honour && ruthless >= cunning) return "threat";
  if (cunning > honour) return "plain";
  return "appeal";
}

}  // namespace core::sim::commands

namespace data::util::record {

using core::sim::commands::DiploWhy;
using core::sim::commands::GameEvent;

namespace {
std::string_view why_name(const DiploWhy& v) {
  if (const auto* d = std::get_if<core::sim::diplomacy::DeclineWhy>(&v)) return name_of(*d);
  return name_of(std::get<core::sim::commands::AllianceTag>(v));
}

// One form of the untagged choice; on failure the cursor stays where it was.
template <class E>
bool try_why(json::Cursor& c, DiploWhy& v) {
  // The attempt reads from a copy, so a failed form leaves the caller's cursor and v untouched.
  json::Cursor attempt = c;
  E e{};
  try {
    Codec<E>::read_json(attempt, e);
  } catch (const DecodeError&) {
    return false;
  }
  v = e;
  c = attempt;
  return true;
}
}  // namespace

void Codec<DiploWhy>::write_json(std::string& o, const DiploWhy& v) { json::write_str(o, why_name(v)); }

nlohmann::json Codec<DiploWhy>::to_value(const DiploWhy& v) { return std::string(why_name(v)); }

// A decline reason, else the alliance tag; the errors of both tries give way
// to one of the whole.
void Codec<DiploWhy>::read_json(json::Cursor& c, DiploWhy& v) {
  // The alliance tag is tried only when the decline reason fails to read.
  if (try_why<core::sim::diplomacy::DeclineWhy>(c, v) || try_why<core::sim::commands::AllianceTag>(c, v))
    return;
  // This single error replaces the errors of both attempts.
  c.fail("data did not match any variant of untagged enum DiploWhy");
}

void Codec<GameEvent>::write_json(std::string& o, const GameEvent& v) {
  // Written as a field of another record, an event uses the saved number style.
  TaggedCodec<GameEvent>::write_json(o, v, NumberStyle::saved);
}

void Codec<GameEvent>::write_json(std::string& o, const GameEvent& v, NumberStyle style) {
  TaggedCodec<GameEvent>::write_json(o, v, style);
}

void Codec<GameEvent>::read_json(json::Cursor& c, GameEvent& v) { TaggedCodec<GameEvent>::read_json(c, v); }

nlohmann::json Codec<GameEvent>::to_value(const GameEvent& v) { return TaggedCodec<GameEvent>::to_value(v); }

}  // namespace data::util::record
