#pragma once
// The one failure of every decoder (MessagePack and JSON): bad input. The
// text follows one family of messages across both formats ("invalid type:
// map, expected struct Rng", "missing field `s`", ...); JSON texts end with
// the position in the input.

#include <stdexcept>
#include <string>

namespace data::util {

class DecodeError : public std::runtime_error {
 public:
  explicit DecodeError(const std::string& text) : std::runtime_error(text) {}
};

[[noreturn]] inline void decode_fail(const std::string& text) { throw DecodeError(text); }

}  // namespace data::util
