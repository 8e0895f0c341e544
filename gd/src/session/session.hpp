#pragma once
// The interface scripts' handle on one match on the client side. The
// scripts start a local match against computer players through it (blocking,
// or in the background while they show progress), resume the saved
// skirmish, or join the online match the lobby was told to start; they call
// `update` every frame and hear `changed` when something they draw has
// changed; they read the match through its queries and give orders through
// its command methods; they end it with `quit` or `dispose`.
//
// Everything here runs on the engine's main thread. The simulation thread
// is reached only through the match's transport; the server connection only
// through its lock.
//
// Sources: session.cpp (the record, registration, lifecycle, the update,
// the transport forwards and the clock), session_start.cpp (the background
// start and the resume of a saved skirmish), session_remote.cpp (joining the
// online match the lobby started), session_files.cpp (the static services:
// player files, performance reports, the server address and its token),
// session_rules.cpp (prices, times, rules and definitions),
// session_select.cpp (the selection), session_state.cpp (the per-frame
// state, notices and the feed), session_world.cpp (entities, map cells and
// the drains), session_summary.cpp (the match summary, the viewer's own
// records, players and relations), session_orders.cpp (orders and the
// interface's switches), session_input.cpp (input forwarding through the
// host view, host_view.hpp), session_diplo.cpp (diplomacy: offers, pacts,
// opinions and deals).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/ref_counted.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/packed_float64_array.hpp>
#include <godot_cpp/variant/packed_string_array.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/variant.hpp>
#include <godot_cpp/variant/vector2.hpp>

#include "client/src/clock.hpp"
#include "core/src/sim/game_settings.hpp"
#include "gd/src/lib/bind.hpp"

namespace client::game::session {
class GameSession;
}
namespace client::input::input_controller {
class Input;
}
namespace client::net::transport {
struct LocalStarter;
class LocalTransport;
}  // namespace client::net::transport
namespace client::net::server_connection {
struct Shared;
}
namespace client::sim::sim_worker {
struct SpawnOptions;
}
namespace core::net::client_world {
struct ClientWorld;
}
namespace core::sim::player {
struct Player;
}

namespace gd::session {

class ServerLink;

// The options of a local start.
struct LocalOpts {
  core::sim::game::GameSettings settings{};
  // Present for a saved skirmish being resumed: the usage-report id saved
  // with it (itself optional).
  std::optional<std::optional<double>> resume{};
  std::optional<std::string> storage_dir{};
  double speed = 1.0;
  bool stats = false;
};

// A background start under way: the starter of its simulation thread and
// the options it began with.
struct PendingStart {
  std::unique_ptr<client::net::transport::LocalStarter> starter;
  LocalOpts options;
};

// The object that answers the input controller's scene questions. A host
// node is not reference-counted: its instance id tells whether it still
// lives before each use. A reference-counted host is kept alive here.
struct InputHost {
  godot::Object* object = nullptr;
  std::uint64_t id = 0;
  godot::Ref<godot::RefCounted> keep{};
};

// Reads the options of a local start: the settings text (with "tactics"
// on unless given) and "speed", "storageDir" and "stats". The options, or
// the error text of a settings text that does not read.
struct ParsedLocal {
  std::optional<LocalOpts> options;
  std::string error;
};
ParsedLocal parse_local(const godot::String& settings_json, const godot::Dictionary& options);

class Session : public lib::bind::ScriptClass<Session, godot::RefCounted> {
  GDCLASS(Session, RefCounted)

 public:
  Session();
  ~Session() override;

  static const lib::bind::ClassDecl& declaration();

  // ---------------------------------------------------------------- the record

  std::optional<InputHost> input_host{};
  std::unique_ptr<client::game::session::GameSession> game{};  // null: no match
  std::unique_ptr<client::input::input_controller::Input> input{};
  std::unique_ptr<PendingStart> pending_start{};
  std::string start_state{};  // "", "pending", "ready" or "failed"
  std::string start_error{};
  std::optional<std::string> storage_dir{};
  std::shared_ptr<client::net::server_connection::Shared> link{};  // null: none
  std::int64_t last_version = 0;
  // Definition dictionaries by "u:", "b:" or "t:" and the type id; filled
  // by readers, so it changes behind const methods.
  mutable std::unordered_map<std::string, godot::Variant> def_cache{};
  client::clock::Clock clock{};

