#pragma once
// The client side of one match, local or online: the mirror of the world,
// the match transport, and everything the interface shows about the match
// beyond the world itself (selection, interface mode, notices, the feed,
// speech, markers, pings, sounds to play, camera requests), with a change
// counter that tells the engine side when to redraw its panels.
//
// Everything here runs on the engine's main thread. Times are milliseconds
// of the session clock: `date_now` for every timer and time stamp, and the
// monotonic `perf_now` for attack pings and the last attack time.
//
// Change reporting: an operation that changes what the panels show either
// raises `version` at once, or sets `dirty`, which the session timer turns
// into one `version` step at most every 120 ms.
//
// Sources: mod.cpp (the record's core and the update), events.cpp (the
// reactions to game events), feed.cpp (the feed, chat, speech and the
// reactions to rebel events).

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "client/src/clock.hpp"
#include "client/src/game/dialogue.hpp"
#include "client/src/game/rebel_lines.hpp"
#include "client/src/net/transport.hpp"
#include "client/src/ui/hud/opinion_words.hpp"
#include "core/src/net/client_world.hpp"
#include "core/src/net/protocol.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/exec.hpp"
#include "data/src/data/types.hpp"
#include "data/src/util/collections.hpp"

namespace client::game::session {

namespace cw = core::net::client_world;
namespace protocol = core::net::protocol;
namespace commands = core::sim::commands;
namespace transport = client::net::transport;
namespace types = ::data::data::types;

using Point = std::pair<double, double>;  // x, z
using commands::NoticeLevel;

// The ids of notices and feed lines: one process-wide counter, starting at
// 1, so that no two notices or feed lines of any session share an id.
extern std::atomic<std::uint64_t> NOTICE_ID;
std::uint64_t next_notice_id();

// ---------------------------------------------------------------- records

// One on-screen notice.
struct Notice {
  std::optional<double> x{};
  std::optional<double> z{};
  std::string text{};
  std::optional<std::string> color{};
  std::uint64_t id = 0;
  double time = 0;
  NoticeLevel level = NoticeLevel::info;
  friend bool operator==(const Notice&, const Notice&) = default;
};

// One entry of the queue of sounds the audio layer plays: a named sound, or
// a battle event whose sound the audio layer derives itself.
namespace sound {
struct Named {
  std::string name{};
};
struct Battle {
  protocol::ClientEvent event;
};
}  // namespace sound
using Sound = std::variant<sound::Named, sound::Battle>;

// A ground marker shown briefly after a command.
struct CommandMarker {
  double x = 0;
  double z = 0;
  double time = 0;
  std::uint8_t kind = 0;
  static constexpr std::uint8_t MOVE = 0;
  static constexpr std::uint8_t ATTACK = 1;
  static constexpr std::uint8_t WORK = 2;
  static constexpr std::uint8_t RALLY = 3;
};

// The interface mode: what a primary click means.
namespace mode {
struct Normal {
  friend bool operator==(const Normal&, const Normal&) = default;
};
struct Place {
  std::string building{};
  bool touch = false;
  friend bool operator==(const Place&, const Place&) = default;
};
struct AttackMove {
  friend bool operator==(const AttackMove&, const AttackMove&) = default;
};
struct Rally {
  friend bool operator==(const Rally&, const Rally&) = default;
};
struct Launch {
  bool nuclear = false;
  friend bool operator==(const Launch&, const Launch&) = default;
};
struct Guard {
  friend bool operator==(const Guard&, const Guard&) = default;
};
struct Leaflets {
  friend bool operator==(const Leaflets&, const Leaflets&) = default;
};
struct Ability {
  std::uint8_t ability = 0;
  friend bool operator==(const Ability&, const Ability&) = default;
};
struct Smuggle {
  friend bool operator==(const Smuggle&, const Smuggle&) = default;
};
}  // namespace mode
using Mode = std::variant<mode::Normal, mode::Place, mode::AttackMove, mode::Rally, mode::Launch, mode::Guard,
                          mode::Leaflets, mode::Ability, mode::Smuggle>;
// The name the scripts know the mode by ("normal", "place", "attackMove", ...).
std::string_view mode_name(const Mode& m);

// An attack, a call for help or a submarine sighting on the minimap.
struct AttackPing {
  double x = 0;
  double z = 0;
  double at = 0;  // perf_now
  bool help = false;
};

// A caravan of a trade pact arrived.
struct Exchange {
  cw::PactView pact{};
  double x = 0;
  double z = 0;
  double time = 0;
  std::int32_t partner = 0;
};

// A speech bubble over a unit.
struct Bubble {
  std::string text{};
  double expiry = 0;
  std::uint32_t unit = 0;
};

// The banner across the screen for a grave alert.
struct AlertBanner {
  std::string text{};
  double at = 0;
  std::uint8_t kind = 0;
  static constexpr std::uint8_t NUCLEAR = 0;
  static constexpr std::uint8_t CAPITAL = 1;
  static constexpr std::uint8_t REBELLION = 2;
};

// What a feed line is, and its colouring.
enum class FeedKind : std::uint8_t { chat, diplo, system };
enum class Tone : std::uint8_t { war, peace, alliance, info, warn, none = 255 };
// Feed channels: those of `protocol::ChatChannel`, and none.
inline constexpr std::uint8_t CHANNEL_NONE = 255;
std::string_view to_string(FeedKind k);
std::string_view to_string(Tone t);  // "" for none

// One line of the feed: chat, diplomatic news, system messages.
struct FeedEntry {
  std::optional<double> x{};
  std::optional<double> z{};
  std::string text{};
  std::optional<std::string> from{};
  std::optional<std::string> color{};
  std::optional<protocol::Whisper> whisper{};
  std::uint64_t id = 0;
  double time = 0;
  FeedKind kind = FeedKind::system;
  std::uint8_t channel = CHANNEL_NONE;
  Tone tone = Tone::none;
};

// What another nation felt about the viewer when last seen: its overall
// opinion and its reasons by "kind|detail".
struct Felt {
  double total = 0;
  data::util::OrderedMap<std::string, double> reasons{};
};

// The forest a woodcutter camp would work.
struct ForestReach {
  std::vector<std::size_t> trees{};
  std::vector<std::size_t> nearby{};
  double wood = 0;
};

// The preview of a building being placed.
struct Placement {
  std::string building{};
  std::optional<std::string> reason{};
  std::optional<ForestReach> forest{};
  Point centre{};
  Point corner{};
  bool allowed = false;
};

// A build order waiting for the player to agree to found a senate.
struct SenatePrompt {
  commands::cmd::Build command{};
  std::string capital{};
  std::string city{};
};

// The deal dialog being edited. `prefilled` tells a dialog opened with a
// draft to start from apart from one opened empty (whose terms are only the
// defaults).
struct DealRequest {
  commands::cmd::Deal terms{};
  std::uint64_t serial = 0;
  std::int32_t to = 0;
  bool prefilled = true;
};

// The battle line being dragged out.
struct FormationPreview {
  core::sim::exec::FormationLayout slots{};
  std::vector<double> radii{};
  double x = 0;
  double z = 0;
  double face = 0;
};

// A player a whisper can reach.
struct WhisperTarget {
  std::string name{};
  std::string color{};
  std::int32_t index = 0;
  bool ally = false;
};

// The speech lines of leaders and risings and the words of remembered
// opinions. The session asks these for every line it posts; they start as
// the interface text builders, and a test may put recorders in their place.
struct Speech {
  std::function<std::string(dialogue::Topic, std::int32_t, const dialogue::Words&)> dialogue =
      &dialogue::dialogue;
  std::function<std::string(std::string_view, std::string_view, rebel_lines::Moment, std::uint64_t,
                            std::string_view, std::string_view)>
      rebel_line = &rebel_lines::line;
  std::function<std::string(std::string_view, const std::optional<std::string>&)> memory_words =
      &client::ui::hud::opinion_words::memory_words;
};

// ---------------------------------------------------------------- the session

class GameSession {
 public:
  using Camera = transport::Camera;

