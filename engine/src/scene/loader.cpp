#include <fstream>
#include <iterator>
#include <sstream>

#include <godot_cpp/classes/audio_stream_mp3.hpp>
#include <godot_cpp/classes/audio_stream_ogg_vorbis.hpp>
#include <godot_cpp/classes/file_access.hpp>
#include <godot_cpp/classes/packed_scene.hpp>
#include <godot_cpp/classes/resource_loader.hpp>
#include <godot_cpp/classes/shader.hpp>
#include <godot_cpp/classes/texture2d.hpp>
#include <godot_cpp/classes/texture_layered.hpp>

#include "engine/src/host/scene.hpp"

namespace engine::host {

std::string map_path(const std::string& p_path, const char* p_function, std::string& r_key) {
  Files& files = state().part<Files>();
  std::string scheme, root, rest = p_path;
  // Neither prefix starts the other, so at most one of them sets scheme, root and rest.
  for (const char* s : {"res://", "user://"}) {
    if (p_path.rfind(s, 0) == 0) {
      scheme = s;
      root = scheme == "res://" ? files.res_root : files.user_root;
      rest = p_path.substr(scheme.size());
    }
  }
  const bool absolute = scheme.empty() && !rest.empty() && rest[0] == '/';
  std::vector<std::string> parts;
  std::stringstream in(rest);
  for (std::string part; std::getline(in, part, '/');) {
    // Doubled or trailing slashes give empty segments, which are dropped along with '.'.
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A '..' with nothing left to pop would leave the root, so the path is refused with an error
      // and r_key is left as the caller passed it.
      if (parts.empty()) {
        engine_error(p_function, "The path '" + p_path + "' climbs out of its root.");
        return std::string();
      }
      parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string joined;
  for (const std::string& part : parts) joined += (joined.empty() ? "" : "/") + part;
  r_key = scheme + (absolute ? "/" : "") + joined;
  // A path without a scheme is opened as its normalized text, relative to the working directory
  // unless it starts with '/'.
  if (scheme.empty()) return r_key;
  if (root.empty()) return std::string();  // the test mapped no directory
  return root + "/" + joined;
}

}  // namespace engine::host

namespace godot {

namespace host = engine::host;

namespace {

// Holds the loader that ResourceLoader::get_singleton returns inside a state part, so the loader
// is deleted when that part is destroyed.
struct LoaderSingleton {
  ResourceLoader* loader = host::own(memnew(ResourceLoader));
  ~LoaderSingleton() { memdelete(loader); }
};

// Reads the whole file in binary mode. The empty name that map_path returns on refusal fails
// before any file is opened.
bool read_file(const std::string& p_file, std::string& r_bytes) {
  if (p_file.empty()) return false;
  std::ifstream in(p_file, std::ios::binary);
  if (!in) return false;
  r_bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // Reaching end of file is the normal way this read stops; only bad() marks a failed read.
  return !in.bad();
}

bool ends_with(const std::string& p_text, const char* p_end) {
  const std::string end(p_end);
  // The size test comes first so the subtraction below cannot wrap around.
  return p_text.size() >= end.size() && p_text.compare(p_text.size() - end.size(), end.size(), end) == 0;
}

// Chooses the resource type from the normalized key's extension. Each branch reads the file first,
// so a missing or unreadable file gives a null Ref, which load reports as missing.
Ref<Resource> from_file(const std::string& p_key, const std::string& p_file, const String& p_hint) {
  std::string bytes;
  if (ends_with(p_key, ".gdshader")) {
    if (!read_file(p_file, bytes)) return Ref<Resource>();
    Ref<Shader> shader;
    shader.instantiate();
    // The shader's code is the file's text decoded as UTF-8.
    shader->set_code(String::utf8(bytes.data(), int(bytes.size())));
    return shader;
  }
  if (ends_with(p_key, ".ogg") || ends_with(p_key, ".mp3")) {
    if (!read_file(p_file, bytes)) return Ref<Resource>();
    // Audio streams come back as new default objects; the bytes read are not handed to them.
    if (ends_with(p_key, ".ogg")) return Ref<Resource>(memnew(AudioStreamOggVorbis));
    return Ref<Resource>(memnew(AudioStreamMP3));
  }
  for (const char* ext : {".png", ".jpg", ".webp"}) {
    if (!ends_with(p_key, ext)) continue;
    if (!read_file(p_file, bytes)) return Ref<Resource>();
    // An image becomes a TextureLayered only when the caller's hint names that class, otherwise a
    // Texture2D.
    if (p_hint == String("TextureLayered")) return Ref<Resource>(memnew(TextureLayered));
    return Ref<Resource>(memnew(Texture2D));
  }
  // Any other extension gives a null Ref without reading the file.
  return Ref<Resource>();
}

}  // namespace

ResourceLoader* ResourceLoader::get_singleton() { return host::state().part<LoaderSingleton>().loader; }

Ref<Resource> ResourceLoader::load(const String& p_path, const String& p_type_hint, CacheMode p_cache_mode) {
  host::Files& files = host::state().part<host::Files>();
  const std::string path = host::utf8(p_path);
  std::string key;
  std::string outcome = "loaded";
  Ref<Resource> result;
  // A path that map_path refuses leaves both key and file empty, and the first branch below
  // catches that case.
  const std::string file = host::map_path(path, "load", key);
  auto registered = files.registered.find(key);
  if (key.empty() && file.empty()) {
    outcome = "refused";
  } else if (registered != files.registered.end()) {
    result = Ref<Resource>(registered->second);
    outcome = "registered";
  } else if (auto cached = files.cache.find(key); p_cache_mode != CACHE_MODE_IGNORE &&
                                                  cached != files.cache.end() &&
                                                  ObjectDB::get_instance(cached->second) != nullptr) {
    // The cache holds instance ids rather than references, so it never keeps a resource alive. An
    // id whose object is gone falls through to a fresh load from the file.
    result = Ref<Resource>(ObjectDB::get_instance(cached->second));
    outcome = "cached";
  } else {
    result = from_file(key, file, p_type_hint);
    if (result.is_null()) {
      outcome = "missing";
      host::engine_error(
          "load", "Resource file not found: " + path + " (expected type: " + host::utf8(p_type_hint) + ")");
    } else if (p_cache_mode != CACHE_MODE_IGNORE) {
      // CACHE_MODE_IGNORE neither reads the cache nor fills it.
      files.cache[key] = result->get_instance_id();
    }
  }
  // The hint is checked on every route, registered and cached ones included. A mismatch drops the
  // resource and turns the outcome into refused.
  if (result.is_valid() && !p_type_hint.is_empty() && !result->is_class(p_type_hint)) {
    host::engine_error("load", "Resource '" + path + "' is a " + host::utf8(result->get_class()) +
                                   ", not a " + host::utf8(p_type_hint) + ".");
    result.unref();
    outcome = "refused";
  }
  // Every call, failed ones included, is appended to files.loads and recorded.
  files.loads.emplace_back(path, outcome);
  host::record("ResourceLoader", "load", result.is_valid() ? result->get_instance_id() : 0,
               {p_path, p_type_hint, int64_t(p_cache_mode), String(outcome.c_str())});
  return result;
}

PackedByteArray FileAccess::get_file_as_bytes(const String& p_path) {
  std::string key;
  const std::string file = host::map_path(host::utf8(p_path), "get_file_as_bytes", key);
  std::string bytes;
  PackedByteArray out;
  // A refused path yields an empty file name, which read_file rejects, so the result is an empty
  // array.
  const bool read = read_file(file, bytes);
  if (read) {
    out.resize(int64_t(bytes.size()));
    for (size_t i = 0; i < bytes.size(); ++i) out.set(int64_t(i), uint8_t(bytes[i]));
  }
  // The outcome tells refused (map_path gave neither key nor file) apart from missing (the file
  // could not be read).
  host::record("FileAccess", "get_file_as_bytes", 0,
               {p_path, String(key.empty() && file.empty() ? "refused" : (read ? "loaded" : "missing"))});
  return out;
}

Node* PackedScene::instantiate(GenEditState) const {
  // A scene with no factory has nothing to build, so it reports an error and returns a null node.
  if (!factory_) {
    host::engine_error("instantiate", "The scene is empty (it has no nodes).");
    return nullptr;
  }
  return factory_();
}

}  // namespace godot
