/*
 * Prints the program name and the library's version string for the `version` command, exiting with
 * 0.
 */
#include <cstdio>

#include "data/src/util/version.hpp"
#include "tools/cv/command.hpp"

namespace {

int run_version(const tools::cv::Args&) {
  std::printf("corvanth %s\n", data::util::version::library_version());
  return 0;
}

const tools::cv::Register version_command{"version", "print the library version", run_version};

}  // namespace
