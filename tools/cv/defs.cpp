/*
 * Registers the `defs` subcommand, which looks a name up in the defs registry and prints either
 * the whole table or one row as JSON indented by two spaces. On bad arguments it prints a usage
 * text that lists the table names (entries without find) and the kind names (entries with find),
 * and returns 2; an id with no row returns 1.
 */
#include <cstdio>
#include <iostream>

#include "tools/cv/command.hpp"
#include "tools/cv/defs.hpp"

namespace {

namespace cv = tools::cv;

int run_defs(const cv::Args& args) {
  auto& kinds = cv::defs_registry();
  auto usage = [&] {
    std::fprintf(stderr, "usage: cv defs <table> | cv defs <kind> [<id>]\n\ntables:");
    for (const auto& [name, e] : kinds) {
      if (!e.find) std::fprintf(stderr, " %s", name.c_str());
    }
    std::fprintf(stderr, "\nkinds (one row by id, or the whole table without one):");
    for (const auto& [name, e] : kinds) {
      if (e.find) std::fprintf(stderr, " %s", name.c_str());
    }
    std::fprintf(stderr, "\n");
    return 2;
  };
  if (args.empty() || args.size() > 2) return usage();
  auto it = kinds.find(args[0]);
  if (it == kinds.end()) return usage();
  const cv::DefsEntry& e = it->second;
  // With one argument, a table name and a row name both print the whole list.
  if (args.size() == 1) {
    std::cout << e.list().dump(2) << "\n";
    return 0;
  }
  // A table name given with an id has no find, so it gets the usage text.
  if (!e.find) return usage();
  auto row = e.find(args[1]);
  if (!row) {
    std::fprintf(stderr, "cv defs: no %s \"%s\"\n", args[0].c_str(), args[1].c_str());
    return 1;
  }
  std::cout << row->dump(2) << "\n";
  return 0;
}

const cv::Register defs_command{"defs", "print definition tables as JSON (cv defs <table> | <kind> <id>)",
                                run_defs};

}  // namespace
