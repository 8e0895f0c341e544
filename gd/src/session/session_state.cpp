// The per-frame interface state, the notices and the paged feed. `state`
// runs every frame: it copies the session's short lists element by element
// and makes one map lookup (the hovered node); the feed is read from an id
// on, so a caller never receives the whole history twice.
//
// Times are written on the scale the session keeps them: an attack ping's
// "at" on the monotonic scale (`perf_now`), every other time on the wall
// clock (`now`).

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/packed_float64_array.hpp>

#include "client/src/game/session/mod.hpp"
#include "core/src/net/client_world.hpp"
#include "core/src/net/protocol.hpp"
#include "core/src/sim/events.hpp"
#include "data/src/util/fields.hpp"
#include "gd/src/session/convert.hpp"
#include "gd/src/session/session.hpp"

namespace gd::session {

using namespace godot;
namespace gs = client::game::session;
namespace rec = data::util::record;
namespace types = ::data::data::types;

namespace {

// Nil for an empty optional; otherwise the value widened to int64.
template <class T>
Variant opt_int(const std::optional<T>& v) {
  return v ? Variant(static_cast<std::int64_t>(*v)) : Variant();
}

// A point becomes the engine's xz form from its two coordinates.
Variant opt_point(const std::optional<gs::Point>& p) {
  return p ? Variant(xz(p->first, p->second)) : Variant();
}

template <class T>
Variant opt_text(const std::optional<T>& text) {
  return text ? Variant(gstr(*text)) : Variant();
}

template <class T>
Variant opt_number(const std::optional<T>& v) {
  return v ? Variant(*v) : Variant();
}

// All four detail keys are set to nil first, so every mode yields the same keys and only the
// active mode's key carries a value. An ability index with no matching AbilityId gives nil.
Dictionary mode_var(const gs::Mode& m) {
  Dictionary d;
  d["kind"] = gstr(gs::mode_name(m));
  d["building"] = Variant();
  d["touch"] = Variant();
  d["nuclear"] = Variant();
  d["ability"] = Variant();
  if (const auto* place = std::get_if<gs::mode::Place>(&m)) {
    d["building"] = gstr(place->building);
    d["touch"] = place->touch;
  } else if (const auto* launch = std::get_if<gs::mode::Launch>(&m)) {
    d["nuclear"] = launch->nuclear;
  } else if (const auto* ability = std::get_if<gs::mode::Ability>(&m)) {
    const auto id = types::from_index<types::AbilityId>(ability->ability);
    d["ability"] = id ? Variant(gstr(rec::name_of(*id))) : Variant();
  }
  return d;
}

// The held deal terms as the draft the deal window starts from.
DealDraft draft_from(const core::sim::commands::cmd::Deal& terms) {
  DealDraft draft;
  draft.kind = terms.kind;
  draft.give = terms.give.value_or(types::Cost{});
  draft.ask = terms.ask.value_or(types::Cost{});
  draft.caravans = terms.caravans;
  draft.people = terms.people;
  draft.cities = terms.cities;
  return draft;
}

// "prefill" holds a draft only when the request was prefilled; otherwise it is nil.
Variant dealing_var(const std::optional<gs::DealRequest>& deal) {
  if (!deal) return Variant();
  Dictionary d;
  d["id"] = static_cast<std::int64_t>(deal->serial);
  d["to"] = std::int64_t{deal->to};
  d["prefill"] = deal->prefilled ? Variant(draft_var(draft_from(deal->terms))) : Variant();
  return d;
}

// Any kind other than nuclear or capital shows the rebellion icon.
std::string_view banner_icon(std::uint8_t kind) {
  switch (kind) {
    case gs::AlertBanner::NUCLEAR:
      return "nuclear";
    case gs::AlertBanner::CAPITAL:
      return "capital";
    default:
      return "rebellion";
  }
}

// WORK markers are named "gather"; every kind not listed falls back to "move".
std::string_view marker_kind(std::uint8_t kind) {
  switch (kind) {
    case gs::CommandMarker::ATTACK:
      return "attack";
    case gs::CommandMarker::WORK:
      return "gather";
    case gs::CommandMarker::RALLY:
      return "rally";
    default:
      return "move";
  }
}

// The array is sized once and then filled by index, so it holds exactly one slot per value.
PackedFloat64Array packed(const std::vector<double>& values) {
  PackedFloat64Array out;
  out.resize(static_cast<std::int64_t>(values.size()));
  for (std::size_t i = 0; i < values.size(); ++i) out.set(static_cast<std::int64_t>(i), values[i]);
  return out;
}

// Nil when no placement is previewed; "tx"/"tz" hold the corner and "x"/"z" the centre.
Variant placement_var(const std::optional<gs::Placement>& p) {
  if (!p) return Variant();
  Dictionary d;
  d["type"] = gstr(p->building);
  d["x"] = p->centre.first;
  d["z"] = p->centre.second;
  d["tx"] = p->corner.first;
  d["tz"] = p->corner.second;
  d["ok"] = p->allowed;
  d["reason"] = opt_text(p->reason);
  d["forest"] = p->forest ? Variant(forest_var(*p->forest)) : Variant();
  return d;
}

// Slot positions and radii are sent as packed float arrays.
Variant formation_var(const std::optional<gs::FormationPreview>& f) {
  if (!f) return Variant();
  Dictionary d;
  d["x"] = f->x;
  d["z"] = f->z;
  d["face"] = f->face;
  d["slots"] = packed(f->slots.positions);
  d["radii"] = packed(f->radii);
  return d;
}

// "kind" is "help" for a ping asking for help and nil for any other ping.
Array pings_var(const std::vector<gs::AttackPing>& pings) {
  Array out;
  for (const gs::AttackPing& p : pings) {
    Dictionary d;
    d["x"] = p.x;
    d["z"] = p.z;
    d["at"] = p.at;
    d["kind"] = p.help ? Variant("help") : Variant();
    out.push_back(d);
  }
  return out;
}

// "got" is the partner's side of the pact and "paid" the viewer's.
Array exchanges_var(const std::vector<gs::Exchange>& exchanges) {
  Array out;
  for (const gs::Exchange& e : exchanges) {
    Dictionary d;
    d["x"] = e.x;
    d["z"] = e.z;
    d["at"] = e.time;
    d["partner"] = std::int64_t{e.partner};
    d["got"] = bag_dict(e.pact.theirs);
    d["paid"] = bag_dict(e.pact.mine);
    out.push_back(d);
  }
  return out;
}

Array markers_var(const std::vector<gs::CommandMarker>& markers) {
  Array out;
  for (const gs::CommandMarker& m : markers) {
    Dictionary d;
    d["x"] = m.x;
    d["z"] = m.z;
    d["time"] = m.time;
    d["kind"] = gstr(marker_kind(m.kind));
    out.push_back(d);
  }
  return out;
}

// The whisper is written to protocol JSON text, parsed back and converted, so scripts see the wire
// form. Any exception gives nil instead of stopping the frame.
Variant whisper_var(const std::optional<core::net::protocol::Whisper>& whisper) {
  if (!whisper) return Variant();
  try {
    return json_var(nlohmann::json::parse(core::net::protocol::write_json(*whisper)), false);
  } catch (const std::exception&) {
    return Variant();
  }
}

// The channel is nil when the entry has none or its index names no known channel. A tone of none
// is also nil.
Dictionary feed_entry_var(const gs::FeedEntry& e) {
  Dictionary d;
  d["id"] = static_cast<std::int64_t>(e.id);
  d["time"] = e.time;
  d["kind"] = gstr(gs::to_string(e.kind));
  d["text"] = gstr(e.text);
  d["from"] = opt_text(e.from);
  d["color"] = opt_text(e.color);
  const auto channel = types::from_index<core::net::protocol::ChatChannel>(e.channel);
  d["channel"] = e.channel != gs::CHANNEL_NONE && channel ? Variant(gstr(rec::name_of(*channel))) : Variant();
  d["whisper"] = whisper_var(e.whisper);
  d["tone"] = e.tone == gs::Tone::none ? Variant() : Variant(gstr(gs::to_string(e.tone)));
  d["x"] = opt_number(e.x);
  d["z"] = opt_number(e.z);
  return d;
}

// Selection ids are widened to int64 in the selection's own order.
template <class Ids>
Array selection_var(const Ids& selection) {
  Array out;
  for (std::uint32_t id : selection) out.push_back(std::int64_t{id});
  return out;
}

Variant senate_prompt_var(const gs::GameSession& g) {
  if (!g.senate_prompt) return Variant();
  Dictionary prompt;
  prompt["from"] = gstr(g.senate_prompt->capital);
  prompt["to"] = gstr(g.senate_prompt->city);
  return prompt;
}

Variant banner_var(const gs::GameSession& g) {
  if (!g.banner) return Variant();
  Dictionary banner;
  banner["text"] = gstr(g.banner->text);
  banner["icon"] = gstr(banner_icon(g.banner->kind));
  banner["at"] = g.banner->at;
  return banner;
}

// The result is keyed by integer slot, with the time of that slot's last exchange as the value.
Dictionary pact_flash_var(const gs::GameSession& g) {
  Dictionary flashes;
  for (const auto& [slot, at] : g.last_exchange) flashes[std::int64_t{slot}] = at;
  return flashes;
}

// The node under the pointer; nil when none is, or it is gone from the mirror.
Variant hover_var(const gs::GameSession& g) {
  if (!g.hover_node) return Variant();
  if (const auto it = g.world.nodes.find(*g.hover_node); it != g.world.nodes.end())
    return node_var(it->second);
  return Variant();
}

}  // namespace

// Without a game the result is an empty dictionary. "lastFeedId" is the id of the feed's last
// entry, or 0 when the feed is empty, which is the value a caller passes back to `feed` to read
// only newer entries.
Dictionary Session::state() const {
  if (!game) return Dictionary();
  const gs::GameSession& g = *game;
  const auto& w = g.world;
  Dictionary d;
  d["you"] = std::int64_t{w.me};
  d["version"] = static_cast<std::int64_t>(g.version);
  d["startedAt"] = g.started_at;
  d["selection"] = selection_var(g.selection);
  d["mode"] = mode_var(g.mode);
  d["buildMenu"] = g.build_menu;
  const auto* place = std::get_if<gs::mode::Place>(&g.mode);
  d["touchPlacing"] = place != nullptr && place->touch;
  d["renaming"] = opt_int(g.renaming_city);
  d["renamingCountry"] = g.renaming_country;
  d["executing"] = opt_int(g.confirm_execute);
  d["nationOpen"] = g.nation_open;
  d["menuOpen"] = g.menu_open;
  d["senatePrompt"] = senate_prompt_var(g);
  d["dealing"] = dealing_var(g.deal);
  d["lastAlert"] = opt_point(g.last_alert);
  d["attackPings"] = pings_var(g.pings);
  d["flashAt"] = g.flash_at;
  d["banner"] = banner_var(g);
  d["absorbed"] = g.absorbed;
  d["lives"] = static_cast<std::int64_t>(g.lives);
  d["exchanges"] = exchanges_var(g.exchanges);
  d["pactFlash"] = pact_flash_var(g);
  d["cameraFocus"] = opt_point(g.camera_focus);
  d["hoverNode"] = hover_var(g);
  d["placement"] = placement_var(g.placement);
  d["markers"] = markers_var(g.markers);
  d["formationPreview"] = formation_var(g.formation);
  d["disconnected"] = opt_text(g.end_text);
  d["reconnecting"] = g.reconnecting;
  d["supplyRings"] = g.supply_rings;
  d["noticeCount"] = static_cast<std::int64_t>(g.notices.size());
  d["feedCount"] = static_cast<std::int64_t>(g.feed.size());
  d["lastFeedId"] = g.feed.empty() ? std::int64_t{0} : static_cast<std::int64_t>(g.feed.back().id);
  return d;
}

// Every notice is copied in full each call, in the session's order.
Array Session::notices() const {
  Array out;
  if (!game) return out;
  for (const gs::Notice& n : game->notices) {
    Dictionary d;
    d["id"] = static_cast<std::int64_t>(n.id);
    d["text"] = gstr(n.text);
    d["level"] = gstr(rec::name_of(n.level));
    d["time"] = n.time;
    d["x"] = opt_number(n.x);
    d["z"] = opt_number(n.z);
    d["color"] = opt_text(n.color);
    out.push_back(d);
  }
  return out;
}

// For example, with entry ids 3, 4 and 5, an `after_id` of 4 returns only entry 5.
Array Session::feed(std::int64_t after_id) const {
  Array out;
  if (!game) return out;
  for (const gs::FeedEntry& e : game->feed) {
    // Signed: any negative after_id asks for everything. Ids stay far below
    // 2^63, so the conversion keeps their order.
    if (static_cast<std::int64_t>(e.id) > after_id) out.push_back(feed_entry_var(e));
  }
  return out;
}

}  // namespace gd::session
