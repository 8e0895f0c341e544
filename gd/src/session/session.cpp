/*
 * Drives one match for the interface scripts: it parses local options, starts a local transport,
 * wraps it in a GameSession, and then pumps that session each frame, emitting "changed" when its
 * version moves. A match goes in through install, which stops any match it replaces, and comes out
 * through quit or dispose, which stop its transport and drop the input controller, pending start
 * and lobby link. The storage directory given at start decides where skirmish saves are written
 * and which save files are removed when a match begins or is quit. Transport controls such as
 * pause and speed do nothing while no match is installed.
 */
#include "gd/src/session/session.hpp"

#include <mutex>
#include <utility>
#include <variant>

#include "client/src/game/session/mod.hpp"
#include "client/src/input/input_controller.hpp"
#include "client/src/net/server_connection.hpp"
#include "client/src/net/stats.hpp"
#include "client/src/net/storage.hpp"
#include "client/src/net/transport.hpp"
#include "client/src/sim/sim_worker.hpp"
#include "core/src/net/client_world.hpp"
#include "gd/src/session/convert.hpp"
#include "gd/src/session/server_link.hpp"

namespace gd::session {

using namespace godot;
namespace bind = gd::lib::bind;
namespace gs = client::game::session;
namespace storage = client::net::storage;
namespace tr = client::net::transport;

// ---------------------------------------------------------------- registration

const bind::ClassDecl& Session::declaration() {
  using bind::method;
  // In the order of the scripts' method index (the rows of the other
  // Session sources go in at their own positions). Only the engine's
  // listings read this order: its method list and the editor's class
  // reference show the methods as registered. Scripts call by name, so a
  // new method is a declaration, a body and one row here; the tests check
  // each bound method's name, kind and arguments against the index.
  static const bind::ClassDecl decl{
      .name = "Session",
      .base = "RefCounted",
      .methods =
          {
              {.fn = method<&Session::start_local>(), .args = {"settings_json", "seat", "options"}},
              {.fn = method<&Session::begin_local>(), .args = {"settings_json", "seat", "options"}},
              {.fn = method<&Session::restore_local>(), .args = {"options"}},
              {.fn = method<&Session::poll_start>()},
              {.fn = method<&Session::join_remote>(), .args = {"link"}, .non_null = {"link"}},
              {.fn = method<&Session::update>()},
              {.fn = method<&Session::is_running>()},
              {.fn = method<&Session::version>()},
              {.fn = method<&Session::now>()},
              {.fn = method<&Session::perf_now>()},
              {.fn = method<&Session::quit>()},
              {.fn = method<&Session::flush>()},
              {.fn = method<&Session::dispose>()},
              {.fn = method<&Session::set_paused>(), .args = {"p"}},
              {.fn = method<&Session::set_speed>(), .args = {"s"}},
              {.fn = method<&Session::paused>()},
              {.fn = method<&Session::speed>()},
              {.fn = method<&Session::can_pause>()},
              {.fn = method<&Session::transport_kind>()},
              {.fn = method<&Session::tick_ms>()},
              {.fn = method<&Session::state>()},
              {.fn = method<&Session::notices>()},
              {.fn = method<&Session::feed>(), .args = {"after_id"}},
              {.fn = method<&Session::take_camera_request>()},
              {.fn = method<&Session::set_camera_focus>(), .args = {"x", "z"}},
              {.fn = method<&Session::take_sounds>()},
              {.fn = method<&Session::take_fx>()},
              {.fn = method<&Session::take_missile_fx>()},
              {.fn = method<&Session::unit>(), .args = {"id"}},
              {.fn = method<&Session::building>(), .args = {"id"}},
              {.fn = method<&Session::node>(), .args = {"id"}},
              {.fn = method<&Session::units>(), .args = {"ids"}},
              {.fn = method<&Session::buildings>(), .args = {"ids"}},
              {.fn = method<&Session::my_units>()},
              {.fn = method<&Session::my_buildings>()},
              {.fn = method<&Session::cities>()},
              {.fn = method<&Session::camp_trees>(), .args = {"building_id"}},
              {.fn = method<&Session::world_info>()},
              {.fn = method<&Session::players>()},
              {.fn = method<&Session::nations>()},
              {.fn = method<&Session::me>()},
              {.fn = method<&Session::resources>()},
              {.fn = method<&Session::offers>()},
              {.fn = method<&Session::pacts>()},
              {.fn = method<&Session::opinions>()},
              {.fn = method<&Session::groups>()},
              {.fn = method<&Session::met>()},
              {.fn = method<&Session::relation>(), .args = {"a", "b"}},
              {.fn = method<&Session::is_ally>(), .args = {"a", "b"}},
              {.fn = method<&Session::is_enemy>(), .args = {"a", "b"}},
              {.fn = method<&Session::is_peace>(), .args = {"a", "b"}},
              {.fn = method<&Session::country_name>(), .args = {"i", "start"}},
              {.fn = method<&Session::has_met>(), .args = {"i"}},
              {.fn = method<&Session::listed>(), .args = {"i"}},
              {.fn = method<&Session::player_color>(), .args = {"i"}},
              {.fn = method<&Session::pact_with>(), .args = {"other"}},
              {.fn = method<&Session::offer_between>(), .args = {"from", "to"}},
              {.fn = method<&Session::offer_terms>(), .args = {"from", "to"}},
              {.fn = method<&Session::offer_caravans>(), .args = {"from", "to"}},
              {.fn = method<&Session::offer_seconds_left>(), .args = {"from", "to"}},
              {.fn = method<&Session::offer_extras>(), .args = {"from", "to"}},
              {.fn = method<&Session::read_offer>(), .args = {"from", "to"}},
              {.fn = method<&Session::research_pool>(), .args = {"typ"}},
              {.fn = method<&Session::research_blocker>(), .args = {"tech"}},
              {.fn = method<&Session::tech_researched>(), .args = {"id"}},
              {.fn = method<&Session::check_placement>(), .args = {"typ", "x", "z"}},
              {.fn = method<&Session::count_owned>(), .args = {"owner", "typ"}},
              {.fn = method<&Session::count_in_city>(), .args = {"city", "typ"}},
              {.fn = method<&Session::wonder_taken>(), .args = {"typ"}},
              {.fn = method<&Session::deep_water>(), .args = {"x", "z"}},
              {.fn = method<&Session::territory_owner>(), .args = {"tx", "tz"}},
              {.fn = method<&Session::clock_debug>()},
              {.fn = method<&Session::dev>(), .args = {"words"}},
              {.fn = method<&Session::bubbles>()},
              {.fn = method<&Session::render_pos>(), .args = {"id"}},
              {.fn = method<&Session::self_player>()},
              {.fn = method<&Session::unit_cost>(), .args = {"unit_id"}},
              {.fn = method<&Session::unit_stats>(), .args = {"unit_id"}},
              {.fn = method<&Session::train_time>(), .args = {"unit_id"}},
              {.fn = method<&Session::building_cost>(), .args = {"typ", "existing"}},
              {.fn = method<&Session::research_cost>(), .args = {"tech"}},
              {.fn = method<&Session::research_time>(), .args = {"tech"}},
              {.fn = method<&Session::variant_for>(), .args = {"line"}},
              {.fn = method<&Session::current_variant>(), .args = {"line"}},
              {.fn = method<&Session::line_available>(), .args = {"line"}},
              {.fn = method<&Session::line_retired>(), .args = {"line"}},
              {.fn = method<&Session::can_train_line>(), .args = {"line"}},
              {.fn = method<&Session::tier>(), .args = {"line"}},
              {.fn = method<&Session::can_afford>(), .args = {"cost"}},
              {.fn = method<&Session::unit_def>(), .args = {"id"}},
              {.fn = method<&Session::building_def>(), .args = {"id"}},
              {.fn = method<&Session::tech_def>(), .args = {"id"}},
              {.fn = method<&Session::selected_units>()},
              {.fn = method<&Session::selected_own_units>()},
              {.fn = method<&Session::selected_captives>()},
              {.fn = method<&Session::idle_citizens>()},
              {.fn = method<&Session::idle_military>()},
              {.fn = method<&Session::selected_building>()},
              {.fn = method<&Session::selected_buildings>()},
              {.fn = method<&Session::selected_silos>()},
              {.fn = method<&Session::selected_group>()},
              {.fn = method<&Session::group_members>(), .args = {"gid"}},
              {.fn = method<&Session::group_name>(), .args = {"gid"}},
              {.fn = method<&Session::hosted_at>(), .args = {"base_id"}},
              {.fn = method<&Session::has_prison>()},
              {.fn = method<&Session::can_call_help>()},
              {.fn = method<&Session::can_interact>(), .args = {"building_id"}},
              {.fn = method<&Session::can_drag_formation>(), .args = {"pick"}},
              {.fn = method<&Session::whisper_targets>()},
              {.fn = method<&Session::unit_name>(), .args = {"unit_id"}},
              {.fn = method<&Session::forest_at>(), .args = {"x", "z"}},
              {.fn = method<&Session::select>(), .args = {"ids", "additive", "whole"}},
              {.fn = method<&Session::select_pick>(), .args = {"pick", "additive"}},
              {.fn = method<&Session::clear_selection>()},
              {.fn = method<&Session::set_group>(), .args = {"n"}},
              {.fn = method<&Session::recall_group>(), .args = {"n"}},
              {.fn = method<&Session::center_on_selection>()},
              {.fn = method<&Session::select_buildings_near>(), .args = {"building_id"}},
              {.fn = method<&Session::select_same_type>(), .args = {"unit_id", "visible_ids"}},
              {.fn = method<&Session::select_all_military>()},
              {.fn = method<&Session::select_idle_military>()},
              {.fn = method<&Session::cycle_idle_citizen>()},
              {.fn = method<&Session::select_all_silos>()},
              {.fn = method<&Session::goto_capital>()},
              {.fn = method<&Session::goto_alert>()},
              {.fn = method<&Session::call_for_help>()},
              {.fn = method<&Session::form_group>()},
              {.fn = method<&Session::ungroup_selected>()},
              {.fn = method<&Session::set_hover_node>(), .args = {"node_id"}},
              {.fn = method<&Session::set_mode>(), .args = {"mode"}},
              {.fn = method<&Session::cancel_mode>()},
              {.fn = method<&Session::command_at>(), .args = {"pick", "x", "z", "queue", "face"}},
              {.fn = method<&Session::preview_formation>(), .args = {"x", "z", "face"}},
              {.fn = method<&Session::aim_launch>(), .args = {"nuclear"}},
              {.fn = method<&Session::set_reload>(), .args = {"building_id", "line"}},
              {.fn = method<&Session::set_auto_work>(), .args = {"cities", "on"}},
              {.fn = method<&Session::stop>()},
              {.fn = method<&Session::toggle_auto_explore>()},
              {.fn = method<&Session::delete_selected>()},
              {.fn = method<&Session::air>(), .args = {"action"}},
              {.fn = method<&Session::start_placement>(), .args = {"typ"}},
              {.fn = method<&Session::cancel_placement>()},
              {.fn = method<&Session::update_placement>(), .args = {"x", "z"}},
              {.fn = method<&Session::confirm_placement>(), .args = {"x", "z", "keep_placing"}},
              {.fn = method<&Session::answer_senate_prompt>(), .args = {"build"}},
              {.fn = method<&Session::open_build_menu>()},
              {.fn = method<&Session::close_build_menu>()},
              {.fn = method<&Session::toggle_build_menu>()},
              {.fn = method<&Session::send_view>(), .args = {"x0", "z0", "x1", "z1"}},
              {.fn = method<&Session::to_arms>()},
              {.fn = method<&Session::proclaim>()},
              {.fn = method<&Session::godot_rules>()},
              {.fn = method<&Session::trains_of>(), .args = {"typ"}},
              {.fn = method<&Session::train_selected>(), .args = {"line"}},
              {.fn = method<&Session::train>(), .args = {"building_id", "line", "count"}},
              {.fn = method<&Session::research>(), .args = {"building_id", "tech"}},
              {.fn = method<&Session::cancel_queue>(), .args = {"building_id", "index"}},
              {.fn = method<&Session::trade>(), .args = {"resource", "action"}},
              {.fn = method<&Session::surrender>()},
              {.fn = method<&Session::release_selected>()},
              {.fn = method<&Session::imprison_selected>()},
              {.fn = method<&Session::prison_action>(), .args = {"building_id", "action"}},
              {.fn = method<&Session::cancel_execute>()},
              {.fn = method<&Session::set_policy>(), .args = {"policy"}},
              {.fn = method<&Session::faith_options>()},
              {.fn = method<&Session::adopt_faith>(), .args = {"temple", "faith"}},
              {.fn = method<&Session::toggle_nation>(), .args = {"open"}},
              {.fn = method<&Session::start_rename>(), .args = {"city_id"}},
              {.fn = method<&Session::cancel_rename>()},
              {.fn = method<&Session::rename_city>(), .args = {"city_id", "name"}},
              {.fn = method<&Session::start_rename_country>()},
              {.fn = method<&Session::rename_country>(), .args = {"name"}},
              {.fn = method<&Session::open_deal>(), .args = {"to", "prefill"}},
              {.fn = method<&Session::close_deal>()},
              {.fn = method<&Session::send_deal>(),
               .args = {"to", "kind", "give", "ask", "caravans", "people", "cities"}},
              {.fn = method<&Session::set_pact_limit>(), .args = {"to", "caravans"}},
              {.fn = method<&Session::end_pact>(), .args = {"to"}},
              {.fn = method<&Session::send_gift>(), .args = {"to", "give"}},
              {.fn = method<&Session::diplomacy>(), .args = {"to", "action"}},
              {.fn = method<&Session::meddle>(), .args = {"to", "action"}},
              {.fn = method<&Session::chat>(), .args = {"text", "channel", "to"}},
              {.fn = method<&Session::jump_camera>(), .args = {"x", "z"}},
              {.fn = method<&Session::set_supply_rings>(), .args = {"on"}},
              {.fn = method<&Session::notice>(), .args = {"text", "level"}},
              {.fn = method<&Session::set_menu_open>(), .args = {"open"}},
              {.fn = method<&Session::set_input_host>(), .args = {"host"}, .non_null = {"host"}},
              {.fn = method<&Session::pointer_down>(), .args = {"id", "x", "y", "button", "shift", "ctrl"}},
              {.fn = method<&Session::pointer_move>(), .args = {"id", "x", "y", "shift", "ctrl"}},
              {.fn = method<&Session::pointer_up>(), .args = {"id", "x", "y", "button", "shift", "ctrl"}},
              {.fn = method<&Session::pointer_cancel>(), .args = {"id"}},
              {.fn = method<&Session::mouse_leave>()},
              {.fn = method<&Session::wheel>(), .args = {"delta_y", "x", "y"}},
              {.fn = method<&Session::edge_mouse>(), .args = {"x", "y", "w", "h", "held"}},
              {.fn = method<&Session::edge_mouse_gone>()},
              {.fn = method<&Session::key_down>(), .args = {"code", "key", "shift", "ctrl", "alt"}},
              {.fn = method<&Session::key_up>(), .args = {"code"}},
              {.fn = method<&Session::clear_keys>()},
              {.fn = method<&Session::dom_code>(), .args = {"physical_keycode"}},
              {.fn = method<&Session::minimap_press>(), .args = {"x", "y", "button"}},
              {.fn = method<&Session::input_frame>(), .args = {"dt"}},
              {.fn = method<&Session::set_edge_scroll>(), .args = {"on"}},
              {.fn = method<&Session::set_edge_blocked>(), .args = {"blocked"}},
              {.fn = method<&Session::take_input_actions>()},
              {.fn = method<&Session::selection_box>()},
              {.fn = method<&Session::load_settings>(), .args = {"dir"}},
              {.fn = method<&Session::save_settings>(), .args = {"dir", "settings"}},
              {.fn = method<&Session::load_resume>(), .args = {"dir"}},
              {.fn = method<&Session::save_resume>(), .args = {"dir", "in_match"}},
              {.fn = method<&Session::report_perf>(), .args = {"dir", "r"}},
              {.fn = method<&Session::has_saved_skirmish>(), .args = {"dir"}},
              {.fn = method<&Session::clear_saved_skirmish>(), .args = {"dir"}},
              {.fn = method<&Session::server_url>()},
              {.fn = method<&Session::session_token_for>(), .args = {"settings", "url"}},
          },
      .signals = {{.name = "changed", .args = {{"version", Variant::INT}}}},
  };
  return decl;
}

Session::Session() = default;
Session::~Session() = default;

// ---------------------------------------------------------------- options

ParsedLocal parse_local(const String& settings_json, const Dictionary& options) {
  // Returns either options or an error text: a settings text that read_local_settings rejects
  // gives only its error, and the options Dictionary is then not read at all.
  ParsedLocal out;
  auto read = core::sim::game::read_local_settings(ustr(settings_json));
  if (!read.settings) {
    out.error = std::move(read.error);
    return out;
  }
  LocalOpts o;
  o.settings = std::move(*read.settings);
  // A number that is not above 0 (NaN included) means the usual pace.
  const double speed = options.has("speed") ? num(options.get("speed", Variant())) : 1.0;
  // E.g. 0 or -2 becomes 1.0 and 2.5 stays 2.5; a missing "speed" key is 1.0 too.
  o.speed = speed > 0 ? speed : 1.0;
  const Variant dir = options.get("storageDir", Variant());
  // Only a non-empty String sets a storage directory; any other type, or an empty text, leaves
  // saving and save-file removal off.
  if (dir.get_type() == Variant::STRING) {
    std::string text = ustr(String(dir));
    if (!text.empty()) o.storage_dir = std::move(text);
  }
  const Variant stats = options.get("stats", Variant());
  // Stats are on only for a real boolean true; 1 or "true" leaves them off.
  o.stats = stats.get_type() == Variant::BOOL && bool(stats);
  out.options = std::move(o);
  return out;
}

// ---------------------------------------------------------------- the game view

double Session::now_ms() const { return clock.date_now(); }

// Null while no match is installed.
const core::net::client_world::ClientWorld* Session::world() const { return game ? &game->world : nullptr; }

// ---------------------------------------------------------------- beginning a match

std::string Session::report_url() const {
  // An explicit report address wins over the default server URL.
  return report_address ? *report_address : client::net::server_url::server_url();
}

client::sim::sim_worker::SpawnOptions Session::spawn_options() const {
  // Default spawn options unless some have been set on the Session.
  return spawn ? *spawn : client::sim::sim_worker::SpawnOptions{};
}

void Session::begin_game(std::unique_ptr<tr::LocalTransport> transport, const LocalOpts& options) {
  // A match with no resume record is fresh; only fresh matches get the chosen speed, a new usage
  // tracker, the removal of old save files and a scenario camera.
  const bool fresh = !options.resume.has_value();
  // A resumed skirmish keeps the speed saved with it; the transport clamps.
  if (fresh) transport->set_speed(options.speed);
  if (options.storage_dir) {
    // The directory is copied into the callback, which opens a Storage on it for every save it
    // receives and passes the optional save on unchanged.
    transport->skirmish.on_save = [dir = *options.storage_dir](std::optional<storage::SkirmishSave> save) {
      storage::Storage(dir).save_skirmish(save);
    };
  }
  if (options.stats) {
    namespace stats = client::net::stats;
    if (fresh) {
      // A fresh tracker begins from the settings, storage directory and chosen speed, reporting to
      // report_url.
      transport->skirmish.tracker = std::make_shared<stats::SkirmishTracker>(
          stats::SkirmishTracker::begin(report_url(), options.settings, options.storage_dir, options.speed));
    } else {
      auto resumed = stats::SkirmishTracker::resume(report_url(), *options.resume, options.storage_dir);
      // A tracker that cannot be resumed leaves the match without stats rather than failing the
      // start.
      transport->skirmish.tracker =
          resumed ? std::make_shared<stats::SkirmishTracker>(std::move(*resumed)) : nullptr;
    }
  }
  if (fresh && options.storage_dir) {
    // A new match discards the saved skirmish and the resume marker.
    const storage::Storage files(*options.storage_dir);
    files.remove(storage::OLD_SKIRMISH_FILE);
    files.remove(storage::SKIRMISH_FILE);
    files.remove(storage::RESUME_FILE);
  }
  // Only a fresh match asks the transport for its scenario camera; a resumed one gets none.
  std::optional<tr::Camera> camera = fresh ? transport->scenario_camera() : std::nullopt;
  // The run message carries the speed, the pause and whether saves are
  // wanted, so the transport is set up before it starts.
  auto next = std::make_unique<gs::GameSession>(std::move(transport), camera, clock);
  // The new session starts before install stops any previous match.
  next->start();
  storage_dir = options.storage_dir;
  install(std::move(next));
  // Every match gets a new input controller on the Session's clock, discarding whatever the
  // previous controller held.
  input = std::make_unique<client::input::input_controller::Input>(clock);
  start_state = "ready";
  // -1 matches no version, so the first update after a start always emits "changed", even at
  // version 0.
  last_version = -1;
}

void Session::install(std::unique_ptr<gs::GameSession> next) {
  if (game) {
    // The replaced match is left as the player left it: its usage report
    // ends as abandoned and its thread is told to stop before it is joined.
    game->transport->quit();
    game->transport->stop();
    game.reset();
  }
  game = std::move(next);
}

String Session::start_local(const String& settings_json, std::int32_t seat, const Dictionary& options) {
  // Returns an empty String on success and the error text otherwise. A settings error leaves
  // start_state as it was, while a transport that fails to start sets it to "failed" and keeps the
  // error in start_error.
  ParsedLocal parsed = parse_local(settings_json, options);
  if (!parsed.options) return gstr(parsed.error);
  const LocalOpts& o = *parsed.options;
  auto started = tr::LocalTransport::start_blocking(
      o.settings, seat, std::nullopt, clock, [](double) {}, spawn_options());
  if (!started.value) {
    start_state = "failed";
    start_error = started.error;
    return gstr(started.error);
  }
  begin_game(std::move(*started.value), o);
  return String();
}

// ---------------------------------------------------------------- the frame

std::int64_t Session::update() {
  // 0 without a match.
  if (!game) return 0;
  game->update();
  const auto v = static_cast<std::int64_t>(game->version);
  // An unchanged version returns without a signal, so "changed" is emitted once per new version
  // however often update runs.
  if (v == last_version) return v;
  last_version = v;
  // Deferred, so that the handlers run after this call has released the
  // Session and may call back into it.
  call_deferred("emit_signal", "changed", v);
  return v;
}

bool Session::is_running() const { return game != nullptr; }

// 0 with no match, the same value update returns then.
std::int64_t Session::version() const { return game ? static_cast<std::int64_t>(game->version) : 0; }

double Session::now() const { return clock.date_now(); }

double Session::perf_now() const { return clock.perf_now(); }

// ---------------------------------------------------------------- ending

void Session::quit() {
  // The transport is told the player quit before the save files go, and the lobby room is left
  // under the connection's lock before dispose drops the link.
  if (game) game->transport->quit();
  // Only the two skirmish save files are removed here; the resume marker is left, unlike at the
  // start of a fresh match.
  if (storage_dir) {
    const storage::Storage files(*storage_dir);
    files.remove(storage::OLD_SKIRMISH_FILE);
    files.remove(storage::SKIRMISH_FILE);
  }
  if (link) {
    // The link is the same shared connection that ServerLink locks, so this call takes its mutex
    // just as ServerLink's methods do.
    const client::net::server_connection::Lock hold(link->mutex);
    link->conn.leave_room();
  }
  dispose();
}

void Session::flush() {
  // Does nothing without a match.
  if (game) game->transport->flush();
}

void Session::dispose() {
  // The match is moved out of game before its transport is stopped, so game is already null while
  // stop runs; unlike install, no quit is sent first.
  if (auto old = std::move(game)) old->transport->stop();
  input.reset();
  pending_start.reset();
  link.reset();
  // Clearing start_state returns the Session to its state before any start; last_version is not
  // touched here and is reset by the next begin_game.
  start_state.clear();
}

// ---------------------------------------------------------------- the transport

void Session::set_paused(bool p) {
  // Ignored while no match is installed, as are set_speed and dev.
  if (game) game->transport->set_paused(p);
}

void Session::set_speed(double s) {
  if (game) game->transport->set_speed(s);
}

// False without a match, as is can_pause.
bool Session::paused() const { return game && game->transport->paused(); }

// 0.0 without a match.
double Session::speed() const { return game ? game->transport->speed() : 0.0; }

bool Session::can_pause() const { return game && game->transport->can_pause(); }

String Session::transport_kind() const {
  if (!game) return String();
  // The transport's kind number maps 0 to "local" and 1 to "remote"; any other number, and no
  // match, give an empty String.
  switch (game->transport->kind()) {
    case 0:
      return "local";
    case 1:
      return "remote";
    default:
      return String();
  }
}

PackedFloat64Array Session::tick_ms() {
  PackedFloat64Array out;
  if (!game) return out;
  // Copies whatever take_tick_ms hands over into the packed array; the array is empty with no
  // match.
  for (double ms : game->transport->take_tick_ms()) out.push_back(ms);
  return out;
}

PackedFloat64Array Session::clock_debug() const {
  PackedFloat64Array out;
  if (!game) return out;
  const auto& w = game->world;
  // render_tick is run at the current time first, so the five clock values below are read fresh,
  // in the fixed order last render, last tick, lead, jitter, ms per tick.
  w.render_tick(now());
  for (double v : {w.clock.last_render, w.clock.last_tick, w.clock.lead, w.clock.jitter, w.clock.ms_per_tick})
    out.push_back(v);
  return out;
}

void Session::dev(const String& words) {
  // Passes the words to the transport as UTF-8.
  if (game) game->transport->dev(ustr(words));
}

// True only when a match is running and its settings have tactics set; an unset tactics value
// reads as false.
bool Session::godot_rules() const { return game && game->world.settings.tactics.value_or(false); }

}  // namespace gd::session
