#pragma once
// Saved form of the generator: the record {"s": state} (or [state] from a
// writer that writes records as arrays), read by the common record rules.

#include "data/src/util/fields.hpp"
#include "data/src/util/rng.hpp"

namespace data::util::rng {

constexpr auto record_of(const Rng*) {
  namespace rec = ::data::util::record;
  return rec::fields("Rng", rec::field("s", &Rng::s));
}

// What a reader fills in; every field is then read over it.
inline Rng blank_of(const Rng*) { return Rng(1); }

}  // namespace data::util::rng
