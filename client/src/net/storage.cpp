/*
 * Reads and writes the client's local files under a root directory: user settings as JSON text, a
 * skirmish save in a binary layout (magic, header length, JSON header, compressed state), and a
 * resume marker. Every write goes to "name.tmp", created owner-only and synced, is renamed over
 * the target, and then the directory is synced; every read accepts only a plain name and a regular
 * file within a size limit, and text must also be UTF-8. Loaders return an error message and fall
 * back to defaults or to no save instead of throwing. The number codecs write non-finite doubles
 * as null, since JSON has no NaN or infinity.
 */
#include "client/src/net/storage.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>

#include <zstd.h>
#include <zstd_errors.h>
#include <nlohmann/json.hpp>

#include "core/src/sim/game_settings_json.hpp"
#include "core/src/state/mod.hpp"
#include "data/src/data/nations.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"
#include "data/src/util/json.hpp"
#include "data/src/util/msgpack.hpp"
#include "data/src/util/record.hpp"
#include "data/src/util/record_value.hpp"

namespace client::net::storage {

namespace rec = ::data::util::record;
namespace json = ::data::util::json;

// ---------------------------------------------------------------- field codecs

void JsNumberCodec::write_json(std::string& o, double v) {
  if (std::isfinite(v)) {
    // Finite numbers are written in JavaScript's number form.
    o += ::data::util::js::js_number(v);
  } else {
    o += "null";
  }
}

void JsNumberCodec::read_json(json::Cursor& c, double& v) { v = c.f64("f64"); }

nlohmann::json JsNumberCodec::to_value(double v) {
  // A default nlohmann::json is null, matching what write_json gives for NaN or infinity.
  return std::isfinite(v) ? nlohmann::json(v) : nlohmann::json();
}

nlohmann::json OptionalJsNumberCodec::to_value(const std::optional<double>& v) {
  // Absent and non-finite values both become null, so after a round trip they cannot be told
  // apart.
  return v ? JsNumberCodec::to_value(*v) : nlohmann::json();
}

void OptionalJsNumberCodec::write_json(std::string& o, const std::optional<double>& v) {
  if (v) {
    JsNumberCodec::write_json(o, *v);
  } else {
    o += "null";
  }
}

void OptionalJsNumberCodec::read_json(json::Cursor& c, std::optional<double>& v) {
  // A null reads back as absent rather than as a number.
  if (c.null()) {
    v.reset();
  } else {
    v = c.f64("f64");
  }
}

void AnyVersionCodec::write_json(std::string& o, std::int32_t v) { json::write_sint(o, v); }

// An integer inside the int32 range is taken; anything else (a float, a string, 5000000000) leaves
// `v` as it was, so a version field never fails the read.
void AnyVersionCodec::read_json(json::Cursor& c, std::int32_t& v) {
  const json::Node& n = c.node();
  if (n.type == json::Type::uint && n.u() <= static_cast<std::uint64_t>(INT32_MAX)) {
    v = static_cast<std::int32_t>(n.u());
  } else if (n.type == json::Type::sint && n.i() >= INT32_MIN && n.i() <= INT32_MAX) {
    v = static_cast<std::int32_t>(n.i());
  }
  // Skipped in every case, so the cursor always moves past the node.
  c.skip();
}

// ---------------------------------------------------------------- settings

namespace {

// Any std::exception from the reader becomes a Read error carrying what().
template <class F>
Read<UserSettings> storage_guarded_settings(F&& read) {
  try {
    return {.value = read()};
  } catch (const std::exception& e) {
    return {.error = e.what()};
  }
}

}  // namespace

Read<UserSettings> settings_from_text(std::string_view text) {
  return storage_guarded_settings([&] { return rec::from_json<UserSettings>(text); });
}

Read<UserSettings> settings_from_value(const nlohmann::json& value) {
  return storage_guarded_settings([&] {
    // The value is turned into a Doc, so text and values go through the same record reader.
    const json::Doc d = json::Doc::from_value(value);
    json::Cursor c(d);
    return rec::from_json<UserSettings>(c);
  });
}

nlohmann::json settings_to_value(const UserSettings& settings) {
  return ::data::util::record::to_value(settings);
}

std::string settings_to_text(const UserSettings& settings) {
  // A non-finite number would be written as null, which the reader refuses,
  // and with it every other setting: the camera speed falls back to its
  // default and the music volume is left out.
  UserSettings s = settings;
  if (!std::isfinite(s.camera_speed)) s.camera_speed = 1.0;
  if (s.music_volume && !std::isfinite(*s.music_volume)) s.music_volume.reset();
  return rec::to_json(s);
}

// ---------------------------------------------------------------- skirmish save

std::vector<std::uint8_t> SkirmishSave::to_bytes() const {
  // Every save is written with header version 2.
  const SkirmishHeader header{
      .v = 2, .you = you, .speed = speed, .stats_id = stats_id, .tick = tick, .settings = settings};
  const std::string text = rec::to_json(header);
  // The header length has to fit the 4 length bytes.
  if (text.size() > UINT32_MAX) ::data::util::fatal("a skirmish save header longer than 4 GiB");
  const auto n = static_cast<std::uint32_t>(text.size());
  // The layout is the magic, a 4-byte little-endian header length, the JSON header, and then the
  // state bytes; SKIRMISH_PREFIX covers the magic and the length.
  std::vector<std::uint8_t> out(SKIRMISH_PREFIX + text.size() + state.size());
  std::memcpy(out.data(), SKIRMISH_MAGIC.data(), SKIRMISH_MAGIC.size());
  // Little-endian: a length of 0x0102 is written as 02 01 00 00.
  for (std::size_t i = 0; i < 4; ++i)
    out[SKIRMISH_MAGIC.size() + i] = static_cast<std::uint8_t>(n >> (8 * i));
  // Copies of empty parts are skipped, because their data() may be null, which memcpy does not
  // accept.
  if (!text.empty()) std::memcpy(out.data() + SKIRMISH_PREFIX, text.data(), text.size());
  if (!state.empty()) std::memcpy(out.data() + SKIRMISH_PREFIX + text.size(), state.data(), state.size());
  return out;
}

Read<SkirmishSave> SkirmishSave::read(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < SKIRMISH_PREFIX ||
      std::memcmp(bytes.data(), SKIRMISH_MAGIC.data(), SKIRMISH_MAGIC.size()) != 0)
    return {.error = "not a skirmish save"};
  std::uint32_t n = 0;
  // The length is read from offsets 8–11, so this matches to_bytes only while the magic is 8 bytes
  // long.
  for (int i = 0; i < 4; ++i)
    n |= static_cast<std::uint32_t>(bytes[8 + static_cast<std::size_t>(i)]) << (8 * i);
  // In 64 bits: a length near 2^32 must not wrap past the file's size.
  const std::uint64_t end = SKIRMISH_PREFIX + std::uint64_t{n};
  if (end > bytes.size())
    return {.error = "the header length " + std::to_string(n) + " runs past the end of the file (" +
                     std::to_string(bytes.size()) + " bytes)"};
  // Safe to view now: end ≤ size has been checked, so all n header bytes lie inside the file.
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()) + SKIRMISH_PREFIX, n);
  SkirmishHeader header;
  try {
    header = rec::from_json<SkirmishHeader>(text);
  } catch (const std::exception& e) {
    return {.error = "the header does not read: " + std::string(e.what())};
  }
  const std::span<const std::uint8_t> state = bytes.subspan(static_cast<std::size_t>(end));
  // The state's own header is checked first; its size gives where the compressed frame starts.
  const auto checked = core::state::read_header(state);
  if (const auto* e = std::get_if<core::state::StateError>(&checked))
    return {.error = "the saved state does not read: " + e->text()};
  // The header alone would pass a state cut anywhere after it; walking the
  // frame's block headers finds a cut without decompressing anything.
  const std::span<const std::uint8_t> frame = state.subspan(std::get<core::state::StateHeader>(checked).size);
  // The result is the frame's full compressed size or an error code; srcSize_wrong means the data
  // stops early and is reported as a cut, and any other error is reported as damage under zstd's
  // name.
  const std::size_t whole = ZSTD_findFrameCompressedSize(frame.data(), frame.size());
  if (ZSTD_isError(whole)) {
    core::state::StateError e;
    if (ZSTD_getErrorCode(whole) == ZSTD_error_srcSize_wrong) {
      e.kind = core::state::error::CutShort{};
    } else {
      e.kind = core::state::error::Damaged{ZSTD_getErrorName(whole)};
    }
    return {.error = "the saved state does not read: " + e.text()};
  }
  // The state is kept whole, its own header included.
  return {.value = SkirmishSave{.settings = std::move(header.settings),
                                .you = header.you,
                                .speed = header.speed,
                                .stats_id = header.stats_id,
                                .tick = header.tick,
                                .state = std::vector<std::uint8_t>(state.begin(), state.end())}};
}

