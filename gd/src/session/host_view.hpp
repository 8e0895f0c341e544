#pragma once
// The input controller's view of the scene, answered by script methods of
// the input host the scripts chose (normally the game view node). One
// HostView lives for one forwarding call of the Session.
//
// A question goes to the host only when a host is set, still alive (a host
// node freed while set reads as no host) and has a script method of that
// name; otherwise, and for an answer of the wrong shape, the question has
// no answer. A host method that fails when called (the engine's call error)
// is reported once per forwarding call, naming the Session method, and
// reads as no answer: the forwarding call then completes, so the
// controller is never left half updated by a script error.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/ref_counted.hpp>
#include <godot_cpp/variant/variant.hpp>

#include "client/src/input/input_controller.hpp"

namespace gd::session {

struct InputHost;

class HostView final : public client::input::input_controller::InputView {
 public:
  using Ground = client::input::input_controller::Ground;

  // `host` null: none is set. `reporting` names the Session method in a
  // call-error report.
  HostView(const InputHost* host, const char* reporting);

  std::optional<Ground> screen_to_world(double x, double y) override;
  std::pair<std::int32_t, std::uint32_t> pick(double x, double y, std::optional<double> radius) override;
  std::vector<std::uint32_t> units_in_rect(double x0, double y0, double x1, double y1) override;
  data::util::OrderedSet<std::uint32_t> units_on_screen() override;
  std::optional<Ground> minimap_to_world(double x, double y) override;

  // The host's answer to a script method, nil when there is none.
  godot::Variant ask(const char* method, std::initializer_list<godot::Variant> args);

 private:
  godot::Object* object_ = nullptr;     // null: no live host
  godot::Ref<godot::RefCounted> keep_;  // a reference for the length of the call
  const char* reporting_;
  bool reported_ = false;
};

}  // namespace gd::session
