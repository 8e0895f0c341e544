#pragma once
// Script methods the calls fuzz target leaves out, as "Class.method": those
// that start threads, open connections or touch files. Each has its own
// fuzz target on what it reads.

#include <set>
#include <string>

namespace gd_fuzz {

inline const std::set<std::string>& SKIPPED_METHODS() {
  static const std::set<std::string> skipped = {
      "Session.start_local",
      "Session.begin_local",
      "Session.restore_local",
      "Session.flush",
      "ServerLink.connect_to",
  };
  return skipped;
}

}  // namespace gd_fuzz
