#pragma once
// The world's small records that outlive a tick: shots in flight, bombs
// waiting for release, calls for help, planted informers and leaflet
// campaigns (a queued command, PendingCommand, is declared with the commands
// in core/src/sim/commands.hpp). The Game keeps each kind in a list in append order;
// their saved forms are declared here (expanded in game_lists.cpp); the
// queue of commands and the hits in flight are saved as whole lists by
// core/src/state/codec/game_lists.hpp.

#include <cstdint>
#include <optional>
#include <utility>

#include "core/src/state/codec_fwd.hpp"
#include "data/src/util/fields.hpp"

namespace core::sim::game {

namespace codec = ::core::state::codec;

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

// Saved forms: maps keyed by the field names; entity ids and player slots as
// they are. A pending hit's saved record is called "Hit".
constexpr auto record_of(const HelpCall*) {
  namespace rec = data::util::record;
  return rec::fields("HelpCall", rec::field("from", &HelpCall::from), rec::field("x", &HelpCall::x),
                     rec::field("z", &HelpCall::z), rec::field("tick", &HelpCall::tick));
}
// An informer is written without "turned" unless it is turned (its own
// writer); reading takes a missing "turned" as false.
constexpr auto record_of(const Informer*) {
  namespace rec = data::util::record;
  return rec::fields("Informer", rec::field("host", &Informer::host), rec::field("by", &Informer::by),
                     rec::field("turned", &Informer::turned, rec::dflt));
}
constexpr auto record_of(const BombDrop*) {
  namespace rec = data::util::record;
  return rec::fields("BombDrop", rec::field("tick", &BombDrop::tick), rec::field("bomber", &BombDrop::bomber),
                     rec::field("owner", &BombDrop::owner), rec::field("target", &BombDrop::target),
                     rec::field("damage", &BombDrop::damage), rec::field("atk", &BombDrop::atk),
                     rec::field("x", &BombDrop::x), rec::field("z", &BombDrop::z));
}
constexpr auto record_of(const Leaflets*) {
  namespace rec = data::util::record;
  return rec::fields("Leaflets", rec::field("city", &Leaflets::city), rec::field("by", &Leaflets::by),
                     rec::field("until", &Leaflets::until));
}
// Every key is written, absent values as nil; "air" and "aim" may be missing
// (also from the end of the positional form), the other optionals only from
// a map.
constexpr auto record_of(const PendingHit*) {
  namespace rec = data::util::record;
  using H = PendingHit;
  return rec::fields("Hit", rec::field("tick", &H::tick), rec::field("attacker", &H::attacker),
                     rec::field("owner", &H::owner), rec::field("unit_type", &H::unit_type),
                     rec::field("building_type", &H::building_type), rec::field("target", &H::target),
                     rec::field("damage", &H::damage), rec::field("atk", &H::atk),
                     rec::field("splash", &H::splash), rec::field("x", &H::x), rec::field("z", &H::z),
                     rec::field("air", &H::air, rec::dflt), rec::field("aim", &H::aim, rec::dflt));
}

}  // namespace core::sim::game

// Codecs expanded once, in game_lists.cpp.
#define CV_GAME_LIST_CODEC(T)                                           \
  template <>                                                           \
  struct data::util::record::Codec<core::sim::game::T> {                \
    static void write(msgpack::Writer& w, const core::sim::game::T& v); \
    static void read(msgpack::Reader& r, core::sim::game::T& v);        \
  };
CV_GAME_LIST_CODEC(HelpCall)
CV_GAME_LIST_CODEC(Informer)
CV_GAME_LIST_CODEC(BombDrop)
CV_GAME_LIST_CODEC(Leaflets)
CV_GAME_LIST_CODEC(PendingHit)
#undef CV_GAME_LIST_CODEC
