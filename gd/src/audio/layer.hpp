#pragma once
// The game view's handle on the game's sound. A view that shows a match owns
// one; through it the view hands the audio side, once per frame, the
// camera's view of the ground, the events of its own local match and the
// sound requests of the client session. The layer holds nothing: the shared
// audio core of the main thread does, so a layer only brings that core up
// and, when dropped, stops the loops it ran and silences the ambience.

#include <span>
#include <variant>

#include <godot_cpp/variant/string_name.hpp>

#include "audio/src/spatial.hpp"
#include "core/src/net/protocol.hpp"

namespace godot {
class Camera3D;
}
namespace core::net::client_world {
struct ClientWorld;
}
namespace client::game::session::sound {
struct Named;
struct Battle;
}  // namespace client::game::session::sound

namespace gd::audio {

class AudioLayer {
 public:
  // One sound request of the client session (client::game::session::Sound).
  using Sound = std::variant<client::game::session::sound::Named, client::game::session::sound::Battle>;

  // Brings up the shared core (and with it the audio node) on first use.
  AudioLayer();
  // Stops every running loop and resets the battle ambience, on a core that
  // exists and is free; never creates one.
  ~AudioLayer();
  // The teardown belongs to one layer only.
  AudioLayer(const AudioLayer&) = delete;
  AudioLayer& operator=(const AudioLayer&) = delete;

  // The listener view from the scene's camera object: its script values
  // "tx", "tz", "yaw", "dist" and its method "pitch", each counting only when
  // it is a float (anything else reads 0), and the camera's field of view.
  // Needs no core.
  static ::audio::spatial::CameraView camera_of(godot::Camera3D& camera, double aspect);
  // The same with the names made once: the frame reads the camera every
  // frame, and an engine name made from text is a lookup in the engine's
  // name table each time.
  struct CameraNames {
    godot::StringName tx{"tx"};
    godot::StringName tz{"tz"};
    godot::StringName yaw{"yaw"};
    godot::StringName dist{"dist"};
    godot::StringName pitch{"pitch"};
  };
  static ::audio::spatial::CameraView camera_of(godot::Camera3D& camera, double aspect,
                                                const CameraNames& names);
  const CameraNames camera_names;

  // Listener and battle ambience for this view, then the core's tick.
  void frame(const core::net::client_world::ClientWorld& world, const ::audio::spatial::CameraView& view,
             bool dimmed, double now_ms);
  // Voices the view's own match events in order; chat lines carry no sound.
  void on_events(std::span<const core::net::protocol::ClientEvent> events,
                 const core::net::client_world::ClientWorld& world, double now_ms);
  // Plays the session's requests in the order it queued them.
  void on_sounds(std::span<const Sound> sounds, const core::net::client_world::ClientWorld& world,
                 double now_ms);
};

}  // namespace gd::audio
