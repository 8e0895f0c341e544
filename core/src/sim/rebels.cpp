/*
 * Chooses and reads a rising's cause and its leadership's character, and posts its speeches and
 * warnings as events. cause_for and cause_bites both rest on the nation's most negative approval
 * reason, matched against three fixed reason names. roll_personality draws traits from a generator
 * seeded per call, so the same tick, slot and seed always give the same leadership. say and alert
 * only append to game.events. The closing namespace expands the saved-form codecs declared in the
 * header, each forwarding to the generic enum or record codec.
 */
#include "core/src/sim/rebels.hpp"

#include <algorithm>
#include <string>

#include "core/src/sim/entities.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/rebellion.hpp"
#include "core/src/sim/slots.hpp"
#include "data/src/util/js.hpp"
#include "data/src/util/record_msgpack.hpp"
#include "data/src/util/rng.hpp"

namespace core::sim::rebels {

namespace {

// Ticks after a change of faith during which a new rising takes up faith.
constexpr double FAITH_MEMORY = 6000;

// These must equal approval reason names exactly, since cause_for and cause_bites compare them by
// equality.
constexpr std::string_view STARVING = "Starving";
constexpr std::string_view FAITH = "Faith";
constexpr std::string_view HELD_ABROAD = "Our people held abroad";

// The nation's strongest grievance: its most negative approval reason, the
// earlier one on a tie; none without a negative reason.
std::optional<std::string_view> rebels_strongest_grievance(const game::Game& game, std::int32_t nation) {
  const player::Player& p = game::player_at(game, nation);
  const std::pair<std::string, double>* worst = nullptr;
  for (const auto& why : p.approval_why) {
    // Written as a negated test, so a NaN value is skipped along with zero and positive ones.
    if (!(why.second < 0)) continue;
    // Strict less-than keeps the earlier entry on a tie: for values -3, -5, -5 the first -5 wins.
    if (worst == nullptr || why.second < worst->second) worst = &why;
  }
  if (worst == nullptr) return std::nullopt;
  // The view points into p.approval_why and is valid only while that entry stays unchanged.
  return std::string_view(worst->first);
}

bool rebels_recent_convert(const game::Game& game, std::int32_t parent) {
  // Half-open window: converted at tick 1000, the nation counts as recent through tick 6999.
  return game.tick - game::player_at(game, parent).converted_at < FAITH_MEMORY;
}

}  // namespace

// ---------------------------------------------------------------- voice

std::string_view voice(const Personality& traits) {
  return commands::say_voice(traits.honour, traits.ruthless, traits.cunning);
}

Trait dominant(const Personality& traits) {
  const std::string_view v = voice(traits);
  // Any voice other than "threat" or "plain" falls through to honour.
  if (v == "threat") return Trait::ruthless;
  if (v == "plain") return Trait::cunning;
  return Trait::honour;
}

// ---------------------------------------------------------------- causes

Cause cause_for(const game::Game& game, std::int32_t parent, bool liberation, std::int32_t origin) {
  // A recent conversion outranks everything, a liberation included.
  if (rebels_recent_convert(game, parent)) return Cause::faith;
  if (liberation) {
    const player::Player& p = game::player_at(game, parent);
    // Only when the parent has a state religion with a named faith, and the captive came from
    // another valid nation, can faith replace liberation.
    if (!p.state_religion || origin == parent || origin < 0 || p.faith.empty()) return Cause::liberation;
    return game::player_at(game, origin).faith == p.faith ? Cause::liberation : Cause::faith;
  }
  // An empty optional equals none of the names, so a nation without a negative reason rises for
  // freedom.
  const std::optional<std::string_view> grievance = rebels_strongest_grievance(game, parent);
  if (grievance == FAITH) return Cause::faith;
  if (grievance == STARVING) return Cause::bread;
  if (grievance == HELD_ABROAD) return Cause::abandoned;
  return Cause::freedom;
}

bool cause_bites(const game::Game& game, std::int32_t nation, Cause cause) {
  std::string_view wanted;
  switch (cause) {
    case Cause::bread:
      wanted = STARVING;
      break;
    case Cause::abandoned:
      wanted = HELD_ABROAD;
      break;
    case Cause::faith:
      wanted = FAITH;
      break;
    case Cause::freedom:
    case Cause::liberation:
      // These two causes answer no grievance, so they never bite.
      return false;
  }
  return rebels_strongest_grievance(game, nation) == wanted;
}

Personality roll_personality(const game::Game& game, std::int32_t slot, Cause cause) {
  // Example: tick 100, slot 2, seed 5 gives 70 + 1226 + 1945 + 11 = 3252 before conversion to 32
  // bits.
  const double sum = game.tick * 0.7 + (static_cast<double>(slot) * 613 + game.settings.seed * 389) + 11;
  data::util::rng::Rng own(data::util::js::to_u32(sum));
  Personality traits;
  // The draw order is fixed; swapping it changes every rising's leadership for the same inputs.
  traits.honour = own.next();
  traits.ruthless = own.next();
  traits.cunning = own.next();
  // Hungry or abandoned risings lean ruthless, liberations honourable; each boost is capped at 1.
  if (cause == Cause::bread || cause == Cause::abandoned)
    traits.ruthless = std::min(traits.ruthless + 0.1, 1.0);
  if (cause == Cause::liberation) traits.honour = std::min(traits.honour + 0.1, 1.0);
  return traits;
}

// ---------------------------------------------------------------- speech

void say(game::Game& game, const rebellion::Movement& movement, std::uint32_t unit, std::string_view moment) {
  // The speech is dropped without notice when tactics are off or the unit no longer exists.
  if (!game.tactics_on() || game.unit(unit) == nullptr) return;
  game.events.emplace_back(
      commands::ev::Say{.unit = unit,
                        .slot = movement.slot,
                        .parent = movement.parent,
                        .moment = std::string(moment),
                        .cause = std::string(data::util::record::name_of(movement.cause)),
                        .voice = std::string(voice(movement.traits))});
}

// Every alert is sent at warn level.
void alert(game::Game& game, std::int32_t player, std::string_view text, double x, double z) {
  game.events.emplace_back(commands::ev::Alert{
      .player = player, .text = std::string(text), .x = x, .z = z, .level = commands::NoticeLevel::warn});
}

}  // namespace core::sim::rebels

namespace data::util::record {

using core::sim::rebels::Cause;
using core::sim::rebels::Incursion;
using core::sim::rebels::Personality;

void Codec<Cause>::write(msgpack::Writer& w, Cause v) { EnumCodec<Cause>::write(w, v); }
void Codec<Cause>::read(msgpack::Reader& r, Cause& v) { EnumCodec<Cause>::read(r, v); }
void Codec<Personality>::write(msgpack::Writer& w, const Personality& v) {
  RecordCodec<Personality>::write(w, v);
}
void Codec<Personality>::read(msgpack::Reader& r, Personality& v) { RecordCodec<Personality>::read(r, v); }
void Codec<Incursion>::write(msgpack::Writer& w, const Incursion& v) { RecordCodec<Incursion>::write(w, v); }
void Codec<Incursion>::read(msgpack::Reader& r, Incursion& v) { RecordCodec<Incursion>::read(r, v); }

}  // namespace data::util::record