  // Test seams that no script method reaches. The scripts always run on the
  // system clocks, with the simulation thread's usual wake and reports to
  // the game server; a test may set a manual clock before a start, a faster
  // wake (null: the usual options) and another report address (none: the
  // game server's).
  std::unique_ptr<client::sim::sim_worker::SpawnOptions> spawn{};
  std::optional<std::string> report_address{};

  // ---------------------------------------------------------------- for the game view
  // Used under the binding helper's Hold that the view takes.

  double now_ms() const;
  const core::net::client_world::ClientWorld* world() const;
  client::game::session::GameSession* game_mut() { return game.get(); }

  // ---------------------------------------------------------------- script methods: the match

  godot::String start_local(const godot::String& settings_json, std::int32_t seat,
                            const godot::Dictionary& options);
  godot::String begin_local(const godot::String& settings_json, std::int32_t seat,
                            const godot::Dictionary& options);
  bool restore_local(const godot::Dictionary& options);
  godot::Dictionary poll_start();
  std::int64_t update();
  bool is_running() const;
  std::int64_t version() const;
  double now() const;
  double perf_now() const;
  void quit();
  void flush();
  void dispose();

  // ---------------------------------------------------------------- script methods: the transport

  void set_paused(bool p);
  void set_speed(double s);
  bool paused() const;
  double speed() const;
  bool can_pause() const;
  godot::String transport_kind() const;
  godot::PackedFloat64Array tick_ms();
  godot::PackedFloat64Array clock_debug() const;
  void dev(const godot::String& words);
  bool godot_rules() const;

  // ---------------------------------------------------------------- script methods: state
  // (session_state.cpp)

  godot::Dictionary state() const;
  godot::Array notices() const;
  godot::Array feed(std::int64_t after_id) const;

  // ---------------------------------------------------------------- script methods: entities, map, drains
  // (session_world.cpp)

  godot::Variant unit(std::int64_t id) const;
  godot::Variant building(std::int64_t id) const;
  godot::Variant node(std::int64_t id) const;
  godot::Array units(const godot::Variant& ids) const;
  godot::Array buildings(const godot::Variant& ids) const;
  godot::Array my_units() const;
  godot::Array my_buildings() const;
  godot::Array cities() const;
  std::int64_t camp_trees(std::int64_t building_id) const;
  godot::Dictionary forest_at(double x, double z) const;
  bool deep_water(double x, double z) const;
  std::int64_t territory_owner(double tx, double tz) const;
  godot::Variant render_pos(std::int64_t id) const;
  godot::Array bubbles() const;
  godot::Variant take_camera_request();
  void set_camera_focus(double x, double z);
  godot::Array take_sounds();
  godot::Array take_fx();
  godot::Array take_missile_fx();

  // ---------------------------------------------------------------- script methods: summary
  // (session_summary.cpp)

  godot::Dictionary world_info() const;
  godot::Variant me() const;
  godot::Variant self_player() const;
  godot::Dictionary resources() const;
  godot::Array players() const;
  godot::Array nations() const;
  godot::Dictionary groups() const;
  godot::Array met() const;
  std::int64_t relation(std::int32_t a, std::int32_t b) const;
  bool is_ally(std::int32_t a, std::int32_t b) const;
  bool is_enemy(std::int32_t a, std::int32_t b) const;
  bool is_peace(std::int32_t a, std::int32_t b) const;
  godot::String country_name(std::int32_t i, bool start) const;
  bool has_met(std::int32_t i) const;
  bool listed(std::int32_t i) const;
  godot::String player_color(std::int32_t i) const;

  // ---------------------------------------------------------------- script methods: orders
  // (session_orders.cpp)

