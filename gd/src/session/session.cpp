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
  using bind::Kind;
  using bind::method;
  // In the order of the scripts' method index; the rows of the other
  // Session sources go in at their own positions.
  static const bind::ClassDecl decl{
      .name = "Session",
      .base = "RefCounted",
      .methods =
          {
              {.name = "start_local",
               .args = {"settings_json", "seat", "options"},
               .int32 = {"seat"},
               .fn = method<&Session::start_local>()},
              {.name = "begin_local",
               .args = {"settings_json", "seat", "options"},
               .int32 = {"seat"},
               .fn = method<&Session::begin_local>()},
              {.name = "restore_local", .args = {"options"}, .fn = method<&Session::restore_local>()},
              {.name = "poll_start", .fn = method<&Session::poll_start>()},
              {.name = "join_remote",
               .args = {"link"},
               .objects = {{"link", "ServerLink"}},
               .fn = method<&Session::join_remote>()},
              {.name = "update", .fn = method<&Session::update>()},
              {.name = "is_running", .kind = Kind::const_, .fn = method<&Session::is_running>()},
              {.name = "version", .kind = Kind::const_, .fn = method<&Session::version>()},
              {.name = "now", .kind = Kind::const_, .fn = method<&Session::now>()},
              {.name = "perf_now", .kind = Kind::const_, .fn = method<&Session::perf_now>()},
              {.name = "quit", .fn = method<&Session::quit>()},
              {.name = "flush", .fn = method<&Session::flush>()},
              {.name = "dispose", .fn = method<&Session::dispose>()},
              {.name = "set_paused", .args = {"p"}, .fn = method<&Session::set_paused>()},
              {.name = "set_speed", .args = {"s"}, .fn = method<&Session::set_speed>()},
              {.name = "paused", .kind = Kind::const_, .fn = method<&Session::paused>()},
              {.name = "speed", .kind = Kind::const_, .fn = method<&Session::speed>()},
              {.name = "can_pause", .kind = Kind::const_, .fn = method<&Session::can_pause>()},
              {.name = "transport_kind", .kind = Kind::const_, .fn = method<&Session::transport_kind>()},
              {.name = "tick_ms", .fn = method<&Session::tick_ms>()},
              {.name = "state", .kind = Kind::const_, .fn = method<&Session::state>()},
              {.name = "notices", .kind = Kind::const_, .fn = method<&Session::notices>()},
              {.name = "feed", .kind = Kind::const_, .args = {"after_id"}, .fn = method<&Session::feed>()},
              {.name = "take_camera_request", .fn = method<&Session::take_camera_request>()},
              {.name = "set_camera_focus", .args = {"x", "z"}, .fn = method<&Session::set_camera_focus>()},
              {.name = "take_sounds", .fn = method<&Session::take_sounds>()},
              {.name = "take_fx", .fn = method<&Session::take_fx>()},
              {.name = "take_missile_fx", .fn = method<&Session::take_missile_fx>()},
              {.name = "unit", .kind = Kind::const_, .args = {"id"}, .fn = method<&Session::unit>()},
              {.name = "building", .kind = Kind::const_, .args = {"id"}, .fn = method<&Session::building>()},
              {.name = "node", .kind = Kind::const_, .args = {"id"}, .fn = method<&Session::node>()},
              {.name = "units", .kind = Kind::const_, .args = {"ids"}, .fn = method<&Session::units>()},
              {.name = "buildings",
               .kind = Kind::const_,
               .args = {"ids"},
               .fn = method<&Session::buildings>()},
              {.name = "my_units", .kind = Kind::const_, .fn = method<&Session::my_units>()},
              {.name = "my_buildings", .kind = Kind::const_, .fn = method<&Session::my_buildings>()},
              {.name = "cities", .kind = Kind::const_, .fn = method<&Session::cities>()},
              {.name = "camp_trees",
               .kind = Kind::const_,
               .args = {"building_id"},
               .fn = method<&Session::camp_trees>()},
              {.name = "world_info", .kind = Kind::const_, .fn = method<&Session::world_info>()},
              {.name = "players", .kind = Kind::const_, .fn = method<&Session::players>()},
              {.name = "nations", .kind = Kind::const_, .fn = method<&Session::nations>()},
              {.name = "me", .kind = Kind::const_, .fn = method<&Session::me>()},
              {.name = "resources", .kind = Kind::const_, .fn = method<&Session::resources>()},
              {.name = "offers", .kind = Kind::const_, .fn = method<&Session::offers>()},
              {.name = "pacts", .kind = Kind::const_, .fn = method<&Session::pacts>()},
              {.name = "opinions", .kind = Kind::const_, .fn = method<&Session::opinions>()},
              {.name = "groups", .kind = Kind::const_, .fn = method<&Session::groups>()},
              {.name = "met", .kind = Kind::const_, .fn = method<&Session::met>()},
              {.name = "relation",
               .kind = Kind::const_,
               .args = {"a", "b"},
               .int32 = {"a", "b"},
               .fn = method<&Session::relation>()},
              {.name = "is_ally",
               .kind = Kind::const_,
               .args = {"a", "b"},
               .int32 = {"a", "b"},
               .fn = method<&Session::is_ally>()},
              {.name = "is_enemy",
               .kind = Kind::const_,
               .args = {"a", "b"},
               .int32 = {"a", "b"},
               .fn = method<&Session::is_enemy>()},
              {.name = "is_peace",
               .kind = Kind::const_,
               .args = {"a", "b"},
               .int32 = {"a", "b"},
               .fn = method<&Session::is_peace>()},
              {.name = "country_name",
               .kind = Kind::const_,
               .args = {"i", "start"},
               .int32 = {"i"},
               .fn = method<&Session::country_name>()},
              {.name = "has_met",
               .kind = Kind::const_,
               .args = {"i"},
               .int32 = {"i"},
               .fn = method<&Session::has_met>()},
              {.name = "listed",
               .kind = Kind::const_,
               .args = {"i"},
               .int32 = {"i"},
               .fn = method<&Session::listed>()},
              {.name = "player_color",
               .kind = Kind::const_,
               .args = {"i"},
               .int32 = {"i"},
               .fn = method<&Session::player_color>()},
              {.name = "pact_with",
               .kind = Kind::const_,
               .args = {"other"},
               .int32 = {"other"},
               .fn = method<&Session::pact_with>()},
              {.name = "offer_between",
               .kind = Kind::const_,
               .args = {"from", "to"},
               .int32 = {"from", "to"},
               .fn = method<&Session::offer_between>()},
              {.name = "offer_terms",
               .kind = Kind::const_,
               .args = {"from", "to"},
               .int32 = {"from", "to"},
               .fn = method<&Session::offer_terms>()},
              {.name = "offer_caravans",
               .kind = Kind::const_,
               .args = {"from", "to"},
               .int32 = {"from", "to"},
               .fn = method<&Session::offer_caravans>()},
              {.name = "offer_seconds_left",
               .kind = Kind::const_,
               .args = {"from", "to"},
               .int32 = {"from", "to"},
               .fn = method<&Session::offer_seconds_left>()},
              {.name = "offer_extras",
               .kind = Kind::const_,
               .args = {"from", "to"},
               .int32 = {"from", "to"},
               .fn = method<&Session::offer_extras>()},
              {.name = "read_offer",
               .kind = Kind::const_,
               .args = {"from", "to"},
               .int32 = {"from", "to"},
               .fn = method<&Session::read_offer>()},
              {.name = "research_pool",
               .kind = Kind::const_,
               .args = {"typ"},
               .fn = method<&Session::research_pool>()},
              {.name = "research_blocker",
               .kind = Kind::const_,
               .args = {"tech"},
               .fn = method<&Session::research_blocker>()},
              {.name = "tech_researched",
               .kind = Kind::const_,
               .args = {"id"},
               .fn = method<&Session::tech_researched>()},
              {.name = "check_placement",
               .kind = Kind::const_,
               .args = {"typ", "x", "z"},
               .fn = method<&Session::check_placement>()},
              {.name = "count_owned",
               .kind = Kind::const_,
               .args = {"owner", "typ"},
               .int32 = {"owner"},
               .fn = method<&Session::count_owned>()},
              {.name = "count_in_city",
               .kind = Kind::const_,
               .args = {"city", "typ"},
               .fn = method<&Session::count_in_city>()},
              {.name = "wonder_taken",
               .kind = Kind::const_,
               .args = {"typ"},
               .fn = method<&Session::wonder_taken>()},
              {.name = "deep_water",
               .kind = Kind::const_,
               .args = {"x", "z"},
               .fn = method<&Session::deep_water>()},
              {.name = "territory_owner",
               .kind = Kind::const_,
               .args = {"tx", "tz"},
               .fn = method<&Session::territory_owner>()},

              {.name = "clock_debug", .kind = Kind::const_, .fn = method<&Session::clock_debug>()},
              {.name = "dev", .args = {"words"}, .fn = method<&Session::dev>()},
              {.name = "bubbles", .kind = Kind::const_, .fn = method<&Session::bubbles>()},
              {.name = "render_pos",
               .kind = Kind::const_,
               .args = {"id"},
               .fn = method<&Session::render_pos>()},
              {.name = "self_player", .kind = Kind::const_, .fn = method<&Session::self_player>()},
              {.name = "unit_cost",
               .kind = Kind::const_,
               .args = {"unit_id"},
               .fn = method<&Session::unit_cost>()},
              {.name = "unit_stats",
               .kind = Kind::const_,
               .args = {"unit_id"},
               .fn = method<&Session::unit_stats>()},
              {.name = "train_time",
               .kind = Kind::const_,
               .args = {"unit_id"},
               .fn = method<&Session::train_time>()},
              {.name = "building_cost",
               .kind = Kind::const_,
               .args = {"typ", "existing"},
               .fn = method<&Session::building_cost>()},
              {.name = "research_cost",
               .kind = Kind::const_,
               .args = {"tech"},
               .fn = method<&Session::research_cost>()},
              {.name = "research_time",
               .kind = Kind::const_,
               .args = {"tech"},
               .fn = method<&Session::research_time>()},
              {.name = "variant_for",
               .kind = Kind::const_,
               .args = {"line"},
               .fn = method<&Session::variant_for>()},
              {.name = "current_variant",
               .kind = Kind::const_,
               .args = {"line"},
               .fn = method<&Session::current_variant>()},
              {.name = "line_available",
               .kind = Kind::const_,
               .args = {"line"},
               .fn = method<&Session::line_available>()},
              {.name = "line_retired",
               .kind = Kind::const_,
               .args = {"line"},
               .fn = method<&Session::line_retired>()},
              {.name = "can_train_line",
               .kind = Kind::const_,
               .args = {"line"},
               .fn = method<&Session::can_train_line>()},
              {.name = "tier", .kind = Kind::const_, .args = {"line"}, .fn = method<&Session::tier>()},
              {.name = "can_afford",
               .kind = Kind::const_,
               .args = {"cost"},
               .fn = method<&Session::can_afford>()},
              {.name = "unit_def", .kind = Kind::const_, .args = {"id"}, .fn = method<&Session::unit_def>()},
              {.name = "building_def",
               .kind = Kind::const_,
               .args = {"id"},
               .fn = method<&Session::building_def>()},
              {.name = "tech_def", .kind = Kind::const_, .args = {"id"}, .fn = method<&Session::tech_def>()},
              {.name = "selected_units", .kind = Kind::const_, .fn = method<&Session::selected_units>()},
              {.name = "selected_own_units",
               .kind = Kind::const_,
               .fn = method<&Session::selected_own_units>()},
              {.name = "selected_captives",
               .kind = Kind::const_,
               .fn = method<&Session::selected_captives>()},
              {.name = "idle_citizens", .kind = Kind::const_, .fn = method<&Session::idle_citizens>()},
              {.name = "idle_military", .kind = Kind::const_, .fn = method<&Session::idle_military>()},
              {.name = "selected_building",
               .kind = Kind::const_,
               .fn = method<&Session::selected_building>()},
              {.name = "selected_buildings",
               .kind = Kind::const_,
               .fn = method<&Session::selected_buildings>()},
              {.name = "selected_silos", .kind = Kind::const_, .fn = method<&Session::selected_silos>()},
              {.name = "selected_group", .kind = Kind::const_, .fn = method<&Session::selected_group>()},
              {.name = "group_members",
               .kind = Kind::const_,
               .args = {"gid"},
               .fn = method<&Session::group_members>()},
              {.name = "group_name",
               .kind = Kind::const_,
               .args = {"gid"},
               .fn = method<&Session::group_name>()},
              {.name = "hosted_at",
               .kind = Kind::const_,
               .args = {"base_id"},
               .fn = method<&Session::hosted_at>()},
              {.name = "has_prison", .kind = Kind::const_, .fn = method<&Session::has_prison>()},
              {.name = "can_call_help", .kind = Kind::const_, .fn = method<&Session::can_call_help>()},
              {.name = "can_interact",
               .kind = Kind::const_,
               .args = {"building_id"},
               .fn = method<&Session::can_interact>()},
              {.name = "can_drag_formation",
               .kind = Kind::const_,
               .args = {"pick"},
               .fn = method<&Session::can_drag_formation>()},
              {.name = "whisper_targets", .kind = Kind::const_, .fn = method<&Session::whisper_targets>()},
              {.name = "unit_name",
               .kind = Kind::const_,
               .args = {"unit_id"},
               .fn = method<&Session::unit_name>()},
              {.name = "forest_at",
               .kind = Kind::const_,
               .args = {"x", "z"},
               .fn = method<&Session::forest_at>()},

              {.name = "select", .args = {"ids", "additive", "whole"}, .fn = method<&Session::select>()},
              {.name = "select_pick", .args = {"pick", "additive"}, .fn = method<&Session::select_pick>()},
              {.name = "clear_selection", .fn = method<&Session::clear_selection>()},
              {.name = "set_group", .args = {"n"}, .int32 = {"n"}, .fn = method<&Session::set_group>()},
              {.name = "recall_group", .args = {"n"}, .int32 = {"n"}, .fn = method<&Session::recall_group>()},
              {.name = "center_on_selection", .fn = method<&Session::center_on_selection>()},
              {.name = "select_buildings_near",
               .args = {"building_id"},
               .fn = method<&Session::select_buildings_near>()},
              {.name = "select_same_type",
               .args = {"unit_id", "visible_ids"},
               .fn = method<&Session::select_same_type>()},
              {.name = "select_all_military", .fn = method<&Session::select_all_military>()},
              {.name = "select_idle_military", .fn = method<&Session::select_idle_military>()},
              {.name = "cycle_idle_citizen", .fn = method<&Session::cycle_idle_citizen>()},
              {.name = "select_all_silos", .fn = method<&Session::select_all_silos>()},
              {.name = "goto_capital", .fn = method<&Session::goto_capital>()},
              {.name = "goto_alert", .fn = method<&Session::goto_alert>()},
              {.name = "call_for_help", .fn = method<&Session::call_for_help>()},
              {.name = "form_group", .fn = method<&Session::form_group>()},
              {.name = "ungroup_selected", .fn = method<&Session::ungroup_selected>()},
              {.name = "set_hover_node", .args = {"node_id"}, .fn = method<&Session::set_hover_node>()},
              {.name = "set_mode", .args = {"mode"}, .fn = method<&Session::set_mode>()},
              {.name = "cancel_mode", .fn = method<&Session::cancel_mode>()},
              {.name = "command_at",
               .args = {"pick", "x", "z", "queue", "face"},
               .fn = method<&Session::command_at>()},
              {.name = "preview_formation",
               .args = {"x", "z", "face"},
               .fn = method<&Session::preview_formation>()},
              {.name = "aim_launch", .args = {"nuclear"}, .fn = method<&Session::aim_launch>()},
              {.name = "set_reload", .args = {"building_id", "line"}, .fn = method<&Session::set_reload>()},
              {.name = "set_auto_work", .args = {"cities", "on"}, .fn = method<&Session::set_auto_work>()},
              {.name = "stop", .fn = method<&Session::stop>()},
              {.name = "toggle_auto_explore", .fn = method<&Session::toggle_auto_explore>()},
              {.name = "delete_selected", .fn = method<&Session::delete_selected>()},
              {.name = "air", .args = {"action"}, .fn = method<&Session::air>()},
              {.name = "start_placement", .args = {"typ"}, .fn = method<&Session::start_placement>()},
              {.name = "cancel_placement", .fn = method<&Session::cancel_placement>()},
              {.name = "update_placement", .args = {"x", "z"}, .fn = method<&Session::update_placement>()},
              {.name = "confirm_placement",
               .args = {"x", "z", "keep_placing"},
               .fn = method<&Session::confirm_placement>()},
              {.name = "answer_senate_prompt",
               .args = {"build"},
               .fn = method<&Session::answer_senate_prompt>()},
              {.name = "open_build_menu", .fn = method<&Session::open_build_menu>()},
              {.name = "close_build_menu", .fn = method<&Session::close_build_menu>()},
              {.name = "toggle_build_menu", .fn = method<&Session::toggle_build_menu>()},
              {.name = "send_view", .args = {"x0", "z0", "x1", "z1"}, .fn = method<&Session::send_view>()},
              {.name = "to_arms", .fn = method<&Session::to_arms>()},
              {.name = "proclaim", .fn = method<&Session::proclaim>()},
              {.name = "godot_rules", .kind = Kind::const_, .fn = method<&Session::godot_rules>()},
              {.name = "trains_of",
               .kind = Kind::const_,
               .args = {"typ"},
               .fn = method<&Session::trains_of>()},
              {.name = "train_selected", .args = {"line"}, .fn = method<&Session::train_selected>()},
              {.name = "train", .args = {"building_id", "line", "count"}, .fn = method<&Session::train>()},
              {.name = "research", .args = {"building_id", "tech"}, .fn = method<&Session::research>()},
              {.name = "cancel_queue",
               .args = {"building_id", "index"},
               .fn = method<&Session::cancel_queue>()},
              {.name = "trade", .args = {"resource", "action"}, .fn = method<&Session::trade>()},
              {.name = "surrender", .fn = method<&Session::surrender>()},
              {.name = "release_selected", .fn = method<&Session::release_selected>()},
              {.name = "imprison_selected", .fn = method<&Session::imprison_selected>()},
              {.name = "prison_action",
               .args = {"building_id", "action"},
               .fn = method<&Session::prison_action>()},
              {.name = "cancel_execute", .fn = method<&Session::cancel_execute>()},
              {.name = "set_policy", .args = {"policy"}, .fn = method<&Session::set_policy>()},

              {.name = "faith_options", .kind = Kind::const_, .fn = method<&Session::faith_options>()},
              {.name = "adopt_faith", .args = {"temple", "faith"}, .fn = method<&Session::adopt_faith>()},
              {.name = "toggle_nation", .args = {"open"}, .fn = method<&Session::toggle_nation>()},
              {.name = "start_rename", .args = {"city_id"}, .fn = method<&Session::start_rename>()},
              {.name = "cancel_rename", .fn = method<&Session::cancel_rename>()},
              {.name = "rename_city", .args = {"city_id", "name"}, .fn = method<&Session::rename_city>()},
              {.name = "start_rename_country", .fn = method<&Session::start_rename_country>()},
              {.name = "rename_country", .args = {"name"}, .fn = method<&Session::rename_country>()},
              {.name = "open_deal",
               .args = {"to", "prefill"},
               .int32 = {"to"},
               .fn = method<&Session::open_deal>()},
              {.name = "close_deal", .fn = method<&Session::close_deal>()},
              {.name = "send_deal",
               .args = {"to", "kind", "give", "ask", "caravans", "people", "cities"},
               .int32 = {"to"},
               .fn = method<&Session::send_deal>()},
              {.name = "set_pact_limit",
               .args = {"to", "caravans"},
               .int32 = {"to"},
               .fn = method<&Session::set_pact_limit>()},
              {.name = "end_pact", .args = {"to"}, .int32 = {"to"}, .fn = method<&Session::end_pact>()},
              {.name = "send_gift",
               .args = {"to", "give"},
               .int32 = {"to"},
               .fn = method<&Session::send_gift>()},
              {.name = "diplomacy",
               .args = {"to", "action"},
               .int32 = {"to"},
               .fn = method<&Session::diplomacy>()},
              {.name = "meddle", .args = {"to", "action"}, .int32 = {"to"}, .fn = method<&Session::meddle>()},
              {.name = "chat",
               .args = {"text", "channel", "to"},
               .int32 = {"to"},
               .fn = method<&Session::chat>()},
              {.name = "jump_camera", .args = {"x", "z"}, .fn = method<&Session::jump_camera>()},
              {.name = "set_supply_rings", .args = {"on"}, .fn = method<&Session::set_supply_rings>()},
              {.name = "notice", .args = {"text", "level"}, .fn = method<&Session::notice>()},
              {.name = "set_menu_open", .args = {"open"}, .fn = method<&Session::set_menu_open>()},
              {.name = "set_input_host",
               .args = {"host"},
               .objects = {{"host", "Object"}},
               .fn = method<&Session::set_input_host>()},
              {.name = "pointer_down",
               .args = {"id", "x", "y", "button", "shift", "ctrl"},
               .int32 = {"button"},
               .fn = method<&Session::pointer_down>()},
              {.name = "pointer_move",
               .args = {"id", "x", "y", "shift", "ctrl"},
               .fn = method<&Session::pointer_move>()},
              {.name = "pointer_up",
               .args = {"id", "x", "y", "button", "shift", "ctrl"},
               .int32 = {"button"},
               .fn = method<&Session::pointer_up>()},
              {.name = "pointer_cancel", .args = {"id"}, .fn = method<&Session::pointer_cancel>()},
              {.name = "mouse_leave", .fn = method<&Session::mouse_leave>()},
              {.name = "wheel", .args = {"delta_y", "x", "y"}, .fn = method<&Session::wheel>()},
              {.name = "edge_mouse",
               .args = {"x", "y", "w", "h", "held"},
               .fn = method<&Session::edge_mouse>()},
              {.name = "edge_mouse_gone", .fn = method<&Session::edge_mouse_gone>()},
              {.name = "key_down",
               .args = {"code", "key", "shift", "ctrl", "alt"},
               .fn = method<&Session::key_down>()},
              {.name = "key_up", .args = {"code"}, .fn = method<&Session::key_up>()},
              {.name = "clear_keys", .fn = method<&Session::clear_keys>()},
              {.name = "dom_code",
               .kind = Kind::static_,
               .args = {"physical_keycode"},
               .fn = method<&Session::dom_code>()},
              {.name = "minimap_press",
               .args = {"x", "y", "button"},
               .int32 = {"button"},
               .fn = method<&Session::minimap_press>()},
              {.name = "input_frame", .args = {"dt"}, .fn = method<&Session::input_frame>()},
              {.name = "set_edge_scroll", .args = {"on"}, .fn = method<&Session::set_edge_scroll>()},
              {.name = "set_edge_blocked", .args = {"blocked"}, .fn = method<&Session::set_edge_blocked>()},
              {.name = "take_input_actions", .fn = method<&Session::take_input_actions>()},
              {.name = "selection_box", .kind = Kind::const_, .fn = method<&Session::selection_box>()},
              {.name = "load_settings",
               .kind = Kind::static_,
               .args = {"dir"},
               .fn = method<&Session::load_settings>()},
              {.name = "save_settings",
               .kind = Kind::static_,
               .args = {"dir", "settings"},
               .fn = method<&Session::save_settings>()},
              {.name = "load_resume",
               .kind = Kind::static_,
               .args = {"dir"},
               .fn = method<&Session::load_resume>()},
              {.name = "save_resume",
               .kind = Kind::static_,
               .args = {"dir", "in_match"},
               .fn = method<&Session::save_resume>()},
              {.name = "report_perf",
               .kind = Kind::static_,
               .args = {"dir", "r"},
               .fn = method<&Session::report_perf>()},
              {.name = "has_saved_skirmish",
               .kind = Kind::static_,
               .args = {"dir"},
               .fn = method<&Session::has_saved_skirmish>()},
              {.name = "clear_saved_skirmish",
               .kind = Kind::static_,
               .args = {"dir"},
               .fn = method<&Session::clear_saved_skirmish>()},
              {.name = "server_url", .kind = Kind::static_, .fn = method<&Session::server_url>()},
              {.name = "session_token_for",
               .kind = Kind::static_,
               .args = {"settings", "url"},
               .fn = method<&Session::session_token_for>()},
          },
      .signals = {{.name = "changed", .args = {{"version", Variant::INT}}}},
  };
  return decl;
}

