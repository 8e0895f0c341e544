#pragma once
// The records a rising carries (its recruiting parties, its leadership's
// character and its cause), the rules that choose and read them, and the
// rules of a rising that its own commands call.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/src/util/fields.hpp"

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game

namespace core::sim::rebellion {
struct Movement;
}  // namespace core::sim::rebellion

namespace core::sim::rebels {

// ---------------------------------------------------------------- records

// What a rising stands for; freedom unless a grievance of its nation names
// another.
enum class Cause : std::uint8_t { freedom, bread, abandoned, liberation, faith };

constexpr auto enum_of(const Cause*) {
  return data::util::record::names("Cause", {"freedom", "bread", "abandoned", "liberation", "faith"});
}

// The character of a rising's leadership, each trait in [0, 1].
struct Personality {
  double honour = 0;
  double ruthless = 0;
  double cunning = 0;
  friend bool operator==(const Personality&, const Personality&) = default;
};

constexpr auto record_of(const Personality*) {
  namespace rec = data::util::record;
  return rec::fields("Personality", rec::field("honour", &Personality::honour),
                     rec::field("ruthless", &Personality::ruthless),
                     rec::field("cunning", &Personality::cunning));
}

// One party of recruiters at work in the cities of the nation a rising rose
// against. A unit belongs to the first incursion whose `units` or
// `converts` name it.
struct Incursion {
  std::vector<std::uint32_t> units{};                 // the recruiters still out; the first leads
  std::vector<std::uint32_t> converts{};              // citizens won over, walking with the party
  std::uint32_t target = 0;                           // the citizen being talked to; 0 for none
  double talk = 0;                                    // rounds spent on `target`
  std::vector<std::uint32_t> tried{};                 // citizens who refused
  bool home = false;                                  // walking back to the camp
  double seen_until = 0;                              // seen by the nation until this tick
  double started = 0;                                 // tick the party set out
  std::optional<std::pair<double, double>> detour{};  // a sidestep point (x, z)
  friend bool operator==(const Incursion&, const Incursion&) = default;
};

// Every field is required but the detour, which a missing key leaves absent.
constexpr auto record_of(const Incursion*) {
  namespace rec = data::util::record;
  return rec::fields("Incursion", rec::field("units", &Incursion::units),
                     rec::field("converts", &Incursion::converts), rec::field("target", &Incursion::target),
                     rec::field("talk", &Incursion::talk), rec::field("tried", &Incursion::tried),
                     rec::field("home", &Incursion::home), rec::field("seen_until", &Incursion::seen_until),
                     rec::field("started", &Incursion::started), rec::field("detour", &Incursion::detour));
}

// ---------------------------------------------------------------- voice and causes

// The trait a rising's leadership acts and speaks by.
enum class Trait : std::uint8_t { honour, ruthless, cunning };

// The voice of its speeches: "threat", "plain" or "appeal".
std::string_view voice(const Personality& traits);
// The trait behind that voice: ruthless threatens, cunning speaks plainly,
// honour appeals.
Trait dominant(const Personality& traits);

// The cause a rising against `parent` takes up; `origin` is the nation of
// the captive that started a liberation, or −1.
Cause cause_for(const game::Game& game, std::int32_t parent, bool liberation, std::int32_t origin);
// Whether the cause answers the nation's strongest grievance.
bool cause_bites(const game::Game& game, std::int32_t nation, Cause cause);
// The leadership of a new rising in `slot`, drawn from its own generator
// seeded by the tick, the slot and the match seed; the match's generator is
// left alone.
Personality roll_personality(const game::Game& game, std::int32_t slot, Cause cause);
// The rising speaks through a live unit of its own (only with tactics on).
void say(game::Game& game, const rebellion::Movement& movement, std::uint32_t unit, std::string_view moment);
// A warning for the player at (x, z), without a banner.
void alert(game::Game& game, std::int32_t player, std::string_view text, double x, double z);

// ---------------------------------------------------------------- incursions (rebels_incursions.cpp)

// One pass of the rising's recruiting parties out of its camp at (camp_x,
// camp_z): a new party may set out, then each party is moved on. Works on
// the caller's copy of the row.
void incursions_step(game::Game& game, rebellion::Movement& movement, double camp_x, double camp_z);
// Whether the point lies under the eyes of `viewer` or an ally: a watching
// unit, a fort or tower, or (`with_views`) a camera rectangle reported in
// the last 30 ticks.
bool watched(const game::Game& game, std::int32_t viewer, bool with_views, double x, double z);
// The first party of the rising that the unit walks with, or null.
const Incursion* incursion_of(const rebellion::Movement& movement, std::uint32_t unit);
// Whether the rising's recruiter, or its caravan, stays hidden from
// `viewer`: only the parent and its allies are fooled, and only where they
// do not watch.
bool recruiter_hidden(const game::Game& game, const rebellion::Movement& movement, std::int32_t viewer,
                      std::uint32_t unit);
bool caravan_hidden(const game::Game& game, const rebellion::Movement& movement, std::int32_t viewer,
                    std::uint32_t unit);
// The parent sees the party at it near (x, z): one alarm per sighting.
void caught_at_it(game::Game& game, const rebellion::Movement& movement, Incursion& incursion,
                  std::string_view activity, double x, double z);
// " near " and the name of the player's city nearest to the point, or "".
std::string near_place(const game::Game& game, std::int32_t player, double x, double z);

// Why the rising in `slot` may not train a caravan now, or none.
std::optional<std::string> caravan_refused(const game::Game& game, std::int32_t slot);

// ---------------------------------------------------------------- public phase (rebels_public.cpp)

// One step of a camp's public life: it proclaims itself when strong
// enough; once proclaimed it answers offers, trades with its partners and
// asks (a pact, a plea, a demand or its ultimatum).
void public_step(game::Game& game, rebellion::Movement& movement);
// Accepts or declines every open proposal to the rising, at once.
void answer_offers(game::Game& game, rebellion::Movement& movement);
// Trains caravans and sends the idle ones to the nearest partner city.
void caravans_step(game::Game& game, rebellion::Movement& movement);
// The live players that share a trade pact with `slot`, in slot order.
std::vector<std::int32_t> partners(const game::Game& game, std::int32_t slot);
// The rising makes itself known; the caller writes the changed row back.
void proclaim(game::Game& game, rebellion::Movement& movement);
// The ultimatum has run out: the camp declares itself and takes the
// parent's buildings around it.
void ultimatum_due(game::Game& game, rebellion::Movement& movement);
// The rising may turn on `sponsor`, by its own generator's one draw.
void maybe_betray(game::Game& game, rebellion::Movement& movement, std::int32_t sponsor);

}  // namespace core::sim::rebels

namespace data::util::msgpack {
class Writer;
class Reader;
}  // namespace data::util::msgpack

// Saved forms, expanded once in rebels.cpp.
template <>
struct data::util::record::Codec<core::sim::rebels::Cause> {
  static void write(msgpack::Writer& w, core::sim::rebels::Cause v);
  static void read(msgpack::Reader& r, core::sim::rebels::Cause& v);
};
template <>
struct data::util::record::Codec<core::sim::rebels::Personality> {
  static void write(msgpack::Writer& w, const core::sim::rebels::Personality& v);
  static void read(msgpack::Reader& r, core::sim::rebels::Personality& v);
};
template <>
struct data::util::record::Codec<core::sim::rebels::Incursion> {
  static void write(msgpack::Writer& w, const core::sim::rebels::Incursion& v);
  static void read(msgpack::Reader& r, core::sim::rebels::Incursion& v);
};
