#pragma once
// Game events: what a tick announces (a shot, a death, a treaty, a notice to
// one player, a victory). Events share the namespace `core::sim::commands`
// with commands, which is where callers name them; they live in files of
// their own only to keep the two vocabularies apart in the sources.
//
// An event is a plain value of one of 31 kinds (the alternatives of
// `GameEvent`, in index order), copied freely: copying one duplicates its
// texts and its list. Emitters append events to the Game's list of the tick
// and raise each one once, for all viewers; the feed (core/src/net/snapshot)
// decides who sees what.
//
// JSON form: one object, the tag under "e" beside the kind's fields. The
// interface gets a JSON value (keys sorted by byte value, reals always as
// floats, absent optional fields left out, non-finite reals as null); text is
// written with "e" first and the fields in declared order. The reader takes
// "e" anywhere, also a kind's index (14 is "underAttack"), and the positional
// array form ["victory",2,"conquest"]; enumeration values are names or
// {name: null}, never numbers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/src/sim/commands_fwd.hpp"
#include "core/src/sim/diplomacy_kinds.hpp"
#include "core/src/sim/rebel_kinds.hpp"
#include "data/src/util/fields.hpp"
#include "data/src/util/number_style.hpp"
#include "data/src/util/tagged.hpp"

// Declared here only: the helpers take them by reference or value, and their
// callers include their headers (core/src/sim/player.hpp, data/src/data/types.hpp).
namespace core::sim::player {
struct Player;
}  // namespace core::sim::player
namespace data::data::types {
enum class ProjectileKind : std::uint8_t;
}  // namespace data::data::types

namespace core::sim::commands {

// ---------------------------------------------------------------- payload enums

// NoticeLevel, the tone of a notice or an alert: in commands_fwd.hpp.
// The banner style in which the interface shows an alert.
enum class AlertBanner : std::uint8_t { nuclear, capital };
// What changed between two players.
enum class DiploKind : std::uint8_t {
  war,
  peace,
  alliance,
  break_,
  propose,
  decline,
  counter,
  pact,
  endPact
};
// An alliance as the reason of a diplomacy event (a pact that ended by itself).
enum class AllianceTag : std::uint8_t { alliance };
// The act of a covert agent; the first five follow the spy abilities.
enum class CovertKind : std::uint8_t { counterintel, snipe, sabotage, bribe, informer, delivered };
// What a meddling event reports.
enum class MeddleKind : std::uint8_t { caught, leaflets, recognized };

// The reason of a diplomacy event: a decline reason or the alliance tag,
// written as the plain name of whichever it holds (the two name sets do not
// overlap). Read as a decline reason first, then as the tag.
using DiploWhy = std::variant<diplomacy::DeclineWhy, AllianceTag>;

}  // namespace core::sim::commands

// The JSON rule of `DiploWhy`, declared in events_json.hpp and expanded in
// events.cpp; declared here so that no file expands a generic one instead.
template <>
struct data::util::record::Codec<core::sim::commands::DiploWhy>;

