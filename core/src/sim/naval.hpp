#pragma once
// Ship gunnery: the firing state of each ship, kept by the world per ship id,
// and the gunnery drill of each ship type.

#include <cstdint>

#include "data/src/util/fields.hpp"

namespace data::data::types {
struct UnitDef;
}  // namespace data::data::types

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game

namespace core::sim::naval {

// The firing state of one ship. The world only keeps batteries by ship id
// and drops those of ships that are gone.
// pending: the battery's fields come with ship gunnery.
struct Battery {};

// How a ship type fires its guns; a ship without a salvo pattern fires as
// any other unit does.
struct Drill {
  bool salvo = false;
};

// The gunnery drill of a ship type.
Drill drill(const data::data::types::UnitDef& ship);
// One tick of a ship's gunnery against its target under the attack order
// `oid`.
void attack_step(game::Game& game, std::uint32_t ship, std::uint32_t oid, std::uint32_t target,
                 const Drill& drill);

}  // namespace core::sim::naval

namespace data::util::msgpack {
class Writer;
class Reader;
}  // namespace data::util::msgpack

// The saved form of a battery in the game record's "batteries" (in naval.cpp).
template <>
struct data::util::record::Codec<core::sim::naval::Battery> {
  static void write(msgpack::Writer& w, const core::sim::naval::Battery& v);
  static void read(msgpack::Reader& r, core::sim::naval::Battery& v);
};
