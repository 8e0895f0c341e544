// Engine API 4.4 stand-in: FileAccess, here whole-file reads only.
#pragma once

#include <godot_cpp/classes/ref_counted.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>
#include <godot_cpp/variant/string.hpp>

namespace godot {

class FileAccess : public RefCounted {
  GDCLASS(FileAccess, RefCounted)

 public:
  // The file's bytes; empty, without a print, when it cannot be read (the
  // caller reports it). "res://" and "user://" paths are mapped; another
  // path is read as given.
  static PackedByteArray get_file_as_bytes(const String& p_path);
};

}  // namespace godot
