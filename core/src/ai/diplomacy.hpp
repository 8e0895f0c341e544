#pragma once
// The diplomat of a computer player: whom it knows, its allies and foes, the
// truces and rests it keeps towards other players, the ticks at which its
// periodic attempts fall due, the counter-offers it made and its own
// generator. The record is saved with the match; the tuning tables are
// compiled in and never written.

#include <array>
#include <cstdint>
#include <string>

#include "core/src/sim/player.hpp"
#include "data/src/util/collections.hpp"
#include "data/src/util/fields.hpp"
#include "data/src/util/rng.hpp"
#include "data/src/util/rng_codec.hpp"

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game

namespace core::ai::diplomacy {

namespace rec = ::data::util::record;
using SlotSet = ::data::util::OrderedSet<std::int32_t>;
using SlotTicks = ::data::util::OrderedMap<std::int32_t, double>;

// Counter-offers made under one key ("3:alliance"); current while `until`
// is not before the tick.
struct Countered {
  double n = 0;
  double until = 0;
  friend bool operator==(const Countered&, const Countered&) = default;
};
constexpr auto record_of(const Countered*) {
  return rec::fields("Countered", rec::field("n", &Countered::n), rec::field("until", &Countered::until));
}

// The diplomat's view of one other player, built for one decision; never
// saved.
struct Standing {
  double distance = 0;
  double relation_age = 0;
  double bloc = 0;
  double soldiers = 0;
  double opinion = 0;
  std::int32_t player = 0;
  std::uint8_t relation = 0;  // 0 peace, 1 war, 2 allied
  bool human = false;
  bool teammate = false;
  bool met = false;
  bool overseas = false;
  bool shared_enemy = false;
  bool resting = false;
  bool refusing = false;
  bool unites_all = false;
  bool shared_fear = false;
  friend bool operator==(const Standing&, const Standing&) = default;
};

// One level's tuning; durations in seconds.
struct DiplomacyParams {
  double accept_chance = 0;
  double offer_chance = 0;
  double offer_every = 0;
  double cooldown = 0;
  double max_allies = 0;
  double war_patience = 0;
  double truce = 0;
  double deadlock = 0;
  friend bool operator==(const DiplomacyParams&, const DiplomacyParams&) = default;
};

// Indexed by AiLevel: easier levels ally more readily and make peace sooner.
inline constexpr std::array<DiplomacyParams, 4> DIPLOMACY{{
    {0.7, 0.9, 45, 240, 2, 180, 420, 600},
    {0.2, 0.3, 110, 360, 2, 240, 360, 480},
    {0.12, 0.2, 120, 480, 2, 300, 300, 360},
    {0.08, 0.1, 150, 720, 1, 420, 240, 300},
}};

// Seconds: the earliest first alliance attempt, its random spread, and how
// long a player must have been known before it is courted.
struct AllianceTiming {
  double first_offer = 0;
  double first_offer_spread = 0;
  double acquaintance = 0;
};
inline constexpr AllianceTiming ALLIANCE_TIMING{720, 300, 240};

// The row of a level.
DiplomacyParams diplomacy(sim::player::AiLevel level);

struct Diplomat {
  SlotSet met{};
  SlotTicks met_at{};  // first contact; never overwritten
  SlotSet allies{};
  SlotSet foes{};
  SlotTicks truces{};
  double promised = 0;
  SlotTicks rest{};
  SlotTicks refused{};
  double next_offer = 0;
  double next_pact = 0;
  double next_peace = 0;
  double next_stall = 0;
  double next_coalition = 0;
  double next_meddle = 0;
  SlotTicks ransom_at{};
  std::int32_t arms_target = -1;
  double blows = 0;
  double last_blow = 0;
  ::data::util::OrderedMap<std::string, Countered> counters{};  // "slot:kind"
  ::data::util::rng::Rng rng{0};
  std::int32_t index = 0;
  sim::player::AiLevel level = sim::player::AiLevel::moderate;

  // A new diplomat of the slot: its generator seeded from the slot and the
  // match seed, its first alliance, pact and meddling times drawn from it.
  static Diplomat create(const sim::game::Game& game, std::int32_t slot, sim::player::AiLevel level);

  friend bool operator==(const Diplomat&, const Diplomat&) = default;
};
constexpr auto record_of(const Diplomat*) {
  return rec::fields(
      "Diplomat", rec::field("met", &Diplomat::met), rec::field("met_at", &Diplomat::met_at),
      rec::field("allies", &Diplomat::allies), rec::field("foes", &Diplomat::foes),
      rec::field("truces", &Diplomat::truces), rec::field("promised", &Diplomat::promised),
      rec::field("rest", &Diplomat::rest), rec::field("refused", &Diplomat::refused),
      rec::field("next_offer", &Diplomat::next_offer), rec::field("next_pact", &Diplomat::next_pact),
      rec::field("next_peace", &Diplomat::next_peace), rec::field("next_stall", &Diplomat::next_stall),
      rec::field("next_coalition", &Diplomat::next_coalition),
      rec::field("next_meddle", &Diplomat::next_meddle), rec::field("ransom_at", &Diplomat::ransom_at),
      rec::field("arms_target", &Diplomat::arms_target), rec::field("blows", &Diplomat::blows),
      rec::field("last_blow", &Diplomat::last_blow), rec::field("counters", &Diplomat::counters),
      rec::field("rng", &Diplomat::rng), rec::field("index", &Diplomat::index),
      rec::field("level", &Diplomat::level));
}

}  // namespace core::ai::diplomacy

namespace data::util::msgpack {
class Writer;
class Reader;
}  // namespace data::util::msgpack

// Expanded once, in ai_record.cpp.
template <>
struct data::util::record::Codec<core::ai::diplomacy::Diplomat> {
  static void write(msgpack::Writer& w, const core::ai::diplomacy::Diplomat& v);
  static void read(msgpack::Reader& r, core::ai::diplomacy::Diplomat& v);
};
