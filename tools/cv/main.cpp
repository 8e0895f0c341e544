/*
 * Dispatches the first command-line word to the command registered under that name and hands it
 * the remaining words. Exit status 2 means bad usage, and 1 means the command let an exception
 * escape.
 */
#include <cstdio>
#include <exception>

#include "tools/cv/command.hpp"

namespace cv = tools::cv;

static void usage() {
  std::fprintf(stderr, "usage: cv <command> [arguments]\n\ncommands:\n");
  for (const auto& [name, cmd] : cv::registry()) {
    std::fprintf(stderr, "  %-10s %s\n", name.c_str(), cmd.summary.c_str());
  }
}

int main(int argc, char** argv) {
  if (argc < 2) {
    usage();
    return 2;
  }
  auto it = cv::registry().find(argv[1]);
  if (it == cv::registry().end()) {
    std::fprintf(stderr, "cv: unknown command '%s'\n\n", argv[1]);
    usage();
    return 2;
  }
  // Args holds argv[2] onward, so the command never sees its own name.
  cv::Args args(argv + 2, argv + argc);
  try {
    return it->second.run(args);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "cv %s: %s\n", argv[1], e.what());
    return 1;
  }
}