std::optional<SkirmishSave> SkirmishSave::from_bytes(std::span<const std::uint8_t> bytes) {
  // The error text is dropped; callers that need it use read.
  return read(bytes).value;
}

// ---------------------------------------------------------------- files

bool plain_name(std::string_view name) {
  // Accepts exactly one path component: empty names, ".", "..", any '/', and NUL (which would cut
  // the C string) are refused.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

namespace {

// Creates `dir` and its missing parents, each owner-only; directories that
// exist are left as they are. Failures show later, when the file is opened.
void storage_make_dirs(const std::string& dir) {
  if (dir.empty()) return;
  // Creates each prefix ending just before a '/', and then the whole path: "a/b/c" gives "a",
  // "a/b", "a/b/c". Starting at 1 means a leading '/' never yields an empty prefix.
  for (std::size_t i = 1; i <= dir.size(); ++i) {
    if (i < dir.size() && dir[i] != '/') continue;
    const std::string prefix = dir.substr(0, i);
    // chmod follows only a successful mkdir, because mkdir's mode is narrowed by the umask.
    if (::mkdir(prefix.c_str(), 0700) == 0) ::chmod(prefix.c_str(), 0700);
  }
}

// Flushes a directory's entries (a rename) to the disk.
void storage_sync_dir(const std::string& dir) {
  // An empty root means the current directory.
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool storage_write_all(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  // Loops over short writes and retries on EINTR; any other error fails the whole write.
  while (done < bytes.size()) {
    const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(w);
  }
  return true;
}

}  // namespace

std::string Storage::path(std::string_view name) const {
  // With an empty root the name stays relative to the current directory; a '/' is added only when
  // the root lacks one.
  if (root_.empty()) return std::string(name);
  std::string p = root_;
  if (p.back() != '/') p += '/';
  p += name;
  return p;
}

std::optional<std::vector<std::uint8_t>> Storage::read_bytes(std::string_view name, std::size_t limit) const {
  if (!plain_name(name)) return std::nullopt;
  // Non-blocking: a FIFO put in the file's place must not hang the caller.
  const int fd = ::open(path(name).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::optional<std::vector<std::uint8_t>> out;
  struct stat st {};
  // A non-regular file, a failed fstat, or a size over `limit` gives none.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) <= limit) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    bool ok = true;
    for (;;) {
      // One byte past the size seen: a file that grew is read to its end.
      if (got == bytes.size()) {
        // With limit 10 and a file of 10 bytes that grew to 12, the buffer fills at 10, the extra
        // read gets a byte, and the result is none; below the limit the buffer instead grows by
        // 4096 bytes at a time, capped at the limit.
        if (bytes.size() >= limit) {
          std::uint8_t extra = 0;
          const ssize_t r = ::read(fd, &extra, 1);
          ok = r == 0;
          break;
        }
        bytes.resize(std::min(limit, bytes.size() + 4096));
      }
      const ssize_t r = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) {
        ok = false;
        break;
      }
      if (r == 0) break;
      got += static_cast<std::size_t>(r);
    }
    // A read error discards everything read so far; the descriptor is closed either way.
    if (ok) {
      bytes.resize(got);
      out = std::move(bytes);
    }
  }
  ::close(fd);
  return out;
}

std::optional<std::string> Storage::read(std::string_view name) const {
  auto bytes = read_bytes(name, MAX_TEXT_FILE);
  if (!bytes) return std::nullopt;
  std::string text(bytes->begin(), bytes->end());
  // Bytes that are not valid UTF-8 count as unreadable.
  if (!::data::util::msgpack::utf8_error(text).empty()) return std::nullopt;
  return text;
}

void Storage::write(std::string_view name, std::string_view text) const {
  write_bytes(name, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void Storage::write_bytes(std::string_view name, std::span<const std::uint8_t> bytes) const {
  // Names that are not plain are silently ignored; since nothing is returned, a failed write only
  // shows when the file is next read.
  if (!plain_name(name)) return;
  storage_make_dirs(root_);
  const std::string target = path(name);
  const std::string tmp = target + ".tmp";
  // A leftover ".tmp" goes first, so that the new one is created with our
  // mode rather than inheriting an older file's.
  ::unlink(tmp.c_str());
  // O_EXCL together with O_NOFOLLOW refuses an existing entry or a symlink at the temporary path
  // instead of writing through it.
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  // 0600 whatever the umask, before any byte is written.
  bool ok = ::fchmod(fd, 0600) == 0;
  ok = ok && storage_write_all(fd, bytes);
  ok = ok && ::fsync(fd) == 0;
  // close always runs, and its failure counts like any other.
  ok = (::close(fd) == 0) && ok;
  // On any failure the temporary file is removed and the target is left untouched.
  if (!ok || ::rename(tmp.c_str(), target.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return;
  }
  // Syncing the directory makes the rename itself reach the disk.
  storage_sync_dir(root_);
}

void Storage::remove(std::string_view name) const {
  if (!plain_name(name)) return;
  ::unlink(path(name).c_str());
}

void Storage::set_aside(std::string_view name) const {
  if (!plain_name(name)) return;
  const std::string bad = std::string(name) + ".bad";
  // rename replaces any earlier "name.bad".
  if (::rename(path(name).c_str(), path(bad).c_str()) == 0) storage_sync_dir(root_);
}

// ---------------------------------------------------------------- settings file

SettingsLoad Storage::load_settings_report() const {
  SettingsLoad out;
  std::string why;
  // A missing file is told apart from an unreadable one by lstat: no entry gives the defaults with
  // no error.
  if (const auto text = read(SETTINGS_FILE)) {
    auto parsed = settings_from_text(*text);
    if (parsed.value) {
      out.settings = std::move(*parsed.value);
      // An unknown nation falls back to "italians" instead of rejecting the settings.
      if (!::data::data::nations::find_nation(out.settings.nation)) out.settings.nation = "italians";
      return out;
    }
    why = std::move(parsed.error);
  } else {
    struct stat st {};
    if (::lstat(path(SETTINGS_FILE).c_str(), &st) != 0) return out;  // no file: the defaults
    why = "the file is not UTF-8 text of at most 16 MiB that can be opened";
  }
  out.error = std::string(SETTINGS_FILE) + " cannot be read as settings (" + why +
              "); the defaults are used and the file is kept";
  return out;
}

UserSettings Storage::load_settings() const { return load_settings_report().settings; }

void Storage::save_settings(const UserSettings& settings) const {
  // An unreadable settings file is moved to SETTINGS_BAD_FILE first, so it survives the overwrite;
  // the file is read again on every save.
  if (load_settings_report().error) ::rename(path(SETTINGS_FILE).c_str(), path(SETTINGS_BAD_FILE).c_str());
  write(SETTINGS_FILE, settings_to_text(settings));
}

// ---------------------------------------------------------------- skirmish file

SkirmishLoad Storage::load_skirmish_report() const {
  SkirmishLoad out;
  const std::string file(SKIRMISH_FILE);
  // No size limit applies to saves.
  const auto bytes = read_bytes(SKIRMISH_FILE, SIZE_MAX);
  if (!bytes) {
    struct stat st {};
    // A missing file means no save and no error; an entry that exists but cannot be read gives an
    // error.
    if (::lstat(path(SKIRMISH_FILE).c_str(), &st) == 0) out.error = file + ": the file cannot be opened";
    return out;
  }
  auto r = SkirmishSave::read(*bytes);
  if (!r.value) {
    out.error = file + ": " + r.error;
    return out;
  }
  auto& save = *r.value;
  // The save is ignored, not repaired: its state holds that nation too.
  // An empty nation names none (the match gives that seat the list's entry
  // for its slot), so only a named, unknown nation refuses the save.
  for (const auto& seat : save.settings.players) {
    if (!seat.nation.empty() && !::data::data::nations::find_nation(seat.nation)) {
      out.error = file + ": names a nation this game does not know: " + seat.nation;
      return out;
    }
  }
  out.save = std::move(save);
  return out;
}

std::optional<SkirmishSave> Storage::load_skirmish() const { return load_skirmish_report().save; }

void Storage::save_skirmish(const std::optional<SkirmishSave>& save) const {
  // The old-named file is removed on every save, whether or not a save is given.
  remove(OLD_SKIRMISH_FILE);
  if (!save) {
    // With no save, the file is removed instead of written.
    remove(SKIRMISH_FILE);
    return;
  }
  write_bytes(SKIRMISH_FILE, save->to_bytes());
}

// ---------------------------------------------------------------- resume marker

bool Storage::load_resume() const {
  const auto text = read(RESUME_FILE);
  // Only the exact text "1" counts, so "1\n" reads as off.
  return text && *text == "1";
}

void Storage::save_resume(bool on) const {
  if (on) {
    write(RESUME_FILE, "1");
  } else {
    remove(RESUME_FILE);
  }
}

}  // namespace client::net::storage
