// `cv match`: builds a match from a settings file (with its scenario, if
// any) or from command-line options, steps it headless for a number of
// ticks (handing it the commands of a script, if one is given), and
// prints a digest of the world (core::sim::digest::world_digest) with a few
// counts, one line per seat, the diplomatic state, the scenario's camera
// point and the stepping speed.

#include <oneapi/tbb/task_arena.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/src/defs.hpp"
#include "core/src/match_/match.hpp"
#include "core/src/match_/watch.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/digest.hpp"
#include "core/src/sim/diplomacy.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/opinion.hpp"
#include "core/src/sim/pacts.hpp"
#include "core/src/sim/player_setup.hpp"
#include "core/src/sim/rebellion.hpp"
#include "core/src/sim/ticks.hpp"
#include "core/src/state/mod.hpp"
#include "data/src/data/types.hpp"
#include "data/src/map/terrain.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/fnv.hpp"
#include "data/src/util/js.hpp"
#include "tools/cv/command.hpp"
#include "tools/cv/files.hpp"
#include "tools/cv/match.hpp"
#include "tools/cv/picture.hpp"

namespace {

namespace cv = tools::cv;
namespace game = core::sim::game;
namespace terrain = data::map::terrain;
namespace js = data::util::js;
using cv::MatchArgs;
using cv::parse_match_args;
using cv::read_script;
using cv::ScriptEntry;

// Printed on standard output for --help (exit 0). When parse_match_args throws, it is printed on
// standard error after the error text (exit 2).
constexpr const char* MATCH_USAGE =
    "usage: cv match [--settings FILE | --load FILE | --type T --size S --seed N --players N\n"
    "                 [--ai N] [--level L]] [--ticks N] [--threads N] [--save FILE]\n"
    "                 [--commands FILE] [--png FILE] [--snapshots] [--snapshot-dir DIR]\n"
    "                 [--mirror-every N] [--detail]\n"
    "  --settings FILE  match settings (JSON, as a lobby writes them)\n"
    "  --load FILE      resume a saved match (as --save writes it) instead\n"
    "  --save FILE      save the match after the last tick\n"
    "  --commands FILE  a script of seats' commands (JSON array of {\"tick\", \"player\",\n"
    "                   \"command\"}): each is handed to the match right before the step\n"
    "                   at that world tick, those of one tick in file order; entries\n"
    "                   below the starting tick are skipped, so a loaded match goes\n"
    "                   on with the same script\n"
    "  --png FILE       draw the world after the last tick: the terrain, each nation's\n"
    "                   territory tinted in its colour, its buildings as squares and\n"
    "                   its units as dots in its colour\n"
    "  --type           continental (default), lakes, highlands, mediterranean, world, archipelago\n"
    "  --size           tiny, small (default), medium, large, huge, gigantic\n"
    "  --seed           the match seed, a number (default 1)\n"
    "  --players        number of seats, each its own team (default 4)\n"
    "  --ai             the last N seats are computer players (default 0, at most --players)\n"
    "  --level          their level: easy, moderate (default), hard, expert\n"
    "  --ticks          ticks to step (default 300)\n"
    "  --threads        worker threads of the fog of war (default: all cores)\n"
    "  --snapshots      after every tick, build the snapshot of every seat and of a\n"
    "                   spectator (each first one full), check that none carries a\n"
    "                   unit or building its viewer may not see (else print the tick,\n"
    "                   the viewer and the id, and exit with status 1), and print\n"
    "                   per viewer the count and the wire JSON sizes, and the most\n"
    "                   events of one kind in one snapshot; each viewer's\n"
    "                   snapshots are also applied to a client mirror, compared every\n"
    "                   500 ticks with a mirror of one full snapshot: \"mirror ok\"\n"
    "                   per viewer, or at its first difference every record and\n"
    "                   field that differs, and exit status 1\n"
    "  --mirror-every N with --snapshots, compare the mirrors every N ticks instead\n"
    "                   of 500 (any N from 1; between whole seconds the parts sent\n"
    "                   once a second are compared with those of the last whole\n"
    "                   second, itself then checked too); implies --snapshots\n"
    "  --snapshot-dir DIR  with --snapshots, also write each seat's start message\n"
    "                   (start-V.json) and every snapshot's wire JSON (snap-V-T.json,\n"
    "                   viewer V at world tick T) to DIR, created on demand\n"
    "  --detail         after each seat's line, its age, citizens, stock of the six\n"
    "                   resources and its buildings by type (sites counted), types in\n"
    "                   the order they first appear in the building list\n"
    "Prints an FNV-1a 64 digest of the world after the last tick, the tick,\n"
    "the counts of players, units and buildings, per seat its units, buildings,\n"
    "kills, losses, age, population and technologies researched, the totals of\n"
    "the shots, blows, bombs, spotted submarines, missiles, interceptors,\n"
    "intercepts, booms and nukes of the run, the aircraft by flight state,\n"
    "missiles in flight and bombs falling at the end (and why the match ended, if\n"
    "it did, its winners and the tick it ended at), the diplomatic state (pairs\n"
    "at war or allied, open proposals, trade pacts with their limits and trips,\n"
    "and each seat's\n"
    "opinion of every other), per seat its foreign agitation, the funding of its\n"
    "dissidents and the last plot exposed against it (when set) and its casus belli,\n"
    "the scenario's camera point (when it names one), and the\n"
    "ticks and game seconds per wall second. While it runs, a terminal on\n"
    "standard error shows the progress there. A settings file's scenario is applied first, with its\n"
    "settling ticks, which are not counted in --ticks. With --save, also the\n"
    "saved body's length, the container's length and an FNV-1a 64 hash of the\n"
    "body, which equal matches share whatever zstd made of them. Computer players\n"
    "think on their ticks and are saved and restored with the match; they run\n"
    "their economy and their wars.\n";

}  // namespace

