#pragma once
// Runs the `cv` tool as a separate process, as a user would, and reads what
// it printed.

#include <sys/wait.h>

#include <cstdio>
#include <regex>
#include <string>

namespace cv_process {

// The test programs are told where the tool they test was built; without
// that, the one on the PATH.
#ifdef CV_BINARY
inline constexpr const char* BINARY = CV_BINARY;
#else
inline constexpr const char* BINARY = "cv";
#endif

struct Result {
  int status = -1;
  std::string out;
};

// Runs cv with the arguments (no quoting needed) and collects its stdout.
inline Result cv(const std::string& args, const char* redirect = " 2>/dev/null") {
  Result r;
  const std::string command = std::string(BINARY) + " " + args + redirect;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return r;
  char buf[4096];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) r.out.append(buf, n);
  const int status = ::pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// Runs cv and collects its stderr instead.
inline Result cv_errors(const std::string& args) { return cv(args, " 2>&1 >/dev/null"); }

// The first line that starts with `key` (a regular expression), or "".
inline std::string line_of(const std::string& out, const std::string& key) {
  std::smatch m;
  if (!std::regex_search(out, m, std::regex("(^|\n)(" + key + "[^\n]*)"))) return "";
  return m[2];
}

}  // namespace cv_process
