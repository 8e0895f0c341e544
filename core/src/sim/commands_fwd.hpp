#pragma once
// The names of the command and event variants, without their kinds'
// definitions (core/src/sim/commands.hpp, core/src/sim/events.hpp). The world
// (core/src/sim/game.hpp) holds lists of both and takes a command by value,
// which needs only the names; most systems never look inside a command or an
// event, and building the two large variants cost each file that includes
// the world about a second. A file that makes, reads or visits a command or
// an event includes the full header.

#include <cstdint>
#include <variant>

namespace core::sim::commands {

// The tone of a notice or an alert (the world's notices take it). `chat` is
// posted only by the interface itself: the simulation never emits it, and a
// notice event that names it reads like any other.
enum class NoticeLevel : std::uint8_t { info, warn, good, chat };

// Buy or sell at the market (its names are in commands.hpp).
enum class TradeAction : std::uint8_t;

namespace cmd {
struct Move;
struct Stop;
struct Explore;
struct Attack;
struct Gather;
struct Build;
struct Repair;
struct Train;
struct Cancel;
struct Research;
struct Rally;
struct Delete;
struct Trade;
struct Caravan;
struct Tribute;
struct Diplo;
struct Meddle;
struct Leaflets;
struct Ability;
struct Smuggle;
struct Deal;
struct Launch;
struct Reload;
struct Pact;
struct Air;
struct Rename;
struct RenameCountry;
struct Release;
struct Imprison;
struct Capture;
struct Prison;
struct Policy;
struct Autowork;
struct ToArms;
struct Proclaim;
struct Faith;
struct View;
struct Help;
struct Group;
struct Ungroup;
struct Guard;
struct Surrender;
}  // namespace cmd

// In index order; the index is the kind's position in the tag table.
using Command =
    std::variant<cmd::Move, cmd::Stop, cmd::Explore, cmd::Attack, cmd::Gather, cmd::Build, cmd::Repair,
                 cmd::Train, cmd::Cancel, cmd::Research, cmd::Rally, cmd::Delete, cmd::Trade, cmd::Caravan,
                 cmd::Tribute, cmd::Diplo, cmd::Meddle, cmd::Leaflets, cmd::Ability, cmd::Smuggle, cmd::Deal,
                 cmd::Launch, cmd::Reload, cmd::Pact, cmd::Air, cmd::Rename, cmd::RenameCountry, cmd::Release,
                 cmd::Imprison, cmd::Capture, cmd::Prison, cmd::Policy, cmd::Autowork, cmd::ToArms,
                 cmd::Proclaim, cmd::Faith, cmd::View, cmd::Help, cmd::Group, cmd::Ungroup, cmd::Guard,
                 cmd::Surrender>;

namespace ev {
struct Shot;
struct Struck;
struct Boom;
struct Spotted;
struct Blow;
struct Bomb;
struct Death;
struct Built;
struct Trained;
struct Captured;
struct Age;
struct Met;
struct Help;
struct Tech;
struct UnderAttack;
struct Notice;
struct Defeated;
struct Rebel;
struct Say;
struct Covert;
struct Meddle;
struct Victory;
struct Wonder;
struct Alert;
struct Diplo;
struct Missile;
struct Nuke;
struct Intercept;
struct Interceptor;
struct Exchange;
struct Faith;
}  // namespace ev

// In index order; the index is the kind's position in the tag table.
using GameEvent =
    std::variant<ev::Shot, ev::Struck, ev::Boom, ev::Spotted, ev::Blow, ev::Bomb, ev::Death, ev::Built,
                 ev::Trained, ev::Captured, ev::Age, ev::Met, ev::Help, ev::Tech, ev::UnderAttack, ev::Notice,
                 ev::Defeated, ev::Rebel, ev::Say, ev::Covert, ev::Meddle, ev::Victory, ev::Wonder, ev::Alert,
                 ev::Diplo, ev::Missile, ev::Nuke, ev::Intercept, ev::Interceptor, ev::Exchange, ev::Faith>;

}  // namespace core::sim::commands