namespace tools::cv {

// Parses a whole number for `flag` that is no smaller than `least`. std::stol must consume the
// whole text, and an out-of-range or non-numeric value turns into the same std::invalid_argument.
// For example, with least 1, "3" gives 3, while "3.5" (stol stops after one character) and "0"
// both throw "bad value for --players: ...".
long whole(const std::string& flag, const std::string& text, long least) {
  std::size_t used = 0;
  long v = 0;
  try {
    v = std::stol(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used != text.size() || v < least) throw std::invalid_argument("bad value for " + flag + ": " + text);
  return v;
}

// Walks the words once, left to right. The four switches take no value; every other word must be
// an option followed by its value, and a later repeat of an option overwrites the earlier one.
// --help only sets a flag and parsing goes on, so a bad option anywhere still throws. The checks
// between options run only once every word is read.
MatchArgs parse_match_args(const cv::Args& args) {
  MatchArgs m;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--snapshots") {
      m.snapshots = true;
      continue;
    }
    // --snapshot-dir implies --snapshots. With no word after it, it does not match here and
    // reaches the value check below, which reports it as missing a value.
    if (a == "--snapshot-dir" && i + 1 < args.size()) {
      m.snapshot_dir = args[++i];
      m.snapshots = true;
      continue;
    }
    if (a == "--help" || a == "-h") {
      m.help = true;
      continue;
    }
    if (a == "--detail") {
      m.detail = true;
      continue;
    }
    // Every other word needs a following value word. As the last word, a word starting with "--"
    // is reported as missing its value and anything else as an unknown argument.
    if (i + 1 >= args.size())
      throw std::invalid_argument(a.rfind("--", 0) == 0 ? "missing value for " + a : "unknown argument " + a);
    // The next word is taken as the value whatever it looks like, even when it starts with "--". A
    // stray non-option word therefore swallows the word after it and is then refused at the final
    // else.
    const std::string& v = args[++i];
    if (a == "--settings") {
      m.settings_file = v;
    } else if (a == "--load") {
      m.load_file = v;
    } else if (a == "--save") {
      m.save_file = v;
    } else if (a == "--commands") {
      m.commands_file = v;
    } else if (a == "--png") {
      m.png_file = v;
    } else if (a == "--type") {
      const auto t = terrain::parse_map_type(v);
      if (!t) throw std::invalid_argument("unknown map type " + v);
      m.type = *t;
    } else if (a == "--size") {
      const auto s = terrain::parse_map_size(v);
      if (!s) throw std::invalid_argument("unknown map size " + v);
      m.size = *s;
    } else if (a == "--seed") {
      // std::stod may stop early, so `used` must reach the end of the text. A parse exception sets
      // it to 0 so that the same message is given. Any double stod accepts passes, negative and
      // fractional seeds included.
      std::size_t used = 0;
      try {
        m.seed = std::stod(v, &used);
      } catch (const std::exception&) {
        used = 0;
      }
      if (used != v.size()) throw std::invalid_argument("bad value for --seed: " + v);
    } else if (a == "--players") {
      // Seats count from 1 up. --ai may be 0 but not above --players; that is checked after all
      // words are read, so the order of the two options does not matter.
      m.players = whole(a, v, 1);
    } else if (a == "--ai") {
      m.ai = whole(a, v, 0);
    } else if (a == "--level") {
      // m.level stays an optional: whether it was set is what the --settings/--load check below
      // tests, apart from its value.
      m.level = data::util::record::parse_name<core::sim::player::AiLevel>(v);
      if (!m.level) throw std::invalid_argument("unknown level " + v);
    } else if (a == "--ticks") {
      // ticks_given records that the option appeared at all, which a given value of 0 alone could
      // not show.
      m.ticks = whole(a, v, 0);
      m.ticks_given = true;
    } else if (a == "--threads") {
      // run and play_match treat a count that is not positive as tbb::task_arena::automatic, so
      // only a given value from 1 up fixes the arena's size. The narrowing to int matches what the
      // arena takes.
      m.threads = static_cast<int>(whole(a, v, 1));
    } else if (a == "--mirror-every") {
      // Like --snapshot-dir, --mirror-every turns snapshots on, because the mirror check is only
      // built alongside the snapshot watch.
      m.mirror_every = whole(a, v, 1);
      m.snapshots = true;
    } else {
      throw std::invalid_argument("unknown argument " + a);
    }
  }
  // A save carries its own settings, so the two sources exclude each other. With neither, the
  // match is built from --type, --size, --seed and --players.
  if (m.settings_file && m.load_file) throw std::invalid_argument("--settings and --load exclude each other");
  // A settings file or a save decides its own seats.
  if ((m.settings_file || m.load_file) && (m.ai || m.level)) {
    throw std::invalid_argument("--ai and --level do not go with --settings or --load");
  }
  // Compared only when --ai was given. With --players 4, --ai 5 throws, while --ai 4 makes every
  // seat a computer.
  if (m.ai && *m.ai > m.players) throw std::invalid_argument("--ai above --players");
  return m;
}

}  // namespace tools::cv

namespace {

// The settings of the options, or the refusal text.
std::optional<game::GameSettings> settings_of(const MatchArgs& m, std::string& error) {
  // A settings file is read whole and handed to read_local_settings. A failed read and a refused
  // text both return nullopt with `error` filled. When a file is named, --type, --size, --seed and
  // --players are ignored here.
  if (m.settings_file) {
    std::ifstream in(*m.settings_file, std::ios::binary);
    if (!in) {
      error = "cannot read " + *m.settings_file;
      return std::nullopt;
    }
    std::stringstream text;
    text << in.rdbuf();
    game::LocalSettings read = game::read_local_settings(text.str());
    if (!read.settings) error = read.error;
    return read.settings;
  }
  // Without a file, each of the m.players seats gets the name "Player N", counted from 1, and a
  // team equal to its own index, so every seat is on a team of its own.
  game::GameSettings s;
  s.seed = m.seed;
  s.map_type = m.type;
  s.map_size = m.size;
  for (long i = 0; i < m.players; ++i) {
    core::sim::player::PlayerSetup seat;
    seat.name = "Player " + std::to_string(i + 1);
    seat.team = static_cast<std::int32_t>(i);
    // The last seats are the computer's, so that seat 0 stays a human's.
    if (i >= m.players - m.ai.value_or(0)) seat.ai = m.level.value_or(core::sim::player::AiLevel::moderate);
    // The test above marks seats from players - ai up as computers. With --players 4 --ai 1 that
    // bound is 3, so only seat 3 is a computer, at moderate level unless --level names another.
    // Without --ai every seat stays human.
    s.players.push_back(std::move(seat));
  }
  return s;
}

// The whole number a script entry holds under `key`, or the refusal.
std::optional<double> script_whole(const nlohmann::json& entry, const char* key, double least, double most,
                                   std::string& error) {
  // Refuses a missing key, a value that is not a JSON number, one outside [least, most], and one
  // with a fractional part. The integral test compares v with its own round trip through int64_t,
  // which is exact once the range check has passed. Example: 12.0 passes as 12, while 12.5 and the
  // string "12" both fail.
  const auto it = entry.find(key);
  if (it == entry.end()) {
    error = std::string("missing field `") + key + "`";
    return std::nullopt;
  }
  // -1 only gives v a value for non-numbers; the is_number test in the condition refuses them
  // anyway.
  const double v = it->is_number() ? it->get<double>() : -1;
  if (!it->is_number() || !(v >= least && v <= most) ||
      v != static_cast<double>(static_cast<std::int64_t>(v))) {
    error = std::string("`") + key + "` is not a whole number from " + js::num_to_string(least) + " to " +
            js::num_to_string(most);
    return std::nullopt;
  }
  return v;
}

}  // namespace