  // The mirror from the transport's start record. A start record that the
  // mirror refuses is a broken invariant (every path that delivers one has
  // checked it): fatal with the refusal's text.
  GameSession(std::unique_ptr<transport::GameTransport> transport, std::optional<Camera> scenario_camera,
              client::clock::Clock clock);

  // ---- the match and the viewer
  cw::ClientWorld world;
  std::unique_ptr<transport::GameTransport> transport;
  client::clock::Clock clock;
  std::optional<Camera> scenario_camera{};
  std::optional<Point> camera_focus{};    // where the camera looks, as the scripts last said
  std::optional<Point> camera_request{};  // a one-shot request to centre the camera
  std::optional<Point> last_alert{};      // the last announced attack

  // ---- selection and modes
  std::vector<std::uint32_t> selection{};
  Mode mode{};
  bool build_menu = false;
  std::optional<Placement> placement{};
  std::optional<SenatePrompt> senate_prompt{};
  std::uint64_t train_turn = 0;
  std::optional<FormationPreview> formation{};
  std::optional<ForestReach> forest_reach{};
  std::optional<std::uint32_t> renaming_city{};
  bool renaming_country = false;
  bool nation_open = false;
  bool menu_open = false;
  std::optional<std::uint32_t> confirm_execute{};
  std::optional<DealRequest> deal{};
  std::uint64_t deal_serial = 0;
  data::util::OrderedMap<std::int32_t, std::vector<std::uint32_t>> control_groups{};
  std::uint64_t idle_cursor = 0;
  double last_help = -1000000000.0;  // perf_now
  bool supply_rings = true;
  std::optional<std::uint32_t> hover_node{};

