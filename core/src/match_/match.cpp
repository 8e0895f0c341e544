#include "core/src/match_/match.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <string_view>
#include <utility>

#include "core/src/sim/commands.hpp"
#include "core/src/sim/slots.hpp"
#include "data/src/data/nations.hpp"
#include "data/src/map/terrain.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"

namespace core::match_::match {

namespace {

namespace js = ::data::util::js;
namespace terrain = ::data::map::terrain;
using sim::game::Game;

// Gives computer players to slots that came to life and runs them all.
void run_ais(Game& game, MatchAis& m) {
  for (const auto& p : game.players) {
    if (!p.ai || !p.alive || p.movement || !(p.born_at >= 0)) continue;
    const auto it = m.ai_born.find(p.index);
    if (it != m.ai_born.end() && it->second == p.born_at) continue;
    m.ai_born.insert_or_assign(p.index, p.born_at);
    ai::ai::AiPlayer fresh = ai::ai::AiPlayer::create(game, p.index, *p.ai);
    const auto same =
        std::find_if(m.ais.begin(), m.ais.end(), [&](const auto& a) { return a.core.index == p.index; });
    if (same != m.ais.end()) {
      *same = std::move(fresh);
    } else {
      m.ais.push_back(std::move(fresh));
    }
  }
  for (auto& a : m.ais) a.tick(game);
}

}  // namespace

std::optional<std::string> seat_refusal(const sim::game::GameSettings& settings) {
  const std::size_t most = terrain::max_players_for_size(settings.map_type, settings.map_size);
  if (settings.players.size() <= most) return std::nullopt;
  return "too many players for this map: " + std::to_string(settings.players.size()) + " (at most " +
         std::to_string(most) + ")";
}

std::variant<Match, std::string> Match::try_new(sim::game::GameSettings settings,
                                                std::optional<double> snapshot_every) {
  if (auto refused = seat_refusal(settings)) return std::move(*refused);
  Match m;
  m.game = Game(std::move(settings));
  MatchAis ais;
  for (std::size_t i = 0; i < m.game.settings.players.size(); ++i) {
    if (const auto level = m.game.settings.players[i].ai) {
      ais.ais.push_back(ai::ai::AiPlayer::create(m.game, static_cast<std::int32_t>(i), *level));
    }
  }
  m.ai = think(m.game, std::move(ais));
  if (m.game.settings.scenario) {
    // A copy: the settings keep the scenario as it was given, to be saved
    // and sent with them.
    const scenario::ScenarioSpec spec = *m.game.settings.scenario;
    auto applied = scenario::apply_scenario(m.game, spec);
    if (auto* error = std::get_if<scenario::ScenarioError>(&applied)) return std::move(error->text);
    m.scenario_camera = std::get<scenario::ScenarioResult>(applied).camera;
  }
  m.snapshot_every = snapshot_every.value_or(1.0);
  return m;
}

std::shared_ptr<SharedAis> Match::think(Game& game, MatchAis ais) {
  auto shared = std::make_shared<SharedAis>();
  shared->ais = std::move(ais);
  game.hooks.push_back([held = shared](Game& g) {
    const std::lock_guard guard(held->lock);
    // A planner's fatal error (a broken invariant of the world or of its
    // own state) ends the match, never only that player's turn: its state
    // and the commands it queued may be half made, so the computer players
    // are marked poisoned and the error leaves the step like any other
    // fatal error of the tick.
    try {
      run_ais(g, held->ais);
    } catch (const ::data::util::Fatal&) {
      held->ais.poisoned = true;
      throw;
    }
  });
  return shared;
}

void Match::step() {
  game.step();
  const std::span<const sim::commands::GameEvent> events(game.events);
  for (auto it = views.begin(); it != views.end(); ++it) it.value().push_events(game, events);
}

bool Match::should_snapshot() const { return std::fmod(game.tick, snapshot_every) == 0.0; }

void Match::command(std::int32_t player, sim::commands::Command command) {
  // Every kind of the command variant is one a player may send: only the
  // sender's seat is checked here.
  if (!sim::game::valid_slot(game, player)) return;
  game.issue(player, std::move(command));
}

net::snapshot::SnapshotView& Match::view(std::int32_t viewer) {
  auto it = views.find(viewer);
  if (it == views.end()) {
    net::snapshot::SnapshotView fresh;
    fresh.viewer = viewer;
    it = views.emplace(viewer, std::move(fresh)).first;
  }
  return it.value();
}

net::protocol::Snapshot Match::snapshot(std::int32_t viewer, bool full) {
  return view(viewer).build(game, full);
}

net::protocol::GameInit Match::init(std::int32_t viewer) {
  net::protocol::GameInit out;
  const bool hide_oil = net::snapshot::oil_hidden(game, viewer);
  for (const std::uint32_t id : game.nodes) {
    const sim::entities::ResourceNode& n = game.n(id);
    if (hide_oil && n.node_kind == terrain::NodeKind::oil) continue;
    out.nodes.push_back(net::snapshot::node_record(n));
  }
  view(viewer);
  if (!packed) {
    packed = net::mapcodec::pack_map(terrain::serialize_map(game.map));
    // The nodes travel apart, filtered per viewer: the map's own list would
    // show every oil field to a viewer who may not see oil yet.
    packed->nodes.clear();
  }
  out.map = *packed;
  out.settings = game.settings;
  for (const auto& p : game.players) out.players.push_back(net::snapshot::public_info(p));
  out.tick_rate = 10;
  out.snapshot_every = snapshot_every;
  out.you = viewer;
  return out;
}

}  // namespace core::match_::match
