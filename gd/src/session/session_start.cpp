// The background start of a local match and the resume of the saved
// skirmish: the simulation thread is started at once and `poll_start`
// collects its news without waiting, so the engine's main thread keeps
// drawing while the map is made.

#include <utility>
#include <variant>

#include "client/src/net/storage.hpp"
#include "client/src/net/transport.hpp"
#include "client/src/sim/sim_worker.hpp"
#include "gd/src/session/convert.hpp"
#include "gd/src/session/session.hpp"

namespace gd::session {

using namespace godot;
namespace storage = client::net::storage;
namespace tr = client::net::transport;

namespace {

// Replaces the pending start: the earlier starter is released (its thread
// told to end and joined) before the new one starts.
void start_pending(Session& s, LocalOpts options, std::int32_t seat,
                   std::optional<storage::SkirmishSave> save,
                   const client::sim::sim_worker::SpawnOptions& spawn) {
  s.pending_start.reset();
  auto starter = std::make_unique<tr::LocalStarter>(
      tr::LocalStarter::begin(options.settings, seat, std::move(save), s.clock, spawn));
  s.pending_start = std::make_unique<PendingStart>(PendingStart{std::move(starter), std::move(options)});
  s.start_state = "pending";
  s.start_error.clear();
}

}  // namespace

String Session::begin_local(const String& settings_json, std::int32_t seat, const Dictionary& options) {
  ParsedLocal parsed = parse_local(settings_json, options);
  if (!parsed.options) return gstr(parsed.error);
  start_pending(*this, std::move(*parsed.options), seat, std::nullopt, spawn_options());
  return String();
}

bool Session::restore_local(const Dictionary& options) {
  const Variant dir_value = options.get("storageDir", Variant());
  if (dir_value.get_type() != Variant::STRING) return false;
  std::string dir = ustr(String(dir_value));
  if (dir.empty()) return false;
  std::optional<storage::SkirmishSave> save = storage::Storage(dir).load_skirmish();
  if (!save) return false;
  const Variant stats = options.get("stats", Variant());
  LocalOpts o{.settings = save->settings,
              .resume = std::optional<std::optional<double>>(save->stats_id),
              .storage_dir = std::move(dir),
              .speed = save->speed,
              .stats = stats.get_type() == Variant::BOOL && bool(stats)};
  const std::int32_t seat = save->you;
  start_pending(*this, std::move(o), seat, std::move(save), spawn_options());
  return true;
}

Dictionary Session::poll_start() {
  if (pending_start) {
    std::unique_ptr<PendingStart> pending = std::move(pending_start);
    tr::StartPoll polled = pending->starter->next(false);
    if (std::holds_alternative<tr::start_poll::Pending>(polled)) {
      pending_start = std::move(pending);
    } else if (auto* ready = std::get_if<tr::start_poll::Ready>(&polled)) {
      begin_game(std::move(ready->transport), pending->options);
    } else {
      const LocalOpts& o = pending->options;
      if (o.resume && o.storage_dir) {
        // The save that did not resume leaves the resume path, so the
        // scripts do not offer it again, but its bytes stay beside it: the
        // failure may have been the thread's, not the file's.
        const storage::Storage files(*o.storage_dir);
        files.remove(storage::OLD_SKIRMISH_FILE);
        files.set_aside(storage::SKIRMISH_FILE);
      }
      start_state = "failed";
      start_error = std::move(std::get<tr::start_poll::Error>(polled).text);
    }
  }
  Dictionary out;
  const std::string state = start_state.empty() ? "idle" : start_state;
  out["state"] = gstr(state);
  out["progress"] = pending_start ? pending_start->starter->progress : state == "ready" ? 1.0 : 0.0;
  out["error"] = gstr(start_error);
  return out;
}

}  // namespace gd::session
