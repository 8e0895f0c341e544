/*
 * Answers the input controller's scene questions by calling script methods on the input host
 * through the engine's dynamic call. The constructor decides once whether the host is usable and
 * keeps a reference to it. Each question then goes through ask, and its answer is read by the
 * session converters, which give nothing for a wrong shape. A failed call is reported at most once
 * for each HostView.
 */
#include "gd/src/session/host_view.hpp"

#include <string>

#include <godot_cpp/core/object.hpp>
#include <godot_cpp/variant/string_name.hpp>

#include "gd/src/lib/bind.hpp"
#include "gd/src/session/convert.hpp"
#include "gd/src/session/session.hpp"

namespace gd::session {

using namespace godot;

namespace {
// The radius a pick asks about when the controller names none.
constexpr double PICK_RADIUS = 10.0;
}  // namespace

// object_ stays null when there is no host, when the node has been freed, or when the id now
// resolves to a different object. Copying keep_ holds a reference so a reference-counted host
// stays alive for the whole forwarding call.
HostView::HostView(const InputHost* host, const char* reporting) : reporting_(reporting) {
  if (host == nullptr) return;
  // A freed node leaves its id behind; ids are never reused, so a live
  // object under the id is the host itself.
  if (ObjectDB::get_instance(host->id) != host->object || host->object == nullptr) return;
  object_ = host->object;
  keep_ = host->keep;
}

Variant HostView::ask(const char* method, std::initializer_list<Variant> args) {
  if (object_ == nullptr) return Variant();
  const StringName name(method);
  // A method the host lacks is silently no answer, not a reported call error.
  if (!object_->has_method(name)) return Variant();
  std::vector<const Variant*> pointers;
  // The pointers stay valid because the initializer_list outlives the call.
  for (const Variant& a : args) pointers.push_back(&a);
  GDExtensionCallError error{GDEXTENSION_CALL_OK, 0, 0};
  Variant answer;
  Variant(object_).callp(name, pointers.data(), static_cast<int>(pointers.size()), answer, error);
  if (error.error == GDEXTENSION_CALL_OK) return answer;
  // reported_ limits the report to one per HostView, even when several different host methods fail
  // during the same forwarding call.
  if (!reported_) {
    reported_ = true;
    lib::bind::detail::report_barrier(
        reporting_, (std::string("the input host's \"") + method + "\" could not be called (call error " +
                     std::to_string(static_cast<int>(error.error)) + "); read as no answer")
                        .c_str());
  }
  return Variant();
}

std::optional<HostView::Ground> HostView::screen_to_world(double x, double y) {
  return vec2_of(ask("screen_to_world", {x, y}));
}

std::pair<std::int32_t, std::uint32_t> HostView::pick(double x, double y, std::optional<double> radius) {
  // The kind's enum value becomes the first number: 0 for unit, 1 for building, 2 for node. An
  // unreadable pick gives {-1, 0}.
  const auto p = pick_of(ask("pick", {x, y, radius.value_or(PICK_RADIUS)}));
  if (!p) return {-1, 0};
  return {static_cast<std::int32_t>(p->kind), p->id};
}

std::vector<std::uint32_t> HostView::units_in_rect(double x0, double y0, double x1, double y1) {
  return ids_of(ask("units_in_rect", {x0, y0, x1, y1}));
}

data::util::OrderedSet<std::uint32_t> HostView::units_on_screen() {
  data::util::OrderedSet<std::uint32_t> out;
  for (std::uint32_t id : ids_of(ask("units_on_screen", {}))) out.insert(id);
  return out;
}

std::optional<HostView::Ground> HostView::minimap_to_world(double x, double y) {
  return vec2_of(ask("minimap_to_world", {x, y}));
}

}  // namespace gd::session
