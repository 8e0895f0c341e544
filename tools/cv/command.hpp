#pragma once
// Subcommand registry of the `cv` tool. A subcommand file defines a function
// and registers it at namespace scope:
//
//   static int run_version(const tools::cv::Args& args);
//   static const tools::cv::Register version_command{"version", "print the library version", run_version};
//
// The registry is filled during static initialisation of the executable. The
// registering object is named after its command, since the tool may be built
// with its files compiled together.

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tools::cv {

using Args = std::vector<std::string>;
using Handler = std::function<int(const Args&)>;

struct Command {
  std::string summary;
  Handler run;
};

inline std::map<std::string, Command>& registry() {
  static std::map<std::string, Command> commands;
  return commands;
}

struct Register {
  Register(const std::string& name, const std::string& summary, Handler run) {
    registry()[name] = Command{summary, std::move(run)};
  }
};

}  // namespace tools::cv
