#pragma once
// A model library that holds a fixed set of keys and records every `has`
// question in order, for the tests of rules whose order of questions is
// part of their contract.

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "render/src/library.hpp"

namespace render::testing {

class FakeLibrary : public library::ModelLibrary {
 public:
  explicit FakeLibrary(std::set<std::string, std::less<>> keys = {}) : keys_(std::move(keys)) {}

  bool has(std::string_view key) const override {
    asked.emplace_back(key);
    return keys_.contains(key);
  }

  mutable std::vector<std::string> asked;

 private:
  std::set<std::string, std::less<>> keys_;
};

}  // namespace render::testing
