#pragma once
// Messages and records between a client and the game server: the messages a
// client sends (one compact JSON object each, tagged by "t", numbers as
// JavaScript prints them), the lobby's room records, the room list, chat
// lines, the event as a client receives it, the match-start record and the
// snapshot.
//
// Reading server records: keys matched exactly and in any order, unknown keys
// skipped; a duplicate key, a missing required key or a value of another JSON
// type rejects the whole record; integers must be written as integers; named
// values must match a name exactly; an optional key given as null reads as
// none. JSON values handed to the engine side keep their keys sorted.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/src/net/mapcodec.hpp"
#include "core/src/net/read.hpp"
#include "core/src/sim/camp.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/depletion.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/game_settings.hpp"
#include "core/src/sim/player.hpp"
#include "data/src/data/ages.hpp"
#include "data/src/data/resources.hpp"
#include "data/src/map/terrain.hpp"
#include "data/src/util/fields.hpp"
#include "data/src/util/js.hpp"
#include "data/src/util/number_style.hpp"
#include "data/src/util/tagged.hpp"

namespace core::net::protocol {

namespace rec = data::util::record;
namespace terrain = data::map::terrain;

// JavaScript's Number-to-String, the system's one implementation: every
// number a client message or an interface text prints goes through it.
using data::util::js::js_number;
// The number style of every client message and of everything nested in one:
// js_number text, and null for a number that is not finite.
inline constexpr rec::NumberStyle JsFormatter = rec::NumberStyle::wire;

// A named value as a field of a server record: a JSON string equal to one of
// its names, and nothing else (no position, no one-key object); an optional
// one also takes null for none. Defined in protocol_read.hpp.
template <class T>
struct NameText;
template <class T>
inline constexpr auto by_name = rec::via<NameText<T>>;

// ---------------------------------------------------------------- lobby rooms

enum class RoomStatus : std::uint8_t { lobby, playing, ended };
enum class SlotKind : std::uint8_t { open, closed, human, ai };
constexpr auto enum_of(const RoomStatus*) { return rec::names("RoomStatus", {"lobby", "playing", "ended"}); }
constexpr auto enum_of(const SlotKind*) { return rec::names("SlotKind", {"open", "closed", "human", "ai"}); }

// The match settings of a lobby room; every key required.
struct RoomSettings {
  terrain::MapType map_type = terrain::MapType::continental;
  terrain::MapSize map_size = terrain::MapSize::medium;
  bool random_starts = false;
  double start_age = 1;
  data::data::resources::StartingResources resources = data::data::resources::StartingResources::standard;
  sim::depletion::Depletion depletion = sim::depletion::Depletion::off;
  terrain::Distribution distribution = terrain::Distribution::even;
  sim::game::Rebellions rebellions = sim::game::Rebellions::off;
  sim::game::RevealMode reveal = sim::game::RevealMode::normal;
  data::data::ages::Pace pace = data::data::ages::Pace::auto_;
  sim::game::VictorySettings victory{};
  double max_players = 0;
  double game_speed = 1;
  friend bool operator==(const RoomSettings&, const RoomSettings&) = default;
};
constexpr auto record_of(const RoomSettings*) {
  return rec::fields(
      "RoomSettings", rec::field("mapType", &RoomSettings::map_type, by_name<terrain::MapType>),
      rec::field("mapSize", &RoomSettings::map_size, by_name<terrain::MapSize>),
      rec::field("randomStarts", &RoomSettings::random_starts),
      rec::field("startAge", &RoomSettings::start_age),
      rec::field("resources", &RoomSettings::resources, by_name<data::data::resources::StartingResources>),
      rec::field("depletion", &RoomSettings::depletion, by_name<sim::depletion::Depletion>),
      rec::field("distribution", &RoomSettings::distribution, by_name<terrain::Distribution>),
      rec::field("rebellions", &RoomSettings::rebellions, by_name<sim::game::Rebellions>),
      rec::field("reveal", &RoomSettings::reveal, by_name<sim::game::RevealMode>),
      rec::field("pace", &RoomSettings::pace, by_name<data::data::ages::Pace>),
      rec::field("victory", &RoomSettings::victory), rec::field("maxPlayers", &RoomSettings::max_players),
      rec::field("gameSpeed", &RoomSettings::game_speed));
}

// One slot of a lobby room. "clientId" and "ai" are left out when none.
struct SlotState {
  std::int32_t index = 0;
  SlotKind kind = SlotKind::open;
  std::optional<std::string> client_id{};
  std::string name{};
  std::string nation{};
  std::string color{};
  std::int32_t team = 0;
  std::optional<sim::player::AiLevel> ai{};
  bool ready = false;
  friend bool operator==(const SlotState&, const SlotState&) = default;
};
constexpr auto record_of(const SlotState*) {
  return rec::fields(
      "SlotState", rec::field("index", &SlotState::index),
      rec::field("kind", &SlotState::kind, by_name<SlotKind>),
      rec::field("clientId", &SlotState::client_id, rec::omit_absent), rec::field("name", &SlotState::name),
      rec::field("nation", &SlotState::nation), rec::field("color", &SlotState::color),
      rec::field("team", &SlotState::team),
      rec::field("ai", &SlotState::ai, rec::omit_absent, by_name<std::optional<sim::player::AiLevel>>),
      rec::field("ready", &SlotState::ready));
}

// A lobby room, sent whole in each "room" message; every key required.
struct RoomState {
  std::string id{};
  std::string name{};
  std::string host_id{};
  RoomSettings settings{};
  std::vector<SlotState> slots{};
  RoomStatus status = RoomStatus::lobby;
  friend bool operator==(const RoomState&, const RoomState&) = default;
};
constexpr auto record_of(const RoomState*) {
  return rec::fields("RoomState", rec::field("id", &RoomState::id), rec::field("name", &RoomState::name),
                     rec::field("hostId", &RoomState::host_id), rec::field("settings", &RoomState::settings),
                     rec::field("slots", &RoomState::slots),
                     rec::field("status", &RoomState::status, by_name<RoomStatus>));
}

// A partial update of one slot: what is none stays as it is.
struct SlotPatch {
  std::optional<std::string> nation{};
  std::optional<std::string> color{};
  std::optional<std::int32_t> team{};
  std::optional<sim::player::AiLevel> ai{};
  std::optional<SlotKind> kind{};
  friend bool operator==(const SlotPatch&, const SlotPatch&) = default;
};
constexpr auto record_of(const SlotPatch*) {
  return rec::fields(
      "SlotPatch", rec::omit_absent, rec::field("nation", &SlotPatch::nation, rec::dflt),
      rec::field("color", &SlotPatch::color, rec::dflt), rec::field("team", &SlotPatch::team, rec::dflt),
      rec::field("ai", &SlotPatch::ai, rec::dflt, by_name<std::optional<sim::player::AiLevel>>),
      rec::field("kind", &SlotPatch::kind, rec::dflt, by_name<std::optional<SlotKind>>));
}

// A partial update of the room settings.
struct RoomSettingsPatch {
  std::optional<terrain::MapType> map_type{};
  std::optional<terrain::MapSize> map_size{};
  std::optional<bool> random_starts{};
  std::optional<double> start_age{};
  std::optional<data::data::resources::StartingResources> resources{};
  std::optional<sim::depletion::Depletion> depletion{};
  std::optional<terrain::Distribution> distribution{};
  std::optional<sim::game::Rebellions> rebellions{};
  std::optional<sim::game::RevealMode> reveal{};
  std::optional<data::data::ages::Pace> pace{};
  std::optional<sim::game::VictorySettings> victory{};
  std::optional<double> max_players{};
  std::optional<double> game_speed{};
  friend bool operator==(const RoomSettingsPatch&, const RoomSettingsPatch&) = default;
};
constexpr auto record_of(const RoomSettingsPatch*) {
  using P = RoomSettingsPatch;
  return rec::fields(
      "RoomSettingsPatch", rec::omit_absent,
      rec::field("mapType", &P::map_type, rec::dflt, by_name<std::optional<terrain::MapType>>),
      rec::field("mapSize", &P::map_size, rec::dflt, by_name<std::optional<terrain::MapSize>>),
      rec::field("randomStarts", &P::random_starts, rec::dflt),
      rec::field("startAge", &P::start_age, rec::dflt),
      rec::field("resources", &P::resources, rec::dflt,
                 by_name<std::optional<data::data::resources::StartingResources>>),
      rec::field("depletion", &P::depletion, rec::dflt, by_name<std::optional<sim::depletion::Depletion>>),
      rec::field("distribution", &P::distribution, rec::dflt, by_name<std::optional<terrain::Distribution>>),
      rec::field("rebellions", &P::rebellions, rec::dflt, by_name<std::optional<sim::game::Rebellions>>),
      rec::field("reveal", &P::reveal, rec::dflt, by_name<std::optional<sim::game::RevealMode>>),
      rec::field("pace", &P::pace, rec::dflt, by_name<std::optional<data::data::ages::Pace>>),
      rec::field("victory", &P::victory, rec::dflt), rec::field("maxPlayers", &P::max_players, rec::dflt),
      rec::field("gameSpeed", &P::game_speed, rec::dflt));
}

// ---------------------------------------------------------------- room list

enum class SummarySlotKind : std::uint8_t { open, human, ai };
constexpr auto enum_of(const SummarySlotKind*) {
  return rec::names("SummarySlotKind", {"open", "human", "ai"});
}

struct RoomSummarySlot {
  SummarySlotKind kind = SummarySlotKind::open;
  std::string name{};
  std::string nation{};
  std::string color{};
  std::int32_t team = 0;
  std::optional<sim::player::AiLevel> ai{};
  std::optional<bool> out{};
  friend bool operator==(const RoomSummarySlot&, const RoomSummarySlot&) = default;
};
constexpr auto record_of(const RoomSummarySlot*) {
  using S = RoomSummarySlot;
  return rec::fields(
      "RoomSummarySlot", rec::omit_absent, rec::field("kind", &S::kind, by_name<SummarySlotKind>),
      rec::field("name", &S::name), rec::field("nation", &S::nation), rec::field("color", &S::color),
      rec::field("team", &S::team), rec::field("ai", &S::ai, by_name<std::optional<sim::player::AiLevel>>),
      rec::field("out", &S::out));
}

struct RoomSummary {
  std::string id{};
  std::string name{};
  std::string host{};
  double players = 0;
  double max_players = 0;
  RoomStatus status = RoomStatus::lobby;
  terrain::MapType map_type = terrain::MapType::continental;
  RoomSettings settings{};
  std::vector<RoomSummarySlot> slots{};
  std::optional<double> elapsed{};
  std::optional<bool> paused{};
  friend bool operator==(const RoomSummary&, const RoomSummary&) = default;
};
constexpr auto record_of(const RoomSummary*) {
  using S = RoomSummary;
  return rec::fields(
      "RoomSummary", rec::omit_absent, rec::field("id", &S::id), rec::field("name", &S::name),
      rec::field("host", &S::host), rec::field("players", &S::players),
      rec::field("maxPlayers", &S::max_players), rec::field("status", &S::status, by_name<RoomStatus>),
      rec::field("mapType", &S::map_type, by_name<terrain::MapType>), rec::field("settings", &S::settings),
      rec::field("slots", &S::slots), rec::field("elapsed", &S::elapsed), rec::field("paused", &S::paused));
}

// ---------------------------------------------------------------- chat

enum class ChatChannel : std::uint8_t { all, allies, whisper };
constexpr auto enum_of(const ChatChannel*) { return rec::names("ChatChannel", {"all", "allies", "whisper"}); }

struct Whisper {
  std::int32_t from = 0;
  std::int32_t to = 0;
  std::string to_name{};
  friend bool operator==(const Whisper&, const Whisper&) = default;
};
constexpr auto record_of(const Whisper*) {
  return rec::fields("Whisper", rec::field("from", &Whisper::from), rec::field("to", &Whisper::to),
                     rec::field("toName", &Whisper::to_name));
}

namespace chat {
// A chat line inside a snapshot's event list, tagged "e": "chat".
struct Chat {
  std::string from{};
  std::string text{};
  std::optional<std::string> color{};
  std::optional<ChatChannel> channel{};
  friend bool operator==(const Chat&, const Chat&) = default;
};
constexpr auto record_of(const Chat*) {
  return rec::fields("Chat", rec::omit_absent, rec::field("from", &Chat::from),
                     rec::field("text", &Chat::text), rec::field("color", &Chat::color, rec::dflt),
                     rec::field("channel", &Chat::channel, rec::dflt, by_name<std::optional<ChatChannel>>));
}
}  // namespace chat
using ChatEvent = std::variant<chat::Chat>;
namespace chat {
constexpr auto tagged_of(const ChatEvent*) { return rec::tagged("ChatEvent", "e", {"chat"}); }
}  // namespace chat

// An event as it travels to a client, in snapshots and on the wire, with no
// tag of its own: a game event, else a chat line. Reading tries the game
// event first.
using ClientEvent = std::variant<sim::commands::GameEvent, ChatEvent>;

// ---------------------------------------------------------------- client messages

enum class StatStatus : std::uint8_t { completed, abandoned };
constexpr auto enum_of(const StatStatus*) { return rec::names("StatStatus", {"completed", "abandoned"}); }

struct StatSettings {
  std::string map_type{};
  std::string map_size{};
  double start_age = 1;
  std::string resources{};
  std::string reveal{};
  double game_speed = 1;
  double seed = 0;
  friend bool operator==(const StatSettings&, const StatSettings&) = default;
};
constexpr auto record_of(const StatSettings*) {
  using S = StatSettings;
  return rec::fields("StatSettings", rec::field("mapType", &S::map_type), rec::field("mapSize", &S::map_size),
                     rec::field("startAge", &S::start_age), rec::field("resources", &S::resources),
                     rec::field("reveal", &S::reveal), rec::field("gameSpeed", &S::game_speed),
                     rec::field("seed", &S::seed));
}

// "ai" is written as null for a human player.
struct StatPlayer {
  std::string name{};
  std::string nation{};
  std::int32_t team = 0;
  std::optional<std::string> ai{};
  friend bool operator==(const StatPlayer&, const StatPlayer&) = default;
};
constexpr auto record_of(const StatPlayer*) {
  return rec::fields("StatPlayer", rec::field("name", &StatPlayer::name),
                     rec::field("nation", &StatPlayer::nation), rec::field("team", &StatPlayer::team),
                     rec::field("ai", &StatPlayer::ai));
}

namespace stat {
struct SkirmishStart {
  std::string client_id{};
  StatSettings settings{};
  std::vector<StatPlayer> players{};
  friend bool operator==(const SkirmishStart&, const SkirmishStart&) = default;
};
struct SkirmishEnd {
  std::string client_id{};
  double id = 0;
  StatStatus status = StatStatus::completed;
  std::string reason{};
  double ticks = 0;
  std::optional<std::int32_t> winner_team{};
  std::optional<std::vector<std::int32_t>> winners{};
  friend bool operator==(const SkirmishEnd&, const SkirmishEnd&) = default;
};
struct Perf {
  std::string client_id{};
  std::string version{};
  std::string os{};
  std::string gpu{};
  std::string gpu_kind{};
  double cpu_threads = 0;
  double ram_gb = 0;
  std::string screen{};
  double render_scale = 1;
  std::string graphics{};
  bool shadows = false;
  std::string map_size{};
  double players = 0;
  double minutes = 0;
  double fps_avg = 0;
  double fps_low = 0;
  friend bool operator==(const Perf&, const Perf&) = default;
};
constexpr auto record_of(const SkirmishStart*) {
  return rec::fields("SkirmishStart", rec::field("clientId", &SkirmishStart::client_id),
                     rec::field("settings", &SkirmishStart::settings),
                     rec::field("players", &SkirmishStart::players));
}
constexpr auto record_of(const SkirmishEnd*) {
  using S = SkirmishEnd;
  return rec::fields("SkirmishEnd", rec::omit_absent, rec::field("clientId", &S::client_id),
                     rec::field("id", &S::id), rec::field("status", &S::status, by_name<StatStatus>),
                     rec::field("reason", &S::reason), rec::field("ticks", &S::ticks),
                     rec::field("winnerTeam", &S::winner_team, rec::dflt),
                     rec::field("winners", &S::winners, rec::dflt));
}
constexpr auto record_of(const Perf*) {
  return rec::fields("Perf", rec::field("clientId", &Perf::client_id), rec::field("version", &Perf::version),
                     rec::field("os", &Perf::os), rec::field("gpu", &Perf::gpu),
                     rec::field("gpuKind", &Perf::gpu_kind), rec::field("cpuThreads", &Perf::cpu_threads),
                     rec::field("ramGb", &Perf::ram_gb), rec::field("screen", &Perf::screen),
                     rec::field("renderScale", &Perf::render_scale), rec::field("graphics", &Perf::graphics),
                     rec::field("shadows", &Perf::shadows), rec::field("mapSize", &Perf::map_size),
                     rec::field("players", &Perf::players), rec::field("minutes", &Perf::minutes),
                     rec::field("fpsAvg", &Perf::fps_avg), rec::field("fpsLow", &Perf::fps_low));
}
}  // namespace stat
// A usage report, tagged by "kind".
using StatEvent = std::variant<stat::SkirmishStart, stat::SkirmishEnd, stat::Perf>;
namespace stat {
constexpr auto tagged_of(const StatEvent*) {
  return rec::tagged("StatEvent", "kind", {"skirmishStart", "skirmishEnd", "perf"});
}
}  // namespace stat

// The client protocol version a "hello" announces.
inline constexpr double PROTOCOL_VERSION = 21;

namespace msg {
struct Hello {
  std::string name{};
  double version = PROTOCOL_VERSION;
  std::optional<std::string> token{};
};
struct ListRooms {};
struct CreateRoom {
  std::string name{};
  std::optional<RoomSettingsPatch> settings{};
};
struct JoinRoom {
  std::string room_id{};
};
struct LeaveRoom {};
struct UpdateSlot {
  std::int32_t slot = 0;
  SlotPatch patch{};
};
struct UpdateSettings {
  RoomSettingsPatch settings{};
};
struct Ready {
  bool ready = false;
};
struct Start {};
struct Chat {
  std::string text{};
  std::optional<ChatChannel> channel{};
  std::optional<std::int32_t> to{};
};
struct Cmd {
  sim::commands::Command cmd;
};
struct Resync {};
struct Ping {
  double time = 0;
};
struct Stat {
  StatEvent ev{};
};
constexpr auto record_of(const Hello*) {
  return rec::fields("Hello", rec::omit_absent, rec::field("name", &Hello::name),
                     rec::field("version", &Hello::version), rec::field("token", &Hello::token, rec::dflt));
}
constexpr auto record_of(const CreateRoom*) {
  return rec::fields("CreateRoom", rec::omit_absent, rec::field("name", &CreateRoom::name),
                     rec::field("settings", &CreateRoom::settings, rec::dflt));
}
constexpr auto record_of(const JoinRoom*) {
  return rec::fields("JoinRoom", rec::field("roomId", &JoinRoom::room_id));
}
constexpr auto record_of(const UpdateSlot*) {
  return rec::fields("UpdateSlot", rec::field("slot", &UpdateSlot::slot),
                     rec::field("patch", &UpdateSlot::patch));
}
constexpr auto record_of(const UpdateSettings*) {
  return rec::fields("UpdateSettings", rec::field("settings", &UpdateSettings::settings));
}
constexpr auto record_of(const Ready*) { return rec::fields("Ready", rec::field("ready", &Ready::ready)); }
constexpr auto record_of(const Chat*) {
  return rec::fields("Chat", rec::omit_absent, rec::field("text", &Chat::text),
                     rec::field("channel", &Chat::channel, rec::dflt, by_name<std::optional<ChatChannel>>),
                     rec::field("to", &Chat::to, rec::dflt));
}
constexpr auto record_of(const Cmd*) { return rec::fields("Cmd", rec::field("cmd", &Cmd::cmd)); }
constexpr auto record_of(const Ping*) { return rec::fields("Ping", rec::field("time", &Ping::time)); }
constexpr auto record_of(const Stat*) { return rec::fields("Stat", rec::field("ev", &Stat::ev)); }
}  // namespace msg

// A message from the client to the game server, tagged by "t".
using ClientMsg = std::variant<msg::Hello, msg::ListRooms, msg::CreateRoom, msg::JoinRoom, msg::LeaveRoom,
                               msg::UpdateSlot, msg::UpdateSettings, msg::Ready, msg::Start, msg::Chat,
                               msg::Cmd, msg::Resync, msg::Ping, msg::Stat>;
namespace msg {
constexpr auto tagged_of(const ClientMsg*) {
  return rec::tagged("ClientMsg", "t",
                     {"hello", "listRooms", "createRoom", "joinRoom", "leaveRoom", "updateSlot",
                      "updateSettings", "ready", "start", "chat", "cmd", "resync", "ping", "stat"});
}
}  // namespace msg

// One client message as one compact JSON object, "t" first, then the kind's
// keys in order, absent optional values left out, numbers in the wire style.
// A result that is not UTF-8 (a text given to the message was not) is a
// broken invariant: ::data::util::Fatal "JSON is UTF-8"; a failure of the
// writer is "serialising to JSON".
std::string to_json(const ClientMsg& message);

// ---------------------------------------------------------------- match start

// A resource node as viewers know it: on the wire the tuple
// [id, kind, tx, tz, size, rare] of six integers. The kind stays a number, so
// that a receiver skips a kind it does not know instead of refusing the
// whole record.
struct NodeInfo {
  std::uint32_t id = 0;
  std::int32_t kind = 0;  // a terrain::NodeKind code
  std::int32_t tx = 0;
  std::int32_t tz = 0;
  std::int32_t size = 0;
  std::int32_t rare = -1;  // index in the rare-resource table, -1 for none
  friend bool operator==(const NodeInfo&, const NodeInfo&) = default;
};

// The node tuple's codec (protocol_start.cpp): exactly six integers.
struct NodeTupleCodec;

// What every viewer may know of a player. The flags are written only as
// true and the links only when set; whether the player is alive is not
// public (the client derives it).
struct PublicPlayerInfo {
  std::int32_t index = 0;
  std::string name{};
  std::string nation{};
  std::string color{};
  std::int32_t team = 0;
  std::optional<sim::player::AiLevel> ai{};
  std::string country{};
  bool the = false;
  std::optional<std::string> people{};
  std::optional<std::string> adjective{};
  std::optional<bool> slot{};
  std::optional<bool> born{};
  std::optional<bool> movement{};
  std::optional<std::int32_t> rebel_of{};
  std::optional<std::vector<std::int32_t>> recognized_by{};
  friend bool operator==(const PublicPlayerInfo&, const PublicPlayerInfo&) = default;
};
constexpr auto record_of(const PublicPlayerInfo*) {
  using P = PublicPlayerInfo;
  return rec::fields(
      "PublicPlayerInfo", rec::omit_absent, rec::field("index", &P::index), rec::field("name", &P::name),
      rec::field("nation", &P::nation), rec::field("color", &P::color), rec::field("team", &P::team),
      rec::field("ai", &P::ai, rec::dflt, by_name<std::optional<sim::player::AiLevel>>),
      rec::field("country", &P::country), rec::field("the", &P::the),
      rec::field("people", &P::people, rec::dflt), rec::field("adjective", &P::adjective, rec::dflt),
      rec::field("slot", &P::slot, rec::dflt), rec::field("born", &P::born, rec::dflt),
      rec::field("movement", &P::movement, rec::dflt), rec::field("rebelOf", &P::rebel_of, rec::dflt),
      rec::field("recognizedBy", &P::recognized_by, rec::dflt));
}

// The match-start record of one viewer; every key required.
struct GameInit {
  std::int32_t you = -1;  // negative for an onlooker
  sim::game::GameSettings settings{};
  mapcodec::PackedMap map{};
  std::vector<NodeInfo> nodes{};
  std::vector<PublicPlayerInfo> players{};
  double tick_rate = 10;
  double snapshot_every = 1;
};
constexpr auto record_of(const GameInit*) {
  return rec::fields("GameInit", rec::field("you", &GameInit::you),
                     rec::field("settings", &GameInit::settings), rec::field("map", &GameInit::map),
                     rec::field("nodes", &GameInit::nodes, rec::via<NodeTupleCodec>),
                     rec::field("players", &GameInit::players), rec::field("tickRate", &GameInit::tick_rate),
                     rec::field("snapshotEvery", &GameInit::snapshot_every));
}

// ---------------------------------------------------------------- snapshots
//
// Positional records (units, buildings, building extras, offers, opinion
// reasons) travel as JSON arrays: their required elements first, then the
// optional ones, which the writer leaves off the end when absent. The reader
// takes a shorter array down to the required elements and skips elements
// beyond the last one it knows, so that a newer server may add some.

// A production item as a snapshot shows it: its label and its percent.
using QueueRec = std::pair<std::string, std::int32_t>;

// The extras of a unit record: each key only when it applies (which ones a
// viewer gets is the snapshot view's rule).
struct UnitExtra {
  std::optional<std::int32_t> s{};   // aircraft state
  std::optional<std::int32_t> p{};   // aircraft progress, percent
  std::optional<std::int32_t> o{};   // 1 while held in its bay
  std::optional<std::int32_t> f{};   // fuel, percent of full
  std::optional<std::int32_t> m{};   // aircraft mode
  std::optional<std::uint32_t> h{};  // home base
  std::optional<std::int32_t> c{};   // seconds until it crashes
  std::optional<std::int32_t> n{};   // aircraft based on this carrier
  std::optional<std::vector<QueueRec>> q{};
  std::optional<std::int32_t> r{};   // a raft's rider type index
  std::optional<std::int32_t> pe{};  // the nation whose people it is
  std::optional<std::int32_t> cp{};  // captive flags
  std::optional<std::int32_t> as{};  // assimilation, percent in steps of 5
  std::optional<std::int32_t> cr{};  // craft progress
  std::optional<std::int32_t> hd{};  // 1 while hidden
  std::optional<std::int32_t> ld{};  // 1 while loaded
  std::optional<std::int32_t> sp{};  // 1 when spotted
  std::optional<std::int32_t> pa{};  // units aboard
  std::optional<std::int32_t> ar{};  // 1 armed, 2 militia
  std::optional<std::uint32_t> g{};  // group
  // Key by key, in key order: both absent, or both present and equal.
  bool eq(const UnitExtra& other) const;
  friend bool operator==(const UnitExtra&, const UnitExtra&) = default;
};
constexpr auto record_of(const UnitExtra*) {
  using E = UnitExtra;
  return rec::fields("UnitExtra", rec::omit_absent, rec::field("s", &E::s), rec::field("p", &E::p),
                     rec::field("o", &E::o), rec::field("f", &E::f), rec::field("m", &E::m),
                     rec::field("h", &E::h), rec::field("c", &E::c), rec::field("n", &E::n),
                     rec::field("q", &E::q), rec::field("r", &E::r), rec::field("pe", &E::pe),
                     rec::field("cp", &E::cp), rec::field("as", &E::as), rec::field("cr", &E::cr),
                     rec::field("hd", &E::hd), rec::field("ld", &E::ld), rec::field("sp", &E::sp),
                     rec::field("pa", &E::pa), rec::field("ar", &E::ar), rec::field("g", &E::g));
}

// One unit: [id, type, owner, x, z, hp, max hp, anim, facing, task, extra?].
// Positions in 1/64 tile, facing in 64ths of a turn.
struct UnitRec {
  std::uint32_t id = 0;
  std::int32_t type = -1;
  std::int32_t owner = 0;
  std::int32_t x = 0;
  std::int32_t z = 0;
  std::int32_t hp = 0;
  std::int32_t max_hp = 0;
  std::int32_t anim = 0;
  std::int32_t facing = 0;
  std::int32_t task = 0;
  std::optional<UnitExtra> extra{};
  friend bool operator==(const UnitRec&, const UnitRec&) = default;
};
constexpr auto record_of(const UnitRec*) {
  using U = UnitRec;
  return rec::fields("UnitRec", rec::field("id", &U::id), rec::field("type", &U::type),
                     rec::field("owner", &U::owner), rec::field("x", &U::x), rec::field("z", &U::z),
                     rec::field("hp", &U::hp), rec::field("max_hp", &U::max_hp), rec::field("anim", &U::anim),
                     rec::field("facing", &U::facing), rec::field("task", &U::task),
                     rec::field("extra", &U::extra));
}

// A rally point [x, z], or a single number for none (the number means
// nothing). A building without a rally point is written with null instead,
// which reads as none too.
using RallyIn = std::variant<std::array<double, 2>, double>;
struct RallyCodec;

// A missile silo's reload state: the missile types it holds and the one it
// loads.
using SiloRec = std::pair<std::vector<std::string>, std::string>;

// What only a building's owner is sent:
// [queue, rally, workers, silo?, site?].
struct BuildingExtra {
  std::vector<QueueRec> queue{};
  std::optional<RallyIn> rally{};  // none: no rally point
  std::int32_t workers = 0;        // prisoners for a prison or a rebel headquarters
  std::optional<SiloRec> silo{};
  std::optional<std::int32_t> site{};  // resources left at the site
  // Equal for the snapshot view: rally points coordinate by coordinate (a
  // NaN equals nothing), and any two "no rally point" values alike.
  bool eq(const BuildingExtra& other) const;
  friend bool operator==(const BuildingExtra&, const BuildingExtra&) = default;
};
constexpr auto record_of(const BuildingExtra*) {
  using E = BuildingExtra;
  return rec::fields("BuildingExtra", rec::field("queue", &E::queue),
                     rec::field("rally", &E::rally, rec::via<RallyCodec>), rec::field("workers", &E::workers),
                     rec::field("silo", &E::silo), rec::field("site", &E::site));
}

// One building: [id, type, owner, tx, tz, hp, max hp, progress, flags, extra?].
struct BuildingRec {
  std::uint32_t id = 0;
  std::int32_t type = -1;
  std::int32_t owner = 0;
  std::int32_t tx = 0;
  std::int32_t tz = 0;
  std::int32_t hp = 0;
  std::int32_t max_hp = 0;
  std::int32_t progress = 0;
  std::int32_t flags = 0;
  std::optional<BuildingExtra> extra{};
  BuildingRec clone() const { return *this; }
  friend bool operator==(const BuildingRec&, const BuildingRec&) = default;
};
constexpr auto record_of(const BuildingRec*) {
  using B = BuildingRec;
  return rec::fields("BuildingRec", rec::field("id", &B::id), rec::field("type", &B::type),
                     rec::field("owner", &B::owner), rec::field("tx", &B::tx), rec::field("tz", &B::tz),
                     rec::field("hp", &B::hp), rec::field("max_hp", &B::max_hp),
                     rec::field("progress", &B::progress), rec::field("flags", &B::flags),
                     rec::field("extra", &B::extra));
}

// A reason behind an opinion: [key, value, detail?].
struct OpinionReason {
  std::string key{};
  double value = 0;
  std::optional<std::string> detail{};
  friend bool operator==(const OpinionReason&, const OpinionReason&) = default;
};
constexpr auto record_of(const OpinionReason*) {
  return rec::fields("OpinionReason", rec::field("key", &OpinionReason::key),
                     rec::field("value", &OpinionReason::value),
                     rec::field("detail", &OpinionReason::detail));
}

// An open diplomatic offer:
// [from, to, kind, expires, give?, ask?, caravans?, people?, cities?].
// The kind is the proposal kind's index (peace 0, alliance 1, trade 2,
// pact 3, union 4); resource lists hold six amounts in resource order.
struct OfferRec {
  std::int32_t from = 0;
  std::int32_t to = 0;
  std::int32_t kind = 0;
  double expires = 0;
  std::optional<std::vector<double>> give{};
  std::optional<std::vector<double>> ask{};
  std::optional<double> caravans{};
  std::optional<std::pair<double, double>> people{};
  std::optional<std::pair<std::vector<std::uint32_t>, std::vector<std::uint32_t>>> cities{};
  friend bool operator==(const OfferRec&, const OfferRec&) = default;
};
constexpr auto record_of(const OfferRec*) {
  using O = OfferRec;
  return rec::fields("OfferRec", rec::field("from", &O::from), rec::field("to", &O::to),
                     rec::field("kind", &O::kind), rec::field("expires", &O::expires),
                     rec::field("give", &O::give), rec::field("ask", &O::ask),
                     rec::field("caravans", &O::caravans), rec::field("people", &O::people),
                     rec::field("cities", &O::cities));
}

// A trade pact as its parties see it; each pair is a's first.
struct PactRec {
  std::int32_t a = 0;
  std::int32_t b = 0;
  std::pair<std::vector<double>, std::vector<double>> send{};  // six amounts per trip each
  std::pair<double, double> limit{};
  std::pair<double, double> trips{};
  friend bool operator==(const PactRec&, const PactRec&) = default;
};
constexpr auto record_of(const PactRec*) {
  return rec::fields("PactRec", rec::field("a", &PactRec::a), rec::field("b", &PactRec::b),
                     rec::field("send", &PactRec::send), rec::field("limit", &PactRec::limit),
                     rec::field("trips", &PactRec::trips));
}

// The relation table of the whole match (n x n, row-major: 0 peace, 1 war,
// 2 alliance) and the open offers that concern the viewer.
struct DiploState {
  std::vector<std::uint8_t> rel{};
  std::vector<OfferRec> offers{};
  friend bool operator==(const DiploState&, const DiploState&) = default;
};
constexpr auto record_of(const DiploState*) {
  return rec::fields("DiploState", rec::field("rel", &DiploState::rel),
                     rec::field("offers", &DiploState::offers));
}

// How a match ended, in every snapshot once it is over. The builder always
// writes the winners; a reader takes them missing as none.
struct GameOver {
  std::int32_t winner_team = -1;
  std::string reason{};
  std::optional<std::vector<std::int32_t>> winners{};
  friend bool operator==(const GameOver&, const GameOver&) = default;
};
constexpr auto record_of(const GameOver*) {
  return rec::fields("GameOver", rec::omit_absent, rec::field("winnerTeam", &GameOver::winner_team),
                     rec::field("reason", &GameOver::reason), rec::field("winners", &GameOver::winners));
}

// A named reason with its points (approval, subject loyalty).
using NamedValue = std::pair<std::string, double>;
// An informer's report on a rising, as the camps give them.
using CampReport = sim::camp::Report;
// The rations and labour policies.
using PolicyPair = std::pair<sim::player::RationsPolicy, sim::player::LabourPolicy>;
struct PolicyCodec;

// The viewer's own nation. The first fourteen keys are in every record;
// the others only in the snapshots that carry news of them.
struct SelfState {
  std::vector<double> res{};
  std::vector<double> rates{};
  std::vector<double> raw{};
  std::vector<double> caps{};
  double pop = 0;
  double pop_cap = 0;
  double age = 1;
  double city_count = 0;
  double city_limit = 0;
  std::vector<std::string> researching{};
  std::vector<double> prices{};
  double no_city = -1;       // seconds left, -1 while no countdown runs
  double capital_fall = -1;  // seconds left, -1 while no countdown runs
  bool alive = true;
  std::optional<std::vector<std::tuple<std::uint32_t, std::int32_t, double>>> holds{};
  std::optional<std::pair<double, double>> missiles{};
  std::optional<std::tuple<double, double, std::vector<NamedValue>>> ap{};
  std::optional<double> upkeep{};
  std::optional<double> starving{};
  std::optional<PolicyPair> policy{};
  std::optional<std::vector<std::pair<std::int32_t, double>>> held{};
  std::optional<std::vector<
      std::tuple<std::int32_t, double, double, double, double, double, double, std::vector<NamedValue>>>>
      subj{};
  std::optional<sim::player::CivilianPolicy> civ{};
  std::optional<std::array<double, 3>> jail{};
  std::optional<std::vector<std::tuple<std::int32_t, double, double, double>>> rumours{};
  std::optional<std::vector<CampReport>> reports{};
  std::optional<double> embargo{};
  std::optional<std::vector<std::int32_t>> met{};
  std::optional<std::vector<std::tuple<std::uint32_t, double, std::uint32_t>>> groups{};
  std::optional<std::vector<std::string>> techs{};
  std::optional<std::vector<std::string>> rare{};
  std::optional<std::vector<std::string>> wonders{};
  friend bool operator==(const SelfState&, const SelfState&) = default;
};
constexpr auto record_of(const SelfState*) {
  using S = SelfState;
  return rec::fields(
      "SelfState", rec::omit_absent, rec::field("res", &S::res), rec::field("rates", &S::rates),
      rec::field("raw", &S::raw), rec::field("caps", &S::caps), rec::field("pop", &S::pop),
      rec::field("popCap", &S::pop_cap), rec::field("age", &S::age), rec::field("cityCount", &S::city_count),
      rec::field("cityLimit", &S::city_limit), rec::field("researching", &S::researching),
      rec::field("prices", &S::prices), rec::field("noCity", &S::no_city),
      rec::field("capitalFall", &S::capital_fall), rec::field("alive", &S::alive),
      rec::field("holds", &S::holds), rec::field("missiles", &S::missiles), rec::field("ap", &S::ap),
      rec::field("upkeep", &S::upkeep), rec::field("starving", &S::starving),
      rec::field("policy", &S::policy, rec::via<PolicyCodec>), rec::field("held", &S::held),
      rec::field("subj", &S::subj),
      rec::field("civ", &S::civ, by_name<std::optional<sim::player::CivilianPolicy>>),
      rec::field("jail", &S::jail), rec::field("rumours", &S::rumours), rec::field("reports", &S::reports),
      rec::field("embargo", &S::embargo), rec::field("met", &S::met), rec::field("groups", &S::groups),
      rec::field("techs", &S::techs), rec::field("rare", &S::rare), rec::field("wonders", &S::wonders));
}

// The oil nodes of a snapshot, in the start record's node form.
struct OptionalNodesCodec;

// What one viewer receives after a tick: the world as that viewer may see
// it, reduced to what changed since its last snapshot. Every section but
// `tick` is absent when it brings no news, and the client keeps what it has.
struct Snapshot {
  double tick = 0;             // the tick after which it was built
  std::optional<bool> full{};  // true when the client must rebuild its mirror
  std::optional<std::vector<std::pair<std::uint32_t, std::string>>> cn{};  // city names
  std::optional<std::vector<UnitRec>> u{};
  std::optional<std::vector<BuildingRec>> b{};
  std::optional<std::vector<std::uint32_t>> rm{};  // sent before, not sent any more
  std::optional<SelfState> me{};
  std::optional<std::vector<PublicPlayerInfo>> nb{};
  std::optional<std::vector<std::tuple<std::int32_t, std::string, std::int32_t>>> co{};  // countries
  std::optional<std::vector<std::tuple<std::int32_t, std::string, std::string, std::int32_t>>> fa{};
  std::optional<std::vector<std::tuple<std::int32_t, double, std::vector<OpinionReason>>>> op{};
  // Standings: player, age, score, alive, territory thousandths, wonder
  // points, population.
  std::optional<
      std::vector<std::tuple<std::int32_t, double, double, std::int32_t, std::int32_t, double, double>>>
      pl{};
  std::optional<DiploState> dip{};
  std::optional<double> arm{};
  std::optional<std::vector<PactRec>> pacts{};
  std::optional<std::vector<NodeInfo>> oil{};
  std::optional<std::vector<std::uint32_t>> gone{};  // resource nodes gone, the whole list
  std::optional<std::vector<std::uint64_t>> tc{};    // forest tiles cleared
  std::optional<std::vector<std::int32_t>> terr{};   // territory runs or patches
  std::optional<std::vector<std::int64_t>> rd{};     // road tiles: [gap, state] pairs
  std::optional<std::vector<ClientEvent>> ev{};      // the viewer's events since its last snapshot
  std::optional<GameOver> over{};                    // once the match is over
  friend bool operator==(const Snapshot&, const Snapshot&) = default;
};
constexpr auto record_of(const Snapshot*) {
  using S = Snapshot;
  return rec::fields("Snapshot", rec::omit_absent, rec::field("tick", &S::tick), rec::field("full", &S::full),
                     rec::field("cn", &S::cn), rec::field("u", &S::u), rec::field("b", &S::b),
                     rec::field("rm", &S::rm), rec::field("me", &S::me), rec::field("nb", &S::nb),
                     rec::field("co", &S::co), rec::field("fa", &S::fa), rec::field("op", &S::op),
                     rec::field("pl", &S::pl), rec::field("dip", &S::dip), rec::field("arm", &S::arm),
                     rec::field("pacts", &S::pacts), rec::field("oil", &S::oil, rec::via<OptionalNodesCodec>),
                     rec::field("gone", &S::gone), rec::field("tc", &S::tc), rec::field("terr", &S::terr),
                     rec::field("rd", &S::rd), rec::field("ev", &S::ev), rec::field("over", &S::over));
}

// ---------------------------------------------------------------- server messages

namespace server {
struct Welcome {
  std::string client_id{};
  std::string token{};
  double version = 0;
  std::optional<std::string> motd{};
  friend bool operator==(const Welcome&, const Welcome&) = default;
};
struct Rooms {
  std::vector<RoomSummary> rooms{};
  friend bool operator==(const Rooms&, const Rooms&) = default;
};
struct Room {
  RoomState room{};
  std::optional<std::int32_t> you{};  // none: find the slot by the client id
  friend bool operator==(const Room&, const Room&) = default;
};
struct Left {
  friend bool operator==(const Left&, const Left&) = default;
};
struct Error {
  std::string message{};
  friend bool operator==(const Error&, const Error&) = default;
};
struct Chat {
  std::string from{};
  std::string text{};
  std::optional<std::string> color{};
  std::optional<ChatChannel> channel{};
  std::optional<Whisper> whisper{};
  friend bool operator==(const Chat&, const Chat&) = default;
};
struct Start {
  GameInit init{};
};
struct Snap {
  Snapshot s{};
  friend bool operator==(const Snap&, const Snap&) = default;
};
struct Pong {
  double time = 0;
  friend bool operator==(const Pong&, const Pong&) = default;
};
struct StatAck {
  std::optional<double> id{};
  friend bool operator==(const StatAck&, const StatAck&) = default;
};
constexpr auto record_of(const Welcome*) {
  return rec::fields("Welcome", rec::omit_absent, rec::field("clientId", &Welcome::client_id),
                     rec::field("token", &Welcome::token), rec::field("version", &Welcome::version),
                     rec::field("motd", &Welcome::motd));
}
constexpr auto record_of(const Rooms*) { return rec::fields("Rooms", rec::field("rooms", &Rooms::rooms)); }
constexpr auto record_of(const Room*) {
  return rec::fields("Room", rec::omit_absent, rec::field("room", &Room::room),
                     rec::field("you", &Room::you));
}
constexpr auto record_of(const Error*) {
  return rec::fields("Error", rec::field("message", &Error::message));
}
constexpr auto record_of(const Chat*) {
  return rec::fields("Chat", rec::omit_absent, rec::field("from", &Chat::from),
                     rec::field("text", &Chat::text), rec::field("color", &Chat::color),
                     rec::field("channel", &Chat::channel, by_name<std::optional<ChatChannel>>),
                     rec::field("whisper", &Chat::whisper));
}
constexpr auto record_of(const Start*) { return rec::fields("Start", rec::field("init", &Start::init)); }
constexpr auto record_of(const Snap*) { return rec::fields("Snap", rec::field("s", &Snap::s)); }
constexpr auto record_of(const Pong*) { return rec::fields("Pong", rec::field("time", &Pong::time)); }
constexpr auto record_of(const StatAck*) {
  return rec::fields("StatAck", rec::omit_absent, rec::field("id", &StatAck::id));
}
}  // namespace server

// A message from the game server, tagged by "t" anywhere in its object.
using ServerMsg = std::variant<server::Welcome, server::Rooms, server::Room, server::Left, server::Error,
                               server::Chat, server::Start, server::Snap, server::Pong, server::StatAck>;
namespace server {
constexpr auto tagged_of(const ServerMsg*) {
  return rec::tagged(
      "ServerMsg", "t",
      {"welcome", "rooms", "room", "left", "error", "chat", "start", "snap", "pong", "statAck"});
}
}  // namespace server

// ---------------------------------------------------------------- reading

// Defined for RoomState, RoomSettings, SlotState, std::vector<RoomSummary>,
// RoomSummary, RoomSummarySlot, ChatChannel, Whisper, ChatEvent, SlotPatch,
// RoomSettingsPatch, StatEvent, PublicPlayerInfo, GameInit,
// mapcodec::PackedMap, Snapshot, SelfState, DiploState, PactRec, GameOver,
// UnitRec, BuildingRec, BuildingExtra, OfferRec and OpinionReason.
template <class T>
Read<T> read_json(std::string_view text);
// Defined for SlotPatch and RoomSettingsPatch (made from an engine
// dictionary), and for the records above that have a JSON value.
template <class T>
Read<T> read_value(const nlohmann::json& value);

// A server message read from the text of one frame, or why the text holds
// none: the text must be one JSON object with nothing after it, tagged by
// "t" anywhere in it; any failure, in a nested record too, refuses the whole
// message. Keeps no state between calls.
Read<ServerMsg> read_server_msg(std::string_view text);

// A client event read from JSON, or why the JSON holds none.
struct ClientEventRead {
  std::optional<ClientEvent> event{};
  std::string error{};
};
ClientEventRead read_client_event(std::string_view text);

// JSON values for the engine side: objects with their keys sorted.
nlohmann::json to_value(const RoomState& v);
nlohmann::json to_value(const RoomSettings& v);
nlohmann::json to_value(const SlotState& v);
nlohmann::json to_value(const RoomSummary& v);
nlohmann::json to_value(const RoomSummarySlot& v);
nlohmann::json to_value(const SlotPatch& v);
nlohmann::json to_value(const RoomSettingsPatch& v);
nlohmann::json to_value(const ChatEvent& v);

// Compact JSON text of a record as the game server writes it (tests, fuzz
// seeds and tools; nothing in the library sends these).
std::string write_json(const RoomState& v);
std::string write_json(const RoomSummary& v);
std::string write_json(const std::vector<RoomSummary>& v);
std::string write_json(const ChatEvent& v);
std::string write_json(const Whisper& v);
std::string write_json(const SlotPatch& v);
std::string write_json(const RoomSettingsPatch& v);
std::string write_json(const GameInit& v);
// A snapshot and a server message as a server writes them, numbers in the
// wire style; positional records take their shortest forms.
std::string write_json(const Snapshot& v);
std::string write_json(const ServerMsg& v);

}  // namespace core::net::protocol

