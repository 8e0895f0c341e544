#pragma once
// The engine-facing session of one match: the handle the game view keeps of
// an attached session, and what the view reads of it.

#include <godot_cpp/classes/ref_counted.hpp>

namespace core::net::client_world {
struct ClientWorld;
}

namespace gd::session {

class Session : public godot::RefCounted {
  GDCLASS(Session, RefCounted)

 public:
  // The client world of the running match; null without one.
  const core::net::client_world::ClientWorld* world() const;
};

}  // namespace gd::session