namespace tools::cv {

// Reads a script of commands: every entry is checked before any tick runs,
// so a damaged script never plays half-way. The entries come back ordered by
// tick, those of one tick in file order.
std::optional<std::vector<ScriptEntry>> read_script(const std::string& path, std::string& error) {
  // A read failure's text is passed on unchanged, while a JSON failure gets a prefix. Every later
  // refusal names the entry's index, counted from 0, and returns before the script is kept, so an
  // empty array is the only way to get an empty script.
  std::string text;
  try {
    text = cv::read_file(path);
  } catch (const std::runtime_error& e) {
    error = e.what();
    return std::nullopt;
  }
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    error = std::string("bad commands: not JSON: ") + e.what();
    return std::nullopt;
  }
  if (!doc.is_array()) {
    error = "bad commands: not an array of entries";
    return std::nullopt;
  }
  std::vector<ScriptEntry> script;
  script.reserve(doc.size());
  for (std::size_t i = 0; i < doc.size(); ++i) {
    const nlohmann::json& entry = doc[i];
    const std::string where = "bad commands: entry " + std::to_string(i) + ": ";
    if (!entry.is_object()) {
      error = where + "not an object";
      return std::nullopt;
    }
    std::string why;
    // The tick may run up to 2^53 - 1, the largest whole number a double holds exactly. The player
    // is read only once the tick has passed, so `why` describes the first field that failed. The
    // player's bound is the largest int32, the type it is cast to below.
    const auto tick = script_whole(entry, "tick", 0, 9007199254740991.0, why);
    const auto player = tick ? script_whole(entry, "player", 0, 2147483647.0, why) : std::nullopt;
    if (!player) {
      error = where + why;
      return std::nullopt;
    }
    const auto command = entry.find("command");
    if (command == entry.end()) {
      error = where + "missing field `command`";
      return std::nullopt;
    }
    // The command object is written back to text and read by the game's own command reader. A
    // script therefore accepts what that reader accepts and reports that reader's error text.
    core::sim::commands::CommandRead read = core::sim::commands::read_command(command->dump());
    if (!read.command) {
      error = where + read.error;
      return std::nullopt;
    }
    script.push_back(ScriptEntry{
        *tick, game::PendingCommand{std::move(*read.command), static_cast<std::int32_t>(*player)}});
  }
  // stable_sort keeps file order among entries of one tick, which step_match relies on when it
  // hands them over in sequence.
  std::stable_sort(script.begin(), script.end(),
                   [](const ScriptEntry& a, const ScriptEntry& b) { return a.tick < b.tick; });
  return script;
}

}  // namespace tools::cv