namespace core::sim::commands {

constexpr auto enum_of(const NoticeLevel*) {
  namespace rec = data::util::record;
  return rec::names("NoticeLevel", rec::names_only, {"info", "warn", "good", "chat"});
}
constexpr auto enum_of(const AlertBanner*) {
  namespace rec = data::util::record;
  return rec::names("AlertBanner", rec::names_only, {"nuclear", "capital"});
}
constexpr auto enum_of(const DiploKind*) {
  namespace rec = data::util::record;
  return rec::names(
      "DiploKind", rec::names_only,
      {"war", "peace", "alliance", "break", "propose", "decline", "counter", "pact", "endPact"});
}
constexpr auto enum_of(const AllianceTag*) {
  namespace rec = data::util::record;
  return rec::names("AllianceTag", rec::names_only, {"alliance"});
}
constexpr auto enum_of(const CovertKind*) {
  namespace rec = data::util::record;
  return rec::names("CovertKind", rec::names_only,
                    {"counterintel", "snipe", "sabotage", "bribe", "informer", "delivered"});
}
constexpr auto enum_of(const MeddleKind*) {
  namespace rec = data::util::record;
  return rec::names("MeddleKind", rec::names_only, {"caught", "leaflets", "recognized"});
}

// ---------------------------------------------------------------- kinds

// One record per kind, fields in written order. Entity ids are u32, player
// slots and teams i32, positions, durations and sizes f64 (also where the
// value is whole: a `dur` of 15 is the float 15.0). An optional field has no
// default but absence, so "air": false stays apart from no "air". The names
// are shared with commands, hence the namespace.
namespace ev {

// A projectile leaves its shooter. `kind` is the index of a
// `data::data::types::ProjectileKind`; `dur` the flight time in ticks.
struct Shot {
  std::uint32_t from = 0;
  std::uint32_t to = 0;
  double kind = 0;
  double x0 = 0;
  double z0 = 0;
  double x1 = 0;
  double z1 = 0;
  double dur = 0;
  std::optional<bool> air{};
  std::optional<std::int32_t> gun{};  // gun of a salvo, torpedo of a spread, charge of a pattern; from 1
  std::optional<bool> miss{};         // only ever true
  friend bool operator==(const Shot&, const Shot&) = default;
};
// A hit that had to find its target at the point of impact found it.
struct Struck {
  std::uint32_t to = 0;
  double kind = 0;
  double x = 0;
  double z = 0;
  friend bool operator==(const Struck&, const Struck&) = default;
};
// An explosion with area effect; `size` is its radius.
struct Boom {
  double x = 0;
  double z = 0;
  double size = 0;
  friend bool operator==(const Boom&, const Boom&) = default;
};
// An enemy has seen a submarine; told to its owner `player`.
struct Spotted {
  std::int32_t player = 0;
  std::uint32_t unit = 0;
  double x = 0;
  double z = 0;
  friend bool operator==(const Spotted&, const Spotted&) = default;
};
// A close-combat strike, at the striker's position.
struct Blow {
  std::uint32_t from = 0;
  std::uint32_t to = 0;
  double x = 0;
  double z = 0;
  friend bool operator==(const Blow&, const Blow&) = default;
};
// A bomb falls from an aircraft; positions rounded to two decimals.
struct Bomb {
  std::uint32_t from = 0;
  double x0 = 0;
  double z0 = 0;
  double x1 = 0;
  double z1 = 0;
  double dur = 0;
  friend bool operator==(const Bomb&, const Bomb&) = default;
};
// A unit or building is gone; `owner` as it was when it died.
struct Death {
  std::uint32_t id = 0;
  std::string type{};
  std::int32_t owner = 0;
  double x = 0;
  double z = 0;
  bool building = false;
  friend bool operator==(const Death&, const Death&) = default;
};
// A building's construction is complete.
struct Built {
  std::uint32_t id = 0;
  std::int32_t owner = 0;
  std::string type{};
  friend bool operator==(const Built&, const Built&) = default;
};
// A new unit has been produced.
struct Trained {
  std::uint32_t id = 0;
  std::int32_t owner = 0;
  std::string type{};
  friend bool operator==(const Trained&, const Trained&) = default;
};
// A city has been taken.
struct Captured {
  std::uint32_t id = 0;
  std::int32_t from = 0;
  std::int32_t to = 0;
  double x = 0;
  double z = 0;
  friend bool operator==(const Captured&, const Captured&) = default;
};
// A nation has advanced to an age (2 to 8).
struct Age {
  std::int32_t player = 0;
  double age = 0;
  friend bool operator==(const Age&, const Age&) = default;
};
// Two nations met for the first time.
struct Met {
  std::int32_t a = 0;
  std::int32_t b = 0;
  friend bool operator==(const Met&, const Met&) = default;
};
// A nation calls its allies for help at a place.
struct Help {
  std::int32_t from = 0;
  double x = 0;
  double z = 0;
  friend bool operator==(const Help&, const Help&) = default;
};
// A nation finished a technology.
struct Tech {
  std::int32_t player = 0;
  std::string tech{};
  friend bool operator==(const Tech&, const Tech&) = default;
};
// Something of `player` was harmed; `quiet` marks a repeat inside an attack
// already announced.
struct UnderAttack {
  std::int32_t player = 0;
  double x = 0;
  double z = 0;
  std::optional<bool> quiet{};
  friend bool operator==(const UnderAttack&, const UnderAttack&) = default;
};
// A finished English text for one player.
struct Notice {
  std::int32_t player = 0;
  std::string text{};
  std::optional<NoticeLevel> level{};
  friend bool operator==(const Notice&, const Notice&) = default;
};
// A nation is out of the match.
struct Defeated {
  std::int32_t player = 0;
  friend bool operator==(const Defeated&, const Defeated&) = default;
};
// Something happened to a rising. `slot` is the rising, `parent` the nation
// it rose against; the position is that of the unit the event names, 0 and 0
// when none.
struct Rebel {
  rebellion::RebelEventKind kind = rebellion::RebelEventKind::agitator;
  std::int32_t slot = 0;
  std::int32_t parent = 0;
  double x = 0;
  double z = 0;
  std::optional<std::string> detail{};  // never an empty text
  std::optional<std::int32_t> to{};
  friend bool operator==(const Rebel&, const Rebel&) = default;
};
// A rising speaks through one of its units; the interface builds the line.
struct Say {
  std::uint32_t unit = 0;
  std::int32_t slot = 0;
  std::int32_t parent = 0;
  std::string moment{};  // "speech", "threat", "caught", "talk", "convert"
  std::string cause{};   // "freedom", "bread", "abandoned", "liberation", "faith"
  std::string voice{};   // "threat", "plain", "appeal"
  friend bool operator==(const Say&, const Say&) = default;
};
// What a covert agent did, at its target.
struct Covert {
  CovertKind kind = CovertKind::counterintel;
  std::int32_t actor = 0;
  std::int32_t victim = 0;
  double x = 0;
  double z = 0;
  std::optional<std::string> detail{};
  friend bool operator==(const Covert&, const Covert&) = default;
};
// A meddler exposed, leaflets dropped, or a breakaway state recognised.
struct Meddle {
  MeddleKind kind = MeddleKind::caught;
  std::int32_t actor = 0;
  std::int32_t victim = 0;
  std::optional<std::string> detail{};
  std::optional<std::int32_t> nation{};
  std::optional<double> x{};
  std::optional<double> z{};
  friend bool operator==(const Meddle&, const Meddle&) = default;
};
// The match is over; `team` −1 when nobody wins.
struct Victory {
  std::int32_t team = 0;
  std::string reason{};  // "conquest", "territory", "wonder", "defeat", "armageddon"
  std::optional<std::vector<std::int32_t>> winners{};  // always given by the simulation
  friend bool operator==(const Victory&, const Victory&) = default;
};
// A nation finished a wonder.
struct Wonder {
  std::int32_t player = 0;
  std::string type{};
  friend bool operator==(const Wonder&, const Wonder&) = default;
};
// An urgent message to one player, perhaps pointing at a place.
struct Alert {
  std::int32_t player = 0;
  std::string text{};
  std::optional<double> x{};
  std::optional<double> z{};
  std::optional<NoticeLevel> level{};
  std::optional<AlertBanner> banner{};
  friend bool operator==(const Alert&, const Alert&) = default;
};
// A diplomatic act; `a` acts, `b` is the other party.
struct Diplo {
  DiploKind kind = DiploKind::war;
  std::int32_t a = 0;
  std::int32_t b = 0;
  std::optional<diplomacy::ProposalKind> proposal{};
  std::optional<DiploWhy> why{};
  friend bool operator==(const Diplo&, const Diplo&) = default;
};
// A missile was launched from silo `from`.
struct Missile {
  std::uint32_t from = 0;
  std::int32_t owner = 0;
  std::string type{};  // a missile unit type id
  double x0 = 0;
  double z0 = 0;
  double x1 = 0;
  double z1 = 0;
  double dur = 0;
  friend bool operator==(const Missile&, const Missile&) = default;
};
// A nuclear missile exploded.
struct Nuke {
  std::int32_t owner = 0;
  double x = 0;
  double z = 0;
  double radius = 0;
  friend bool operator==(const Nuke&, const Nuke&) = default;
};
// A missile in flight was destroyed; `by` −1 when none is recorded.
struct Intercept {
  std::int32_t owner = 0;
  std::int32_t by = 0;
  double x = 0;
  double z = 0;
  bool nuclear = false;
  friend bool operator==(const Intercept&, const Intercept&) = default;
};
// An interceptor was launched from battery `from` at a missile in flight.
struct Interceptor {
  std::uint32_t from = 0;
  std::int32_t owner = 0;
  double x0 = 0;
  double z0 = 0;
  std::int32_t missile_owner = 0;
  double x1 = 0;
  double z1 = 0;
  double dur = 0;
  bool hit = false;
  friend bool operator==(const Interceptor&, const Interceptor&) = default;
};
// A pact caravan finished a trip and the goods were exchanged.
struct Exchange {
  std::int32_t from = 0;
  std::int32_t to = 0;
  double x = 0;
  double z = 0;
  friend bool operator==(const Exchange&, const Exchange&) = default;
};
// A nation adopted a faith.
struct Faith {
  std::int32_t player = 0;
  std::string faith{};
  std::string name{};
  bool converted = false;
  friend bool operator==(const Faith&, const Faith&) = default;
};

}  // namespace ev

// GameEvent, the variant of these kinds in index order: in commands_fwd.hpp.

// ---------------------------------------------------------------- forms

namespace ev {

namespace rec = data::util::record;

constexpr auto tagged_of(const GameEvent*) {
  return rec::tagged(
      "GameEvent", "e", rec::index_tags,
      {"shot",     "struck",   "boom", "spotted",   "blow",        "bomb",     "death",       "built",
       "trained",  "captured", "age",  "met",       "help",        "tech",     "underAttack", "notice",
       "defeated", "rebel",    "say",  "covert",    "meddle",      "victory",  "wonder",      "alert",
       "diplo",    "missile",  "nuke", "intercept", "interceptor", "exchange", "faith"});
}

// Optional fields are `dflt` (the positional form may leave them off the
// end) and left out when absent. The record name is the kind's variant name,
// as reading errors quote it ("struct variant GameEvent::Victory").
constexpr auto record_of(const Shot*) {
  return rec::fields("Shot", rec::omit_absent, rec::field("from", &Shot::from), rec::field("to", &Shot::to),
                     rec::field("kind", &Shot::kind), rec::field("x0", &Shot::x0),
                     rec::field("z0", &Shot::z0), rec::field("x1", &Shot::x1), rec::field("z1", &Shot::z1),
                     rec::field("dur", &Shot::dur), rec::field("air", &Shot::air, rec::dflt),
                     rec::field("gun", &Shot::gun, rec::dflt), rec::field("miss", &Shot::miss, rec::dflt));
}
constexpr auto record_of(const Struck*) {
  return rec::fields("Struck", rec::field("to", &Struck::to), rec::field("kind", &Struck::kind),
                     rec::field("x", &Struck::x), rec::field("z", &Struck::z));
}
constexpr auto record_of(const Boom*) {
  return rec::fields("Boom", rec::field("x", &Boom::x), rec::field("z", &Boom::z),
                     rec::field("size", &Boom::size));
}
constexpr auto record_of(const Spotted*) {
  return rec::fields("Spotted", rec::field("player", &Spotted::player), rec::field("unit", &Spotted::unit),
                     rec::field("x", &Spotted::x), rec::field("z", &Spotted::z));
}
constexpr auto record_of(const Blow*) {
  return rec::fields("Blow", rec::field("from", &Blow::from), rec::field("to", &Blow::to),
                     rec::field("x", &Blow::x), rec::field("z", &Blow::z));
}
constexpr auto record_of(const Bomb*) {
  return rec::fields("Bomb", rec::field("from", &Bomb::from), rec::field("x0", &Bomb::x0),
                     rec::field("z0", &Bomb::z0), rec::field("x1", &Bomb::x1), rec::field("z1", &Bomb::z1),
                     rec::field("dur", &Bomb::dur));
}
constexpr auto record_of(const Death*) {
  return rec::fields("Death", rec::field("id", &Death::id), rec::field("type", &Death::type),
                     rec::field("owner", &Death::owner), rec::field("x", &Death::x),
                     rec::field("z", &Death::z), rec::field("building", &Death::building));
}
constexpr auto record_of(const Built*) {
  return rec::fields("Built", rec::field("id", &Built::id), rec::field("owner", &Built::owner),
                     rec::field("type", &Built::type));
}
constexpr auto record_of(const Trained*) {
  return rec::fields("Trained", rec::field("id", &Trained::id), rec::field("owner", &Trained::owner),
                     rec::field("type", &Trained::type));
}
constexpr auto record_of(const Captured*) {
  return rec::fields("Captured", rec::field("id", &Captured::id), rec::field("from", &Captured::from),
                     rec::field("to", &Captured::to), rec::field("x", &Captured::x),
                     rec::field("z", &Captured::z));
}
constexpr auto record_of(const Age*) {
  return rec::fields("Age", rec::field("player", &Age::player), rec::field("age", &Age::age));
}
constexpr auto record_of(const Met*) {
  return rec::fields("Met", rec::field("a", &Met::a), rec::field("b", &Met::b));
}
constexpr auto record_of(const Help*) {
  return rec::fields("Help", rec::field("from", &Help::from), rec::field("x", &Help::x),
                     rec::field("z", &Help::z));
}
constexpr auto record_of(const Tech*) {
  return rec::fields("Tech", rec::field("player", &Tech::player), rec::field("tech", &Tech::tech));
}
constexpr auto record_of(const UnderAttack*) {
  return rec::fields("UnderAttack", rec::omit_absent, rec::field("player", &UnderAttack::player),
                     rec::field("x", &UnderAttack::x), rec::field("z", &UnderAttack::z),
                     rec::field("quiet", &UnderAttack::quiet, rec::dflt));
}
constexpr auto record_of(const Notice*) {
  return rec::fields("Notice", rec::omit_absent, rec::field("player", &Notice::player),
                     rec::field("text", &Notice::text), rec::field("level", &Notice::level, rec::dflt));
}
constexpr auto record_of(const Defeated*) {
  return rec::fields("Defeated", rec::field("player", &Defeated::player));
}
constexpr auto record_of(const Rebel*) {
  return rec::fields(
      "Rebel", rec::omit_absent, rec::field("kind", &Rebel::kind), rec::field("slot", &Rebel::slot),
      rec::field("parent", &Rebel::parent), rec::field("x", &Rebel::x), rec::field("z", &Rebel::z),
      rec::field("detail", &Rebel::detail, rec::dflt), rec::field("to", &Rebel::to, rec::dflt));
}
constexpr auto record_of(const Say*) {
  return rec::fields("Say", rec::field("unit", &Say::unit), rec::field("slot", &Say::slot),
                     rec::field("parent", &Say::parent), rec::field("moment", &Say::moment),
                     rec::field("cause", &Say::cause), rec::field("voice", &Say::voice));
}
constexpr auto record_of(const Covert*) {
  return rec::fields("Covert", rec::omit_absent, rec::field("kind", &Covert::kind),
                     rec::field("actor", &Covert::actor), rec::field("victim", &Covert::victim),
                     rec::field("x", &Covert::x), rec::field("z", &Covert::z),
                     rec::field("detail", &Covert::detail, rec::dflt));
}
constexpr auto record_of(const Meddle*) {
  return rec::fields("Meddle", rec::omit_absent, rec::field("kind", &Meddle::kind),
                     rec::field("actor", &Meddle::actor), rec::field("victim", &Meddle::victim),
                     rec::field("detail", &Meddle::detail, rec::dflt),
                     rec::field("nation", &Meddle::nation, rec::dflt), rec::field("x", &Meddle::x, rec::dflt),
                     rec::field("z", &Meddle::z, rec::dflt));
}
constexpr auto record_of(const Victory*) {
  return rec::fields("Victory", rec::omit_absent, rec::field("team", &Victory::team),
                     rec::field("reason", &Victory::reason),
                     rec::field("winners", &Victory::winners, rec::dflt));
}
constexpr auto record_of(const Wonder*) {
  return rec::fields("Wonder", rec::field("player", &Wonder::player), rec::field("type", &Wonder::type));
}
constexpr auto record_of(const Alert*) {
  return rec::fields("Alert", rec::omit_absent, rec::field("player", &Alert::player),
                     rec::field("text", &Alert::text), rec::field("x", &Alert::x, rec::dflt),
                     rec::field("z", &Alert::z, rec::dflt), rec::field("level", &Alert::level, rec::dflt),
                     rec::field("banner", &Alert::banner, rec::dflt));
}
constexpr auto record_of(const Diplo*) {
  return rec::fields("Diplo", rec::omit_absent, rec::field("kind", &Diplo::kind), rec::field("a", &Diplo::a),
                     rec::field("b", &Diplo::b), rec::field("proposal", &Diplo::proposal, rec::dflt),
                     rec::field("why", &Diplo::why, rec::dflt));
}
constexpr auto record_of(const Missile*) {
  return rec::fields("Missile", rec::field("from", &Missile::from), rec::field("owner", &Missile::owner),
                     rec::field("type", &Missile::type), rec::field("x0", &Missile::x0),
                     rec::field("z0", &Missile::z0), rec::field("x1", &Missile::x1),
                     rec::field("z1", &Missile::z1), rec::field("dur", &Missile::dur));
}
constexpr auto record_of(const Nuke*) {
  return rec::fields("Nuke", rec::field("owner", &Nuke::owner), rec::field("x", &Nuke::x),
                     rec::field("z", &Nuke::z), rec::field("radius", &Nuke::radius));
}
constexpr auto record_of(const Intercept*) {
  return rec::fields("Intercept", rec::field("owner", &Intercept::owner), rec::field("by", &Intercept::by),
                     rec::field("x", &Intercept::x), rec::field("z", &Intercept::z),
                     rec::field("nuclear", &Intercept::nuclear));
}
constexpr auto record_of(const Interceptor*) {
  return rec::fields("Interceptor", rec::field("from", &Interceptor::from),
                     rec::field("owner", &Interceptor::owner), rec::field("x0", &Interceptor::x0),
                     rec::field("z0", &Interceptor::z0),
                     rec::field("missileOwner", &Interceptor::missile_owner),
                     rec::field("x1", &Interceptor::x1), rec::field("z1", &Interceptor::z1),
                     rec::field("dur", &Interceptor::dur), rec::field("hit", &Interceptor::hit));
}
constexpr auto record_of(const Exchange*) {
  return rec::fields("Exchange", rec::field("from", &Exchange::from), rec::field("to", &Exchange::to),
                     rec::field("x", &Exchange::x), rec::field("z", &Exchange::z));
}
constexpr auto record_of(const Faith*) {
  return rec::fields("Faith", rec::field("player", &Faith::player), rec::field("faith", &Faith::faith),
                     rec::field("name", &Faith::name), rec::field("converted", &Faith::converted));
}

}  // namespace ev

// ---------------------------------------------------------------- operations

// The tag of the event's kind ("shot", "underAttack", ...).
constexpr std::string_view tag_of(const GameEvent& event) { return data::util::record::tag_of(event); }

// Appends the event as compact JSON text, "e" first and the fields in
// declared order. Cannot fail.
void write_event(std::string& out, const GameEvent& event,
                 data::util::record::NumberStyle style = data::util::record::NumberStyle::saved);

// An event read from JSON, or the first reason why the JSON holds none.
struct EventRead {
  // No `{}`: an initialiser here makes every file that includes this header
  // instantiate the destructor of the whole variant.
  std::optional<GameEvent> event;
  std::string error{};
};
EventRead read_event(std::string_view text);
// read_event_value and to_value (JSON values): events_json.hpp.

// ---------------------------------------------------------------- emission helpers

// Flight speed of a projectile kind, world units per second ("none" is 0).
double projectile_speed(data::data::types::ProjectileKind kind);
// Flight time in ticks of a shot over `distance`: the larger of 1 and the
// rounded distance ÷ speed × 10. A kind that does not fly ("none") is a
// fatal error; a distance that is not a number gives 1.
double flight_ticks(data::data::types::ProjectileKind kind, double distance);
// Falling time in ticks of a bomb released over ground of the given height.
double bomb_fall_ticks(double ground_height);
// Rounded to two decimals, halves up, as bomb positions are written.
double round2(double value);

// Whether a notice under `key` may go out to the player at `tick`,
// `cooldown` ticks after the last one; when it may, `tick` becomes the key's
// stamp in the player's `last_notice`. A key not stamped yet counts as tick
// −100000; a refusal leaves the stamp alone.
bool notice_due(player::Player& player, std::string_view key, double cooldown, double tick);

// The report of harm to a unit or building of the player (slot `slot`) at
// (x, z): announced when 150 ticks have passed since the player's last
// announcement, repeated quietly when 20 have passed since its last report,
// else none. A report moves the player's stamps. The caller checks the slot.
std::optional<ev::UnderAttack> under_attack(player::Player& player, std::int32_t slot, double x, double z,
                                            double tick);

// What a rising's event says; the rebellion rules fill it and push the result.
struct RebelEventArgs {
  rebellion::RebelEventKind kind = rebellion::RebelEventKind::agitator;
  std::int32_t slot = 0;
  std::int32_t parent = 0;
  std::optional<std::pair<double, double>> unit_at{};  // the named unit's position, when it exists
  std::string detail{};                                // empty: no detail
  std::optional<std::int32_t> to{};
};
// The rebel event: at the named unit, else at 0, 0; an empty detail is left out.
ev::Rebel rebel_event(RebelEventArgs args);

// The voice of a rising's speech from its leadership's traits: "threat"
// when ruthless is at least honour and cunning, else "plain" when cunning
// exceeds honour, else "appeal".
std::string_view say_voice(double honour, double ruthless, double cunning);

}  // namespace core::sim::commands

// The event as a field of another JSON record: declared in events_json.hpp,
// expanded in events.cpp.
template <>
struct data::util::record::Codec<core::sim::commands::GameEvent>;
