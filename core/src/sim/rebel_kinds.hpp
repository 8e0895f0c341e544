#pragma once
// The kinds of rebel event, which the event header names: kept apart from
// the rising's record so that the event header stays light.

#include <cstdint>

#include "data/src/util/fields.hpp"

namespace core::sim::rebellion {

// What happened to a rising, as the "kind" of a rebel event. The order is the
// saved index; index 6 is "revived". JSON takes the names only.
enum class RebelEventKind : std::uint8_t {
  agitator,
  leader,
  raid,
  armed,
  seceded,
  joined,
  revived,
  liberated,
  exodus,
  coup,
  crushed,
  speech,
  absorbed,
  camp,
  found,
  fallen,
  newleader,
  executed,
  reprisal,
  proclaimed,
  plea,
  demand,
  ultimatum,
  betrayed,
  united,
};

constexpr auto enum_of(const RebelEventKind*) {
  namespace rec = data::util::record;
  return rec::names("RebelEventKind", rec::names_only,
                    {"agitator",  "leader",    "raid",      "armed",    "seceded",  "joined",     "revived",
                     "liberated", "exodus",    "coup",      "crushed",  "speech",   "absorbed",   "camp",
                     "found",     "fallen",    "newleader", "executed", "reprisal", "proclaimed", "plea",
                     "demand",    "ultimatum", "betrayed",  "united"});
}

}  // namespace core::sim::rebellion
