// Engine API 4.4 stand-in: RID, an opaque handle to a server resource.
#pragma once

#include <cstdint>

namespace engine {
struct ValueAccess;  // the stand-in's own reach into the values
}  // namespace engine

namespace godot {

class RID {
 public:
  // Written out rather than defaulted: as with the bindings' RID, no
  // constexpr constructor, so a RID is not a literal type.
  RID() {}

  int64_t get_id() const { return static_cast<int64_t>(id_); }
  bool is_valid() const { return id_ != 0; }

  bool operator==(const RID& o) const { return id_ == o.id_; }
  bool operator!=(const RID& o) const { return id_ != o.id_; }
  bool operator<(const RID& o) const { return id_ < o.id_; }
  bool operator<=(const RID& o) const { return id_ <= o.id_; }
  bool operator>(const RID& o) const { return id_ > o.id_; }
  bool operator>=(const RID& o) const { return id_ >= o.id_; }

 private:
  // The servers hand out handles; this is how they make one.
  friend struct ::engine::ValueAccess;
  static RID from_uint64(uint64_t p_id) {
    RID r;
    r.id_ = p_id;
    return r;
  }

  uint64_t id_ = 0;
};

}  // namespace godot
