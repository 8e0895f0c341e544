// Engine API 4.4 stand-in: ResourceLoader. Paths under "res://" (and
// "user://") are read from the directories the host maps them to.
#pragma once

#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/resource.hpp>
#include <godot_cpp/variant/string.hpp>

namespace godot {

class ResourceLoader : public Object {
  GDCLASS(ResourceLoader, Object)

 public:
  enum CacheMode {
    CACHE_MODE_IGNORE = 0,
    CACHE_MODE_REUSE = 1,
    CACHE_MODE_REPLACE = 2,
    CACHE_MODE_IGNORE_DEEP = 3,
    CACHE_MODE_REPLACE_DEEP = 4,
  };

  static ResourceLoader* get_singleton();

  // A resource registered at the path, else one made from the file by its
  // extension (".gdshader": a Shader with the file's text; ".png", ".jpg",
  // ".webp": a Texture2D, or a TextureLayered when the hint asks for one,
  // nothing decoded; ".ogg", ".mp3": a stream without content); else null
  // with the engine's error print. A resource of another class than a
  // non-empty hint gives null and an error.
  Ref<Resource> load(const String& p_path, const String& p_type_hint = String(),
                     CacheMode p_cache_mode = CACHE_MODE_REUSE);
};

}  // namespace godot
