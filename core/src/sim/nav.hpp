#pragma once
// Navigation: where units may stand and walk, and where a route should end.

#include "data/src/util/fields.hpp"

namespace core::sim::nav {

// Where a route should end: an inclusive rectangle of tiles and an exact
// point. Tile coordinates are compared as floats, so a rectangle may be grown
// by a fractional margin.
struct Goal {
  double x0 = 0;
  double z0 = 0;
  double x1 = 0;
  double z1 = 0;
  double px = 0;
  double pz = 0;
  bool point = false;  // end exactly at (px, pz) when it can be reached

  friend bool operator==(const Goal&, const Goal&) = default;
};

constexpr auto record_of(const Goal*) {
  namespace rec = data::util::record;
  return rec::fields("Goal", rec::field("x0", &Goal::x0), rec::field("z0", &Goal::z0),
                     rec::field("x1", &Goal::x1), rec::field("z1", &Goal::z1), rec::field("px", &Goal::px),
                     rec::field("pz", &Goal::pz), rec::field("point", &Goal::point));
}

}  // namespace core::sim::nav

// The saved form of a goal, expanded once in nav.cpp.
namespace data::util::msgpack {
class Writer;
class Reader;
}  // namespace data::util::msgpack

template <>
struct data::util::record::Codec<core::sim::nav::Goal> {
  static void write(msgpack::Writer& w, const core::sim::nav::Goal& g);
  static void read(msgpack::Reader& r, core::sim::nav::Goal& g);
};