namespace {

// What stands between the nations: the pairs at war or allied, the open
// proposals, the trade pacts, and each seat's opinion of every other.
void print_diplomacy(const game::Game& g) {
  // Only the first min(seats, players) entries are treated as seats. Relations are printed once
  // per unordered pair (a < b), and a pair neither at war nor allied prints nothing.
  const auto seats = static_cast<std::int32_t>(std::min(g.seats, g.players.size()));
  for (std::int32_t a = 0; a < seats; ++a) {
    for (std::int32_t b = a + 1; b < seats; ++b) {
      const std::uint8_t r = g.relation(a, b);
      if (r == game::WAR) std::printf("war %d %d\n", a, b);
      if (r == game::ALLIANCE) std::printf("alliance %d %d\n", a, b);
    }
  }
  // Each proposal prints only the terms it carries, in a fixed order. Cities print as the two
  // sides' lists: for example " cities [3,7] []" is cities 3 and 7 on the first side and none on
  // the second.
  for (const auto& p : g.proposals) {
    std::string terms;
    if (p.give) terms += " give " + data::data::types::to_wire_text(*p.give);
    if (p.ask) terms += " ask " + data::data::types::to_wire_text(*p.ask);
    if (p.caravans) terms += " caravans " + js::num_to_string(*p.caravans);
    if (p.people) {
      terms += " people " + js::num_to_string(p.people->first) + " " + js::num_to_string(p.people->second);
    }
    if (p.cities) {
      terms += " cities";
      for (const auto* side : {&p.cities->first, &p.cities->second}) {
        terms += " [";
        for (std::size_t i = 0; i < side->size(); ++i) terms += (i ? "," : "") + std::to_string((*side)[i]);
        terms += "]";
      }
    }
    std::printf("proposal %d %d %s since %s%s\n", p.from, p.to,
                std::string(data::util::record::name_of(p.kind)).c_str(), js::num_to_string(p.tick).c_str(),
                terms.c_str());
  }
  // Each pact prints both directions: side 0's goods, then side 1's after a slash, with "nothing"
  // for a side that sends none. Limits and trips follow in the same side order.
  for (const auto& pact : g.pacts) {
    std::string sends;
    for (std::size_t side = 0; side < 2; ++side) {
      sends += side == 0 ? " sends " : " / ";
      sends += pact.send[side] ? data::data::types::to_wire_text(*pact.send[side]) : std::string("nothing");
    }
    std::printf("pact %d %d since %s%s limits %s %s trips %s %s\n", pact.a, pact.b,
                js::num_to_string(pact.since).c_str(), sends.c_str(),
                js::num_to_string(pact.limit[0]).c_str(), js::num_to_string(pact.limit[1]).c_str(),
                js::num_to_string(pact.trips[0]).c_str(), js::num_to_string(pact.trips[1]).c_str());
  }
  // Opinion is taken per direction: the line for seat a lists a's opinion of every other seat b,
  // rounded. b's opinion of a appears on b's own line.
  for (std::int32_t a = 0; a < seats; ++a) {
    std::string line;
    for (std::int32_t b = 0; b < seats; ++b) {
      if (b == a) continue;
      line += " " + std::to_string(b) + ":" +
              js::num_to_string(js::round(core::sim::opinion::opinion_of(g, a, b)));
    }
    std::printf("opinion %d%s\n", a, line.c_str());
  }
}

// A seat's age, its living citizens, its stock (whole parts) and its
// living buildings by type, sites counted, types in order of first
// appearance in the building list.
void print_seat_detail(const game::Game& g, std::int32_t seat) {
  // .at() throws std::out_of_range for a seat beyond the player list. Citizens are living units of
  // this seat whose type is exactly "citizen".
  const auto& p = g.players.at(static_cast<std::size_t>(seat));
  std::size_t citizens = 0;
  for (const auto id : g.units) {
    const auto& u = g.u(id);
    if (u.alive && u.owner == seat && u.typ.view() == "citizen") ++citizens;
  }
  std::string stock;
  // The names are matched to p.res by index, so this order must follow the order of the player's
  // stock. Each amount prints rounded down, so 301.9 prints as 301.
  constexpr std::array<const char*, 6> names{"food", "timber", "metal", "oil", "wealth", "knowledge"};
  for (std::size_t r = 0; r < names.size(); ++r)
    stock += std::string(r ? " " : "") + names[r] + " " + js::num_to_string(std::floor(p.res[r]));
  // A linear search keeps types in first-seen order. For example, a building list of house, farm,
  // house prints " house 2 farm 1".
  std::vector<std::pair<std::string_view, std::size_t>> kinds;
  for (const auto id : g.buildings) {
    const auto& b = g.b(id);
    if (!b.alive || b.owner != seat) continue;
    auto it =
        std::find_if(kinds.begin(), kinds.end(), [&](const auto& k) { return k.first == b.typ.view(); });
    if (it == kinds.end()) {
      kinds.emplace_back(b.typ.view(), 1);
    } else {
      ++it->second;
    }
  }
  std::string built;
  for (const auto& [type, n] : kinds) built += " " + std::string(type) + " " + std::to_string(n);
  std::printf("  age %s, citizens %zu, stock %s, buildings%s\n", js::num_to_string(p.age).c_str(), citizens,
              stock.c_str(), built.c_str());
}

// What meddling left on each seat: its foreign agitation, the funding of
// its dissidents and the last plot exposed against it while they are set,
// and the casus belli it holds.
void print_meddling(const game::Game& g) {
  // Dissidents print only while dissidents_until is above 0, and the plot only when
  // plot_exposed_at is 0 or more; values at or below those bounds count as unset. Every casus
  // belli prints with its slot and its end tick.
  for (std::size_t i = 0; i < g.players.size() && i < g.seats; ++i) {
    const auto& p = g.players[i];
    std::string line = "meddling " + std::to_string(i) + " foreign " + js::num_to_string(p.foreign);
    if (p.dissidents_until > 0) line += " dissidents until " + js::num_to_string(p.dissidents_until);
    if (p.plot_exposed_at >= 0) line += " plot exposed at " + js::num_to_string(p.plot_exposed_at);
    for (const auto& [slot, until] : p.casus_belli)
      line += " casus belli " + std::to_string(slot) + " until " + js::num_to_string(until);
    std::printf("%s\n", line.c_str());
  }
}

// The digest, the tick, the counts, and one line per seat: its living
// units and buildings, and the units it killed and lost.
void print_world(const game::Game& g, std::uint64_t digest, bool detail) {
  // The totals count every living unit and building. The per-seat tallies count only owners inside
  // the player list, so a negative owner adds to the total but to no seat line.
  std::size_t units = 0, buildings = 0;
  std::vector<std::size_t> own_units(g.players.size()), own_buildings(g.players.size());
  for (const auto id : g.units) {
    const auto& u = g.u(id);
    if (!u.alive) continue;
    ++units;
    if (u.owner >= 0 && static_cast<std::size_t>(u.owner) < g.players.size())
      ++own_units[static_cast<std::size_t>(u.owner)];
  }
  for (const auto id : g.buildings) {
    const auto& b = g.b(id);
    if (!b.alive) continue;
    ++buildings;
    if (b.owner >= 0 && static_cast<std::size_t>(b.owner) < g.players.size())
      ++own_buildings[static_cast<std::size_t>(b.owner)];
  }
  std::printf("digest %016llx\n", static_cast<unsigned long long>(digest));
  // g.tick is a double, printed without decimals. Players and seats are printed separately,
  // because only entries that are both a player and a seat get a line below.
  std::printf("tick %.0f\nplayers %zu (seats %zu)\nunits %zu\nbuildings %zu\n", g.tick, g.players.size(),
              g.seats, units, buildings);
  for (std::size_t i = 0; i < g.players.size() && i < g.seats; ++i) {
    const auto& p = g.players[i];
    // p.ai is set only for computer seats; its level's name is appended after the player's name.
    const std::string computer =
        p.ai ? " (computer, " + std::string(data::util::record::name_of(*p.ai)) + ")" : std::string();
    std::printf(
        "player %zu %s%s: units %zu, buildings %zu, kills %s, losses %s, age %s, population %s, technologies "
        "%zu\n",
        i, p.name.c_str(), computer.c_str(), own_units[i], own_buildings[i],
        js::num_to_string(p.stats.kills).c_str(), js::num_to_string(p.stats.losses).c_str(),
        js::num_to_string(p.age).c_str(), js::num_to_string(p.pop).c_str(), p.techs.size());
    if (detail) print_seat_detail(g, static_cast<std::int32_t>(i));
  }
}

// A negative viewer id prints as the spectator; any other id prints as "player N".
std::string viewer_name(std::int32_t viewer) {
  return viewer < 0 ? std::string("spectator") : "player " + std::to_string(viewer);
}

// Per viewer of --snapshots: how many snapshots, the mean and largest wire
// size of the change-only ones, and the size of the first, full one; then
// the most events of one kind that one snapshot carried.
void print_snapshots(const core::match_::watch::SnapshotWatch& watch) {
  // One line for each viewer the watch recorded sizes for; change_mean is printed rounded to whole
  // bytes.
  for (const auto& v : watch.sizes) {
    const std::string who = viewer_name(v.viewer);
    std::printf(
        "snapshots %s: %llu, change-only mean %.0f bytes, largest %llu bytes, first full %llu bytes\n",
        who.c_str(), static_cast<unsigned long long>(v.count), v.change_mean(),
        static_cast<unsigned long long>(v.change_largest), static_cast<unsigned long long>(v.first_full));
  }
  // A peak count of 0 means no snapshot carried any event. The kind is a string_view, printed with
  // an explicit length because it need not end in a NUL.
  const core::match_::watch::EventPeak& peak = watch.most_events;
  if (peak.count == 0) {
    std::printf("events per snapshot: none\n");
    return;
  }
  const std::string who = viewer_name(peak.viewer);
  std::printf("events per snapshot: at most %zu of one kind (%.*s, %s, tick %s)\n", peak.count,
              static_cast<int>(peak.kind.size()), peak.kind.data(), who.c_str(),
              js::num_to_string(peak.tick).c_str());
}

// What the run raised, counted tick by tick: shots (hits, misses, and the
// numbered guns of drill volleys), blows, bombs, submarines spotted,
// missiles, interceptors (hits, misses), intercepts, booms and nukes.
struct EventTotals {
  std::uint64_t shots = 0, shot_hits = 0, shot_misses = 0, volleys = 0;
  std::uint64_t blows = 0, bombs = 0, spotted = 0, missiles = 0;
  std::uint64_t interceptors = 0, interceptor_hits = 0, interceptor_misses = 0;
  std::uint64_t intercepts = 0, booms = 0, nukes = 0, captures = 0;

