// One engine frame of the view: the session road (draw an attached session's
// world) or the local road (step the view's own match in real time, then
// draw its mirror), and the drawing itself: textures, ground, camera, world
// layers with the entities, one upload of all instances, sound, picking.

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <variant>
#include <vector>

#include <godot_cpp/classes/camera3d.hpp>
#include <godot_cpp/classes/image.hpp>
#include <godot_cpp/classes/image_texture.hpp>
#include <godot_cpp/classes/node3d.hpp>
#include <godot_cpp/classes/time.hpp>
#include <godot_cpp/classes/viewport.hpp>
#include <godot_cpp/variant/node_path.hpp>

#include "client/src/game/session/mod.hpp"
#include "core/src/match_/match.hpp"
#include "core/src/net/client_world.hpp"
#include "data/src/util/math.hpp"
#include "gd/src/audio/audio.hpp"
#include "gd/src/audio/layer.hpp"
#include "gd/src/batches/batches.hpp"
#include "gd/src/entities/mod.hpp"
#include "gd/src/forest.hpp"
#include "gd/src/game_view/mod.hpp"
#include "gd/src/layers/layers.hpp"
#include "gd/src/meshes/library.hpp"
#include "gd/src/session/session.hpp"
#include "gd/src/terrain.hpp"

namespace gd::game_view {

namespace {

namespace cw = core::net::client_world;
using core::net::protocol::ClientEvent;

// One step of the own match stands for this many seconds; process_own_match steps once per whole
// TICK_S gathered in pending_time.
constexpr double TICK_S = 0.1;
// At most this many steps in one frame, so a long frame is not followed by one that catches up all
// at once.
constexpr int MAX_STEPS = 4;
// The backlog allowed after a frame's steps, equal to MAX_STEPS ticks. After a 1 s hitch at speed
// 1 the frame steps 4 times, leaving 0.6 s, which is cut to 0.4 s.
constexpr double MAX_PENDING_S = 0.4;
constexpr std::uint8_t FOG_BYTE[3] = {0, 118, 255};

// States above 2 read the last entry, so no state reads past the table.
std::uint8_t fog_byte(std::uint8_t state) { return FOG_BYTE[std::min<std::uint8_t>(state, 2)]; }

// The camera values the layers draw with: position and focal length in
// pixels, 1000 without a camera.
std::array<float, 4> camera_snapshot(const godot::Viewport* viewport, const godot::Camera3D* camera) {
  if (viewport == nullptr || camera == nullptr) return {0, 0, 0, 1000.0F};
  const godot::Vector3 at = camera->get_global_position();
  const float height = viewport->get_visible_rect().size.y;
  // The focal length depends on the visible height, so resizing the window changes it even while
  // the camera holds still.
  return {at.x, at.y, at.z, data::util::math::focal_px(camera->get_fov(), height)};
}

}  // namespace

// Engine ticks arrive in microseconds and are divided down to milliseconds. They are used only for
// the sim_ms and draw_ms timings.
double GameView::now_ms() {
  return static_cast<double>(godot::Time::get_singleton()->get_ticks_usec()) / 1000.0;
}

// The own road's clock, handed to world->apply and to draw; the session road draws with the
// session's now_ms instead.
double GameView::clock_ms() const { return clock.date_now(); }

godot::Camera3D* GameView::camera() const {
  godot::Viewport* viewport = get_viewport();
  return viewport == nullptr ? nullptr : viewport->get_camera_3d();
}

// An attached session wins over the own match. With neither, the frame does nothing. The barrier
// wraps the whole frame under one label.
void GameView::_process(double delta) {
  lib::bind::barrier("GameView._process", [&] {
    if (session.is_valid()) {
      process_session();
    } else if (game) {
      process_own_match(delta);
    }
  });
}

void GameView::process_session() {
  // The scripts may drop the session during the frame: hold on to it.
  const godot::Ref<session::Session> held = session;
  const double t0 = now_ms();
  lib::bind::Hold hold(*held.ptr(), lib::bind::Hold::Mode::exclusive, "GameView._process");
  // If the session is held elsewhere, the whole frame is skipped: nothing is drawn, and sim_ms and
  // draw_ms keep their last values.
  if (!hold.taken()) return;
  const double now = held->now_ms();
  client::game::session::GameSession* game_session = held->game_mut();
  if (game_session == nullptr) return;
  if (layers) layers->read_session(*game_session);
  // While a view is attached it takes these queues every frame.
  std::vector<ClientEvent> events;
  // Effects come before missiles in the list handed to draw. Both queues and the sounds are left
  // empty in the session.
  events.reserve(game_session->effects.size() + game_session->missiles.size());
  for (auto& e : std::exchange(game_session->effects, {})) events.emplace_back(std::move(e));
  for (auto& e : std::exchange(game_session->missiles, {})) events.emplace_back(std::move(e));
  const std::vector<client::game::session::Sound> sounds = std::exchange(game_session->sounds, {});
  if (audio) {
    layers::PartTimer timer(layers ? &layers->parts : nullptr, layers::Part::audio);
    // Sounds go out before drawing, stamped with the audio clock rather than the session's.
    audio->on_sounds(sounds, game_session->world, gd::audio::now_ms());
  }
  // No simulation runs on this road, so the step time reads 0.
  sim_ms = 0;
  draw(game_session->world, events, now);
  draw_ms = now_ms() - t0;
}

void GameView::process_own_match(double delta) {
  const double t0 = now_ms();
  // While paused the view still draws; only no game time accrues. Speed scales the real delta:
  // speed 2 with a 50 ms frame adds 0.1 s, one tick.
  if (!paused) pending_time += delta * speed;
  for (int steps = 0; pending_time >= TICK_S && steps < MAX_STEPS; ++steps) {
    pending_time -= TICK_S;
    // Without a game or world the loop stops, and the tick just subtracted is lost.
    if (!game || !world) break;
    game->step();
    // The mirror is refreshed only when the match asks for it, and with the non-full snapshot
    // (false), unlike fast_forward.
    if (game->should_snapshot()) world->apply(game->snapshot(me, false), clock_ms());
  }
  // The clamp comes after stepping, so time beyond MAX_STEPS ticks is dropped, never replayed.
  if (pending_time > MAX_PENDING_S) pending_time = MAX_PENDING_S;
  const double t1 = now_ms();
  // sim_ms counts stepping only; draw_ms below is measured from t1.
  sim_ms = t1 - t0;

  // The world is held outside the node while it is drawn, and comes back
  // even when the drawing fails.
  struct PutBack {
    std::unique_ptr<cw::ClientWorld>& slot;
    std::unique_ptr<cw::ClientWorld> held;
    ~PutBack() {
      // The world is restored only into an empty slot. On an early exit or an exception the world
      // comes back, while a world placed in the slot meanwhile is kept.
      if (!slot) slot = std::move(held);
    }
  } out{world, std::move(world)};
  // With no world to draw, the frame ends here and draw_ms is left as it was.
  if (!out.held) return;
  // The events are drained from the world, so audio and drawing each see them once.
  std::vector<ClientEvent> events = std::exchange(out.held->events, {});
  // Chat lines are the interface's, not the view's.
  std::erase_if(events, [](const ClientEvent& e) {
    return !std::holds_alternative<core::sim::commands::GameEvent>(e);
  });
  const double now = clock_ms();
  if (audio) {
    layers::PartTimer timer(layers ? &layers->parts : nullptr, layers::Part::audio);
    audio->on_events(events, *out.held, gd::audio::now_ms());
  }
  draw(*out.held, events, now);
  // On the normal path the world goes back here, leaving PutBack nothing to restore.
  world = std::move(out.held);
  draw_ms = now_ms() - t1;
}

// The steps run in a fixed order. Textures and ground come first, so the layers get the filtered
// change list. Instances are gathered between batches begin and end. Audio and picking follow.
// Each step's time is charged to its part.
void GameView::draw(cw::ClientWorld& shown, std::span<const ClientEvent> events, double now) {
  layers::PartTimes* times = layers ? &layers->parts : nullptr;
  layers::PartTimer timer(times, layers::Part::textures);
  sync_textures(shown);
  timer.next(layers::Part::terrain);
  std::vector<std::size_t> changed = shown.drain_tile_changes();
  // Only tiles of the map go on: the upkeep and the ground index by them.
  std::erase_if(changed, [&](std::size_t i) { return i >= shown.map.tiles.size(); });
  if (terrain && map) sync_ground(shown, changed);
  timer.stop();

  godot::Viewport* viewport = get_viewport();
  godot::Camera3D* cam = viewport == nullptr ? nullptr : viewport->get_camera_3d();
  // Taken once per frame, so every layer draws with the same camera values.
  const std::array<float, 4> snapshot = camera_snapshot(viewport, cam);

  // All four must exist and the library's exclusive hold must be taken; otherwise no instances are
  // gathered this frame, though audio and picking still run.
  if (layers && batches && entities && library.is_valid()) {
    lib::bind::Hold hold(*library.ptr(), lib::bind::Hold::Mode::exclusive, "GameView.draw");
    if (hold.taken()) {
      layers->before(shown, *entities, forest.get(), map ? &*map : nullptr, *library.ptr(), now, changed);
      timer.next(layers::Part::upload);
      batches->begin();
      timer.stop();
      layers->frame(shown, *entities, *library.ptr(), *batches, events, now, view_rect, snapshot, cam);
      timer.next(layers::Part::upload);
      batches->end();
      timer.stop();
    }
  }

  // A non-null cam implies a non-null viewport here, since cam was read from it.
  if (audio && cam != nullptr) {
    layers::PartTimer audio_timer(times, layers::Part::audio);
    const godot::Vector2 size = viewport->get_visible_rect().size;
    // A zero height is read as 1 to keep the division finite: 1920×1080 gives 1.78, and 1920×0
    // gives 1920.
    const double aspect = static_cast<double>(size.x) / std::max(static_cast<double>(size.y), 1.0);
    audio->frame(shown, audio::AudioLayer::camera_of(*cam, aspect, audio->camera_names), false,
                 gd::audio::now_ms());
  }

  timer.next(layers::Part::picking);
  // Runs even when the layers were skipped, so picking follows the mirror rather than what was
  // drawn.
  cache_for_picking(shown);
}

void GameView::sync_textures(cw::ClientWorld& shown) {
  const std::uint64_t w = shown.map.w, h = shown.map.h;
  const std::size_t tiles = w * h;
  // The fog is redone only when the vision version moves; cache_for_picking compares the same
  // version against its own stamp.
  if (shown.vision_version != fog_stamp) {
    fog_stamp = shown.vision_version;
    bool whole = false;
    if (fog_bytes.size() != static_cast<int64_t>(tiles)) {
      fog_bytes.resize(static_cast<int64_t>(tiles));
      // A resized buffer holds no valid bytes yet, so the whole grid is written whatever the
      // change record says.
      whole = true;
    }
    // Taking the changes empties the grid's record.
    auto& vision = shown.vision;
    // Taken in every case, even when the whole grid is rewritten, so old rectangles do not pile up
    // for a later frame.
    const std::optional<std::vector<std::int32_t>> rects = vision.take_changes();
    std::uint8_t* out = fog_bytes.ptrw();
    const std::vector<std::uint8_t>& states = vision.data;
    if (whole || !rects) {
      // Capped by the state count, so a shorter vision grid leaves the tail bytes as they were.
      const std::size_t n = std::min(tiles, states.size());
      for (std::size_t i = 0; i < n; ++i) out[i] = fog_byte(states[i]);
    } else {
      const auto wi = static_cast<std::int64_t>(w), hi = static_cast<std::int64_t>(h);
      // rects is flat, four ints per rectangle: x0, y0, x1, y1, with inclusive corners. A trailing
      // partial group is ignored. On a 10-wide map, (2,3,4,3) covers x 2 to 4 on row 3, indices 32
      // to 34.
      for (std::size_t r = 0; r + 4 <= rects->size(); r += 4) {
        const std::int64_t x0 = std::max<std::int64_t>((*rects)[r], 0);
        // The inclusive end plus one is clamped to the map and to 0, and the start to 0.
        // Rectangles partly off the map are cut; those wholly off it are skipped at the check
        // below.
        const std::int64_t x1 =
            std::max<std::int64_t>(std::min<std::int64_t>(std::int64_t{(*rects)[r + 2]} + 1, wi), 0);
        const std::int64_t y0 = std::max<std::int64_t>((*rects)[r + 1], 0);
        const std::int64_t y1 =
            std::max<std::int64_t>(std::min<std::int64_t>(std::int64_t{(*rects)[r + 3]} + 1, hi), 0);
        if (x0 >= x1 || y0 >= y1) continue;
        for (std::int64_t y = y0; y < y1; ++y)
          for (std::int64_t x = x0; x < x1; ++x) {
            const auto i = static_cast<std::size_t>(y * wi + x);
            if (i < states.size()) out[i] = fog_byte(states[i]);
          }
      }
    }
    // Without a texture the bytes are still kept current for a later update.
    if (fog_tex.is_valid())
      fog_tex->update(godot::Image::create_from_data(static_cast<std::int32_t>(w),
                                                     static_cast<std::int32_t>(h), false,
                                                     godot::Image::FORMAT_R8, fog_bytes));
  }
  // Territory has no change record, so each version change copies the whole grid.
  if (shown.territory_version != territory_stamp) {
    territory_stamp = shown.territory_version;
    // What the mirror holds, the rest left 0: never read past its end. The
    // buffer is kept, as the fog's is: on a large map a fresh one each time
    // would cost its megabytes of new pages.
    territory_bytes.resize(static_cast<int64_t>(tiles));
    std::uint8_t* out = territory_bytes.ptrw();
    const std::size_t n = std::min(tiles, shown.territory.size());
    std::copy_n(shown.territory.data(), n, out);
    std::fill(out + n, out + tiles, std::uint8_t{0});
    if (terr_tex.is_valid())
      terr_tex->update(godot::Image::create_from_data(static_cast<std::int32_t>(w), static_cast<std::int32_t>(h),
                                                      false, godot::Image::FORMAT_R8, territory_bytes));
  }
}

void GameView::cache_for_picking(const cw::ClientWorld& shown) {
  // The seat is refreshed every frame; the lists below only when their stamps move.
  pick.me = shown.me;
  const bool cache_empty = pick.buildings.empty(), world_empty = shown.buildings.empty();
  // The emptiness test also forces a rebuild when the versions agree but only one side is empty,
  // for example an untouched cache whose stamp equals the world's version.
  if (shown.buildings_version != pick.building_stamp || cache_empty != world_empty) {
    pick.building_stamp = shown.buildings_version;
    pick.buildings.clear();
    for (const cw::CBuilding& b : shown.buildings)
      pick.buildings.push_back({b.id, static_cast<double>(b.tx), static_cast<double>(b.tz), b.size});
  }
  // Node entries carry an explored flag read from vision, so a vision change rebuilds them too.
  if (shown.nodes_version != pick.node_stamp || shown.vision_version != pick.vision_stamp) {
    pick.node_stamp = shown.nodes_version;
    pick.vision_stamp = shown.vision_version;
    pick.nodes.clear();
    const std::uint64_t w = shown.map.w, h = shown.map.h;
    const auto explored_of = [&](const cw::CNode& n) {
      const double fx = std::floor(n.x), fz = std::floor(n.z);
      // Nodes off the map count as unexplored, including NaN positions, which fail every
      // comparison.
      if (!(fx >= 0 && fz >= 0 && fx < static_cast<double>(w) && fz < static_cast<double>(h))) return false;
      const auto i = static_cast<std::size_t>(fz) * w + static_cast<std::size_t>(fx);
      // Any nonzero vision state counts as explored. A node at (3.7, 2.1) on a 10-wide map reads
      // tile 2*10+3 = 23.
      return i < shown.vision.data.size() && shown.vision.data[i] != 0;
    };
    // The explored set is brought up to date in place: it rarely changes
    // between two vision steps, and rebuilding it would allocate every entry
    // again each time.
    std::erase_if(pick.explored_nodes, [&](std::uint32_t id) {
      const auto it = shown.nodes.find(id);
      return it == shown.nodes.end() || !explored_of(it->second);
    });
    for (auto it = shown.nodes.begin(); it != shown.nodes.end(); ++it) {
      const cw::CNode& n = it->second;
      const bool explored = explored_of(n);
      pick.nodes.push_back({n.id, static_cast<double>(n.tx), static_cast<double>(n.tz), n.size, explored});
      if (explored) pick.explored_nodes.insert(n.id);
    }
  }
}

godot::PackedFloat64Array GameView::layer_ms() const {
  godot::PackedFloat64Array out;
  if (!layers) return out;
  // One entry per layer stage, in stage order; empty without layers.
  for (const double ms : layers->stage_ms) out.push_back(ms);
  return out;
}

godot::Vector3i GameView::draw_stats() const {
  // Keeps the low 32 bits as a signed value, so counts above 2^31-1 wrap negative.
  const auto low = [](std::uint64_t n) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(n)); };
  // drawn counts the entities' drawn positions. queued sums instance counts over all batches. busy
  // counts batches holding at least one instance.
  std::uint64_t drawn = entities ? entities->drawn_pos.size() : 0, queued = 0, busy = 0;
  if (batches)
    for (auto it = batches->batches().begin(); it != batches->batches().end(); ++it)
      for (const batches::BatchEntry& e : it->second) {
        queued += e.batch.count;
        if (e.batch.count >= 1) ++busy;
      }
  return godot::Vector3i(low(drawn), low(queued), low(busy));
}

void GameView::debug_show(const godot::String& what, bool on) {
  // "trees" toggles the forest directly, and "water" and "terrain" toggle the child nodes of those
  // names. Anything else, or a missing or non-3D node, is ignored.
  if (what == godot::String("trees")) {
    if (forest) forest->set_visible(on);
    return;
  }
  const char* name = what == godot::String("water")     ? "Water"
                     : what == godot::String("terrain") ? "Terrain"
                                                        : nullptr;
  if (name == nullptr) return;
  if (auto* node = godot::Object::cast_to<godot::Node3D>(get_node_or_null(godot::NodePath(name))))
    node->set_visible(on);
}

}  // namespace gd::game_view
