#pragma once
// Small helpers shared by the command rules split over exec_move.cpp,
// exec_build.cpp, exec_smart.cpp and exec_trade.cpp. Not part of the
// executor's interface.

#include <cmath>
#include <string>

#include "core/src/defs.hpp"
#include "core/src/sim/entities.hpp"
#include "data/src/util/js.hpp"

namespace core::sim::exec::rules {

// The definition of the unit's own type.
inline const ::data::data::types::UnitDef& def_of(const entities::Unit& u) {
  return u.def ? *u.def : core::defs::unit_def(u.typ);
}

// "m:ss" of a count of seconds, as the interface shows waiting times.
inline std::string clock_text(double seconds) {
  namespace js = ::data::util::js;
  const double minutes = std::floor(seconds / 60);
  std::string secs = js::num_to_string(std::fmod(seconds, 60));
  if (secs.size() < 2) secs.insert(0, 2 - secs.size(), '0');
  return js::num_to_string(minutes) + ":" + secs;
}

}  // namespace core::sim::exec::rules
