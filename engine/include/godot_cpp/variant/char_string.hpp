// Engine API 4.4 stand-in: CharString, the bytes of an encoded String.
#pragma once

#include <cstdint>
#include <string>

namespace godot {

class CharString {
 public:
  CharString() = default;
  explicit CharString(std::string p_bytes) : bytes_(std::move(p_bytes)) {}

  // Zero-terminated.
  const char* get_data() const { return bytes_.c_str(); }
  const char* ptr() const { return bytes_.c_str(); }
  // In bytes, without the terminator.
  int64_t length() const { return static_cast<int64_t>(bytes_.size()); }
  int64_t size() const { return length() + 1; }

  bool operator==(const CharString& o) const { return bytes_ == o.bytes_; }

 private:
  std::string bytes_;
};

}  // namespace godot
