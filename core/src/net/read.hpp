#pragma once
// The one result shape of every reader of outside input (server frames,
// files, the engine side's values): a value, or the reader's error text.
// Kept apart from the protocol so that readers of files need not pull the
// protocol's records in.

#include <optional>
#include <string>

namespace core::net::protocol {

// A record read from JSON text (or from a JSON value the engine side made),
// or why it holds none: the reader's error text.
template <class T>
struct Read {
  std::optional<T> value{};
  std::string error{};
};

}  // namespace core::net::protocol
