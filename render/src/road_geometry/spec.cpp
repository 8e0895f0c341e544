/*
 * Reads the road style JSON into a SpecFile through the record codecs that the header declares.
 * Named and Listed wrap a field's decoder and rethrow any DecodeError with the key, or the key and
 * index, in front of it, so nested failures read like "style `path`: parts[0]: `u`: ...". StyleMap
 * reads the styles object in file order and refuses repeated names. read_spec turns a failure into
 * a message, and load_spec turns that message into a fatal error. SPEC() and LATTICE() are each
 * built once, as function-local statics.
 */
#include "render/src/road_geometry/spec.hpp"

#include <type_traits>
#include <utility>

#include "data/src/util/decode_error.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/json.hpp"
#include "data/src/util/record_json.hpp"

namespace render::road_geometry {

namespace json = data::util::json;

namespace {
// The build turns road_spec.json into this string literal.
constexpr std::string_view ROAD_SPEC_TEXT =
#include "road_spec_json.inc"
    ;

// A failure of what lies under `where`, named by it.
[[noreturn]] void fail_under(std::string_view where, const data::util::DecodeError& e) {
  data::util::decode_fail(std::string(where) + ": " + e.what());
}
}  // namespace

struct SpecPtCodec {
  static void read_json(json::Cursor& c, SpecPt& p) {
    // A 4-element point whose last element is null reads the same as a 3-element one, with t left
    // empty.
    constexpr std::string_view what = "tuple struct SpecPt with 3 or 4 elements";
    std::uint32_t end = 0;
    const std::size_t n = c.enter_array(what, &end);
    // A bad length is reported at the position that enter_array stored in end.
    if (n < 3 || n > 4)
      c.fail_at("invalid length " + std::to_string(n) + ", expected " + std::string(what), end);
    p.x = c.f64("f64 (SpecPt x)");
    p.y = c.f64("f64 (SpecPt y)");
    p.col = std::string(c.str("a colour text (SpecPt col)"));
    // t is reset first, so that reading into a SpecPt never leaves an earlier blend in place.
    p.t.reset();
    if (n == 4 && !c.null()) p.t = c.f64("f64 or null (SpecPt t)");
  }
};

template <Key K>
struct Named {
  template <class T>
  static void read_json(json::Cursor& c, T& v) {
    try {
      data::util::record::Codec<T>::read_json(c, v);
    } catch (const data::util::DecodeError& e) {
      // The key goes in backquotes, as in "`u`: invalid type".
      fail_under("`" + std::string(K.view()) + "`", e);
    }
  }
};

template <Key K, class Element>
struct Listed {
  template <class T>
  static void read_json(json::Cursor& c, std::vector<T>& v) {
    using E = std::conditional_t<std::is_void_v<Element>, data::util::record::Codec<T>, Element>;
    std::size_t n = 0;
    try {
      // A failure to open the array names only the key in backquotes, while a failing element
      // names key[index] without them.
      n = c.enter_array("a sequence");
    } catch (const data::util::DecodeError& e) {
      fail_under("`" + std::string(K.view()) + "`", e);
    }
    // v is cleared before filling, so no default or earlier element survives.
    v.clear();
    v.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      try {
        // Each element is read by Element (SpecPtCodec for profiles), or by T's own record codec
        // when Element is void.
        E::read_json(c, v.emplace_back());
      } catch (const data::util::DecodeError& e) {
        fail_under(std::string(K.view()) + "[" + std::to_string(i) + "]", e);
      }
    }
  }
};

// The styles keep their file order; a style named twice is refused rather
// than silently replaced.
struct StyleMap {
  static void read_json(json::Cursor& c, data::util::OrderedMap<std::string, RoadStyleSpec>& m) {
    std::size_t n = 0;
    try {
      n = c.enter_object("a map of RoadStyleSpec");
    } catch (const data::util::DecodeError& e) {
      fail_under("`spec`", e);
    }
    m.clear();
    for (std::size_t i = 0; i < n; ++i) {
      std::uint32_t kend = 0;
      std::string name(c.key(&kend));
      // The duplicate check runs before the value is read, so the failure points at the repeated
      // key.
      if (m.contains(name)) c.fail_at("duplicate style `" + name + "`", kend);
      RoadStyleSpec s;
      try {
        data::util::record::Codec<RoadStyleSpec>::read_json(c, s);
      } catch (const data::util::DecodeError& e) {
        fail_under("style `" + name + "`", e);
      }
      m.emplace(std::move(name), std::move(s));
    }
  }
};

std::optional<SpecFile> read_spec(std::string_view text, std::string& error) {
  try {
    return data::util::record::from_json<SpecFile>(text);
  } catch (const data::util::DecodeError& e) {
    // Only DecodeError is turned into a message; any other exception passes through unchanged.
    error = e.what();
  }
  return std::nullopt;
}

SpecFile load_spec(std::string_view text) {
  std::string error;
  std::optional<SpecFile> f = read_spec(text, error);
  if (!f) data::util::fatal("road_spec.json: " + error);
  return std::move(*f);
}

std::string_view embedded_spec_text() { return ROAD_SPEC_TEXT; }

const SpecFile& SPEC() {
  // The spec is parsed once on first call, even when several threads call at once; a bad embedded
  // text ends in a fatal error at that first call.
  static const SpecFile spec = load_spec(ROAD_SPEC_TEXT);
  return spec;
}

float lattice_value(std::uint32_t h) {
  // Exact in a double; the one rounding is the conversion to float.
  return static_cast<float>(static_cast<double>(h) * 0x1p-32);
}

const std::array<float, LATTICE_SIDE * LATTICE_SIDE>& LATTICE() {
  static const auto table = [] {
    std::array<float, LATTICE_SIDE * LATTICE_SIDE> t{};
    for (std::uint32_t i = 0; i < t.size(); ++i) {
      const std::uint32_t x = i % LATTICE_SIDE, z = i / LATTICE_SIDE;
      // These are the same multiply and xor-shift steps as hash01 in parts.cpp, applied to the
      // lattice coordinates with a constant added, in wrapping uint32 arithmetic.
      std::uint32_t h = 374761393u * x + 668265263u * z + 0xADF4E585u;
      h ^= h >> 13;
      h *= 1274126177u;
      h ^= h >> 16;
      // Entry i holds x = i % 256 and z = i / 256; for example, i = 513 is x = 1, z = 2.
      t[i] = lattice_value(h);
    }
    return t;
  }();
  return table;
}

}  // namespace render::road_geometry