  // Called once per tick with that tick's events, so the totals add up across the run. Shots and
  // interceptors are split further. Every other event holds one alternative of the variant, so at
  // most one holds_alternative test in the else branch adds 1, and kinds not listed add nothing.
  void count(const std::vector<core::sim::commands::GameEvent>& events) {
    namespace ev = core::sim::commands::ev;
    for (const auto& e : events) {
      if (const auto* shot = std::get_if<ev::Shot>(&e)) {
        ++shots;
        // A shot without a miss field counts as a hit. A shot that carries a gun number also
        // counts as a volley, so volleys are a part of shots, not added to them.
        ++(shot->miss.value_or(false) ? shot_misses : shot_hits);
        if (shot->gun) ++volleys;
      } else if (const auto* i = std::get_if<ev::Interceptor>(&e)) {
        ++interceptors;
        ++(i->hit ? interceptor_hits : interceptor_misses);
      } else {
        blows += std::holds_alternative<ev::Blow>(e);
        bombs += std::holds_alternative<ev::Bomb>(e);
        spotted += std::holds_alternative<ev::Spotted>(e);
        missiles += std::holds_alternative<ev::Missile>(e);
        intercepts += std::holds_alternative<ev::Intercept>(e);
        booms += std::holds_alternative<ev::Boom>(e);
        nukes += std::holds_alternative<ev::Nuke>(e);
        captures += std::holds_alternative<ev::Captured>(e);
      }
    }
  }

  // Prints one line in counting order; each count is cast to unsigned long long to match %llu.
  void print() const {
    std::printf(
        "events shots %llu (hits %llu, misses %llu, volleys %llu), blows %llu, bombs %llu, spotted %llu, "
        "missiles %llu, interceptors %llu (hits %llu, misses %llu), intercepts %llu, booms %llu, nukes "
        "%llu, captures %llu\n",
        static_cast<unsigned long long>(shots), static_cast<unsigned long long>(shot_hits),
        static_cast<unsigned long long>(shot_misses), static_cast<unsigned long long>(volleys),
        static_cast<unsigned long long>(blows), static_cast<unsigned long long>(bombs),
        static_cast<unsigned long long>(spotted), static_cast<unsigned long long>(missiles),
        static_cast<unsigned long long>(interceptors), static_cast<unsigned long long>(interceptor_hits),
        static_cast<unsigned long long>(interceptor_misses), static_cast<unsigned long long>(intercepts),
        static_cast<unsigned long long>(booms), static_cast<unsigned long long>(nukes),
        static_cast<unsigned long long>(captures));
  }
};

// The road of the risings: every rebel event of the run with its tick, and
// where each rising stands at the end. Printed only when there was one.
struct RebelRoad {
  std::vector<std::pair<double, core::sim::commands::ev::Rebel>> events;

  // Called after each step with the game's current events. Each rebel event is stored with the
  // tick the world reached after that step, so the list is in run order.
  void count(const game::Game& g) {
    for (const auto& e : g.events) {
      if (const auto* r = std::get_if<core::sim::commands::ev::Rebel>(&e)) events.emplace_back(g.tick, *r);
    }
  }

