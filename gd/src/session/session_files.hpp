#pragma once
// The player's files and the services a script needs without a match: the
// settings as a Dictionary and back, the resume marker, the saved skirmish,
// performance reports, the server address and the session token that
// belongs to it. Every operation takes the directory of the player's files;
// an empty directory means there is no storage (loads give defaults or
// false, saves and deletions do nothing). The Session's static script
// methods are these operations.

#include <optional>

#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/variant.hpp>

#include "client/src/net/storage.hpp"
#include "core/src/net/protocol.hpp"

namespace gd::session {

// The settings as the scripts see them: the set members in byte order of
// their keys, then every unset optional as nil.
godot::Dictionary settings_var(const client::net::storage::UserSettings& settings);
// A script's settings Dictionary read with the file's rules (missing keys
// at their defaults, unknown keys ignored, nil as unset); none when a value
// has the wrong type or names no choice.
std::optional<client::net::storage::UserSettings> settings_of(const godot::Variant& value);
// A performance report from a script's Dictionary: texts in the engine's
// text form ("" when missing), numbers from ints or floats (0 otherwise),
// shadows only for the bool true; no client id.
core::net::protocol::stat::Perf perf_of(const godot::Dictionary& r);

namespace player_files {

godot::Dictionary load_settings(const godot::String& dir);
void save_settings(const godot::String& dir, const godot::Dictionary& settings);
bool load_resume(const godot::String& dir);
void save_resume(const godot::String& dir, bool in_match);
// Hands the report to the usage sender's detached thread; returns at once.
void report_perf(const godot::String& dir, const godot::Dictionary& r);
bool has_saved_skirmish(const godot::String& dir);
void clear_saved_skirmish(const godot::String& dir);
godot::String server_url();
// The stored token when `url` is byte for byte the server it was issued
// for (the stored "sessionServer", else the default endpoint); else "".
godot::String session_token_for(const godot::Dictionary& settings, const godot::String& url);

}  // namespace player_files

}  // namespace gd::session
