#pragma once
// The player's own files, in one directory that the interface names:
// "settings.v1.json" (UserSettings), "skirmish.v2.bin" (SkirmishSave),
// "resume.v1" (a one-character marker) and "device.v1" (the device id of the
// usage reports, through `read` and `write`).
//
// Every write is whole and atomic: the bytes go to "<name>.tmp", created
// owner-only (0600) before any byte is written, are flushed to the disk, and
// the file is renamed over the name; the directory is flushed after. Any
// failure removes the ".tmp" and leaves the previous file as it was. A
// missing directory is created owner-only (0700). Names are plain file names
// inside the directory; anything that could reach outside it is refused.
//
// Reading never deletes or rewrites a file. A file that does not read gives
// the documented fallback (default settings, no save); the `_report` forms
// also say why, for the interface to show.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/src/net/read.hpp"
#include "core/src/sim/game_settings.hpp"
#include "data/src/util/fields.hpp"

namespace data::util::json {
class Cursor;
}  // namespace data::util::json

namespace client::net::storage {

// What every reader of the player's files gives: the value, or why not.
using core::net::protocol::Read;

// When health bars are drawn.
enum class HpBars : std::uint8_t { damaged, always, selected };
// The graphics quality preset.
enum class Graphics : std::uint8_t { high, medium, low };

constexpr auto enum_of(const HpBars*) {
  namespace rec = ::data::util::record;
  return rec::names("HpBars", rec::names_only, {"damaged", "always", "selected"});
}
constexpr auto enum_of(const Graphics*) {
  namespace rec = ::data::util::record;
  return rec::names("Graphics", rec::names_only, {"high", "medium", "low"});
}

struct UserSettings {
  std::string player_name = "Commander";
  std::string nation = "italians";
  bool edge_scroll = true;
  HpBars show_hp_bars = HpBars::damaged;
  double camera_speed = 1.0;
  std::optional<std::string> session_token{};
  std::optional<std::string> session_server{};
  std::optional<bool> tips_dismissed{};
  std::optional<bool> sound = true;
  std::optional<bool> music{};
  std::optional<double> music_volume{};
  std::optional<bool> shadows{};
  std::optional<Graphics> graphics{};
  std::optional<bool> show_perf{};
  std::optional<bool> supply_rings{};

  bool operator==(const UserSettings&) const = default;
};

// Numbers of the settings file are written as JavaScript writes them ("1",
// not "1.0"), the way the interface's own files have always spelt them.
// In memory the numbers stay doubles (a camera speed of 1 is 1.0).
struct JsNumberCodec {
  static void write_json(std::string& o, double v);
  static void read_json(::data::util::json::Cursor& c, double& v);
  static nlohmann::json to_value(double v);
};
struct OptionalJsNumberCodec {
  static void write_json(std::string& o, const std::optional<double>& v);
  static void read_json(::data::util::json::Cursor& c, std::optional<double>& v);
  static nlohmann::json to_value(const std::optional<double>& v);
};

constexpr auto record_of(const UserSettings*) {
  namespace rec = ::data::util::record;
  using S = UserSettings;
  return rec::fields(
      "UserSettings", rec::omit_absent,  //
      rec::field("playerName", &S::player_name, rec::dflt), rec::field("nation", &S::nation, rec::dflt),
      rec::field("edgeScroll", &S::edge_scroll, rec::dflt),
      rec::field("showHpBars", &S::show_hp_bars, rec::dflt),
      rec::field("cameraSpeed", &S::camera_speed, rec::dflt, rec::via<JsNumberCodec>),
      rec::field("sessionToken", &S::session_token, rec::dflt),
      rec::field("sessionServer", &S::session_server, rec::dflt),
      rec::field("tipsDismissed", &S::tips_dismissed, rec::dflt), rec::field("sound", &S::sound, rec::dflt),
      rec::field("music", &S::music, rec::dflt),
      rec::field("musicVolume", &S::music_volume, rec::dflt, rec::via<OptionalJsNumberCodec>),
      rec::field("shadows", &S::shadows, rec::dflt), rec::field("graphics", &S::graphics, rec::dflt),
      rec::field("showPerf", &S::show_perf, rec::dflt),
      rec::field("supplyRings", &S::supply_rings, rec::dflt));
}

// Reads the settings from their JSON text: an object with the keys above in
// any order (unknown keys skipped, a missing key at its default, null for an
// absent optional), or an array of up to 15 values in field order. A value
// of the wrong type, a repeated key or an unknown name rejects the whole
// text: the error says which. The nation is not checked here.
Read<UserSettings> settings_from_text(std::string_view text);
// The same rules over a JSON value (the interface's dictionary), where an
// enumeration may also be an object whose single key is its name.
Read<UserSettings> settings_from_value(const nlohmann::json& value);
// Compact JSON text: the five fixed keys, then each optional that is set.
std::string settings_to_text(const UserSettings& settings);
// The settings' JSON value in memory: the same members as the text, keys
// sorted, numbers as doubles (not a finite one as null).
nlohmann::json settings_to_value(const UserSettings& settings);

// A saved local match.
struct SkirmishSave {
  core::sim::game::GameSettings settings{};
  std::int32_t you = 0;
  double speed = 1.0;
  std::optional<double> stats_id{};
  double tick = 0;
  std::vector<std::uint8_t> state{};  // the saved-state container, as packed