  // Nothing prints in a run without rebel events, even if risings stand from before. Otherwise the
  // events print in order, with "-" for a rebel event without a `to`, followed by every movement's
  // stage at the end.
  void print(const game::Game& g) const {
    if (events.empty()) return;
    for (const auto& [tick, r] : events) {
      std::printf("rebel %s %s slot %d parent %d to %s\n", js::num_to_string(tick).c_str(),
                  std::string(data::util::record::name_of(r.kind)).c_str(), r.slot, r.parent,
                  r.to ? std::to_string(*r.to).c_str() : "-");
    }
    for (const core::sim::rebellion::Movement& m : g.movements) {
      std::printf("rising %d parent %d stage %s\n", m.slot, m.parent,
                  std::string(data::util::record::name_of(m.stage)).c_str());
    }
  }
};

// What is in the air at the end: aircraft by flight state, missiles in
// flight, bombs waiting to drop and bombers' hits still to land; and why
// the match ended, if it did.
void print_in_the_air(const game::Game& g) {
  // Four flight states, indexed by the unit's air_state in the order parked, takeoff, flight,
  // landing; .at throws std::out_of_range for a state outside them. Only living air units that
  // have a definition count.
  std::array<std::size_t, 4> states{};
  for (const auto id : g.units) {
    const auto& u = g.u(id);
    if (u.alive && u.def != nullptr && u.def->domain == data::data::types::Domain::air)
      ++states.at(static_cast<std::size_t>(u.air_state));
  }
  std::size_t bomber_hits = 0;
  // A pending hit counts as a bomber's when its unit type resolves to a definition whose
  // projectile is a bomb. Hits without a type, or with a type that has no definition, are skipped.
  for (const auto& h : g.hits) {
    const auto* def = h.unit_type ? core::defs::unit_def_opt(h.unit_type->view()) : nullptr;
    if (def != nullptr && def->projectile == data::data::types::ProjectileKind::bomb) ++bomber_hits;
  }
  std::printf("aircraft parked %zu, takeoff %zu, flight %zu, landing %zu\n", states[0], states[1], states[2],
              states[3]);
  std::printf("strikes in flight %zu\nbombs drops %zu, bomber hits pending %zu\n", g.strikes.size(),
              g.drops.size(), bomber_hits);
  // The winner lines list every seat whose team equals winner_team, so a team of several seats
  // names several players.
  if (!g.over) return;
  std::printf("over %s, winning team %d\n", g.win_reason.c_str(), g.winner_team);
  for (std::size_t i = 0; i < g.players.size() && i < g.seats; ++i) {
    if (g.players[i].team == g.winner_team)
      std::printf("winner player %zu %s\n", i, g.players[i].name.c_str());
  }
}

// A game time as h:mm:ss, or m:ss under an hour.
std::string clock_text(double seconds) {
  // Negative times clamp to 0:00, and fractions of a second are dropped. Example: 3725 s is 1 h, 2
  // min, 5 s, printed "1:02:05"; 125 s prints "2:05".
  const auto whole_seconds = static_cast<long long>(std::max(0.0, seconds));
  const long long h = whole_seconds / 3600, m = whole_seconds / 60 % 60, sec = whole_seconds % 60;
  char buf[48];
  if (h > 0) {
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", h, m, sec);
  } else {
    std::snprintf(buf, sizeof buf, "%lld:%02lld", m, sec);
  }
  return buf;
}

// The one-line progress display of a long run: ticks done of the total, the
// game time, game seconds per wall second and an estimate of the time left,
// redrawn four times a second on standard error while it is a terminal.
// Pipes and files never see it, and standard output is left alone.
class Progress {
 public:
  // The line is shown only when there are ticks to do and standard error is a terminal, so
  // redirected output never receives the escape codes.
  explicit Progress(long total) : total_(total), shown_(total > 0 && ::isatty(STDERR_FILENO) == 1) {}

  void after(long done, double world_tick) {
    if (!shown_) return;
    const auto now = std::chrono::steady_clock::now();
    // At most one redraw per 250 ms of wall time. last_ starts at start_, so the first line
    // appears after a quarter second, not on the first tick.
    if (now - last_ < std::chrono::milliseconds(250)) return;
    last_ = now;
    const double wall = std::chrono::duration<double>(now - start_).count();
    const double game = static_cast<double>(done) * core::sim::ticks::TICK_SECONDS;
    // Speed is game seconds per wall second since construction, and the time left is the remaining
    // ticks' game time divided by that speed. If the remaining ticks come to 50 game seconds at a
    // speed of 10, 5 wall seconds are left, shown as "0:05". At speed 0 the estimate shows "?".
    const double speed = wall > 0 ? game / wall : 0;
    const double left_game = static_cast<double>(total_ - done) * core::sim::ticks::TICK_SECONDS;
    const std::string left = speed > 0 ? clock_text(left_game / speed) : std::string("?");
    // \r returns to the start of the line and ESC [K erases it, so each redraw overwrites the
    // last. The game clock shows the world tick, which runs ahead of `done` for a loaded match.
    std::fprintf(stderr, "\r\033[Ktick %ld of %ld, game %s, %.1f game-s per wall-s, %s left", done, total_,
                 clock_text(world_tick * core::sim::ticks::TICK_SECONDS).c_str(), speed, left.c_str());
    std::fflush(stderr);
    drawn_ = true;
  }

