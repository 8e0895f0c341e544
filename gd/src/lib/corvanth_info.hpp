#pragma once
// CorvanthInfo: which version of the library is loaded and which wire
// protocol its client speaks, for the interface scripts (an about screen, a
// check before connecting). No state; both methods are static.

#include <cstdint>

#include <godot_cpp/classes/ref_counted.hpp>
#include <godot_cpp/variant/string.hpp>

#include "gd/src/lib/bind.hpp"

namespace gd {

class CorvanthInfo : public lib::bind::ScriptClass<CorvanthInfo, godot::RefCounted> {
  GDCLASS(CorvanthInfo, RefCounted)

 public:
  static const lib::bind::ClassDecl& declaration();

  static godot::String version();
  // The protocol number the server address carries.
  static int64_t protocol();
};

}  // namespace gd