  void set_mode(const godot::Dictionary& mode);
  bool cancel_mode();
  void command_at(const godot::Variant& pick, double x, double z, bool queue, double face);
  void preview_formation(double x, double z, double face);
  void aim_launch(bool nuclear);
  void set_reload(std::int64_t building_id, const godot::String& line);
  void set_auto_work(const godot::Variant& cities, bool on);
  void stop();
  void toggle_auto_explore();
  void delete_selected();
  void air(const godot::String& action);
  void start_placement(const godot::String& typ);
  void cancel_placement();
  void update_placement(double x, double z);
  void confirm_placement(double x, double z, bool keep_placing);
  void answer_senate_prompt(bool build);
  void open_build_menu();
  void close_build_menu();
  void toggle_build_menu();
  void send_view(double x0, double z0, double x1, double z1);
  void to_arms();
  void proclaim();
  void surrender();
  void call_for_help();
  bool can_call_help() const;
  void train_selected(const godot::String& line);
  void train(std::int64_t building_id, const godot::String& line, double count);
  void research(std::int64_t building_id, const godot::String& tech);
  void cancel_queue(std::int64_t building_id, std::int64_t index);
  void trade(const godot::String& resource, const godot::String& action);
  void release_selected();
  void imprison_selected();
  void prison_action(std::int64_t building_id, const godot::String& action);
  void cancel_execute();
  void set_policy(const godot::Dictionary& policy);
  void adopt_faith(std::int64_t temple, const godot::String& faith);
  void toggle_nation(const godot::Variant& open);
  void start_rename(std::int64_t city_id);
  void cancel_rename();
  void rename_city(std::int64_t city_id, const godot::String& name);
  void start_rename_country();
  void rename_country(const godot::String& name);
  void set_supply_rings(bool on);
  void set_menu_open(bool open);
  void notice(const godot::String& text, const godot::String& level);

  // ---------------------------------------------------------------- script methods: input
  // (session_input.cpp)

  void set_input_host(godot::Object* host);
  void pointer_down(std::int64_t id, double x, double y, std::int32_t button, bool shift, bool ctrl);
  void pointer_move(std::int64_t id, double x, double y, bool shift, bool ctrl);
  void pointer_up(std::int64_t id, double x, double y, std::int32_t button, bool shift, bool ctrl);
  void pointer_cancel(std::int64_t id);
  void mouse_leave();
  void wheel(double delta_y, double x, double y);
  void edge_mouse(double x, double y, double w, double h, bool held);
  void edge_mouse_gone();
  bool key_down(const godot::String& code, const godot::String& key, bool shift, bool ctrl, bool alt);
  void key_up(const godot::String& code);
  void clear_keys();
  static godot::String dom_code(std::int64_t physical_keycode);
  void minimap_press(double x, double y, std::int32_t button);
  godot::Vector2 input_frame(double dt);
  void set_edge_scroll(bool on);
  void set_edge_blocked(bool blocked);
  godot::Array take_input_actions();
  godot::Variant selection_box() const;

  // ---------------------------------------------------------------- script methods: diplomacy
  // (session_diplo.cpp)

  godot::Array offers() const;
  godot::Array pacts() const;
  godot::Dictionary opinions() const;
  godot::Variant pact_with(std::int32_t other) const;
  std::int64_t offer_between(std::int32_t from, std::int32_t to) const;
  godot::Variant offer_terms(std::int32_t from, std::int32_t to) const;
  double offer_caravans(std::int32_t from, std::int32_t to) const;
  double offer_seconds_left(std::int32_t from, std::int32_t to) const;
  godot::Dictionary offer_extras(std::int32_t from, std::int32_t to) const;
  godot::Variant read_offer(std::int32_t from, std::int32_t to) const;
  godot::Array whisper_targets() const;
  void open_deal(std::int32_t to, const godot::Variant& prefill);
  void close_deal();
  void send_deal(std::int32_t to, const godot::String& kind, const godot::Dictionary& give,
                 const godot::Dictionary& ask, const godot::Variant& caravans, const godot::Variant& people,
                 const godot::Variant& cities);
  void set_pact_limit(std::int32_t to, double caravans);
  void end_pact(std::int32_t to);
  void send_gift(std::int32_t to, const godot::Dictionary& give);
  void diplomacy(std::int32_t to, const godot::String& action);
  void meddle(std::int32_t to, const godot::String& action);
  void chat(const godot::String& text, const godot::String& channel, std::int32_t to);

  // ---------------------------------------------------------------- script methods: online
  // (session_remote.cpp)

  // Takes over the online match the link's connection was told to start:
  // false when the link never connected or holds no prepared match.
  bool join_remote(ServerLink* link);