  // Clears the line, so that what follows starts on a clean one.
  void finish() {
    // Nothing is written if no line was ever drawn, so a short run leaves standard error
    // untouched.
    if (!drawn_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
  }

 private:
  long total_;
  bool shown_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point last_ = start_;
};

// The world after the last tick: the map's terrain, each tile of a nation's
// territory tinted in its colour, buildings as squares of their footprint
// with a dark rim and units as dots, both in their owner's colour.
void draw_world(const game::Game& g, const std::string& path) {
  // The terrain picture fixes px, the pixels per tile. Colours are parsed once per player so that
  // owner ids index them directly; an owner outside that list is not drawn.
  cv::Picture pic = cv::terrain_picture(g.map);
  std::vector<cv::Rgb> colours;
  colours.reserve(g.players.size());
  for (const auto& p : g.players) colours.push_back(cv::parse_colour(p.color));
  const auto colour_of = [&](std::int32_t owner) -> std::optional<cv::Rgb> {
    if (owner < 0 || static_cast<std::size_t>(owner) >= colours.size()) return std::nullopt;
    return colours[static_cast<std::size_t>(owner)];
  };
  for (std::uint64_t tz = 0; tz < g.map.h; ++tz) {
    for (std::uint64_t tx = 0; tx < g.map.w; ++tx) {
      // Territory is sampled at each tile's centre and blended at 0.4 over every pixel of that
      // tile. Buildings, then units, are drawn on top, so later layers cover earlier ones.
      const auto c =
          colour_of(g.territory_owner(static_cast<double>(tx) + 0.5, static_cast<double>(tz) + 0.5));
      if (!c) continue;
      for (std::uint64_t y = tz * pic.px; y < (tz + 1) * pic.px; ++y) {
        for (std::uint64_t x = tx * pic.px; x < (tx + 1) * pic.px; ++x) pic.tint(x, y, *c, 0.4);
      }
    }
  }
  const auto px = static_cast<double>(pic.px);
  for (const auto id : g.buildings) {
    const auto& b = g.b(id);
    const auto c = colour_of(b.owner);
    if (!b.alive || !c) continue;
    const auto x0 = static_cast<std::int64_t>(b.tx * px), z0 = static_cast<std::int64_t>(b.tz * px);
    // A footprint is at least 2 pixels wide even at small scales. The first fill is one pixel
    // larger on every side, which leaves a dark rim around the coloured square.
    const auto s = std::max<std::int64_t>(2, static_cast<std::int64_t>(b.size * px));
    pic.fill(x0 - 1, z0 - 1, x0 + s + 1, z0 + s + 1, {20, 20, 20});
    pic.fill(x0, z0, x0 + s, z0 + s, *c);
  }
  // The dot reaches r = px / 2 pixels (at least 1) either side of the unit's position. With 4
  // pixels per tile, r is 2 and the dot spans from x - 2 to x + 2.
  const std::int64_t r = std::max<std::int64_t>(1, static_cast<std::int64_t>(pic.px / 2));
  for (const auto id : g.units) {
    const auto& u = g.u(id);
    const auto c = colour_of(u.owner);
    if (!u.alive || !c) continue;
    const auto x = static_cast<std::int64_t>(u.x * px), z = static_cast<std::int64_t>(u.z * px);
    pic.fill(x - r, z - r, x + r, z + r, *c);
  }
  pic.write(path);
}

// Each seat's start message, as the server sends it, into `dir`.
void write_starts(core::match_::match::Match& match, const std::string& dir) {
  // Creates the directory and its parents on demand. Writes one start-V.json per seat from 0, in
  // the wire JSON built from match.init for that viewer; the spectator gets no start file.
  std::filesystem::create_directories(dir);
  for (std::size_t seat = 0; seat < match.game.seats; ++seat) {
    const auto viewer = static_cast<std::int32_t>(seat);
    const std::string wire = core::net::protocol::write_json(
        core::net::protocol::ServerMsg{core::net::protocol::server::Start{match.init(viewer)}});
    tools::cv::write_file(std::filesystem::path(dir) / ("start-" + std::to_string(viewer) + ".json"),
                          wire.data(), wire.size());
  }
}

}  // namespace

namespace tools::cv {

// With --load the save's bytes are restored, and a read failure or a StateError returns its text.
// Otherwise settings_of builds the settings and Match::try_new makes the match. Any refusal comes
// back as the string alternative.
std::variant<core::match_::match::Match, std::string> make_match(const MatchArgs& m) {
  if (m.load_file) {
    std::string bytes;
    try {
      bytes = cv::read_file(*m.load_file);
    } catch (const std::runtime_error& e) {
      return std::string(e.what());
    }
    auto restored =
        core::state::restore(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    if (auto* e = std::get_if<core::state::StateError>(&restored)) return e->text();
    return std::move(std::get<core::match_::match::Match>(restored));
  }
  std::string error;
  const std::optional<game::GameSettings> settings = settings_of(m, error);
  if (!settings) return error;
  return core::match_::match::Match::try_new(*settings, std::nullopt);
}

void step_match(core::match_::match::Match& match, long ticks, const std::vector<ScriptEntry>& script,
                const std::function<bool(long)>& after) {
  // Entries for ticks the world has already passed are skipped first, so a loaded match resumes
  // the same script where it left off.
  std::size_t next = 0;
  while (next < script.size() && script[next].tick < match.game.tick) ++next;
  for (long t = 0; t < ticks; ++t) {
    // Before each step, every entry for exactly the current world tick is queued, in script order,
    // as a pending command of its seat; entries for later ticks wait.
    for (; next < script.size() && script[next].tick == match.game.tick; ++next)
      match.game.pending_commands.push_back(script[next].pending);
    match.game.step();
    // `after` receives the number of steps done so far, from 1 to ticks. Returning false stops
    // stepping at once.
    if (!after(t + 1)) return;
  }
}

// The script is read before the arena starts, so a bad script refuses the run before any match is
// built. Building and stepping run inside the arena so that TBB work is bounded by --threads.
// Nothing is printed; the caller gets the stepped match or the refusal text.
std::variant<core::match_::match::Match, std::string> play_match(const MatchArgs& m) {
  std::vector<ScriptEntry> script;
  if (m.commands_file) {
    std::string error;
    auto read = read_script(*m.commands_file, error);
    if (!read) return error;
    script = std::move(*read);
  }
  tbb::task_arena arena(m.threads > 0 ? m.threads : tbb::task_arena::automatic);
  std::variant<core::match_::match::Match, std::string> made = std::string();
  arena.execute([&] {
    made = make_match(m);
    if (auto* match = std::get_if<core::match_::match::Match>(&made))
      step_match(*match, m.ticks, script, [](long) { return true; });
  });
  return made;
}

}  // namespace tools::cv

namespace {

// What a save wrote: the lengths and the body's hash.
struct Saved {
  std::size_t body = 0;
  std::size_t container = 0;
  std::uint64_t hash = 0;
};

// Writes the match to `path` through `path.tmp` and a rename.
std::optional<Saved> save(const core::match_::match::Match& match, const std::string& path,
                          std::string& error) {
  // The packed container is unpacked again at once, so the hashed body is the one a later restore
  // would read, and the hash does not depend on how the compression came out. An unpack failure is
  // reported before anything is written.
  const core::state::RawState raw = core::state::capture(match);
  const std::vector<std::uint8_t> bytes = raw.pack_level(3);
  const auto unpacked = core::state::unpack(bytes);
  if (const auto* e = std::get_if<core::state::StateError>(&unpacked)) {
    error = e->text();
    return std::nullopt;
  }
  const std::vector<std::uint8_t>& body = std::get<0>(unpacked).second;
  data::util::fnv::Fnv fnv;
  fnv.bytes(body.data(), body.size());
  try {
    cv::write_file(path, bytes.data(), bytes.size());
  } catch (const std::runtime_error& e) {
    error = e.what();
    return std::nullopt;
  }
  // body and container are the unpacked and packed lengths, in that order.
  return Saved{body.size(), bytes.size(), fnv.h};
}

int run(const MatchArgs& m) {
  // All the work runs inside this arena, and its results leave the lambda through the locals
  // declared here. Printing happens only afterwards, outside the arena.
  tbb::task_arena arena(m.threads > 0 ? m.threads : tbb::task_arena::automatic);
  double per_second = 0;
  std::uint64_t digest = 0;
  std::variant<core::match_::match::Match, std::string> made = std::string();
  std::optional<Saved> saved;
  std::string save_error;
  std::string png_error;
  std::optional<double> ended_at;
  std::vector<ScriptEntry> script;
  std::optional<core::match_::watch::SnapshotWatch> watch;
  std::optional<core::match_::watch::MirrorCheck> mirrors;
  std::optional<core::match_::watch::Breach> breach;
  EventTotals totals;
  RebelRoad road;
  if (m.commands_file) {
    std::string error;
    auto read = read_script(*m.commands_file, error);
    if (!read) {
      std::fprintf(stderr, "cv match: %s\n", error.c_str());
      return 1;
    }
    script = std::move(*read);
  }
  arena.execute([&] {
    // The match applies the settings' scenario, with its settling ticks,
    // before the timed ticks start.
    made = make_match(m);
    auto* match = std::get_if<core::match_::match::Match>(&made);
    if (match == nullptr) return;
    if (m.snapshots) {
      // The mirror check is built on the watch, so the watch is placed first. Each snapshot the
      // watch builds is applied to its viewer's mirror and, with --snapshot-dir, also written as
      // snap-V-T.json.
      watch.emplace(*match);
      mirrors.emplace(*match, *watch);
      mirrors->every = m.mirror_every;
      watch->on_snapshot = [&](std::int32_t viewer, const core::net::protocol::Snapshot& snap,
                               const std::string& wire) {
        mirrors->apply(viewer, wire);
        if (m.snapshot_dir) {
          const std::string name =
              "snap-" + std::to_string(viewer) + "-" + js::num_to_string(snap.tick) + ".json";
          tools::cv::write_file(std::filesystem::path(*m.snapshot_dir) / name, wire.data(), wire.size());
        }
      };
      // Start files are written before any tick is stepped.
      if (m.snapshot_dir) write_starts(*match, *m.snapshot_dir);
    }
    const auto t0 = std::chrono::steady_clock::now();
    Progress progress(m.ticks);
    // ended_at records only an ending that happens during these ticks, so a loaded match that was
    // already over is not reported as ending.
    const bool over_before = match->game.over;
    step_match(*match, m.ticks, script, [&](long done) {
      // The mirror check's clock advances by 100 each tick, before that tick's checks.
      if (mirrors) mirrors->now += 100;
      // Once a breach is found, no further watch checks run and the callback returns false.
      // Stepping stops at that tick, and none of that tick's events are counted.
      if (watch && !breach) breach = watch->after_tick(*match);
      if (breach) return false;
      totals.count(match->game.events);
      road.count(match->game);
      // Every 500 ticks (or --mirror-every).
      if (mirrors) mirrors->after_tick(*match);
      progress.after(done, match->game.tick);
      if (match->game.over && !over_before && !ended_at) ended_at = match->game.tick;
      return true;
    });
    // A breach skips timing, digest, save and picture; run then reports it and returns 1.
    if (breach) return;
    progress.finish();
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // t0 is taken after make_match, so the rate covers only the timed ticks, not building the
    // match or the scenario's settling ticks.
    per_second = secs > 0 ? static_cast<double>(m.ticks) / secs : 0;
    digest = core::sim::digest::world_digest(match->game);
    // Save and picture failures are kept as text rather than thrown, and are reported once the
    // arena has returned.
    if (m.save_file) saved = save(*match, *m.save_file, save_error);
    if (m.png_file) {
      try {
        draw_world(match->game, *m.png_file);
      } catch (const std::runtime_error& e) {
        png_error = e.what();
      }
    }
  });
  // Failures are checked in this order: refused match, breach, failed save, failed picture. Each
  // returns 1 before anything of the world is printed.
  if (const auto* refused = std::get_if<std::string>(&made)) {
    std::fprintf(stderr, "cv match: %s\n", refused->c_str());
    return 1;
  }
  if (breach) {
    std::printf("snapshot breach: tick %s, viewer %d, id %u\n", js::num_to_string(breach->tick).c_str(),
                breach->viewer, breach->id);
    return 1;
  }
  if (m.save_file && !saved) {
    std::fprintf(stderr, "cv match: %s\n", save_error.c_str());
    return 1;
  }
  if (!png_error.empty()) {
    std::fprintf(stderr, "cv match: %s\n", png_error.c_str());
    return 1;
  }
  const core::match_::match::Match& match = std::get<core::match_::match::Match>(made);
  const game::Game& g = match.game;
  print_world(g, digest, m.detail);
  road.print(g);
  totals.print();
  print_in_the_air(g);
  if (ended_at) {
    std::printf("ended at tick %s (game time %s)\n", js::num_to_string(*ended_at).c_str(),
                clock_text(*ended_at * core::sim::ticks::TICK_SECONDS).c_str());
  }
  print_diplomacy(g);
  print_meddling(g);
  if (match.scenario_camera) {
    std::printf("camera %s %s\n", js::num_to_string(match.scenario_camera->x).c_str(),
                js::num_to_string(match.scenario_camera->z).c_str());
  }
  if (saved) {
    std::printf("saved %s: body %zu bytes, container %zu bytes\nbody hash %016llx\n", m.save_file->c_str(),
                saved->body, saved->container, static_cast<unsigned long long>(saved->hash));
  }
  if (watch) print_snapshots(*watch);
  // Every viewer's mirror result is printed before the exit status is chosen, so one difference
  // does not hide another. Any difference gives status 1.
  bool mirrors_ok = true;
  if (mirrors) {
    for (std::size_t i = 0; i < mirrors->viewers.size(); ++i) {
      const std::int32_t v = mirrors->viewers[i];
      const std::string who = viewer_name(v);
      if (mirrors->differences[i].empty()) {
        std::printf("mirror ok %s\n", who.c_str());
      } else {
        std::printf("mirror differs %s: %s\n", who.c_str(), mirrors->differences[i].c_str());
        mirrors_ok = false;
      }
    }
  }
  if (m.png_file) std::printf("wrote %s\n", m.png_file->c_str());
  // Ticks per second over the timed stepping; multiplied by TICK_SECONDS, it gives game seconds
  // per wall second.
  std::printf("ticks per second %.0f\n", per_second);
  std::printf("game seconds per wall second %.1f\n", per_second * core::sim::ticks::TICK_SECONDS);
  return mirrors_ok ? 0 : 1;
}

// Parse errors return 2 and print the usage. A data::util::Fatal raised while building, stepping
// or saving is reported as an internal error and returns 1; other exceptions reach main.
int run_match(const cv::Args& args) {
  MatchArgs m;
  try {
    m = parse_match_args(args);
  } catch (const std::invalid_argument& e) {
    std::fprintf(stderr, "cv match: %s\n\n%s", e.what(), MATCH_USAGE);
    return 2;
  }
  if (m.help) {
    std::fputs(MATCH_USAGE, stdout);
    return 0;
  }
  try {
    return run(m);
  } catch (const data::util::Fatal& e) {
    std::fprintf(stderr, "cv match: internal error: %s\n", e.what());
    return 1;
  }
}

const cv::Register match_command{
    "match", "build a match and step it headless, printing a digest of the world", run_match};

}  // namespace
