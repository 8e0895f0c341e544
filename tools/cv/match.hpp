#pragma once
// The match of `cv match`'s options, for the commands that play one: its
// options, how they read, and the match they make and step. `cv frames`
// plays a match exactly as `cv match` does before it draws it.

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/src/match_/match.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/player_setup.hpp"
#include "data/src/map/terrain.hpp"
#include "tools/cv/command.hpp"

namespace tools::cv {

struct MatchArgs {
  std::optional<std::string> settings_file;
  std::optional<std::string> load_file;
  std::optional<std::string> save_file;
  std::optional<std::string> commands_file;
  std::optional<std::string> png_file;
  std::optional<std::string> snapshot_dir;
  data::map::terrain::MapType type = data::map::terrain::MapType::continental;
  data::map::terrain::MapSize size = data::map::terrain::MapSize::small;
  double seed = 1;
  long players = 4;
  std::optional<long> ai;
  std::optional<core::sim::player::AiLevel> level;
  long ticks = 300;
  bool ticks_given = false;  // --ticks was on the command line
  int threads = 0;
  bool snapshots = false;
  long mirror_every = 500;  // ticks between mirror checks, from 1
  bool detail = false;
  bool help = false;
};

// The whole number `text` of an option, at least `least`;
// std::invalid_argument ("bad value for FLAG: TEXT") otherwise.
long whole(const std::string& flag, const std::string& text, long least);

// The options of `cv match`; std::invalid_argument with the reason for a bad
// one.
MatchArgs parse_match_args(const Args& args);

// One scripted command: handed to the match as `player`'s right before the
// step that runs at world tick `tick`.
struct ScriptEntry {
  double tick = 0;
  core::sim::game::PendingCommand pending;
};

// Reads a script of commands: every entry is checked before any tick runs,
// so a damaged script never plays half-way. The entries come back ordered by
// tick, those of one tick in file order; none, with `error` set, for a
// script that does not read.
std::optional<std::vector<ScriptEntry>> read_script(const std::string& path, std::string& error);

// The match of the options: a loaded one, or a new one (with its scenario
// applied); else the refusal.
std::variant<core::match_::match::Match, std::string> make_match(const MatchArgs& m);

// Steps `ticks` ticks, handing the match each script entry right before the
// step at its tick (entries below the starting tick were played before a
// save); `after(done)` runs after each step and stops the run by answering
// false.
void step_match(core::match_::match::Match& match, long ticks, const std::vector<ScriptEntry>& script,
                const std::function<bool(long)>& after);

// The match of the options after its ticks, played as `cv match` plays it
// (on `threads` workers, with the script of commands); else the refusal.
std::variant<core::match_::match::Match, std::string> play_match(const MatchArgs& m);

}  // namespace tools::cv
