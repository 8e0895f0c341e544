/*
 * Implements AudioLayer on top of the shared core. Every entry point wraps its work in a lambda
 * and runs it through with_core, so a call made during a lend, or after the core closed, does
 * nothing. The destructor uses with_existing instead, so dropping a layer never creates a core.
 */
#include "gd/src/audio/layer.hpp"

#include <functional>
#include <type_traits>

#include <godot_cpp/classes/camera3d.hpp>
#include <godot_cpp/variant/variant.hpp>

#include "client/src/game/session/mod.hpp"
#include "gd/src/audio/audio.hpp"

namespace gd::audio {

// Checks that the header's own variant alias is the session's sound type, so spans pass straight
// through.
static_assert(std::is_same_v<AudioLayer::Sound, client::game::session::Sound>,
              "the layer reads the session's own sound requests");

namespace {

namespace cw = core::net::client_world;
namespace commands = core::sim::commands;
namespace session = client::game::session;

double float_or_zero(const godot::Variant& v) {
  // Any value that is not a float, including an int or nil, gives 0.
  return v.get_type() == godot::Variant::FLOAT ? static_cast<double>(v) : 0.0;
}

// A chat line rides in the same list as game events and has no sound.
void voice(Core& core, const core::net::protocol::ClientEvent& event, const cw::ClientWorld& world,
           double now) {
  // Alternatives other than GameEvent, such as chat, are ignored.
  if (const auto* e = std::get_if<commands::GameEvent>(&event)) core.audio.battle_sound(*e, world, now);
}

}  // namespace

AudioLayer::AudioLayer() {
  // Empty work only forces the core and its node into existence.
  with_core([](Core&) {});
}

AudioLayer::~AudioLayer() {
  with_existing([](Core& c) {
    const double now_s = now_ms() / 1000.0;
    auto& engine = c.audio.engine;
    while (!engine.loops.empty()) engine.drop_loop(engine.loops.front().sound, now_s);
    c.audio.reset_ambience();
  });
}

::audio::spatial::CameraView AudioLayer::camera_of(godot::Camera3D& camera, double aspect) {
  return camera_of(camera, aspect, CameraNames{});
}

::audio::spatial::CameraView AudioLayer::camera_of(godot::Camera3D& camera, double aspect,
                                                   const CameraNames& names) {
  ::audio::spatial::CameraView view;
  view.tx = float_or_zero(camera.get(names.tx));
  view.tz = float_or_zero(camera.get(names.tz));
  view.yaw = float_or_zero(camera.get(names.yaw));
  view.dist = float_or_zero(camera.get(names.dist));
  // A camera without the method gets the engine's print of the failed call
  // and a pitch of 0, as a missing property reads.
  view.pitch = float_or_zero(camera.call(names.pitch));
  view.fov = camera.get_fov();
  view.aspect = aspect;
  return view;
}

void AudioLayer::frame(const cw::ClientWorld& world, const ::audio::spatial::CameraView& view, bool dimmed,
                       double now_ms) {
  // Held by reference: a function object of the capture's size would be
  // allocated every frame.
  const auto work = [&](Core& c) {
    // battle_frame runs before tick, so the ops it queues are applied in this same frame.
    c.audio.battle_frame(world, view, dimmed, now_ms);
    c.tick(now_ms);
  };
  // std::ref makes std::function store only a reference to the lambda.
  with_core(std::ref(work));
}

void AudioLayer::on_events(std::span<const core::net::protocol::ClientEvent> events,
                           const cw::ClientWorld& world, double now_ms) {
  const auto work = [&](Core& c) {
    for (const auto& e : events) voice(c, e, world, now_ms);
  };
  with_core(std::ref(work));
}

void AudioLayer::on_sounds(std::span<const Sound> sounds, const cw::ClientWorld& world, double now_ms) {
  const auto work = [&](Core& c) {
    for (const Sound& s : sounds) {
      // Named requests go through play_named; every other request is a Battle event voiced like a
      // match event.
      if (const auto* named = std::get_if<session::sound::Named>(&s))
        play_named(c, named->name, now_ms);
      else
        voice(c, std::get<session::sound::Battle>(s).event, world, now_ms);
    }
  };
  with_core(std::ref(work));
}

}  // namespace gd::audio
