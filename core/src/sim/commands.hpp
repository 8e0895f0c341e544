#pragma once
// Commands: the one request through which any actor (the player's
// interface, a computer player, a scenario, a rising) asks the simulation to
// act. A command is a plain value of one of 42 kinds; nothing here executes
// it.
//
// JSON form: one object, the tag under "c" first, then the kind's fields in
// declared order, absent optional fields left out (except reload's "line",
// written as null); reals as JavaScript prints them on the wire to the game
// server, exactly round-tripping in the saved state; non-finite reals as
// null, which a required field then refuses on reading, so such a command is
// dropped on restore. The reader also takes the tag anywhere in the object and
// the positional array form ["move",[3],10,20]; enumeration values are names
// or {name: null}, never numbers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/src/sim/commands_fwd.hpp"
#include "core/src/sim/diplomacy.hpp"
#include "core/src/sim/meddling.hpp"
#include "core/src/sim/player.hpp"
#include "data/src/data/types_base.hpp"
#include "data/src/util/fields.hpp"
#include "data/src/util/number_style.hpp"
#include "data/src/util/tagged.hpp"

namespace core::sim::commands {

// ---------------------------------------------------------------- payload enums

// Mission of a group of aircraft.
enum class AirAction : std::uint8_t { recall, ground, defend };
// What is done to a trade pact.
enum class PactAction : std::uint8_t { limit, end };
// Whether the market buys or sells.
enum class TradeAction : std::uint8_t { buy, sell };
// What is done to the prisoners of a prison.
enum class PrisonAction : std::uint8_t { release, execute };
// The command-side twins of the nation's rations and labour policies: same
// names, same order.
enum class Rations : std::uint8_t { full, half };
enum class Labour : std::uint8_t { free, forced };

constexpr auto enum_of(const AirAction*) {
  namespace rec = data::util::record;
  return rec::names("AirAction", rec::names_only, {"recall", "ground", "defend"});
}
constexpr auto enum_of(const PactAction*) {
  namespace rec = data::util::record;
  return rec::names("PactAction", rec::names_only, {"limit", "end"});
}
constexpr auto enum_of(const TradeAction*) {
  namespace rec = data::util::record;
  return rec::names("TradeAction", rec::names_only, {"buy", "sell"});
}
constexpr auto enum_of(const PrisonAction*) {
  namespace rec = data::util::record;
  return rec::names("PrisonAction", rec::names_only, {"release", "execute"});
}
constexpr auto enum_of(const Rations*) {
  namespace rec = data::util::record;
  return rec::names("Rations", rec::names_only, {"full", "half"});
}
constexpr auto enum_of(const Labour*) {
  namespace rec = data::util::record;
  return rec::names("Labour", rec::names_only, {"free", "forced"});
}

// ---------------------------------------------------------------- kinds

// The kinds, one record each with its fields in written order. Their names
// are shared with events and orders, hence the namespace. Entity ids are
// u32, player slots i32; an optional field has no default but absence, so a
// written command keeps "queue":false apart from no "queue".
namespace cmd {

namespace types = ::data::data::types;
using Ids = std::vector<std::uint32_t>;

// ---- unit orders

struct Move {
  Ids ids{};
  double x = 0;
  double z = 0;
  std::optional<bool> queue{};
  std::optional<bool> attack_move{};
  std::optional<double> face{};  // radians; absent: the layout chooses
  friend bool operator==(const Move&, const Move&) = default;
};
struct Stop {
  Ids ids{};
  friend bool operator==(const Stop&, const Stop&) = default;
};
struct Explore {
  Ids ids{};
  std::optional<bool> home{};
  friend bool operator==(const Explore&, const Explore&) = default;
};
struct Attack {
  Ids ids{};
  std::uint32_t target = 0;
  std::optional<bool> queue{};
  friend bool operator==(const Attack&, const Attack&) = default;
};
struct Gather {
  Ids ids{};
  std::uint32_t target = 0;
  std::optional<bool> queue{};
  friend bool operator==(const Gather&, const Gather&) = default;
};
struct Build {
  Ids ids{};
  std::string building{};  // building type id
  double x = 0;
  double z = 0;
  std::optional<bool> queue{};
  friend bool operator==(const Build&, const Build&) = default;
};
struct Repair {
  Ids ids{};
  std::uint32_t target = 0;
  std::optional<bool> queue{};
  friend bool operator==(const Repair&, const Repair&) = default;
};

// ---- production, rally, demolition, trade and tribute

struct Train {
  std::uint32_t building = 0;  // the producer, a building or a unit
  std::string unit{};          // a unit line id, or a unit type id standing for its line
  std::optional<double> count{};
  friend bool operator==(const Train&, const Train&) = default;
};
struct Cancel {
  std::uint32_t building = 0;
  double index = 0;  // queue position; its whole part counts
  friend bool operator==(const Cancel&, const Cancel&) = default;
};
struct Research {
  std::uint32_t building = 0;
  std::string tech{};
  friend bool operator==(const Research&, const Research&) = default;
};
struct Rally {
  Ids buildings{};
  double x = 0;
  double z = 0;
  std::optional<std::uint32_t> target{};
  friend bool operator==(const Rally&, const Rally&) = default;
};
struct Delete {
  Ids ids{};
  friend bool operator==(const Delete&, const Delete&) = default;
};
struct Trade {
  types::Res resource = types::Res::food;
  TradeAction action = TradeAction::buy;
  std::optional<double> amount{};  // kept and written back; every trade moves 100
  friend bool operator==(const Trade&, const Trade&) = default;
};
struct Caravan {
  Ids ids{};
  std::uint32_t target = 0;
  friend bool operator==(const Caravan&, const Caravan&) = default;
};
struct Tribute {
  std::int32_t to = 0;
  types::Res resource = types::Res::food;
  double amount = 0;
  friend bool operator==(const Tribute&, const Tribute&) = default;
};

// ---- diplomacy, covert, weapons and air

struct Diplo {
  std::int32_t to = 0;
  diplomacy::DiploAction action = diplomacy::DiploAction::war;
  std::optional<diplomacy::DeclineWhy> why{};
  friend bool operator==(const Diplo&, const Diplo&) = default;
};
struct Meddle {
  std::int32_t to = 0;
  meddling::MeddleAction action = meddling::MeddleAction::fund;
  friend bool operator==(const Meddle&, const Meddle&) = default;
};
struct Leaflets {
  Ids ids{};
  std::uint32_t target = 0;
  friend bool operator==(const Leaflets&, const Leaflets&) = default;
};
struct Ability {
  Ids ids{};
  types::AbilityId ability = types::AbilityId::counterintel;
  std::uint32_t target = 0;
  friend bool operator==(const Ability&, const Ability&) = default;
};
struct Smuggle {
  Ids ids{};
  std::uint32_t target = 0;
  friend bool operator==(const Smuggle&, const Smuggle&) = default;
};
struct Deal {
  std::int32_t to = 0;
  diplomacy::ProposalKind kind = diplomacy::ProposalKind::peace;
  std::optional<types::Cost> give{};  // for a pact: per caravan trip
  std::optional<types::Cost> ask{};
  std::optional<double> caravans{};  // a pact's trips
  // Captives set free: of the other nation held by the proposer, of the
  // proposer's held by the other.
  std::optional<std::pair<double, double>> people{};
  // Cities handed over by the proposer, cities asked of the other.
  std::optional<std::pair<Ids, Ids>> cities{};
  friend bool operator==(const Deal&, const Deal&) = default;
};
struct Launch {
  Ids buildings{};
  double x = 0;
  double z = 0;
  std::optional<bool> nuclear{};
  friend bool operator==(const Launch&, const Launch&) = default;
};
struct Reload {
  std::uint32_t building = 0;
  std::optional<std::string> line{};  // "missile" or "nuke"; anything else clears
  friend bool operator==(const Reload&, const Reload&) = default;
};
struct Pact {
  std::int32_t to = 0;
  PactAction action = PactAction::limit;
  std::optional<double> caravans{};
  friend bool operator==(const Pact&, const Pact&) = default;
};
struct Air {
  Ids ids{};
  AirAction action = AirAction::recall;
  friend bool operator==(const Air&, const Air&) = default;
};

// ---- state, people, faith and risings

struct Rename {
  std::uint32_t building = 0;
  std::string name{};
  friend bool operator==(const Rename&, const Rename&) = default;
};
struct RenameCountry {
  std::string name{};
  friend bool operator==(const RenameCountry&, const RenameCountry&) = default;
};
struct Release {
  Ids ids{};
  friend bool operator==(const Release&, const Release&) = default;
};
struct Imprison {
  Ids ids{};
  std::uint32_t building = 0;
  friend bool operator==(const Imprison&, const Imprison&) = default;
};
struct Capture {
  Ids ids{};
  std::uint32_t target = 0;
  friend bool operator==(const Capture&, const Capture&) = default;
};
struct Prison {
  std::uint32_t building = 0;
  PrisonAction action = PrisonAction::release;
  friend bool operator==(const Prison&, const Prison&) = default;
};
struct Policy {
  std::optional<Rations> rations{};
  std::optional<Labour> labour{};
  std::optional<player::CivilianPolicy> civilians{};
  std::optional<bool> state_religion{};
  friend bool operator==(const Policy&, const Policy&) = default;
};
struct Autowork {
  std::uint32_t building = 0;
  bool on = false;
  friend bool operator==(const Autowork&, const Autowork&) = default;
};
struct ToArms {
  friend bool operator==(const ToArms&, const ToArms&) = default;
};
struct Proclaim {
  friend bool operator==(const Proclaim&, const Proclaim&) = default;
};
struct Faith {
  std::uint32_t building = 0;  // the temple
  std::string faith{};
  friend bool operator==(const Faith&, const Faith&) = default;
};
struct View {
  double x0 = 0;
  double z0 = 0;
  double x1 = 0;
  double z1 = 0;
  friend bool operator==(const View&, const View&) = default;
};
struct Help {
  double x = 0;
  double z = 0;
  friend bool operator==(const Help&, const Help&) = default;
};

// ---- groups

struct Group {
  Ids ids{};
  friend bool operator==(const Group&, const Group&) = default;
};
struct Ungroup {
  Ids ids{};
  friend bool operator==(const Ungroup&, const Ungroup&) = default;
};
struct Guard {
  Ids ids{};
  std::uint32_t target = 0;
  friend bool operator==(const Guard&, const Guard&) = default;
};

struct Surrender {
  friend bool operator==(const Surrender&, const Surrender&) = default;
};

}  // namespace cmd

// Command, the variant of these kinds in index order: in commands_fwd.hpp.

// ---------------------------------------------------------------- forms

namespace cmd {

namespace rec = data::util::record;
using ResByName = rec::NamesOnly<types::Res>;
using AbilityByName = rec::NamesOnly<types::AbilityId>;

constexpr auto tagged_of(const Command*) {
  return rec::tagged(
      "Command", "c",
      {"move",     "stop",    "explore",  "attack",   "gather",   "build",         "repair",
       "train",    "cancel",  "research", "rally",    "delete",   "trade",         "caravan",
       "tribute",  "diplo",   "meddle",   "leaflets", "ability",  "smuggle",       "deal",
       "launch",   "reload",  "pact",     "air",      "rename",   "renameCountry", "release",
       "imprison", "capture", "prison",   "policy",   "autowork", "toArms",        "proclaim",
       "faith",    "view",    "help",     "group",    "ungroup",  "guard",         "surrender"});
}

// Every optional field is `dflt` (a positional form may leave it off the
// end) and left out when absent, except reload's "line".
constexpr auto record_of(const Move*) {
  return rec::fields("Move", rec::omit_absent, rec::field("ids", &Move::ids), rec::field("x", &Move::x),
                     rec::field("z", &Move::z), rec::field("queue", &Move::queue, rec::dflt),
                     rec::field("attackMove", &Move::attack_move, rec::dflt),
                     rec::field("face", &Move::face, rec::dflt));
}
constexpr auto record_of(const Stop*) { return rec::fields("Stop", rec::field("ids", &Stop::ids)); }
constexpr auto record_of(const Explore*) {
  return rec::fields("Explore", rec::omit_absent, rec::field("ids", &Explore::ids),
                     rec::field("home", &Explore::home, rec::dflt));
}
constexpr auto record_of(const Attack*) {
  return rec::fields("Attack", rec::omit_absent, rec::field("ids", &Attack::ids),
                     rec::field("target", &Attack::target), rec::field("queue", &Attack::queue, rec::dflt));
}
constexpr auto record_of(const Gather*) {
  return rec::fields("Gather", rec::omit_absent, rec::field("ids", &Gather::ids),
                     rec::field("target", &Gather::target), rec::field("queue", &Gather::queue, rec::dflt));
}
constexpr auto record_of(const Build*) {
  return rec::fields("Build", rec::omit_absent, rec::field("ids", &Build::ids),
                     rec::field("building", &Build::building), rec::field("x", &Build::x),
                     rec::field("z", &Build::z), rec::field("queue", &Build::queue, rec::dflt));
}
constexpr auto record_of(const Repair*) {
  return rec::fields("Repair", rec::omit_absent, rec::field("ids", &Repair::ids),
                     rec::field("target", &Repair::target), rec::field("queue", &Repair::queue, rec::dflt));
}
constexpr auto record_of(const Train*) {
  return rec::fields("Train", rec::omit_absent, rec::field("building", &Train::building),
                     rec::field("unit", &Train::unit), rec::field("count", &Train::count, rec::dflt));
}
constexpr auto record_of(const Cancel*) {
  return rec::fields("Cancel", rec::field("building", &Cancel::building),
                     rec::field("index", &Cancel::index));
}
constexpr auto record_of(const Research*) {
  return rec::fields("Research", rec::field("building", &Research::building),
                     rec::field("tech", &Research::tech));
}
constexpr auto record_of(const Rally*) {
  return rec::fields("Rally", rec::omit_absent, rec::field("buildings", &Rally::buildings),
                     rec::field("x", &Rally::x), rec::field("z", &Rally::z),
                     rec::field("target", &Rally::target, rec::dflt));
}
constexpr auto record_of(const Delete*) { return rec::fields("Delete", rec::field("ids", &Delete::ids)); }
constexpr auto record_of(const Trade*) {
  return rec::fields("Trade", rec::omit_absent, rec::field("resource", &Trade::resource, rec::via<ResByName>),
                     rec::field("action", &Trade::action), rec::field("amount", &Trade::amount, rec::dflt));
}
constexpr auto record_of(const Caravan*) {
  return rec::fields("Caravan", rec::field("ids", &Caravan::ids), rec::field("target", &Caravan::target));
}
constexpr auto record_of(const Tribute*) {
  return rec::fields("Tribute", rec::field("to", &Tribute::to),
                     rec::field("resource", &Tribute::resource, rec::via<ResByName>),
                     rec::field("amount", &Tribute::amount));
}
constexpr auto record_of(const Diplo*) {
  return rec::fields("Diplo", rec::omit_absent, rec::field("to", &Diplo::to),
                     rec::field("action", &Diplo::action), rec::field("why", &Diplo::why, rec::dflt));
}
constexpr auto record_of(const Meddle*) {
  return rec::fields("Meddle", rec::field("to", &Meddle::to), rec::field("action", &Meddle::action));
}
constexpr auto record_of(const Leaflets*) {
  return rec::fields("Leaflets", rec::field("ids", &Leaflets::ids), rec::field("target", &Leaflets::target));
}
constexpr auto record_of(const Ability*) {
  return rec::fields("Ability", rec::field("ids", &Ability::ids),
                     rec::field("ability", &Ability::ability, rec::via<AbilityByName>),
                     rec::field("target", &Ability::target));
}
constexpr auto record_of(const Smuggle*) {
  return rec::fields("Smuggle", rec::field("ids", &Smuggle::ids), rec::field("target", &Smuggle::target));
}
constexpr auto record_of(const Deal*) {
  return rec::fields("Deal", rec::omit_absent, rec::field("to", &Deal::to), rec::field("kind", &Deal::kind),
                     rec::field("give", &Deal::give, rec::dflt), rec::field("ask", &Deal::ask, rec::dflt),
                     rec::field("caravans", &Deal::caravans, rec::dflt),
                     rec::field("people", &Deal::people, rec::dflt),
                     rec::field("cities", &Deal::cities, rec::dflt));
}
constexpr auto record_of(const Launch*) {
  return rec::fields("Launch", rec::omit_absent, rec::field("buildings", &Launch::buildings),
                     rec::field("x", &Launch::x), rec::field("z", &Launch::z),
                     rec::field("nuclear", &Launch::nuclear, rec::dflt));
}
// "line" is written as null when absent and may not be left off an array.
constexpr auto record_of(const Reload*) {
  return rec::fields("Reload", rec::field("building", &Reload::building), rec::field("line", &Reload::line));
}
constexpr auto record_of(const Pact*) {
  return rec::fields("Pact", rec::omit_absent, rec::field("to", &Pact::to),
                     rec::field("action", &Pact::action), rec::field("caravans", &Pact::caravans, rec::dflt));
}
constexpr auto record_of(const Air*) {
  return rec::fields("Air", rec::field("ids", &Air::ids), rec::field("action", &Air::action));
}
constexpr auto record_of(const Rename*) {
  return rec::fields("Rename", rec::field("building", &Rename::building), rec::field("name", &Rename::name));
}
constexpr auto record_of(const RenameCountry*) {
  return rec::fields("RenameCountry", rec::field("name", &RenameCountry::name));
}
constexpr auto record_of(const Release*) { return rec::fields("Release", rec::field("ids", &Release::ids)); }
constexpr auto record_of(const Imprison*) {
  return rec::fields("Imprison", rec::field("ids", &Imprison::ids),
                     rec::field("building", &Imprison::building));
}
constexpr auto record_of(const Capture*) {
  return rec::fields("Capture", rec::field("ids", &Capture::ids), rec::field("target", &Capture::target));
}
constexpr auto record_of(const Prison*) {
  return rec::fields("Prison", rec::field("building", &Prison::building),
                     rec::field("action", &Prison::action));
}
constexpr auto record_of(const Policy*) {
  return rec::fields("Policy", rec::omit_absent, rec::field("rations", &Policy::rations, rec::dflt),
                     rec::field("labour", &Policy::labour, rec::dflt),
                     rec::field("civilians", &Policy::civilians, rec::dflt),
                     rec::field("stateReligion", &Policy::state_religion, rec::dflt));
}
constexpr auto record_of(const Autowork*) {
  return rec::fields("Autowork", rec::field("building", &Autowork::building),
                     rec::field("on", &Autowork::on));
}
constexpr auto record_of(const Faith*) {
  return rec::fields("Faith", rec::field("building", &Faith::building), rec::field("faith", &Faith::faith));
}
constexpr auto record_of(const View*) {
  return rec::fields("View", rec::field("x0", &View::x0), rec::field("z0", &View::z0),
                     rec::field("x1", &View::x1), rec::field("z1", &View::z1));
}
constexpr auto record_of(const Help*) {
  return rec::fields("Help", rec::field("x", &Help::x), rec::field("z", &Help::z));
}
constexpr auto record_of(const Group*) { return rec::fields("Group", rec::field("ids", &Group::ids)); }
constexpr auto record_of(const Ungroup*) { return rec::fields("Ungroup", rec::field("ids", &Ungroup::ids)); }
constexpr auto record_of(const Guard*) {
  return rec::fields("Guard", rec::field("ids", &Guard::ids), rec::field("target", &Guard::target));
}

}  // namespace cmd

// ---------------------------------------------------------------- operations

// The tag of the command's kind ("move", "renameCountry", ...).
constexpr std::string_view c(const Command& command) { return data::util::record::tag_of(command); }

// Appends the command's object for the game server (reals as JavaScript
// prints them, resource bags by `to_wire_text`). Cannot fail.
void write_wire(std::string& out, const Command& command);
// Appends the command's object for the saved state (reals that read back
// exactly, resource bags by `to_json_text`). Cannot fail.
void write_saved(std::string& out, const Command& command);

// A command read from text, or why the text holds none.
struct CommandRead {
  // No `{}`: an initialiser here makes every file that includes this header
  // instantiate the destructor of the whole variant.
  std::optional<Command> command;
  std::string error{};
};
CommandRead read_command(std::string_view text);

}  // namespace core::sim::commands

namespace core::sim::game {

// A command queued until the next step, with the slot of the player it acts
// for.
struct PendingCommand {
  // No `{}` (the variant starts as its first kind either way): an
  // initialiser here makes every file that includes this header instantiate
  // the destructor of the whole variant.
  core::sim::commands::Command command;
  std::int32_t player = 0;
  friend bool operator==(const PendingCommand&, const PendingCommand&) = default;
};

}  // namespace core::sim::game

// The command as a field of another JSON record; expanded in commands.cpp.
namespace data::util::json {
class Cursor;
}  // namespace data::util::json

template <>
struct data::util::record::Codec<core::sim::commands::Command> {
  using Command = core::sim::commands::Command;
  static void write_json(std::string& o, const Command& v);  // the saved-state form
  static void write_json(std::string& o, const Command& v, NumberStyle style);
  static void read_json(json::Cursor& c, Command& v);
};
