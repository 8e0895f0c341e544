/*
 * Converts the player's settings and performance reports between script Dictionaries and the
 * storage's own types, and runs each player-file operation over a Storage rooted at the directory
 * that call names. Every operation builds its own Storage through `storage_at`, which gives none
 * for an empty directory, so loads fall back to defaults or false and saves do nothing.
 * `session_token_for` reads the settings Dictionary with the same rules as saving, then hands back
 * the token only for the server it belongs to. The Session's static methods at the end forward to
 * `player_files` one for one.
 */
#include "gd/src/session/session_files.hpp"

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "client/src/net/server_connection.hpp"
#include "client/src/net/stats.hpp"
#include "gd/src/session/convert.hpp"
#include "gd/src/session/session.hpp"

namespace gd::session {

namespace storage = client::net::storage;
namespace protocol = core::net::protocol;
using godot::Dictionary;
using godot::String;
using godot::Variant;

namespace {

// The optional members, in the order the settings list them.
const std::vector<std::string_view>& OPTIONAL_SETTING_KEYS() {
  // `with_nulls` adds each of these keys as nil when the converted settings lack it, so an
  // optional member missing from this list would be absent from the scripts' Dictionary instead of
  // nil.
  static const std::vector<std::string_view> keys = {
      "sessionToken", "sessionServer", "tipsDismissed", "sound",    "music",
      "musicVolume",  "shadows",       "graphics",      "showPerf", "supplyRings"};
  return keys;
}

std::optional<storage::Storage> storage_at(const String& dir) {
  std::string root = ustr(dir);
  // An empty directory means no storage, and every caller treats that as "do nothing or give the
  // default".
  if (root.empty()) return std::nullopt;
  return storage::Storage(std::move(root));
}

std::string text_of(const Dictionary& r, const char* key) {
  // A missing key gives "", while a present value of any type is stringified by the engine.
  return r.has(key) ? ustr(r.get(key, Variant()).stringify()) : std::string();
}

}  // namespace

Dictionary settings_var(const storage::UserSettings& settings) {
  // Settings go to JSON through the storage's own writer, then to a Variant, and only then are the
  // unset optionals filled in.
  return with_nulls(json_var(storage::settings_to_value(settings), false), OPTIONAL_SETTING_KEYS());
}

std::optional<storage::UserSettings> settings_of(const Variant& value) {
  // The Dictionary is turned into JSON and read with the file's rules; `.value` is empty when that
  // read fails.
  return storage::settings_from_value(var_json(value)).value;
}

protocol::stat::Perf perf_of(const Dictionary& r) {
  protocol::stat::Perf p;
  p.version = text_of(r, "version");
  p.os = text_of(r, "os");
  p.gpu = text_of(r, "gpu");
  p.gpu_kind = text_of(r, "gpuKind");
  p.screen = text_of(r, "screen");
  p.graphics = text_of(r, "graphics");
  p.map_size = text_of(r, "mapSize");
  p.cpu_threads = num(r.get("cpuThreads", Variant()));
  p.ram_gb = num(r.get("ramGb", Variant()));
  p.render_scale = num(r.get("renderScale", Variant()));
  p.players = num(r.get("players", Variant()));
  p.minutes = num(r.get("minutes", Variant()));
  p.fps_avg = num(r.get("fpsAvg", Variant()));
  p.fps_low = num(r.get("fpsLow", Variant()));
  const Variant shadows = r.get("shadows", Variant());
  // Only a real bool true turns shadows on; an int 1 leaves them off.
  p.shadows = shadows.get_type() == Variant::BOOL && static_cast<bool>(shadows);
  return p;
}

namespace player_files {

Dictionary load_settings(const String& dir) {
  const auto files = storage_at(dir);
  // Without storage the scripts still get default settings in the same form.
  return settings_var(files ? files->load_settings() : storage::UserSettings{});
}

void save_settings(const String& dir, const Dictionary& settings) {
  const auto files = storage_at(dir);
  if (!files) return;
  // A Dictionary that cannot be read as settings writes nothing.
  if (const auto read = settings_of(settings)) files->save_settings(*read);
}

bool load_resume(const String& dir) {
  const auto files = storage_at(dir);
  return files && files->load_resume();
}

void save_resume(const String& dir, bool in_match) {
  if (const auto files = storage_at(dir)) files->save_resume(in_match);
}

void report_perf(const String& dir, const Dictionary& r) {
  const auto files = storage_at(dir);
  // The report is sent even without storage, just without a root directory.
  client::net::stats::report_perf(client::net::server_url::server_url(),
                                  files ? std::optional<std::string>(files->root()) : std::nullopt,
                                  perf_of(r));
}

bool has_saved_skirmish(const String& dir) {
  const auto files = storage_at(dir);
  return files && files->load_skirmish().has_value();
}

void clear_saved_skirmish(const String& dir) {
  // Without a save to keep, the storage removes the older form, then the
  // current one.
  if (const auto files = storage_at(dir)) files->save_skirmish(std::nullopt);
}

String server_url() { return gstr(client::net::server_url::server_url()); }

String session_token_for(const Dictionary& settings, const String& url) {
  // Unreadable settings are taken as default settings.
  const storage::UserSettings s = settings_of(settings).value_or(storage::UserSettings{});
  const std::string expected = s.session_server.value_or(client::net::server_url::default_endpoint());
  // For example, with no stored "sessionServer", a URL equal to the default endpoint gets the
  // token, and any other URL gets "" even when a token is stored.
  if (!s.session_token || ustr(url) != expected) return {};
  return gstr(*s.session_token);
}

}  // namespace player_files

}  // namespace gd::session

namespace gd::session {

// The Session's static services are the player-file operations.
godot::Dictionary Session::load_settings(const String& dir) { return player_files::load_settings(dir); }
void Session::save_settings(const String& dir, const Dictionary& settings) {
  player_files::save_settings(dir, settings);
}
bool Session::load_resume(const String& dir) { return player_files::load_resume(dir); }
void Session::save_resume(const String& dir, bool in_match) { player_files::save_resume(dir, in_match); }
void Session::report_perf(const String& dir, const Dictionary& r) { player_files::report_perf(dir, r); }
bool Session::has_saved_skirmish(const String& dir) { return player_files::has_saved_skirmish(dir); }
void Session::clear_saved_skirmish(const String& dir) { player_files::clear_saved_skirmish(dir); }
String Session::server_url() { return player_files::server_url(); }
String Session::session_token_for(const Dictionary& settings, const String& url) {
  return player_files::session_token_for(settings, url);
}

}  // namespace gd::session