Session::Session() = default;
Session::~Session() = default;

// ---------------------------------------------------------------- options

ParsedLocal parse_local(const String& settings_json, const Dictionary& options) {
  ParsedLocal out;
  auto read = core::sim::game::read_local_settings(ustr(settings_json));
  if (!read.settings) {
    out.error = std::move(read.error);
    return out;
  }
  LocalOpts o;
  o.settings = std::move(*read.settings);
  // A number that is not above 0 (NaN included) means the usual pace.
  const double speed = options.has("speed") ? num(options.get("speed")) : 1.0;
  o.speed = speed > 0 ? speed : 1.0;
  const Variant dir = options.get("storageDir", Variant());
  if (dir.get_type() == Variant::STRING) {
    std::string text = ustr(String(dir));
    if (!text.empty()) o.storage_dir = std::move(text);
  }
  const Variant stats = options.get("stats", Variant());
  o.stats = stats.get_type() == Variant::BOOL && bool(stats);
  out.options = std::move(o);
  return out;
}

// ---------------------------------------------------------------- the game view

double Session::now_ms() const { return clock.date_now(); }

const core::net::client_world::ClientWorld* Session::world() const { return game ? &game->world : nullptr; }

// ---------------------------------------------------------------- beginning a match

std::string Session::report_url() const {
  return report_address ? *report_address : client::net::server_url::server_url();
}

