// Pointer, wheel, key, screen-edge and minimap input, forwarded to the
// match's input controller with a HostView over the scripts' input host,
// and the camera and interface wishes handed back as action Dictionaries.
//
// The host is called while the Session is held for the forwarding call: a
// host method that calls back into this Session is refused by the binding,
// and the forwarding call goes on without that answer.

#include <cmath>
#include <cstdint>
#include <string>
#include <variant>

#include <godot_cpp/classes/os.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/vector2.hpp>

#include "client/src/game/session/mod.hpp"
#include "client/src/input/input_controller.hpp"
#include "gd/src/session/convert.hpp"
#include "gd/src/session/host_view.hpp"
#include "gd/src/session/session.hpp"

namespace gd::session {

using namespace godot;
namespace ic = client::input::input_controller;

namespace {

// Lets `std::visit` take one lambda per action type by inheriting every lambda's call operator;
// the guide below deduces the lambda types.
template <class... F>
struct overloaded : F... {
  using F::operator()...;
};
template <class... F>
overloaded(F...) -> overloaded<F...>;

// The data keys of an action, then "action" with its name.
Dictionary action_var(const ic::Action& a) {
  Dictionary d;
  // Actions without a case here fall to the catch-all, so their Dictionary holds only "action".
  std::visit(overloaded{
                 [&](const ic::action::Box& b) { d["box"] = box_var(b.box); },
                 [&](const ic::action::ZoomAbout& z) {
                   d["factor"] = z.factor;
                   // A zoom with no anchor point sends nil for both x and z.
                   d["x"] = z.at ? Variant(z.at->first) : Variant();
                   d["z"] = z.at ? Variant(z.at->second) : Variant();
                 },
                 [&](const ic::action::PanWorld& p) {
                   d["dx"] = p.dx;
                   d["dz"] = p.dz;
                 },
                 [&](const ic::action::Rotate& r) { d["steps"] = r.steps; },
                 [&](const ic::action::Zoom& z) { d["factor"] = z.factor; },
                 [&](const ic::action::JumpTo& j) {
                   d["x"] = j.x;
                   d["z"] = j.z;
                 },
                 [](const auto&) {},
             },
             a);
  // The name is written last, after the data keys.
  d["action"] = gstr(ic::action_name(a));
  return d;
}

}  // namespace

void Session::set_input_host(Object* host) {
  // Stores the host's instance id; `keep` holds a reference only when the host is RefCounted,
  // keeping it alive while stored, and stays empty for a plain Object.
  if (host == nullptr) return;  // the binding refuses a null Object before this
  input_host = InputHost{.object = host,
                         .id = host->get_instance_id(),
                         .keep = Ref<RefCounted>(Object::cast_to<RefCounted>(host))};
}

void Session::pointer_down(std::int64_t id, double x, double y, std::int32_t button, bool shift, bool ctrl) {
  if (!game || !input) return;
  // With no host set the view gets null; the text names the calling method.
  HostView view(input_host ? &*input_host : nullptr, "Session.pointer_down");
  input->pointer_down(
      *game, view,
      ic::PointerEvent{.id = id, .x = x, .y = y, .button = button, .shift = shift, .ctrl = ctrl});
}

void Session::pointer_move(std::int64_t id, double x, double y, bool shift, bool ctrl) {
  if (!game || !input) return;
  HostView view(input_host ? &*input_host : nullptr, "Session.pointer_move");
  // A move carries button -1, meaning no button.
  input->pointer_move(*game, view,
                      ic::PointerEvent{.id = id, .x = x, .y = y, .button = -1, .shift = shift, .ctrl = ctrl});
}

void Session::pointer_up(std::int64_t id, double x, double y, std::int32_t button, bool shift, bool ctrl) {
  if (!game || !input) return;
  HostView view(input_host ? &*input_host : nullptr, "Session.pointer_up");
  input->pointer_up(
      *game, view,
      ic::PointerEvent{.id = id, .x = x, .y = y, .button = button, .shift = shift, .ctrl = ctrl});
}

void Session::pointer_cancel(std::int64_t id) {
  if (game && input) input->pointer_cancel(*game, id);
}

void Session::mouse_leave() {
  if (!game || !input) return;
  // Only a hover over a nonzero node is cleared and redrawn; a hover of 0 stays, so no version
  // step happens.
  if (game->hover_node && *game->hover_node != 0) {
    game->hover_node.reset();
    ++game->version;
  }
}

void Session::wheel(double delta_y, double x, double y) {
  if (!game || !input) return;
  HostView view(input_host ? &*input_host : nullptr, "Session.wheel");
  input->wheel(view, delta_y, x, y);
}

void Session::edge_mouse(double x, double y, double w, double h, bool held) {
  // Edge scrolling and key release work without a match; only `input` is needed.
  if (input) input->edge_mouse(x, y, w, h, held);
}

void Session::edge_mouse_gone() {
  if (input) input->edge_mouse_gone();
}

bool Session::key_down(const String& code, const String& key, bool shift, bool ctrl, bool alt) {
  if (!game || !input) return false;
  return input->key_down(*game, ustr(code), ustr(key), shift, ctrl, alt);
}

void Session::key_up(const String& code) {
  if (input) input->key_up(ustr(code));
}

void Session::clear_keys() {
  if (input) input->clear_keys();
}

// Godot's physical keycode goes to its key name through the OS, then to a DOM code; without the OS
// singleton the result is "".
String Session::dom_code(std::int64_t physical_keycode) {
  OS* os = OS::get_singleton();
  if (os == nullptr) return String();
  const String name = os->get_keycode_string(static_cast<Key>(physical_keycode));
  return gstr(ic::dom_code_from_godot(ustr(name)));
}

void Session::minimap_press(double x, double y, std::int32_t button) {
  if (!game || !input) return;
  HostView view(input_host ? &*input_host : nullptr, "Session.minimap_press");
  input->minimap_press(*game, view, x, y, button);
}

// The frame time is ignored; the controller's frame step sets `pan`, which is returned as this
// frame's camera pan, zero without a match.
Vector2 Session::input_frame(double /*dt*/) {
  if (!game || !input) return Vector2(0, 0);
  input->frame();
  return Vector2(static_cast<real_t>(input->pan.first), static_cast<real_t>(input->pan.second));
}

void Session::set_edge_scroll(bool on) {
  if (input) input->set_edge_scroll(on);
}

void Session::set_edge_blocked(bool blocked) {
  if (input) input->set_edge_blocked(blocked);
}

Array Session::take_input_actions() {
  Array out;
  if (!input) return out;
  // Actions are converted in the order the controller hands them over.
  for (const ic::Action& a : input->take_input_actions()) out.push_back(action_var(a));
  return out;
}

// Nil without an input controller.
Variant Session::selection_box() const { return input ? box_var(input->selection_box()) : Variant(); }

}  // namespace gd::session
