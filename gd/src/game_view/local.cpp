// The view's two sources of a match: its own local match, stepped by the
// frame, and an attached session. Also the camera's report of what it sees,
// the jump forward of the own match, and the read-only queries through which
// development scripts find units and places in it.

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <godot_cpp/classes/directional_light3d.hpp>
#include <godot_cpp/core/error_macros.hpp>

#include "client/src/game/session/mod.hpp"
#include "core/src/match_/match.hpp"
#include "core/src/net/client_world.hpp"
#include "core/src/sim/game_settings.hpp"
#include "data/src/util/js.hpp"
#include "gd/src/entities/mod.hpp"
#include "gd/src/forest.hpp"
#include "gd/src/game_view/mod.hpp"
#include "gd/src/layers/layers.hpp"
#include "gd/src/look.hpp"
#include "gd/src/meshes/library.hpp"
#include "gd/src/session/session.hpp"
#include "gd/src/terrain.hpp"

namespace gd::game_view {

namespace {

namespace cw = core::net::client_world;
using core::match_::match::Match;

// One script call may not hold the main thread for ever: about 2.8 game
// hours at most.
constexpr std::int32_t MOST_TICKS = 100000;
// Passed to terrain->ensure_view along with the visible rectangle on each update_view.
constexpr std::size_t VIEW_CHUNKS = 6;
// (-1, -1) marks "nothing found" for the Vector2 queries below.
const godot::Vector2 NOT_FOUND(-1, -1);

// Converts through UTF-8 so script text compares with the mirror's std::string fields.
std::string std_text(const godot::String& s) { return std::string(s.utf8().get_data()); }

// Ground positions as (x, z); the doubles narrow to float.
godot::Vector2 ground_point(double x, double z) {
  return godot::Vector2(static_cast<float>(x), static_cast<float>(z));
}

// The owner's mirrored units of exactly that line, in storage order.
template <class Each>
void units_of_line(const cw::ClientWorld& world, std::int32_t owner, const std::string& line, Each&& each) {
  // Units without a definition are skipped.
  for (const cw::CUnit& u : world.units)
    if (u.owner == owner && u.def != nullptr && u.def->line == line) each(u);
}

// The owner's unit of that line with the smallest id.
const cw::CUnit* first_of_line(const cw::ClientWorld* world, std::int32_t owner, const godot::String& line) {
  if (world == nullptr) return nullptr;
  const cw::CUnit* best = nullptr;
  units_of_line(*world, owner, std_text(line), [&](const cw::CUnit& u) {
    // Smallest id rather than first stored, so the answer does not depend on the mirror's storage
    // order.
    if (best == nullptr || u.id < best->id) best = &u;
  });
  return best;
}

}  // namespace

// Everything is built on the side first. Any refusal returns its message and leaves the current
// match, world and session as they were. An empty string means success.
godot::String GameView::start_local(const godot::String& settings_json, std::int32_t seat) {
  core::sim::game::LocalSettings read = core::sim::game::read_local_settings(std_text(settings_json));
  if (!read.settings) return godot::String::utf8(read.error.c_str());
  auto made = Match::try_new(std::move(*read.settings), std::nullopt);
  if (auto* refused = std::get_if<std::string>(&made)) return godot::String::utf8(refused->c_str());
  auto next_game = std::make_unique<Match>(std::move(std::get<Match>(made)));
  // The start record for the chosen seat seeds a new mirror, which the full snapshot below then
  // fills.
  auto created = cw::ClientWorld::create(next_game->init(seat));
  // A start record that the match itself made always passes; were it not
  // so, the refusal is the answer and nothing changes.
  if (auto* refused = std::get_if<std::string>(&created)) return godot::String::utf8(refused->c_str());
  auto next_world = std::make_unique<cw::ClientWorld>(std::move(std::get<cw::ClientWorld>(created)));
  next_world->apply(next_game->snapshot(seat, true), clock_ms());
  // Checked before swapping in, so a view that cannot show the match keeps what it had.
  if (!setup_world(*next_world, seat)) return godot::String("GameView: the match cannot be shown");
  world = std::move(next_world);
  game = std::move(next_game);
  // Starting a local match detaches any session, since _process prefers a session whenever one is
  // set.
  session.unref();
  // Speed returns to 1, but paused and pending_time are left as they were.
  speed = 1.0;
  return godot::String();
}

bool GameView::attach_session(session::Session* next) {
  if (next == nullptr) return false;
  // The Ref keeps the session alive for the whole call, and its world is set up under an exclusive
  // hold.
  const godot::Ref<session::Session> held(next);
  lib::bind::Hold hold(*next, lib::bind::Hold::Mode::exclusive, "GameView.attach_session");
  if (!hold.taken()) return false;
  client::game::session::GameSession* game_session = next->game_mut();
  if (game_session == nullptr) return false;
  // The view is set up for the session's world and that world's own seat. On any failure the own
  // match stays.
  if (!setup_world(game_session->world, game_session->world.me)) return false;
  session = held;
  // On success the own match and its mirror are dropped. The queries below that read world or game
  // then find nothing while a session is attached.
  game.reset();
  world.reset();
  return true;
}

void GameView::update_view(float x0, float z0, float x1, float z1, const godot::Vector3& cam) {
  // Stored for draw, which passes it to the layers each frame.
  view_rect = {x0, z0, x1, z1};
  layers::PartTimes* times = layers ? &layers->parts : nullptr;
  if (terrain && map) {
    layers::PartTimer timer(times, layers::Part::terrain);
    terrain->ensure_view(*map, VIEW_CHUNKS, x0, z0, x1, z1);
  }
  if (forest && map && library.is_valid()) {
    layers::PartTimer timer(times, layers::Part::forest);
    // The forest reads the library under an exclusive hold. If the hold is not taken, the forest
    // waits for the next call.
    lib::bind::Hold hold(*library.ptr(), lib::bind::Hold::Mode::exclusive, "GameView.update_view");
    if (hold.taken()) forest->update(*map, library.ptr(), x0, z0, x1, z1, cam.x, cam.y, cam.z);
  }
  if (godot::DirectionalLight3D* light = sun_node()) {
    // The shadow range follows the distance from the camera to the view's centre on the ground. A
    // camera at (10, 20, 10) over the rect (0, 0)-(20, 20) gives 20.
    const float dx = cam.x - (x0 + x1) / 2.0F, dy = cam.y, dz = cam.z - (z0 + z1) / 2.0F;
    look::fit_shadows(*light, std::sqrt(dx * dx + dy * dy + dz * dz));
  }
}

double GameView::fast_forward(std::int32_t ticks) {
  const double t0 = now_ms();
  // Returns 0 without an own match; otherwise the wall time of the jump in ms.
  if (!game || !world) return 0.0;
  if (ticks > MOST_TICKS) {
    godot::_err_print_error("GameView.fast_forward", __FILE__, __LINE__,
                            "fast_forward: capped at 100000 ticks", false, true);
    ticks = MOST_TICKS;
  }
  // Steps run back to back with no drawing between them.
  for (std::int32_t i = 0; i < ticks; ++i) game->step();
  // One full snapshot: the mirror jumps straight to the new state.
  world->apply(game->snapshot(me, true), clock_ms());
  return now_ms() - t0;
}

// The session's tick is read under a shared hold, and is 0 if the hold is not taken.
double GameView::tick() const {
  if (session.is_valid()) {
    lib::bind::Hold hold(*session.ptr(), lib::bind::Hold::Mode::shared, "GameView.tick");
    if (!hold.taken()) return 0.0;
    const cw::ClientWorld* w = session->world();
    return w == nullptr ? 0.0 : w->tick;
  }
  return world ? world->tick : 0.0;
}

godot::Variant GameView::drawn_pos(std::int64_t id) const {
  // Ids outside the uint32 range, or unknown to the entities, give a nil Variant. The position
  // comes from the entities' motions, not from the mirror.
  if (!entities || id < 0 || id > std::numeric_limits<std::uint32_t>::max()) return godot::Variant();
  const auto found = entities->motions.find(static_cast<std::uint32_t>(id));
  if (found == entities->motions.end()) return godot::Variant();
  return godot::Variant(ground_point(found->second.x, found->second.z));
}

// Averages the owner's mirrored units within r of (x, z), edge included: units at (0, 0) and (2,
// 0), with r 3 around (1, 0), give (1, 0). With none, or no own match, the given point comes back.
godot::Vector2 GameView::units_centre(std::int32_t owner, float x, float z, float r) const {
  const godot::Vector2 here(x, z);
  if (!world) return here;
  const double cx = x, cz = z, radius = r;
  double sx = 0, sz = 0;
  std::size_t n = 0;
  for (const cw::CUnit& u : world->units) {
    if (u.owner != owner || data::util::js::hypot(u.x - cx, u.z - cz) > radius) continue;
    sx += u.x;
    sz += u.z;
    ++n;
  }
  if (n == 0) return here;
  return ground_point(sx / static_cast<double>(n), sz / static_cast<double>(n));
}

godot::Vector2 GameView::line_first(std::int32_t owner, const godot::String& line) const {
  const cw::CUnit* u = first_of_line(world.get(), owner, line);
  return u == nullptr ? NOT_FOUND : ground_point(u->x, u->z);
}

// Unlike units_centre, this averages every unit of the line, with no radius.
godot::Vector2 GameView::line_spot(std::int32_t owner, const godot::String& line) const {
  if (!world) return NOT_FOUND;
  double sx = 0, sz = 0;
  std::size_t n = 0;
  units_of_line(*world, owner, std_text(line), [&](const cw::CUnit& u) {
    sx += u.x;
    sz += u.z;
    ++n;
  });
  if (n == 0) return NOT_FOUND;
  return ground_point(sx / static_cast<double>(n), sz / static_cast<double>(n));
}

bool GameView::client_spotted(std::int32_t owner, const godot::String& line) const {
  const cw::CUnit* u = first_of_line(world.get(), owner, line);
  return u != nullptr && u->spotted;
}

// Reads the match itself, not the mirror: the first living unit of the line in the game's unit
// order. z is 1 when spotted, else 0. The result is (-1, -1, 0) when there is none or no own
// match.
godot::Vector3 GameView::sim_line_first(std::int32_t owner, const godot::String& line) const {
  const godot::Vector3 none(-1, -1, 0);
  if (!game) return none;
  const std::string wanted = std_text(line);
  const core::sim::game::Game& g = game->game;
  for (const std::uint32_t id : g.units) {
    const core::sim::entities::Unit& u = g.u(id);
    if (!u.alive || u.owner != owner || u.def == nullptr || u.def->line != wanted) continue;
    return godot::Vector3(static_cast<float>(u.x), static_cast<float>(u.z), u.spotted ? 1.0F : 0.0F);
  }
  return none;
}

godot::Vector2 GameView::fight_spot(const godot::String& model) const {
  if (!world) return NOT_FOUND;
  const std::string prefix = std_text(model);
  struct Candidate {
    double x, z;
    bool marked;
  };
  std::vector<Candidate> fighters;
  for (const cw::CUnit& u : world->units) {
    // Only non-air units whose task is 2 count as fighters.
    if (u.task != 2 || u.def == nullptr || u.def->domain == data::data::types::Domain::air) continue;
    // Every fighter counts toward density, but only those whose model starts with the prefix can
    // be chosen.
    fighters.push_back({u.x, u.z, u.def->model.starts_with(prefix)});
  }
  const Candidate* best = nullptr;
  std::size_t best_count = 0;
  for (const Candidate& c : fighters) {
    if (!c.marked) continue;
    std::size_t k = 0;
    for (const Candidate& o : fighters)
      if (data::util::js::hypot(o.x - c.x, o.z - c.z) < 3) ++k;
    if (best == nullptr || k > best_count) {
      best = &c;
      best_count = k;
    }
  }
  return best == nullptr ? NOT_FOUND : ground_point(best->x, best->z);
}

}  // namespace gd::game_view