client::sim::sim_worker::SpawnOptions Session::spawn_options() const {
  return spawn ? *spawn : client::sim::sim_worker::SpawnOptions{};
}

void Session::begin_game(std::unique_ptr<tr::LocalTransport> transport, const LocalOpts& options) {
  const bool fresh = !options.resume.has_value();
  // A resumed skirmish keeps the speed saved with it; the transport clamps.
  if (fresh) transport->set_speed(options.speed);
  if (options.storage_dir) {
    transport->skirmish.on_save = [dir = *options.storage_dir](std::optional<storage::SkirmishSave> save) {
      storage::Storage(dir).save_skirmish(save);
    };
  }
  if (options.stats) {
    namespace stats = client::net::stats;
    if (fresh) {
      transport->skirmish.tracker = std::make_shared<stats::SkirmishTracker>(
          stats::SkirmishTracker::begin(report_url(), options.settings, options.storage_dir, options.speed));
    } else {
      auto resumed = stats::SkirmishTracker::resume(report_url(), *options.resume, options.storage_dir);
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
  std::optional<tr::Camera> camera = fresh ? transport->scenario_camera() : std::nullopt;
  // The run message carries the speed, the pause and whether saves are
  // wanted, so the transport is set up before it starts.
  auto next = std::make_unique<gs::GameSession>(std::move(transport), camera, clock);
  next->start();
  storage_dir = options.storage_dir;
  install(std::move(next));
  input = std::make_unique<client::input::input_controller::Input>(clock);
  start_state = "ready";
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
  if (!game) return 0;
  game->update();
  const auto v = static_cast<std::int64_t>(game->version);
  if (v == last_version) return v;
  last_version = v;
  // Deferred, so that the handlers run after this call has released the
  // Session and may call back into it.
  call_deferred("emit_signal", "changed", v);
  return v;
}

bool Session::is_running() const { return game != nullptr; }

std::int64_t Session::version() const { return game ? static_cast<std::int64_t>(game->version) : 0; }

double Session::now() const { return clock.date_now(); }

double Session::perf_now() const { return clock.perf_now(); }

// ---------------------------------------------------------------- ending

void Session::quit() {
  if (game) game->transport->quit();
  if (storage_dir) {
    const storage::Storage files(*storage_dir);
    files.remove(storage::OLD_SKIRMISH_FILE);
    files.remove(storage::SKIRMISH_FILE);
  }
  if (link) {
    const client::net::server_connection::Lock hold(link->mutex);
    link->conn.leave_room();
  }
  dispose();
}

void Session::flush() {
  if (game) game->transport->flush();
}

void Session::dispose() {
  if (auto old = std::move(game)) old->transport->stop();
  input.reset();
  pending_start.reset();
  link.reset();
  start_state.clear();
}

// ---------------------------------------------------------------- the transport

void Session::set_paused(bool p) {
  if (game) game->transport->set_paused(p);
}

void Session::set_speed(double s) {
  if (game) game->transport->set_speed(s);
}

bool Session::paused() const { return game && game->transport->paused(); }

double Session::speed() const { return game ? game->transport->speed() : 0.0; }

bool Session::can_pause() const { return game && game->transport->can_pause(); }

String Session::transport_kind() const {
  if (!game) return String();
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
  for (double ms : game->transport->take_tick_ms()) out.push_back(ms);
  return out;
}

PackedFloat64Array Session::clock_debug() const {
  PackedFloat64Array out;
  if (!game) return out;
  const auto& w = game->world;
  w.render_tick(now());
  for (double v : {w.clock.last_render, w.clock.last_tick, w.clock.lead, w.clock.jitter, w.clock.ms_per_tick})
    out.push_back(v);
  return out;
}

void Session::dev(const String& words) {
  if (game) game->transport->dev(ustr(words));
}

bool Session::godot_rules() const { return game && game->world.settings.tactics.value_or(false); }

}  // namespace gd::session
