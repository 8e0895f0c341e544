#pragma once
// The planning state a computer player carries between its turns: the attack
// over water it assembles or carries out, its fleet's last destination, the
// target of its raids, its tally of timber and metal at home, the last
// answer of its site search and the citizens it sent abroad. Plain values;
// the planners set and read them, the state codec saves them inside AiCore.

#include <cstdint>

#include "data/src/util/fields.hpp"

namespace core::ai::ai {

namespace rec = ::data::util::record;

// A point of the ground plane in tile units (x along columns, z along rows).
struct Pt {
  double x = 0;
  double z = 0;
  friend bool operator==(const Pt&, const Pt&) = default;
};
constexpr auto record_of(const Pt*) {
  return rec::fields("Pt", rec::field("x", &Pt::x), rec::field("z", &Pt::z));
}

// The computer player's view of its home land mass.
struct Geography {
  std::int32_t mass = 0;  // 0 with neither a city nor a unit
  bool land_foe = false;
  bool overseas = false;
  bool war_overseas = false;
  bool island = false;
  friend bool operator==(const Geography&, const Geography&) = default;
};
constexpr auto record_of(const Geography*) {
  return rec::fields(
      "Geography", rec::field("mass", &Geography::mass), rec::field("land_foe", &Geography::land_foe),
      rec::field("overseas", &Geography::overseas), rec::field("war_overseas", &Geography::war_overseas),
      rec::field("island", &Geography::island));
}

// One attack over water on one enemy building.
struct SeaPlan {
  std::uint32_t target = 0;
  Pt staging{};  // assembly point at sea
  Pt landing{};  // home-sea water tile beside the target's land
  Pt shore{};    // the land tile the troops are sent to
  friend bool operator==(const SeaPlan&, const SeaPlan&) = default;
};
constexpr auto record_of(const SeaPlan*) {
  return rec::fields("SeaPlan", rec::field("target", &SeaPlan::target),
                     rec::field("staging", &SeaPlan::staging), rec::field("landing", &SeaPlan::landing),
                     rec::field("shore", &SeaPlan::shore));
}

// An attack over water being assembled, until tick `until`.
struct Muster {
  SeaPlan plan{};
  double until = 0;
  friend bool operator==(const Muster&, const Muster&) = default;
};
constexpr auto record_of(const Muster*) {
  return rec::fields("Muster", rec::field("plan", &Muster::plan), rec::field("until", &Muster::until));
}

// The phase of the attack over water under way.
enum class WavePhase : std::uint8_t { Sail, Land };
constexpr auto enum_of(const WavePhase*) { return rec::names("WavePhase", {"Sail", "Land"}); }

// The last destination given to the fleet, and when.
struct FleetGoal {
  double x = 0;
  double z = 0;
  double tick = 0;
  friend bool operator==(const FleetGoal&, const FleetGoal&) = default;
};
constexpr auto record_of(const FleetGoal*) {
  return rec::fields("FleetGoal", rec::field("x", &FleetGoal::x), rec::field("z", &FleetGoal::z),
                     rec::field("tick", &FleetGoal::tick));
}

// The navy's raid point and the building it raids.
struct Raid {
  double x = 0;
  double z = 0;
  std::uint32_t target = 0;
  friend bool operator==(const Raid&, const Raid&) = default;
};
constexpr auto record_of(const Raid*) {
  return rec::fields("Raid", rec::field("x", &Raid::x), rec::field("z", &Raid::z),
                     rec::field("target", &Raid::target));
}

// Timber and metal at home, as tallied at tick `at`.
struct Held {
  double wood = 0;
  double metal = 0;
  double at = 0;
  friend bool operator==(const Held&, const Held&) = default;
};
constexpr auto record_of(const Held*) {
  return rec::fields("Held", rec::field("wood", &Held::wood), rec::field("metal", &Held::metal),
                     rec::field("at", &Held::at));
}

// The last answer of the resource-site check, and when it ran.
struct SiteFound {
  bool ok = false;
  double at = 0;
  friend bool operator==(const SiteFound&, const SiteFound&) = default;
};
constexpr auto record_of(const SiteFound*) {
  return rec::fields("SiteFound", rec::field("ok", &SiteFound::ok), rec::field("at", &SiteFound::at));
}

// A citizen sent to another land mass: when, and which mass.
struct Resettling {
  double tick = 0;
  std::int32_t mass = 0;
  friend bool operator==(const Resettling&, const Resettling&) = default;
};
constexpr auto record_of(const Resettling*) {
  return rec::fields("Resettling", rec::field("tick", &Resettling::tick),
                     rec::field("mass", &Resettling::mass));
}

}  // namespace core::ai::ai
