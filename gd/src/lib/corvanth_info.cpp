/*
 * Exposes CorvanthInfo to scripts as a RefCounted class with two static methods: a fixed version
 * string and the protocol number.
 */
#include "gd/src/lib/corvanth_info.hpp"

#include "core/src/net/protocol.hpp"

namespace gd {

const lib::bind::ClassDecl& CorvanthInfo::declaration() {
  using lib::bind::method;
  static const lib::bind::ClassDecl decl{
      .name = "CorvanthInfo",
      .base = "RefCounted",
      .methods =
          {
              {.fn = method<&CorvanthInfo::version>()},
              {.fn = method<&CorvanthInfo::protocol>()},
          },
  };
  return decl;
}

godot::String CorvanthInfo::version() { return "0.1.0"; }

// Widened to int64_t, the width of a script integer.
int64_t CorvanthInfo::protocol() { return static_cast<int64_t>(core::net::protocol::PROTOCOL_VERSION); }

}  // namespace gd