  // ---------------------------------------------------------------- static services (session_files.cpp)

  static godot::Dictionary load_settings(const godot::String& dir);
  static void save_settings(const godot::String& dir, const godot::Dictionary& settings);
  static bool load_resume(const godot::String& dir);
  static void save_resume(const godot::String& dir, bool in_match);
  static void report_perf(const godot::String& dir, const godot::Dictionary& r);
  static bool has_saved_skirmish(const godot::String& dir);
  static void clear_saved_skirmish(const godot::String& dir);
  static godot::String server_url();
  static godot::String session_token_for(const godot::Dictionary& settings, const godot::String& url);

  // ---------------------------------------------------------------- script methods: rules and definitions

  godot::Dictionary research_pool(const godot::String& typ) const;
  godot::Variant research_blocker(const godot::String& tech) const;
  bool tech_researched(const godot::String& id) const;
  godot::Dictionary check_placement(const godot::String& typ, double x, double z) const;
  double count_owned(std::int32_t owner, const godot::String& typ) const;
  double count_in_city(std::int64_t city, const godot::String& typ) const;
  bool wonder_taken(const godot::String& typ) const;
  godot::Dictionary unit_cost(const godot::String& unit_id) const;
  godot::Dictionary unit_stats(const godot::String& unit_id) const;
  double train_time(const godot::String& unit_id) const;
  godot::Dictionary building_cost(const godot::String& typ, double existing) const;
  godot::Dictionary research_cost(const godot::String& tech) const;
  double research_time(const godot::String& tech) const;
  godot::String variant_for(const godot::String& line) const;
  godot::String current_variant(const godot::String& line) const;
  bool line_available(const godot::String& line) const;
  bool line_retired(const godot::String& line) const;
  bool can_train_line(const godot::String& line) const;
  double tier(const godot::String& line) const;
  bool can_afford(const godot::Dictionary& cost) const;
  godot::Variant unit_def(const godot::String& id) const;
  godot::Variant building_def(const godot::String& id) const;
  godot::Variant tech_def(const godot::String& id) const;
  godot::PackedStringArray trains_of(const godot::String& typ) const;
  godot::Array faith_options() const;
  godot::String unit_name(std::int64_t unit_id) const;

  // ---------------------------------------------------------------- script methods: the selection

  godot::Array selected_units() const;
  godot::Array selected_own_units() const;
  godot::Array selected_captives() const;
  godot::Array idle_citizens() const;
  godot::Array idle_military() const;
  godot::Variant selected_building() const;
  godot::Array selected_buildings() const;
  godot::Array selected_silos() const;
  std::int64_t selected_group() const;
  godot::Array group_members(std::int64_t gid) const;
  godot::String group_name(std::int64_t gid) const;
  godot::Array hosted_at(std::int64_t base_id) const;
  bool has_prison() const;
  bool can_interact(std::int64_t building_id) const;
  bool can_drag_formation(const godot::Variant& pick) const;
  void select(const godot::Variant& ids, bool additive, bool whole);
  void select_pick(const godot::Variant& pick, bool additive);
  void clear_selection();
  void set_group(std::int32_t n);
  bool recall_group(std::int32_t n);
  void center_on_selection();
  void select_buildings_near(std::int64_t building_id);
  void select_same_type(std::int64_t unit_id, const godot::Variant& visible_ids);
  void select_all_military();
  void select_idle_military();
  void cycle_idle_citizen();
  void select_all_silos();
  void goto_capital();
  void goto_alert();
  void form_group();
  void ungroup_selected();
  void set_hover_node(std::int64_t node_id);
  void jump_camera(double x, double z);

  // The shared step of every local start that succeeded: the transport gets
  // its speed, save sink and usage reports, and the match begins.
  void begin_game(std::unique_ptr<client::net::transport::LocalTransport> transport,
                  const LocalOpts& options);

 private:
  // Replaces the running match (stopping and leaving the old one first).
  void install(std::unique_ptr<client::game::session::GameSession> next);
  // Where usage reports go: the test seam, else the game server.
  std::string report_url() const;
  client::sim::sim_worker::SpawnOptions spawn_options() const;
  // The viewer's mirrored player record; null with no match or no record.
  const core::sim::player::Player* viewer() const;
};

}  // namespace gd::session