  // ---- what the interface shows
  std::vector<Notice> notices{};
  std::vector<Sound> sounds{};
  std::vector<CommandMarker> markers{};
  std::vector<FeedEntry> feed{};
  std::vector<Bubble> bubbles{};
  bool absorbed = false;    // the viewer's people can no longer rise
  std::uint64_t lives = 0;  // times the viewer's fallen nation rose again
  std::vector<commands::GameEvent> effects{};
  std::vector<commands::GameEvent> missiles{};
  std::vector<AttackPing> pings{};
  double last_attack = -1.0;  // perf_now
  std::vector<Exchange> exchanges{};
  data::util::OrderedMap<std::int32_t, double> last_exchange{};
  data::util::OrderedSet<std::int32_t> met{};
  std::optional<AlertBanner> banner{};
  double flash_at = -1.0;

  // ---- change reporting and the connection
  bool dirty = false;
  std::uint64_t version = 0;
  bool reconnecting = false;
  std::optional<std::string> end_text{};
  double started_at = 0;
  std::uint64_t events_seen = 0;  // events reacted to, for the engine side's statistics
  bool bounds_noticed = false;    // the notice of records past the mirror's bounds was given

  // ---- opinion speech and the timer
  data::util::OrderedMap<std::int32_t, Felt> felt{};
  data::util::OrderedMap<std::int32_t, double> said_at{};
  std::optional<std::uint64_t> opinion_seen{};
  std::optional<double> timer_at{};

  Speech speech{};

  static constexpr std::size_t NOTICES_KEPT = 6;
  static constexpr std::size_t SOUNDS_CUT_AT = 256;
  static constexpr std::size_t SOUNDS_KEPT = 128;
  static constexpr std::size_t MARKERS_KEPT = 20;
  static constexpr std::size_t EFFECTS_KEPT = 400;
  static constexpr std::size_t PINGS_KEPT = 8;
  static constexpr std::size_t EXCHANGES_KEPT = 12;
  static constexpr double EXCHANGE_MS = 2600;
  static constexpr std::size_t FEED_KEPT = 200;
  static constexpr double BUBBLE_MS = 3500;
  static constexpr double TIMER_MS = 120;
  static constexpr double NOTICE_MS = 8000;
  static constexpr double SPOKE_MS = 45000;

  // ---------------------------------------------------------------- core (mod.cpp)

  // The transport's start, then the first camera request and the timer.
  void start();
  // A notice without colour, at an optional map position.
  void notice(std::string text, NoticeLevel level, std::optional<double> x = {},
              std::optional<double> z = {});
  void notice(std::string_view text, NoticeLevel level, std::optional<double> x = {},
              std::optional<double> z = {});
  void notice(const char* text, NoticeLevel level, std::optional<double> x = {},
              std::optional<double> z = {}) {
    notice(std::string_view(text), level, x, z);
  }
  // Keeps the newest five notices and appends this one.
  void push_notice(Notice n);
  void play(std::string_view name);
  void battle_sound(protocol::ClientEvent event);
  // Every player order leaves here: to the transport, with a "click".
  void send(commands::Command command);
  void marker(std::uint8_t kind, double x, double z);
  void set_mode(Mode m);
  // Back to the normal mode with the build menu closed; false when there
  // was nothing to leave.
  bool cancel_mode();

  // ---------------------------------------------------------------- the feed and speech (feed.cpp)

  void push_feed(FeedEntry entry);
  void push_chat(std::string from, std::string text, std::optional<std::string> color, std::uint8_t channel,
                 std::optional<protocol::Whisper> whisper);
  // A computer leader (not the viewer) says a line of the moment.
  void say(std::uint8_t moment, std::int32_t speaker);
  std::string decline_words(std::int32_t decliner, core::sim::diplomacy::DeclineWhy why) const;
  void rebel_banner(std::string text);
  void on_rebel_event(const commands::GameEvent& event);