  bool operator==(const SkirmishSave&) const = default;

  // The file image: "CVSKIRM", 0x1A, the header's length (u32 LE), the
  // header as compact JSON, the state.
  std::vector<std::uint8_t> to_bytes() const;
  // The save, or why the bytes are not one ("not a skirmish save", ...).
  static Read<SkirmishSave> read(std::span<const std::uint8_t> bytes);
  static std::optional<SkirmishSave> from_bytes(std::span<const std::uint8_t> bytes);
};

inline constexpr std::string_view SKIRMISH_MAGIC = "CVSKIRM\x1A";
inline constexpr std::size_t SKIRMISH_PREFIX = 12;

// The JSON header inside "skirmish.v2.bin".
struct SkirmishHeader {
  std::int32_t v = 2;  // read back whatever it holds
  std::int32_t you = 0;
  double speed = 1.0;
  std::optional<double> stats_id{};
  double tick = 0;
  core::sim::game::GameSettings settings{};
};

// "v" is required but any value reads: a later format may number itself
// differently and still be read as far as these keys go.
struct AnyVersionCodec {
  static void write_json(std::string& o, std::int32_t v);
  static void read_json(::data::util::json::Cursor& c, std::int32_t& v);
};

constexpr auto record_of(const SkirmishHeader*) {
  namespace rec = ::data::util::record;
  using H = SkirmishHeader;
  return rec::fields("SkirmishHeader", rec::omit_absent,  //
                     rec::field("v", &H::v, rec::via<AnyVersionCodec>), rec::field("you", &H::you),
                     rec::field("speed", &H::speed), rec::field("statsId", &H::stats_id, rec::dflt),
                     rec::field("tick", &H::tick), rec::field("settings", &H::settings));
}

// The settings and, when the file exists but does not read as settings,
// why (the defaults are then used and the file is kept).
struct SettingsLoad {
  UserSettings settings{};
  std::optional<std::string> error{};
};

// The stored save; neither for no file; `error` for a file that is refused.
struct SkirmishLoad {
  std::optional<SkirmishSave> save{};
  std::optional<std::string> error{};
};

inline constexpr std::string_view SETTINGS_FILE = "settings.v1.json";
inline constexpr std::string_view SETTINGS_BAD_FILE = "settings.v1.json.bad";
inline constexpr std::string_view SKIRMISH_FILE = "skirmish.v2.bin";
inline constexpr std::string_view OLD_SKIRMISH_FILE = "skirmish.v1.json";
inline constexpr std::string_view RESUME_FILE = "resume.v1";
// Text files larger than this are refused by `read`.
inline constexpr std::size_t MAX_TEXT_FILE = std::size_t{16} << 20;

// Whether `name` is a plain file name inside the directory: not empty, not
// "." or "..", without "/" or a NUL byte.
bool plain_name(std::string_view name);

class Storage {
 public:
  // Nothing is touched on the disk.
  explicit Storage(std::string root) : root_(std::move(root)) {}
  const std::string& root() const { return root_; }

  // The whole file as text; none when missing, unreadable, not UTF-8,
  // larger than MAX_TEXT_FILE, or the name is not plain.
  std::optional<std::string> read(std::string_view name) const;
  void write(std::string_view name, std::string_view text) const;
  // Atomic, durable, owner-only; silent on failure (the old file stays).
  void write_bytes(std::string_view name, std::span<const std::uint8_t> bytes) const;
  void remove(std::string_view name) const;
  // Moves the file to its name plus ".bad" in the same directory, over an
  // older one, so that bytes the program will no longer read are kept for
  // the player; silent on failure.
  void set_aside(std::string_view name) const;

  UserSettings load_settings() const;
  SettingsLoad load_settings_report() const;
  // Keeps a settings file that does not read as "settings.v1.json.bad"
  // before writing over it, so that a damaged file does not take the
  // player's name and token with it.
  void save_settings(const UserSettings& settings) const;

  std::optional<SkirmishSave> load_skirmish() const;
  SkirmishLoad load_skirmish_report() const;
  void save_skirmish(const std::optional<SkirmishSave>& save) const;

  bool load_resume() const;
  void save_resume(bool on) const;

 private:
  std::string path(std::string_view name) const;
  std::optional<std::vector<std::uint8_t>> read_bytes(std::string_view name, std::size_t limit) const;

  std::string root_;
};

}  // namespace client::net::storage
