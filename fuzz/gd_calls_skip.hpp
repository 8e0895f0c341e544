#pragma once
// Script methods the calls fuzz target leaves out, as "Class.method": those
// that start threads, open connections, touch files or generate a whole
// map. Each has its own fuzz target on what it reads.

#include <set>
#include <string>

namespace gd_fuzz {

inline const std::set<std::string>& SKIPPED_METHODS() {
  static const std::set<std::string> skipped = {
      "Session.start_local",
      "Session.begin_local",
      "Session.restore_local",
      "Session.flush",
      "Session.load_settings",
      "Session.save_settings",
      "Session.load_resume",
      "Session.save_resume",
      "Session.report_perf",
      "Session.has_saved_skirmish",
      "Session.clear_saved_skirmish",
      "ServerLink.connect_to",
      "GameView.start_preview",
  };
  return skipped;
}

}  // namespace gd_fuzz
