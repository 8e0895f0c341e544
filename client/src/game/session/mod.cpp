/*
 * Builds the session's mirror from the transport's opening data and runs each frame: `update`
 * drains transport events, applies snapshots to the mirror, turns chat, match end and link changes
 * into state, then calls `run_timer`. Notices, sounds, markers and (in the feed code) feed entries
 * are kept in bounded lists that drop their oldest items first. Changes that must show at once
 * bump `version`; others set `dirty`, which `run_timer` folds into one `version` bump per
 * `TIMER_MS` tick. After each snapshot, opinion changes are compared against the last recorded
 * feelings per slot to pick a line for an AI leader to say.
 */
#include "client/src/game/session/mod.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>
#include <iterator>
#include <variant>

#include "core/src/net/protocol.hpp"
#include "data/src/data/ages.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"

namespace client::game::session {

// Shared by feed entries and notices and starts at 1, so 0 is never handed out as an id.
std::atomic<std::uint64_t> NOTICE_ID{1};

// Relaxed ordering is enough because only uniqueness of the returned values is needed, not
// ordering against other memory.
std::uint64_t next_notice_id() { return NOTICE_ID.fetch_add(1, std::memory_order_relaxed); }

std::string_view mode_name(const Mode& m) {
  static constexpr std::array<std::string_view, 9> NAMES{
      "normal", "place", "attackMove", "rally", "launch", "guard", "leaflets", "ability", "smuggle"};
  // The names follow the order of the Mode variant's alternatives; `at` throws for an index past
  // the nine names.
  return NAMES.at(m.index());
}

std::string_view to_string(FeedKind k) {
  switch (k) {
    case FeedKind::chat:
      return "chat";
    case FeedKind::diplo:
      return "diplo";
    case FeedKind::system:
      return "system";
  }
  // Reached only by a value outside the three kinds.
  return "";
}

std::string_view to_string(Tone t) {
  switch (t) {
    case Tone::war:
      return "war";
    case Tone::peace:
      return "peace";
    case Tone::alliance:
      return "alliance";
    case Tone::info:
      return "info";
    case Tone::warn:
      return "warn";
    case Tone::none:
      // `none` has an empty name, the same as an unknown tone.
      return "";
  }
  return "";
}

// ---------------------------------------------------------------- construction

namespace {

cw::ClientWorld session_mirror(const transport::GameTransport& t) {
  auto made = cw::ClientWorld::create(t.init());
  // A refusal from the world, given as a string, ends the program through `fatal`; only a built
  // world is returned.
  if (auto* refused = std::get_if<std::string>(&made)) data::util::fatal(*refused);
  return std::move(std::get<cw::ClientWorld>(made));
}

}  // namespace

// `world` is built from the transport through the parameter `t`, before `t` is moved into the
// member.
GameSession::GameSession(std::unique_ptr<transport::GameTransport> t, std::optional<Camera> camera,
                         client::clock::Clock c)
    : world(session_mirror(*t)),
      transport(std::move(t)),
      clock(std::move(c)),
      scenario_camera(camera),
      started_at(clock.date_now()) {}

void GameSession::start() {
  transport->start();
  if (scenario_camera) {
    // A scenario camera wins over any placement derived from the world.
    camera_request = *scenario_camera;
  } else {
    const auto mine = world.my_buildings();
    const auto built =
        std::find_if(mine.begin(), mine.end(), [](const cw::CBuilding* b) { return b->built; });
    // Prefers the first finished building of the viewer, then any of the viewer's buildings, then
    // the map start of the viewer's slot; with none of these no camera request is set.
    const cw::CBuilding* look = built != mine.end() ? *built : (mine.empty() ? nullptr : mine.front());
    const auto& starts = world.map.starts;
    // A negative viewer slot is clamped to 0, so it looks at the first start.
    const auto first = static_cast<std::size_t>(std::max(world.me, 0));
    if (look) {
      camera_request = Point{look->x, look->z};
    } else if (first < starts.size()) {
      camera_request = Point{starts[first].x, starts[first].z};
    }
  }
  // Until `start` sets this, `run_timer` does nothing.
  timer_at = clock.date_now() + TIMER_MS;
}

// ---------------------------------------------------------------- notices, sounds, orders

void GameSession::notice(std::string text, NoticeLevel level, std::optional<double> x,
                         std::optional<double> z) {
  push_notice(Notice{.x = x,
                     .z = z,
                     .text = std::move(text),
                     .color = std::nullopt,
                     .id = next_notice_id(),
                     .time = clock.date_now(),
                     .level = level});
}

void GameSession::notice(std::string_view text, NoticeLevel level, std::optional<double> x,
                         std::optional<double> z) {
  // Copies the view into an owned string and defers to the owning overload.
  notice(std::string(text), level, x, z);
}

void GameSession::push_notice(Notice n) {
  // Same bound rule as the feed: trims to NOTICES_KEPT - 1 before the push, so the list never
  // exceeds NOTICES_KEPT.
  if (notices.size() > NOTICES_KEPT - 1) {
    notices.erase(notices.begin(), notices.end() - static_cast<std::ptrdiff_t>(NOTICES_KEPT - 1));
  }
  notices.push_back(std::move(n));
  dirty = true;
}

namespace {

void session_queue_sound(std::vector<Sound>& sounds, Sound s) {
  // The size is checked before the push; once it reaches SOUNDS_CUT_AT, the new sound is added and
  // only the newest SOUNDS_KEPT remain. With SOUNDS_CUT_AT of 64 and SOUNDS_KEPT of 32, the 65th
  // sound cuts the queue to its newest 32.
  const bool cut = sounds.size() >= GameSession::SOUNDS_CUT_AT;
  sounds.push_back(std::move(s));
  if (cut) sounds.erase(sounds.begin(), sounds.end() - static_cast<std::ptrdiff_t>(GameSession::SOUNDS_KEPT));
}

}  // namespace

void GameSession::play(std::string_view name) {
  session_queue_sound(sounds, sound::Named{std::string(name)});
}

void GameSession::battle_sound(protocol::ClientEvent event) {
  session_queue_sound(sounds, sound::Battle{std::move(event)});
}

void GameSession::send(commands::Command command) {
  transport->send(std::move(command));
  // Every command sent also queues a click sound.
  play("click");
}

void GameSession::marker(std::uint8_t kind, double x, double z) {
  markers.push_back(CommandMarker{.x = x, .z = z, .time = clock.date_now(), .kind = kind});
  // Drops only the single oldest marker, which holds the list at MARKERS_KEPT since each call adds
  // one.
  if (markers.size() > MARKERS_KEPT) markers.erase(markers.begin());
}

void GameSession::set_mode(Mode m) {
  mode = std::move(m);
  ++version;
}

bool GameSession::cancel_mode() {
  // Returns false when already in normal mode with no build menu, so a caller can tell whether
  // anything was cancelled.
  if (std::holds_alternative<mode::Normal>(mode) && !build_menu) return false;
  mode = mode::Normal{};
  placement.reset();
  build_menu = false;
  ++version;
  return true;
}

// ---------------------------------------------------------------- the frame

void GameSession::update() {
  // Events are handled in the order the transport gives them, and the timer runs only after all of
  // them.
  for (transport::TransportEvent& e : transport->poll()) {
    if (auto* snap = std::get_if<transport::event::Snapshot>(&e)) {
      if (snap->snapshot) on_snapshot(std::move(*snap->snapshot));
    } else if (auto* chat = std::get_if<transport::event::Chat>(&e)) {
      push_chat(std::move(chat->from), std::move(chat->text), std::move(chat->color),
                static_cast<std::uint8_t>(chat->channel), std::move(chat->whisper));
    } else if (auto* ended = std::get_if<transport::event::Ended>(&e)) {
      // A match end also clears the reconnecting state.
      reconnecting = false;
      end_text = std::move(ended->text);
      ++version;
    } else if (auto* link = std::get_if<transport::event::Connection>(&e)) {
      // A lost link marks the session as reconnecting; a restored one clears it and posts a
      // notice.
      reconnecting = !link->up;
      if (link->up) notice("Reconnected.", NoticeLevel::good);
      ++version;
    }
  }
  run_timer();
}

// A server that sends more units, buildings, resource nodes or events than a
// match can hold is told once, on the error stream as for an oversized
// message; what the mirror holds is still drawn.
void GameSession::notice_refused() {
  const cw::ClientWorld& w = world;
  // Reports at most once per session, and not at all while every refused count is zero.
  if (bounds_noticed || w.refused_units + w.refused_buildings + w.refused_nodes + w.refused_events == 0)
    return;
  bounds_noticed = true;
  std::cerr << "snapshot past the bounds of a match: " << w.refused_units << " units, " << w.refused_buildings
            << " buildings, " << w.refused_nodes << " resource nodes and " << w.refused_events
            << " events refused (at most " << cw::ClientWorld::unit_bound() << " units of one owner, "
            << "buildings over " << w.building_bound() << " tiles, resource nodes over " << w.node_bound()
            << " tiles, " << cw::ClientWorld::EVENTS_PER_KIND << " events of one kind in a snapshot)\n";
}

void GameSession::on_snapshot(protocol::Snapshot snapshot) {
  const double now = clock.date_now();
  world.apply(std::move(snapshot), now);
  notice_refused();
  // The events are moved out and the world's list is then cleared, so each event reaches `react`
  // once and the next snapshot starts from an empty list.
  std::vector<protocol::ClientEvent> events = std::move(world.events);
  world.events.clear();
  for (protocol::ClientEvent& e : events) react(std::move(e));
  keep_newest_effects();

  // On the first snapshot, and whenever the opinion version changes, feelings are recorded;
  // `first` tells `opinion_speech` to record without speaking.
  if (!opinion_seen || *opinion_seen != world.opinion_version) {
    const bool first = !opinion_seen;
    opinion_seen = world.opinion_version;
    opinion_speech(now, first);
  }

  const std::size_t before = selection.size();
  // Selected units that are now inside are dropped, and any id that is neither a known unit nor a
  // known building is dropped too.
  std::erase_if(selection, [&](std::uint32_t id) {
    if (const cw::CUnit* u = world.units.get(id)) return u->inside;
    return !world.buildings.contains(id);
  });
  // Only a change to the selection bumps the version at once; the snapshot itself waits for the
  // timer through `dirty`.
  if (selection.size() != before) ++version;
  dirty = true;
}

namespace {

// The mood band of an overall opinion.
int session_band(double v) {
  // Bands run from 0 (at most -50) to 5 (35 and up). For example -20 falls in band 1 and -19 in
  // band 2; 9 falls in band 3 and 10 in band 4.
  if (v <= -50) return 0;
  if (v <= -20) return 1;
  if (v < -5) return 2;
  if (v < 10) return 3;
  if (v < 35) return 4;
  return 5;
}

Felt session_felt(const cw::COpinion& op) {
  Felt f{.total = op.value, .reasons = {}};
  for (const protocol::OpinionReason& r : op.reasons) {
    // Each reason is keyed as "key|detail", with an empty detail when it has none, so the same key
    // with different details stays separate.
    f.reasons.insert_or_assign(r.key + "|" + r.detail.value_or(""), r.value);
  }
  return f;
}

// The speech kind for a change of feeling, or none.
std::optional<std::uint8_t> session_feeling_moved(const Felt& old, const Felt& now) {
  const std::string* winner = nullptr;
  double best = 0;
  // Finds the reason whose value changed most since the old feeling, counting a new reason from 0;
  // changes under 4 are ignored, a tie keeps the one seen first, and reasons that vanished are not
  // looked at.
  for (const auto& [key, value] : now.reasons) {
    const auto was = old.reasons.find(key);
    const double d = value - (was != old.reasons.end() ? was->second : 0.0);
    if (std::abs(d) >= 4 && (!winner || std::abs(d) > std::abs(best))) {
      winner = &key;
      best = d;
    }
  }
  if (winner) {
    // The part before "|" is the reason key; an empty key falls through to the band test below.
    const std::string_view kind = std::string_view(*winner).substr(0, winner->find('|'));
    if (!kind.empty()) {
      // A winning pact or peace reason ends the search with no speech, even if the band also
      // moved.
      if (kind == "pact" || kind == "peace") return std::nullopt;
      const std::uint8_t k = feeling(kind);
      if (k != 255) return k;
      // A key unknown to `feeling` picks between two general kinds by the direction of the change.
      return best > 0 ? 20 : 21;
    }
  }
  // Without a winning reason, speech needs both a change of band and a move of at least 5. From 8
  // to 12 the band changes but the move is 4, so nothing is said; from 8 to 14 the rise gives 27.
  if (session_band(old.total) != session_band(now.total) && std::abs(now.total - old.total) >= 5) {
    return now.total > old.total ? 27 : 28;
  }
  return std::nullopt;
}

}  // namespace

void GameSession::opinion_speech(double now, bool first) {
  // Every slot's stored feeling is refreshed on each pass, including slots that are skipped below,
  // so the next comparison starts from the latest values.
  for (const auto& [slot, op] : world.opinions) {
    Felt next = session_felt(op);
    std::optional<Felt> old;
    if (auto it = felt.find(slot); it != felt.end()) {
      old = std::move(it.value());
      it.value() = next;
    } else {
      felt.insert({slot, next});
    }
    // A slot seen for the first time, the first pass after a session starts, and the viewer's own
    // slot record feelings without speaking.
    if (!old || first || slot == world.me) continue;
    // A slot that spoke less than SPOKE_MS ago stays quiet, and its change is lost rather than
    // delayed, since its feeling was already replaced above.
    if (auto spoke = said_at.find(slot); spoke != said_at.end() && now - spoke->second < SPOKE_MS) continue;
    const auto kind = session_feeling_moved(*old, next);
    if (!kind) continue;
    // The time is recorded before `say`, which may itself decide not to speak, so a slot that is
    // not an AI still starts its quiet period.
    said_at.insert_or_assign(slot, now);
    say(*kind, slot);
  }
}

void GameSession::run_timer() {
  const double now = clock.date_now();
  if (!timer_at || now < *timer_at) return;
  timer_at = now + TIMER_MS;
  // Folds any marks made since the last tick into a single version bump.
  if (dirty) {
    dirty = false;
    ++version;
  }
  // Only the oldest notice is tested, as notices are appended in time order; once it has expired,
  // every notice at least NOTICE_MS old is removed.
  if (!notices.empty() && now - notices.front().time > NOTICE_MS) {
    std::erase_if(notices, [&](const Notice& n) { return !(now - n.time < NOTICE_MS); });
    ++version;
  }
}

// ---------------------------------------------------------------- look-ups

const cw::PlayerView* GameSession::player(std::int32_t slot) const {
  // Negative and past-the-end slots give null, which callers treat as no player.
  if (slot < 0 || static_cast<std::size_t>(slot) >= world.players.size()) return nullptr;
  return &world.players[static_cast<std::size_t>(slot)];
}

std::string GameSession::parent_word(std::int32_t parent) const {
  if (parent == world.me) return "you";
  return world.country_name(parent, false);
}

// ---------------------------------------------------------------- free helpers

std::string bag_short(const types::Cost& cost) {
  static constexpr std::array<std::string_view, 6> NAMES{"food", "timber", "metal",
                                                         "oil",  "wealth", "knowledge"};
  std::vector<std::string> items;
  for (std::size_t i = 0; i < NAMES.size(); ++i) {
    const auto& amount = cost.slots[i];
    // Missing and non-positive amounts are left out; with none left the result is "nothing".
    if (amount && *amount > 0) items.push_back(protocol::js_number(*amount) + " " + std::string(NAMES[i]));
  }
  if (items.empty()) return "nothing";
  std::string out = items.front();
  // Joins with commas and puts "and" before the last item: food 5, metal 3 and oil 2 give "5 food,
  // 3 metal and 2 oil"; a single item stands alone.
  for (std::size_t i = 1; i + 1 < items.size(); ++i) out += ", " + items[i];
  if (items.size() > 1) out += " and " + items.back();
  return out;
}

std::uint8_t feeling(std::string_view kind) {
  struct Row {
    std::string_view kind;
    std::uint8_t speech;
  };
  static constexpr std::array<Row, 25> TABLE{
      {{"gift", 19},     {"ceded", 19},     {"released", 19},  {"liberated", 19},   {"recognition", 19},
       {"deal", 20},     {"ourEnemy", 20},  {"demand", 21},    {"oathbreaker", 21}, {"snub", 22},
       {"haggle", 23},   {"war", 24},       {"plot", 24},      {"blows", 24},       {"captives", 24},
       {"betrayal", 24}, {"ourFriend", 24}, {"secession", 24}, {"recognized", 24},  {"shootOrders", 24},
       {"city", 25},     {"razed", 25},     {"atrocity", 25},  {"civilians", 25},   {"conqueror", 26}}};
  for (const Row& r : TABLE) {
    if (r.kind == kind) return r.speech;
  }
  // 255 means the kind is not in the table.
  return 255;
}

bool camera_near(double x, double z, double cx, double cz) {
  const double dx = x - cx;
  const double dz = z - cz;
  // Non-finite differences count as not near; otherwise near means within a distance of 45.
  if (!std::isfinite(dx) || !std::isfinite(dz)) return false;
  return data::util::js::hypot(dx, dz) < 45;
}

std::string age_name(double age) {
  const auto& ages = data::data::ages::AGES();
  // Negative and NaN ages and ages past the table give "undefined"; a fractional age is truncated,
  // so 2.7 reads the third age.
  if (!(age >= 0) || std::trunc(age) >= static_cast<double>(ages.size())) return "undefined";
  return ages[static_cast<std::size_t>(age)].name;
}

std::optional<std::pair<std::string_view, std::string_view>> split_detail(std::string_view text) {
  const auto colon = text.find(':');
  // Splits at the first colon only, so "a:b:c" gives "a" and "b:c"; text without a colon gives no
  // pair.
  if (colon == std::string_view::npos) return std::nullopt;
  return std::pair{text.substr(0, colon), text.substr(colon + 1)};
}

std::string_view raid_place(const std::optional<std::string>& detail) {
  // The returned view points into `detail`, so it must not outlive it; without a detail the place
  // is "barracks".
  if (detail) return *detail;
  return "barracks";
}

}  // namespace client::game::session
