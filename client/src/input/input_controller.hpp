#pragma once
// Pointer, wheel and key events of the interface turned into selection
// changes, orders and placement on the game session, and into camera and
// interface actions that the scripts collect once per frame. The controller
// knows nothing of the scene: what lies under the pointer and where the
// ground is it asks through `InputView`, which the engine side implements.
// Screen positions are viewport pixels; ground positions are world (x, z).
// Main thread only.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "client/src/clock.hpp"
#include "client/src/game/session/mod.hpp"
#include "data/src/util/collections.hpp"

namespace client::input::input_controller {

using Ground = std::pair<double, double>;  // x, z

// A candidate of a box selection: a mirrored unit, handed to the rules that
// prefer soldiers over workers.
using Sel = const core::net::client_world::CUnit*;

// What the controller asks of the scene.
class InputView {
 public:
  virtual ~InputView() = default;
  virtual std::optional<Ground> screen_to_world(double x, double y) = 0;
  // The entity under the point: kind 0 unit, 1 building, 2 node, -1 nothing.
  virtual std::pair<std::int32_t, std::uint32_t> pick(double x, double y, std::optional<double> radius) = 0;
  virtual std::vector<std::uint32_t> units_in_rect(double x0, double y0, double x1, double y1) = 0;
  virtual data::util::OrderedSet<std::uint32_t> units_on_screen() = 0;
  virtual std::optional<Ground> minimap_to_world(double x, double y) = 0;
};

// One pointer event as the scripts forward it.
struct PointerEvent {
  std::int64_t id = 0;
  double x = 0;
  double y = 0;
  std::int32_t button = 0;  // on press only: 0 primary, 1 middle, 2 secondary
  bool shift = false;
  bool ctrl = false;
};

// A pressed pointer.
struct PState {
  double x = 0;
  double y = 0;
  double start_x = 0;
  double start_y = 0;
  std::int32_t button = 0;
  bool moved = false;
  bool additive = false;
};

// The selection rectangle, in screen pixels.
struct SelectionBox {
  double x0 = 0;
  double y0 = 0;
  double x1 = 0;
  double y1 = 0;
  friend bool operator==(const SelectionBox&, const SelectionBox&) = default;
};

// A battle line being dragged out with the secondary button.
struct Rmb {
  bool dragging = false;
  double facing = 0;
  std::int64_t pointer = 0;
  Ground start{};
  bool shift = false;
};

// The interface actions, by the names the scripts know them.
namespace action {
struct Box {
  std::optional<SelectionBox> box{};
  friend bool operator==(const Box&, const Box&) = default;
};
struct ZoomAbout {
  double factor = 1;
  std::optional<Ground> at{};
  friend bool operator==(const ZoomAbout&, const ZoomAbout&) = default;
};
struct PanWorld {
  double dx = 0;
  double dz = 0;
  friend bool operator==(const PanWorld&, const PanWorld&) = default;
};
struct Rotate {
  double steps = 0;
  friend bool operator==(const Rotate&, const Rotate&) = default;
};
struct Zoom {
  double factor = 1;
  friend bool operator==(const Zoom&, const Zoom&) = default;
};
struct JumpTo {
  double x = 0;
  double z = 0;
  friend bool operator==(const JumpTo&, const JumpTo&) = default;
};
struct ToggleMenu {
  friend bool operator==(const ToggleMenu&, const ToggleMenu&) = default;
};
struct TogglePerf {
  friend bool operator==(const TogglePerf&, const TogglePerf&) = default;
};
struct TogglePause {
  friend bool operator==(const TogglePause&, const TogglePause&) = default;
};
struct OpenChat {
  friend bool operator==(const OpenChat&, const OpenChat&) = default;
};
}  // namespace action
using Action = std::variant<action::Box, action::ZoomAbout, action::PanWorld, action::Rotate, action::Zoom,
                            action::JumpTo, action::ToggleMenu, action::TogglePerf, action::TogglePause,
                            action::OpenChat>;
// "box", "zoomAbout", "panWorld", "rotate", "zoom", "jumpTo", "toggleMenu",
// "togglePerf", "togglePause", "openChat".
std::string_view action_name(const Action& a);

// The pointer position and the viewport size.
struct MouseRecord {
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;
};

class Input {
 public:
  explicit Input(client::clock::Clock clock) : clock(std::move(clock)) {}

  using Session = client::game::session::GameSession;

  std::optional<SelectionBox> box{};
  bool box_active = false;
  bool pan_held = false;
  data::util::OrderedMap<std::int64_t, PState> pointers{};
  std::optional<Rmb> rmb{};
  data::util::OrderedSet<std::string> keys{};
  std::vector<Action> actions{};
  double last_tap_time = 0;
  std::uint64_t last_tap_id = NO_TAP;
  double last_hover = 0;
  std::pair<double, double> pan{0, 0};
  std::optional<MouseRecord> mouse{};
  std::optional<std::pair<MouseRecord, double>> last_mouse{};  // outside the viewport, with its time
  bool held = false;
  bool edge_scroll = true;
  bool edge_blocked = false;
  client::clock::Clock clock;

  static constexpr std::uint64_t NO_TAP = std::numeric_limits<std::uint64_t>::max();

  void pointer_down(Session& s, InputView& view, const PointerEvent& e);
  void pointer_move(Session& s, InputView& view, const PointerEvent& e);
  void pointer_up(Session& s, InputView& view, const PointerEvent& e);
  void pointer_cancel(Session& s, std::int64_t id);
  void tap(Session& s, InputView& view, bool additive, double x, double y);
  void set_box(SelectionBox b);
  // The pan direction of this frame, from the arrow keys and the edges.
  void frame();
  // False for a key without a binding, which the scripts may use.
  bool key_down(Session& s, std::string_view code, std::string_view key, bool shift, bool ctrl, bool alt);
  void key_up(std::string_view code);
  void clear_keys();
  void edge_mouse(double x, double y, double w, double h, bool held_now);
  void edge_mouse_gone();
  void set_edge_scroll(bool on) { edge_scroll = on; }
  void set_edge_blocked(bool blocked) { edge_blocked = blocked; }
  std::vector<Action> take_input_actions();
  std::optional<SelectionBox> selection_box() const { return box; }
  void wheel(InputView& view, double delta_y, double x, double y);
  void minimap_press(Session& s, InputView& view, double x, double y, std::int32_t button);

 private:
  void hover(Session& s, InputView& view, double x, double y);
  void select_box_ids(Session& s, InputView& view, const SelectionBox& b, bool additive);
};

// The DOM code name of an engine key name: "q" gives "KeyQ", "7" "Digit7",
// "Kp Enter" "NumpadEnter"; names it does not list come back unchanged.
std::string dom_code_from_godot(std::string_view name);

}  // namespace client::input::input_controller
