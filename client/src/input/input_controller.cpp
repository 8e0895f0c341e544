/*
 * Turns pointer, wheel and key input into calls on the game session and into queued `Action`
 * values. Each pressed pointer is tracked in `pointers` from press to release or cancel. A primary
 * press that moves more than 7 px becomes a selection box, a middle press or `pan_held` pans, and
 * a secondary press either orders at once or starts a formation drag held in `rmb`. A release that
 * never moved is a tap: it selects, and a quick second tap selects more. Actions pile up in
 * `actions` until `take_input_actions` drains them, and `frame` recomputes `pan` from the arrow
 * keys and the screen edges.
 */
#include "client/src/input/input_controller.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "data/src/data/units.hpp"
#include "data/src/util/edge_scroll.hpp"
#include "data/src/util/js.hpp"

namespace client::input::input_controller {

namespace gs = client::game::session;
namespace cw = core::net::client_world;
namespace js = data::util::js;

// The order of NAMES must match the order of the alternatives in `Action`, because the variant
// index picks the name.
std::string_view action_name(const Action& a) {
  static constexpr std::array<std::string_view, 10> NAMES{
      "box",    "zoomAbout",  "panWorld",   "rotate",      "zoom",
      "jumpTo", "toggleMenu", "togglePerf", "togglePause", "openChat"};
  return NAMES.at(a.index());
}

namespace {

// Whether (dx, dy) is farther than `limit`: an infinite difference is, one
// that is not a number is not.
bool input_beyond(double dx, double dy, double limit) { return js::hypot(dx, dy) > limit; }

// Dereferences `u->def` without a check; `select_box_ids` only passes units whose definition is
// set.
const data::data::types::UnitDef& input_land_def(const cw::CUnit* u) {
  return data::data::units::land_def(*u->def, u->rider_type.value_or(std::string_view{}));
}

}  // namespace

// ---------------------------------------------------------------- pointers

void Input::pointer_down(Session& s, InputView& view, const PointerEvent& e) {
  // `insert_or_assign` overwrites any state still stored under the same pointer id. Holding shift
  // or ctrl at press time makes the later selection additive.
  pointers.insert_or_assign(e.id, PState{.x = e.x,
                                         .y = e.y,
                                         .start_x = e.x,
                                         .start_y = e.y,
                                         .button = e.button,
                                         .moved = false,
                                         .additive = e.shift || e.ctrl});
  // The middle button only sets `pan_held`. It is cleared when that button is released, or when
  // every pointer is cancelled.
  if (e.button == 1) pan_held = true;
  if (e.button != 2) return;
  // A secondary press during placement only cancels placement and issues no order.
  if (std::holds_alternative<gs::mode::Place>(s.mode)) {
    s.cancel_mode();
    return;
  }
  const auto ground = view.screen_to_world(e.x, e.y);
  if (!ground) return;
  const auto [kind, id] = view.pick(e.x, e.y, std::nullopt);
  // When the target allows a formation drag, the order waits for release so that the drag can set
  // a facing. Otherwise the order is given at once at the ground point.
  if (s.can_drag_formation(kind, id)) {
    rmb = Rmb{.dragging = false, .facing = 0, .pointer = e.id, .start = *ground, .shift = e.shift};
    return;
  }
  s.command_at(kind, id, e.shift, std::nullopt, ground->first, ground->second);
}

void Input::hover(Session& s, InputView& view, double x, double y) {
  const double now = clock.date_now();
  // Limits hover picks to one per 60 ms. The negated `>=` also rejects a difference that is not a
  // number.
  if (!(now - last_hover >= 60)) return;
  last_hover = now;
  // The hovered node is tracked only while no pointer is pressed and in normal mode; otherwise it
  // is cleared. `version` is bumped only when the value changes.
  if (pointers.empty() && std::holds_alternative<gs::mode::Normal>(s.mode)) {
    const auto [kind, id] = view.pick(x, y, std::nullopt);
    const std::uint32_t next = kind == 2 ? id : 0;
    const std::uint32_t old = s.hover_node.value_or(0);
    if (next != old) {
      s.hover_node = next != 0 ? std::optional(next) : std::nullopt;
      ++s.version;
    }
    return;
  }
  if (s.hover_node && *s.hover_node != 0) {
    s.hover_node.reset();
    ++s.version;
  }
}

void Input::pointer_move(Session& s, InputView& view, const PointerEvent& e) {
  if (std::holds_alternative<gs::mode::Place>(s.mode)) {
    // The placement preview follows the pointer whether or not a button is pressed.
    if (const auto g = view.screen_to_world(e.x, e.y)) s.update_placement(g->first, g->second);
  }
  hover(s, view, e.x, e.y);
  auto found = pointers.find(e.id);
  // A pointer that is not pressed stops here, after hover.
  if (found == pointers.end()) return;
  PState& p = found.value();
  const double px = p.x;
  const double py = p.y;
  p.x = e.x;
  p.y = e.y;
  // `moved` latches once the pointer is more than 7 px from where it was pressed and stays set
  // until release, even if the pointer comes back.
  if (!p.moved && input_beyond(e.x - p.start_x, e.y - p.start_y, 7)) p.moved = true;

  // A formation drag returns before box and pan handling. Beyond 0.6 world units from the start,
  // the facing is `atan2(dx, dz)`. Example: dragging straight along +x gives atan2(1, 0) = π/2.
  if (rmb && rmb->pointer == e.id) {
    const auto g = view.screen_to_world(e.x, e.y);
    if (g && input_beyond(g->first - rmb->start.first, g->second - rmb->start.second, 0.6)) {
      rmb->dragging = true;
      rmb->facing = js::atan2(g->first - rmb->start.first, g->second - rmb->start.second);
      s.preview_formation(true, rmb->start.first, rmb->start.second, rmb->facing);
    } else {
      rmb->dragging = false;
      s.preview_formation(false, rmb->start.first, rmb->start.second, rmb->facing);
    }
    return;
  }
  // An active box follows the pointer and is emitted again on each move.
  if (box_active && box) {
    box->x1 = e.x;
    box->y1 = e.y;
    actions.emplace_back(action::Box{box});
    return;
  }
  // Pans by the ground offset between the previous and the current pointer position, so the ground
  // stays under the cursor. Example: ground moving from (10, 5) to (8, 5) gives dx = 2. This check
  // comes before box start, so a middle drag never boxes.
  if (p.button == 1 || pan_held) {
    const auto a = view.screen_to_world(px, py);
    const auto b = view.screen_to_world(e.x, e.y);
    if (a && b)
      actions.emplace_back(action::PanWorld{.dx = a->first - b->first, .dz = a->second - b->second});
    return;
  }
  // A box starts only for the primary button, in normal mode, after `moved` has latched.
  if (p.moved && p.button == 0 && std::holds_alternative<gs::mode::Normal>(s.mode)) {
    box_active = true;
    set_box(SelectionBox{.x0 = p.start_x, .y0 = p.start_y, .x1 = e.x, .y1 = e.y});
  }
}

void Input::set_box(SelectionBox b) {
  box = b;
  actions.emplace_back(action::Box{b});
}

// Collects the units in the screen rectangle that have a definition and lets `prefer_army` filter
// them. The result replaces or toggles the selection, and expand pulls in whole groups.
void Input::select_box_ids(Session& s, InputView& view, const SelectionBox& b, bool additive) {
  std::vector<Sel> found;
  for (std::uint32_t id : view.units_in_rect(b.x0, b.y0, b.x1, b.y1)) {
    const Sel u = s.world.units.get(id);
    if (u && u->def) found.push_back(u);
  }
  const auto kept =
      data::data::units::prefer_army(found, [](Sel u) -> decltype(auto) { return input_land_def(u); });
  std::vector<std::uint32_t> ids;
  for (const Sel u : kept) ids.push_back(u->id);
  s.select(std::move(ids), additive, true);
}

void Input::pointer_up(Session& s, InputView& view, const PointerEvent& e) {
  const auto found = pointers.find(e.id);
  if (found == pointers.end()) return;
  // The state is copied before the entry is erased, because it is still read below.
  const PState p = found->second;
  pointers.erase(found);
  if (p.button == 1) {
    pan_held = false;
    return;
  }
  // Only the pointer that started the drag completes it. The order goes to the drag's start point,
  // not the release point, and carries a facing only if the drag passed the 0.6 threshold.
  if (p.button == 2) {
    if (!rmb || rmb->pointer != e.id) return;
    const Rmb drag = *rmb;
    rmb.reset();
    s.preview_formation(false, drag.start.first, drag.start.second, drag.facing);
    s.command_at(-1, 0, drag.shift, drag.dragging ? std::optional(drag.facing) : std::nullopt,
                 drag.start.first, drag.start.second);
    return;
  }
  if (box_active && box) {
    const SelectionBox b = *box;
    box_active = false;
    box.reset();
    // An empty `Box` tells the scripts to hide the rectangle.
    actions.emplace_back(action::Box{});
    // A box of 4 px or less on both axes selects nothing, and it does not count as a tap either.
    // Example: 3 by 3 px does nothing.
    if (std::abs(b.x1 - b.x0) > 4 || std::abs(b.y1 - b.y0) > 4) select_box_ids(s, view, b, p.additive);
    return;
  }
  // Any button other than middle or secondary that never moved becomes a tap.
  if (!p.moved) tap(s, view, p.additive, e.x, e.y);
}

// Cancelling hides the formation preview without sending an order. Box and pan state are reset
// only once no pointer is left.
void Input::pointer_cancel(Session& s, std::int64_t id) {
  pointers.erase(id);
  if (rmb && rmb->pointer == id) {
    const Rmb drag = *rmb;
    rmb.reset();
    s.preview_formation(false, drag.start.first, drag.start.second, drag.facing);
  }
  if (pointers.empty()) {
    box_active = false;
    box.reset();
    actions.emplace_back(action::Box{});
    pan_held = false;
  }
}

void Input::tap(Session& s, InputView& view, bool additive, double x, double y) {
  const auto g = view.screen_to_world(x, y);
  // In placement mode a tap confirms the placement at the ground point. In any other non-normal
  // mode it orders at the tap.
  if (std::holds_alternative<gs::mode::Place>(s.mode)) {
    if (g) s.confirm_placement(additive, g->first, g->second);
    return;
  }
  const auto picked = view.pick(x, y, std::nullopt);
  const auto [kind, id] = s.live_pick(picked.first, picked.second);
  if (!std::holds_alternative<gs::mode::Normal>(s.mode)) {
    if (g) s.command_at(kind, id, additive, std::nullopt, g->first, g->second);
    return;
  }
  const cw::CUnit* unit = s.pick_unit(kind, id);
  const cw::CBuilding* building = s.pick_building(kind, id);
  const bool own = (unit && unit->owner == s.world.me) || (building && building->owner == s.world.me);
  const double now = clock.date_now();
  // A second tap on the same unit or building within 350 ms selects more. For an own unit that
  // means the same type among on-screen units; for an own building it means nearby buildings. The
  // tap record is reset, so a third tap starts over. A double tap on something not owned falls
  // through to a plain pick.
  if ((kind == 0 || kind == 1) && last_tap_id == id && now - last_tap_time < 350) {
    last_tap_time = 0;
    last_tap_id = NO_TAP;
    if (own) {
      if (unit) {
        s.select_same_type(id, view.units_on_screen());
      } else {
        s.select_buildings_near(id);
      }
      return;
    }
  }
  last_tap_time = now;
  // Only units and buildings can begin a double tap. `NO_TAP` lies outside the 32-bit id range, so
  // it never matches an id.
  last_tap_id = kind == 0 || kind == 1 ? std::uint64_t{id} : NO_TAP;
  s.select_pick(kind, id, additive);
}

// ---------------------------------------------------------------- the frame, the edges and the wheel

void Input::frame() {
  // Each arrow key adds -1 or +1 on its axis, and opposite keys cancel out.
  double x = keys.contains("ArrowLeft") ? -1 : 0;
  if (keys.contains("ArrowRight")) x += 1;
  double y = keys.contains("ArrowUp") ? -1 : 0;
  if (keys.contains("ArrowDown")) y += 1;
  // Edge scrolling needs it enabled and not blocked, no `held`, and no pressed pointer. A pointer
  // that left the viewport still counts for 600 ms.
  if (edge_scroll && !edge_blocked && !held && pointers.empty()) {
    std::optional<MouseRecord> at = mouse;
    if (!at && last_mouse && clock.date_now() - last_mouse->second < 600) at = last_mouse->first;
    if (at) {
      const auto [ex, ey] = data::util::edge_scroll(at->x, at->y, at->w, at->h);
      x += ex;
      y += ey;
    }
  }
  // Each axis is clamped to [-1, 1]. Example: ArrowRight plus a right-edge value of 1 gives 2,
  // clamped to 1.
  const auto clamp = [](double v) { return v < -1 ? -1.0 : v > 1 ? 1.0 : v; };
  pan = {clamp(x), clamp(y)};
}

void Input::edge_mouse(double x, double y, double w, double h, bool held_now) {
  held = held_now;
  // Outside the viewport the position is kept with its time, so `frame` goes on scrolling briefly
  // after the pointer leaves.
  if (x >= 0 && x < w && y >= 0 && y < h) {
    mouse = MouseRecord{x, y, w, h};
    last_mouse.reset();
  } else {
    mouse.reset();
    last_mouse = std::pair{MouseRecord{x, y, w, h}, clock.date_now()};
  }
}

void Input::edge_mouse_gone() {
  // Forgets both records, so edge scrolling stops in the next frame.
  mouse.reset();
  last_mouse.reset();
}

std::vector<Action> Input::take_input_actions() {
  std::vector<Action> out = std::move(actions);
  // Clearing after the move leaves `actions` in a known empty state.
  actions.clear();
  return out;
}

void Input::wheel(InputView& view, double delta_y, double x, double y) {
  // Example: delta 100 gives a factor of about 1.127, and a negative delta gives less than 1. `at`
  // is empty when the pointer is off the ground.
  actions.emplace_back(
      action::ZoomAbout{.factor = js::exp(delta_y * 0.0012), .at = view.screen_to_world(x, y)});
}

void Input::minimap_press(Session& s, InputView& view, double x, double y, std::int32_t button) {
  const auto g = view.minimap_to_world(x, y);
  if (!g) return;
  // A secondary press on the minimap orders to that point. Any other button jumps the camera
  // there.
  if (button == 2) {
    s.command_at(-1, 0, false, std::nullopt, g->first, g->second);
  } else {
    actions.emplace_back(action::JumpTo{.x = g->first, .z = g->second});
  }
}

// ---------------------------------------------------------------- keys

bool Input::key_down(Session& s, std::string_view code, std::string_view key, bool shift, bool ctrl, bool) {
  // While `deal` is set every key is left to the scripts and none is recorded. Otherwise the code
  // is stored in `keys`, even for an unbound key, so `frame` can poll arrows.
  if (s.deal) return false;
  keys.insert(std::string(code));
  if (code == "Backquote" || key == "`") {
    actions.emplace_back(action::TogglePerf{});
    return true;
  }
  // Matches only "Digit0" to "Digit9". With ctrl the selection is assigned to group n; otherwise
  // the group is recalled.
  if (code.size() == 6 && code.starts_with("Digit") && code[5] >= '0' && code[5] <= '9') {
    const std::int32_t n = code[5] - '0';
    if (ctrl) {
      s.set_group(n);
    } else {
      s.recall_group(n);
    }
    return true;
  }
  if (code == "Escape") {
    // Escape first cancels a mode, then clears a selection, and only when neither applies toggles
    // the menu.
    if (!s.cancel_mode()) {
      if (!s.selection.empty()) {
        s.clear_selection();
      } else {
        actions.emplace_back(action::ToggleMenu{});
      }
    }
    return true;
  }
  if (code == "Delete") {
    s.delete_selected();
  } else if (code == "Period") {
    s.cycle_idle_citizen();
  } else if (code == "Comma") {
    s.select_idle_military();
  } else if (code == "F10" || code == "KeyM") {
    actions.emplace_back(action::ToggleMenu{});
  } else if (code == "KeyS") {
    s.stop();
  } else if (code == "KeyX") {
    s.toggle_auto_explore();
  } else if (code == "KeyG") {
    s.form_group();
  } else if (code == "KeyA") {
    // Attack-move mode is entered only when the player has own units selected.
    if (!s.selected_own_units().empty()) s.set_mode(gs::mode::AttackMove{});
  } else if (code == "KeyB") {
    const auto own = s.selected_own_units();
    // The build menu opens only if some selected own unit's definition allows building.
    if (std::any_of(own.begin(), own.end(),
                    [](const cw::CUnit* u) { return u->def && u->def->can_build.value_or(false); })) {
      s.toggle_build_menu();
    }
  } else if (code == "KeyH") {
    s.goto_capital();
  } else if (code == "KeyQ") {
    actions.emplace_back(action::Rotate{1});
  } else if (code == "KeyE") {
    actions.emplace_back(action::Rotate{-1});
  } else if (code == "KeyP" || code == "Pause") {
    actions.emplace_back(action::TogglePause{});
  } else if (code == "KeyI") {
    if (!shift) return false;
    s.select_all_silos();
  } else if (code == "Space") {
    s.goto_alert();
  } else if (code == "Equal" || code == "NumpadAdd") {
    actions.emplace_back(action::Zoom{0.85});
  } else if (code == "Minus" || code == "NumpadSubtract") {
    actions.emplace_back(action::Zoom{1.18});
  } else if (code == "Enter") {
    actions.emplace_back(action::OpenChat{});
  } else {
    // Unbound keys are reported as handled only when the key value is an arrow.
    return key.starts_with("Arrow");
  }
  return true;
}

void Input::key_up(std::string_view code) {
  // Removes the code if it is present; releasing an unrecorded key does nothing.
  if (const auto it = keys.find(code); it != keys.end()) keys.erase(it);
}

void Input::clear_keys() { keys.clear(); }

std::string dom_code_from_godot(std::string_view name) {
  // A single letter becomes "Key" plus its upper case, and a digit becomes "Digit" plus the digit.
  // Anything else goes through the table.
  if (name.size() == 1) {
    const char c = name[0];
    if (c >= 'a' && c <= 'z') return std::string("Key") + static_cast<char>(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z') return std::string("Key") + c;
    if (c >= '0' && c <= '9') return std::string("Digit") + c;
  }
  struct Row {
    std::string_view from, to;
  };
  static constexpr std::array<Row, 8> ROWS{{{"Up", "ArrowUp"},
                                            {"Down", "ArrowDown"},
                                            {"Left", "ArrowLeft"},
                                            {"Right", "ArrowRight"},
                                            {"QuoteLeft", "Backquote"},
                                            {"Kp Add", "NumpadAdd"},
                                            {"Kp Subtract", "NumpadSubtract"},
                                            {"Kp Enter", "NumpadEnter"}}};
  for (const Row& r : ROWS) {
    if (r.from == name) return std::string(r.to);
  }
  return std::string(name);
}

}  // namespace client::input::input_controller