  // ---------------------------------------------------------------- game events (events.cpp)

  // One event: its reaction, then the effect lists cut to their newest
  // `EFFECTS_KEPT`. A snapshot's events react one by one and are cut once.
  void on_event(protocol::ClientEvent event);
  void react(protocol::ClientEvent event);
  void keep_newest_effects();

  // ---------------------------------------------------------------- the frame (mod.cpp)

  // Polls the transport and handles what came, then runs the timer.
  void update();
  void on_snapshot(protocol::Snapshot snapshot);
  void notice_refused();
  // At most every 120 ms: turns `dirty` into a version step and lets old
  // notices go.
  void run_timer();

  // ---------------------------------------------------------------- selection and groups (selection.cpp)

  // Replaces the selection (see the Algorithms of the selection); always
  // closes the build menu, leaves any mode but placement and steps `version`.
  void select(std::vector<std::uint32_t> ids, bool toggle, bool expand);
  // A plain click in the normal mode on what the scene picked: kind 0 a
  // unit, 1 a building, 2 a resource node, -1 nothing.
  void select_pick(std::int32_t kind, std::uint32_t id, bool additive);
  void clear_selection();
  // The pick as the mirror knows it: (-1, id) for an entity it lacks; any
  // kind but -1, 1 and 2 is a unit.
  std::pair<std::int32_t, std::uint32_t> live_pick(std::int32_t kind, std::uint32_t id) const;
  const cw::CUnit* pick_unit(std::int32_t kind, std::uint32_t id) const;
  const cw::CBuilding* pick_building(std::int32_t kind, std::uint32_t id) const;
  const cw::CNode* pick_node(std::int32_t kind, std::uint32_t id) const;
  std::vector<const cw::CUnit*> selected_units() const;
  std::vector<const cw::CUnit*> selected_own_units() const;
  // The building the selection stands for: one building of anyone, or
  // several own buildings of one type (the first); else null.
  const cw::CBuilding* selected_building() const;
  std::vector<const cw::CBuilding*> selected_buildings() const;
  std::uint32_t selected_group() const;
  std::vector<const cw::CUnit*> group_members(std::uint32_t g) const;
  std::string group_name(std::uint32_t g) const;
  void set_group(std::int32_t n);
  bool recall_group(std::int32_t n);
  void form_group();
  void ungroup_selected();
  void select_same_type(std::uint32_t id, const std::optional<data::util::OrderedSet<std::uint32_t>>& within);
  void select_all_military();
  void select_idle_military();
  void cycle_idle_citizen();
  void select_buildings_near(std::uint32_t id);
  void goto_capital();
  void goto_alert();
  void center_on_selection();
  void call_for_help();
  bool can_call_help() const;
  void set_supply_rings(bool on);

  // ---------------------------------------------------------------- placement and training (commands.cpp)

  void start_placement(std::string building);
  // The live preview at a point, in the placement mode only.
  void update_placement(double x, double z);
  // Sends the build order (or asks first about a senate away from the
  // capital); with `queue` the player goes on placing.
  void confirm_placement(bool queue, double x, double z);
  void cancel_placement();
  void toggle_build_menu();
  void close_build_menu();
  // The forest a woodcutter camp planned at the point would work.
  ForestReach forest_at(double x, double z) const;
  void answer_senate_prompt(bool yes);
  // Trains at the least loaded of the selected buildings that can, in turn
  // among equals, and shows the order in its queue at once.
  void train_selected(std::string_view unit);
  void train(std::uint32_t building, std::string unit, double count);
  std::vector<std::string> trains_of(std::string_view type) const;
  void cancel_queue(std::uint32_t building, double index);
  void research(std::uint32_t building, std::string tech);
  std::string unit_name(const cw::CUnit& unit) const;

  // ---------------------------------------------------------------- the context command (commands.cpp)

  // A secondary click (or an acting tap) on the world: the picked entity
  // (kind 0 unit, 1 building, 2 node, -1 nothing) and the ground point
  // become at most one order for the selection in the current mode.
  void command_at(std::int32_t kind, std::uint32_t id, bool queue, std::optional<double> face, double x,
                  double z);
  // Whether a tap on this building should give the selection an order
  // rather than select it.
  bool can_interact(const cw::CBuilding& b) const;
  void aim_launch(bool nuclear);
  void launch_at(std::int32_t kind, std::uint32_t id, bool nuclear, double x, double z);
  std::vector<const cw::CBuilding*> selected_silos() const;
  void select_all_silos();
  // Warns (without a sound) when troops move onto the land of a nation at
  // peace with the viewer.
  void warn_if_trespassing(const std::vector<std::uint32_t>& ids, double x, double z);