namespace data::util::json {
class Cursor;
}  // namespace data::util::json

// The codecs of the records used from several files, each expanded once in
// the protocol source of its topic.
#define CV_PROTOCOL_CODEC(T)                                               \
  template <>                                                              \
  struct data::util::record::Codec<T> {                                    \
    static void write_json(std::string& o, const T& v);                    \
    static void write_json(std::string& o, const T& v, NumberStyle style); \
    static void read_json(json::Cursor& c, T& v);                          \
    static nlohmann::json to_value(const T& v);                            \
  }
CV_PROTOCOL_CODEC(core::net::protocol::ClientEvent);
CV_PROTOCOL_CODEC(core::net::protocol::ChatEvent);
CV_PROTOCOL_CODEC(core::net::protocol::StatEvent);
CV_PROTOCOL_CODEC(core::net::protocol::PublicPlayerInfo);
CV_PROTOCOL_CODEC(core::net::protocol::GameInit);
CV_PROTOCOL_CODEC(core::net::protocol::Snapshot);
#undef CV_PROTOCOL_CODEC

// The positional records' codecs (protocol_snapshot.cpp): arrays, read with
// `need` and `opt`, written in their shortest form.
#define CV_POSITIONAL_CODEC(T)                                             \
  template <>                                                              \
  struct data::util::record::Codec<T> {                                    \
    static void write_json(std::string& o, const T& v);                    \
    static void write_json(std::string& o, const T& v, NumberStyle style); \
    static void read_json(json::Cursor& c, T& v);                          \
  }
CV_POSITIONAL_CODEC(core::net::protocol::UnitRec);
CV_POSITIONAL_CODEC(core::net::protocol::BuildingRec);
CV_POSITIONAL_CODEC(core::net::protocol::BuildingExtra);
CV_POSITIONAL_CODEC(core::net::protocol::OfferRec);
CV_POSITIONAL_CODEC(core::net::protocol::OpinionReason);
#undef CV_POSITIONAL_CODEC
