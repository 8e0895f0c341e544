// The match as a whole and its players: the summary with its change
// counters, the viewer's own state and player record, the player lists,
// groups, who has been met and the relation between two slots.
//
// The relation rules here are the scripts' own and differ from the
// mirror's predicates at the edges (equal slots, slots past the list, a
// short matrix); the mirror's are used by other rules and stay as they are.

#include <cstdint>
#include <exception>
#include <limits>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/packed_string_array.hpp>

#include "client/src/game/session/mod.hpp"
#include "core/src/net/client_world.hpp"
#include "core/src/net/protocol.hpp"
#include "core/src/net/protocol_values.hpp"
#include "core/src/sim/game_settings_json.hpp"
#include "core/src/sim/player.hpp"
#include "data/src/data/nations.hpp"
#include "gd/src/session/convert.hpp"
#include "gd/src/session/session.hpp"

namespace gd::session {

using namespace godot;
namespace cw = core::net::client_world;
namespace protocol = core::net::protocol;

namespace {

// Returned by relation_of when both slots are in the player list but their cell lies past the end
// of the relations matrix. It matches none of the codes 2, 1 and 0 that is_ally, is_enemy and
// is_peace test for, so such a pair is none of the three.
constexpr std::int64_t BEYOND_MATRIX = 255;

// The optional members of the own state, always present for the scripts.
const std::vector<std::string_view>& own_state_optionals() {
  // A function-local static, built on the first call and shared by every later call from me().
  static const std::vector<std::string_view> keys{
      "holds", "missiles", "ap",      "upkeep",  "starving", "policy", "held",  "subj", "civ",
      "jail",  "rumours",  "reports", "embargo", "met",      "groups", "techs", "rare", "wonders"};
  return keys;
}

// Converts each element through gstr, keeping the container's iteration order; used for the
// player's techs, research and rare holdings.
template <class Set>
PackedStringArray texts(const Set& set) {
  PackedStringArray out;
  for (const auto& s : set) out.push_back(gstr(s));
  return out;
}

Dictionary versions_var(const cw::ClientWorld& w) {
  // Every counter is cast to the signed 64-bit integer that a Variant holds.
  const auto v = [](std::uint64_t n) { return static_cast<std::int64_t>(n); };
  Dictionary d;
  d["world"] = v(w.version);
  d["buildings"] = v(w.buildings_version);
  d["diplo"] = v(w.diplo_version);
  d["groups"] = v(w.groups_version);
  d["met"] = v(w.met_version);
  // The countries' news (public records and faiths) and the tile changes
  // (cleared forest, rotting stumps) go by other names in the mirror.
  d["countries"] = v(w.faith_version);
  d["players"] = v(w.players_version);
  d["opinions"] = v(w.opinion_version);
  d["nodes"] = v(w.nodes_version);
  d["territory"] = v(w.territory_version);
  d["vision"] = v(w.vision_version);
  d["roads"] = v(w.roads_version);
  d["tiles"] = v(w.forest_version);
  return d;
}

// The relation code of two slots, for the scripts.
std::int64_t relation_of(const cw::ClientWorld& w, std::int32_t a, std::int32_t b) {
  // Equal slots and negative slots give 0 here; is_ally answers equal slots itself before this
  // function is reached.
  if (a == b || a < 0 || b < 0) return 0;
  const std::size_t n = w.players.size();
  const auto ua = static_cast<std::size_t>(a);
  const auto ub = static_cast<std::size_t>(b);
  const bool a_in = ua < n;
  const bool b_in = ub < n;
  if (w.relations && a_in && b_in) {
    // The matrix is read row by row, n cells per row: with 4 players, a = 1 and b = 3 give cell 7;
    // a 16-entry matrix returns its byte, while a 6-entry one returns BEYOND_MATRIX.
    const std::size_t cell = ua * n + ub;
    return cell < w.relations->size() ? std::int64_t{(*w.relations)[cell]} : BEYOND_MATRIX;
  }
  // Without a matrix, two listed slots are allied (2) on the same team and at peace (0) otherwise;
  // one slot past the list gives 0, and two gives 2.
  if (a_in && b_in) return w.players[ua].info.team == w.players[ub].info.team ? 2 : 0;
  if (a_in || b_in) return 0;
  return 2;
}

}  // namespace

// Returns an empty Dictionary without a game. The end-of-game record and the settings are
// converted in separate try blocks, so a throw in one leaves only that key null and the rest is
// still filled.
Dictionary Session::world_info() const {
  if (!game) return Dictionary();
  const cw::ClientWorld& w = game->world;
  Dictionary d;
  d["you"] = std::int64_t{w.me};
  d["tick"] = w.tick;
  d["tickRate"] = w.tick_rate;
  d["mapW"] = static_cast<std::int64_t>(w.map.w);
  d["mapH"] = static_cast<std::int64_t>(w.map.h);
  d["armageddon"] = w.armageddon;
  Variant over;
  if (w.game_over) {
    try {
      // The "winners" key is passed to with_nulls alongside the converted record.
      over = with_nulls(json_var(protocol::to_value(*w.game_over), false), {"winners"});
    } catch (const std::exception&) {
      over = Variant();
    }
  }
  d["over"] = over;
  Variant settings;
  try {
    settings = json_var(core::sim::game::settings_to_value(w.settings), false);
  } catch (const std::exception&) {
    settings = Variant();
  }
  d["settings"] = settings;
  d["versions"] = versions_var(w);
  return d;
}

Variant Session::me() const {
  if (!game || !game->world.self_state) return Variant();
  try {
    // Any exception during conversion makes the whole own state null rather than a partial
    // dictionary.
    return with_nulls(json_var(protocol::to_value(*game->world.self_state), false), own_state_optionals());
  } catch (const std::exception&) {
    return Variant();
  }
}

Variant Session::self_player() const {
  if (!game || !game->world.me_player) return Variant();
  // The nation comes from the player's nation record, then from the view of the viewer's slot, and
  // otherwise stays an empty string.
  const core::sim::player::Player& p = *game->world.me_player;
  Dictionary d;
  d["index"] = std::int64_t{p.index};
  std::string_view nation;
  if (p.nation != nullptr) {
    nation = p.nation->id;
  } else if (const auto* view = game->player(game->world.me)) {
    nation = view->info.nation;
  }
  d["nation"] = gstr(nation);
  d["age"] = p.age;
  d["agePace"] = p.age_pace;
  d["researchInflation"] = p.research_inflation;
  d["pop"] = p.pop;
  d["cityCount"] = p.city_count;
  d["techs"] = texts(p.techs);
  d["researching"] = texts(p.researching);
  d["rareHeld"] = texts(p.rare_held);
  d["missileStock"] = pair_var(p.missile_stock);
  d["popCap"] = p.pop_cap();
  d["cityLimit"] = p.mods.city_limit;
  d["farmsPerCity"] = p.mods.farms_per_city;
  Dictionary mods;
  mods["supplyRadius"] = p.mods.supply_radius;
  mods["supplyHeal"] = p.mods.supply_heal;
  d["mods"] = mods;
  return d;
}

Dictionary Session::resources() const {
  if (!game) return Dictionary();
  static constexpr const char* NAMES[] = {"food", "timber", "metal", "oil", "wealth", "knowledge"};
  const auto& own = game->world.self_state;
  Dictionary d;
  for (std::size_t i = 0; i < std::size(NAMES); ++i) {
    double amount = 0;
    // The names' order is the index into own->res. Without an own state every amount is 0; with a
    // list shorter than six, the missing entries are NaN, so an absent state and a short one look
    // different.
    if (own) amount = i < own->res.size() ? own->res[i] : std::numeric_limits<double>::quiet_NaN();
    d[NAMES[i]] = amount;
  }
  return d;
}

Array Session::players() const {
  Array out;
  if (!game) return out;
  for (const cw::PlayerView& p : game->world.players) out.push_back(player_var(p));
  return out;
}

Array Session::nations() const {
  Array out;
  if (!game) return out;
  // Only the views that world.nations() yields, in its order; players() lists every view.
  for (const cw::PlayerView* p : game->world.nations()) out.push_back(player_var(*p));
  return out;
}

Dictionary Session::groups() const {
  Dictionary out;
  if (!game) return out;
  // Keyed by the group id, which each entry also repeats under "id".
  for (const auto& [id, g] : game->world.groups) {
    Dictionary d;
    d["id"] = std::int64_t{id};
    d["num"] = g.num;
    d["guard"] = std::int64_t{g.guard};
    out[std::int64_t{id}] = d;
  }
  return out;
}

Array Session::met() const {
  Array out;
  if (!game) return out;
  for (std::int32_t slot : game->world.met) out.push_back(std::int64_t{slot});
  return out;
}

std::int64_t Session::relation(std::int32_t a, std::int32_t b) const {
  return game ? relation_of(game->world, a, b) : 0;
}

bool Session::is_ally(std::int32_t a, std::int32_t b) const {
  if (!game) return false;
  // Equal slots count as allies even when negative, since this check comes before the range test.
  if (a == b) return true;
  return a >= 0 && b >= 0 && relation_of(game->world, a, b) == 2;
}

bool Session::is_enemy(std::int32_t a, std::int32_t b) const {
  // A pair whose cell is past the matrix returns 255, so it is neither enemy nor at peace.
  return game && a != b && a >= 0 && b >= 0 && relation_of(game->world, a, b) == 1;
}

bool Session::is_peace(std::int32_t a, std::int32_t b) const {
  return game && a != b && a >= 0 && b >= 0 && relation_of(game->world, a, b) == 0;
}

String Session::country_name(std::int32_t i, bool start) const {
  return game ? gstr(game->world.country_name(i, start)) : String();
}

bool Session::has_met(std::int32_t i) const { return game && game->world.has_met(i); }

bool Session::listed(std::int32_t i) const {
  // A slot outside the player list is never listed.
  if (!game || i < 0 || static_cast<std::size_t>(i) >= game->world.players.size()) return false;
  const cw::PlayerView& p = game->world.players[static_cast<std::size_t>(i)];
  // A player whose slot flag is absent or false is always listed; a slot player only once born and
  // while alive.
  if (!p.info.slot.value_or(false)) return true;
  return p.info.born.value_or(false) && p.alive;
}

String Session::player_color(std::int32_t i) const {
  // Without a game, a fixed grey colour string is returned.
  return gstr(game ? game->world.player_color(i) : std::string_view("#999999"));
}

}  // namespace gd::session