  // ---------------------------------------------------------------- chat and unit orders (commands.cpp)

  // A line typed by the player: trimmed, at most 200 UTF-16 units, with the
  // "/w <player> <message>" whisper syntax. No sound.
  void chat(std::string_view text, std::uint8_t channel, bool has_to, std::uint32_t to);
  // The players a whisper can reach, in player-list order.
  std::vector<WhisperTarget> whisper_targets() const;
  void stop();
  void delete_selected();
  void set_reload(std::uint32_t building, std::optional<std::string> line);
  void set_auto_work(const std::vector<std::uint32_t>& buildings, bool on);
  void toggle_auto_explore();
  void send_view(double x0, double z0, double x1, double z1);
  void preview_formation(bool active, double x, double z, double face);
  bool can_drag_formation(std::int32_t kind, std::uint32_t id) const;

  // ---------------------------------------------------------------- nation orders (people.cpp)

  // Rations, labour and civilians: 0 or 1 each, 2 leaves one unchanged.
  void set_policy(std::uint8_t rations, std::uint8_t labour, std::uint8_t civilians);
  void set_state_religion(bool on);
  void adopt_faith(std::uint32_t building, std::string faith);
  // The name trimmed; an empty one sends nothing. Closes the editor.
  void rename_city(std::uint32_t building, std::string_view name);
  void rename_country(std::string_view name);
  // An execution is asked once, then carried out by a second call for the
  // same prison.
  void prison_action(std::uint32_t building, commands::PrisonAction action);
  std::vector<const cw::CUnit*> selected_captives() const;
  void release_selected();
  // To the own prison with room nearest to the captives.
  void imprison_selected();
  void set_pact_limit(std::int32_t to, double caravans);
  void end_pact(std::int32_t to);
  void air(commands::AirAction action);
  void meddle(std::int32_t to, core::sim::meddling::MeddleAction action);
  void diplomacy(std::int32_t to, core::sim::diplomacy::DiploAction action);
  // Opens the deal dialog with a living other player, starting from the
  // given terms; without terms the dialog opens empty.
  void open_deal(std::uint32_t to, commands::cmd::Deal terms);
  void open_deal(std::uint32_t to, std::optional<commands::cmd::Deal> prefill);
  // Sends the deal with only the fields its kind uses, and closes the dialog.
  void send_deal(commands::cmd::Deal terms);
  // One tribute per resource above 0, with one "click".
  void send_gift(std::int32_t to, const types::Cost& bag);
  void trade(std::uint8_t resource, commands::TradeAction action);
  void to_arms();
  void proclaim();
  void surrender();

  // ---------------------------------------------------------------- helpers of the Parts above

  // The player record of a slot, or null outside the player list.
  const cw::PlayerView* player(std::int32_t slot) const;
  // "you" for the viewer, else the slot's plain country name.
  std::string parent_word(std::int32_t parent) const;

 private:
  void opinion_speech(double now, bool first);
  // A refusal: a warning notice with the "error" sound.
  void refuse(std::string text);
  // The stages of `command_at`.
  void command_guard(const cw::CBuilding* b);
  void command_leaflets(const cw::CBuilding* b);
  void command_ability(std::uint8_t ability, std::int32_t kind, std::uint32_t id);
  void command_smuggle(const cw::CBuilding* b);
  bool command_transports(std::int32_t kind, std::uint32_t id, const std::vector<const cw::CUnit*>& own,
                          bool queue);
  void command_units(std::int32_t kind, std::uint32_t id, const std::vector<const cw::CUnit*>& own,
                     bool queue, bool attack_move, std::optional<double> face, double x, double z);
};

// ---------------------------------------------------------------- free helpers

// A short text for a cost: "120 food and 30 metal", "nothing".
std::string bag_short(const types::Cost& cost);
// The speech moment for an opinion reason kind; 255 for kinds of no table.
std::uint8_t feeling(std::string_view kind);
// Whether a nuke at (x, z) is close enough to the camera focus to flash the
// screen: nearer than 45 map units; never for a distance that is not a
// finite number.
bool camera_near(double x, double z, double cx, double cz);
// The name of an age by its number; "undefined" outside the age table.
std::string age_name(double age);
// A text's parts before and after its first ":"; none without one.
std::optional<std::pair<std::string_view, std::string_view>> split_detail(std::string_view text);
// The place a rising marches on: its detail, else the barracks.
std::string_view raid_place(const std::optional<std::string>& detail);

}  // namespace client::game::session
