// The army: its roster, the mix of lines an age fields, and the training of
// at most one soldier per military turn.

#include <string>
#include <utility>

#include "core/src/ai/ai.hpp"
#include "core/src/ai/stable_sort.hpp"
#include "core/src/defs.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/slots.hpp"
#include "data/src/data/units.hpp"
#include "data/src/util/js.hpp"

namespace core::ai::ai {

namespace js = ::data::util::js;
namespace entities = ::core::sim::entities;
namespace types = ::data::data::types;

namespace {

// Below this many citizens no level trains soldiers: the economy comes first.
constexpr double ARMY_CITIZEN_FLOOR = 14;
// A training building with this many items queued is busy.
constexpr std::size_t ARMY_QUEUE_LIMIT = 2;
// The caps of each line count the army as this many larger, so that a
// small army is not held to its exact shares.
constexpr double ARMY_CAP_SLACK = 4;

// The unit type a soldier fights as: a raft counts as its line's current
// variant for its owner, anything else as itself.
const types::UnitDef& army_effective_def(const entities::Unit& u, const sim::player::Player& owner) {
  if (!u.raft_of) return core::defs::unit_def(u.typ.view());
  const std::string_view line = core::defs::line_successor(u.raft_of->view(), owner.age);
  return core::defs::unit_def(owner.variant_for(line));
}

bool army_fights(const types::UnitDef& def) {
  return def.domain != types::Domain::sea && def.cls != types::UnitClass::civilian &&
         def.cls != types::UnitClass::support && def.line != "scout" && def.attack > 0;
}

}  // namespace

LentList<LineWeight> composition(double age) {
  LentList<LineWeight> mix;
  const auto add = [&](std::initializer_list<LineWeight> group) { mix->insert(mix->end(), group); };
  if (age < 4) add({{"spear", 3}, {"bow", 3}, {"lightCav", 2}});
  if (2 <= age && age < 6) add({{"heavyCav", 2}});
  if (age >= 2) add({{"siege", 1}});
  if (age >= 4) add({{"rifle", 4}});
  if (4 <= age && age < 6) add({{"bow", 1}, {"lightCav", 1}});
  if (age >= 6) add({{"mgun", 2}, {"tank", 3}, {"at", 1}, {"fighter", 1}});
  if (age >= 7) add({{"bomber", 1}, {"aa", 1}});
  return mix;
}

IdList AiCore::soldiers(const Game& game, std::int32_t player) const {
  const sim::player::Player& owner = sim::game::player_at(game, player);
  IdList out;
  for (const std::uint32_t id : game.units) {
    const entities::Unit& u = game.u(id);
    if (!u.alive || u.owner != player) continue;
    if (army_fights(army_effective_def(u, owner))) out.push_back(id);
  }
  return out;
}

IdList AiCore::army(const Game& game) const { return soldiers(game, index); }

void AiCore::train_army(const Game& game, const Ids& army) {
  const sim::player::Player& me = sim::game::player_at(game, index);
  const double citizens_now = static_cast<double>(citizen_count(game));
  const double target = js::min(ARMY_CITIZEN_FLOOR, citizen_target(game));
  const bool threatened = threat(game).has_value();
  const double cap = me.pop_cap();
  const double wanted = settings.army_base + (me.age - 1) * settings.army_per_age;
  const double members = static_cast<double>(army.size());

  const bool holding = saving(game);
  bool allowed = true;
  if (holding && !threatened) {
    const bool lenient = level == sim::player::AiLevel::easy || level == sim::player::AiLevel::moderate;
    allowed = members < (lenient ? wanted * 0.5 : wanted);
  }
  const double ships = static_cast<double>(fleet(game).size());
  if (!(citizens_now >= target) || !allowed || !(cap * settings.army_share > members + ships)) return;

  LentList<LineWeight> mix = composition(me.age);
  if (geography(game).island) {
    std::erase_if(*mix, [&](const LineWeight& lw) {
      for (const std::uint32_t b : my_buildings(game, core::defs::unit_line(lw.line).building)) {
        if (game.b(b).built) return false;
      }
      return true;
    });
  }

  // This thread's tally, emptied: it keeps its storage from turn to turn.
  thread_local LineCounts counts;
  counts.clear();
  for (const std::uint32_t id : army) counts[core::defs::unit_def(game.u(id).typ.view()).line] += 1;
  double total = 0;
  for (const LineWeight& lw : mix) total += lw.weight;
  const auto count_of = [&](std::string_view line) {
    const auto it = counts.find(line);
    return it == counts.end() ? 0.0 : it->second;
  };

  const Cost reserve = age_reserve(game, members < settings.army_base, true);
  LentList<LineWeight> order;
  order->assign(mix.begin(), mix.end());
  core::ai::stable_sort(*order, [&](const LineWeight& a, const LineWeight& b) {
    return num_ord(count_of(a.line) / a.weight, count_of(b.line) / b.weight) < 0;
  });

  for (const LineWeight& lw : order) {
    if (!::data::data::units::line_trainable(lw.line, me.age)) continue;
    if (count_of(lw.line) > lw.weight * (members + ARMY_CAP_SLACK) / total + 1) continue;
    std::optional<std::uint32_t> free;
    for (const std::uint32_t b : my_buildings(game, core::defs::unit_line(lw.line).building)) {
      const entities::Building& at = game.b(b);
      if (at.built && at.queue.size() < ARMY_QUEUE_LIMIT) {
        free = b;
        break;
      }
    }
    if (!free) continue;
    const Cost cost = me.unit_cost(me.variant_for(lw.line));
    if (!afford_with_reserve(index, game.players, cost, reserve)) continue;
    cmd(train(*free, lw.line));
    break;
  }

  if (!holding) upgrades(game, counts);
}

}  // namespace core::ai::ai
