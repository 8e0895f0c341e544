#pragma once
// How nations regard each other. For now only the temper each player record
// carries; the memories and their rules build on it.
// pending: memories, reasons and `remember` are not built yet; only the temper exists.

#include "data/src/util/fields.hpp"

namespace core::sim::opinion {

// A nation's character, each term in [0, 1) once a match has drawn it; a new
// record holds 0.5 in each.
struct Temper {
  double ruthless = 0.5;
  double honour = 0.5;
  double ambition = 0.5;
  double ideology = 0.5;
  friend bool operator==(const Temper&, const Temper&) = default;
};

constexpr auto record_of(const Temper*) {
  namespace rec = data::util::record;
  return rec::fields("Temper", rec::field("ruthless", &Temper::ruthless),
                     rec::field("honour", &Temper::honour), rec::field("ambition", &Temper::ambition),
                     rec::field("ideology", &Temper::ideology));
}

}  // namespace core::sim::opinion
