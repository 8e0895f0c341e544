#pragma once
// The road style file: the look of every road as data. The text
// "road_spec.json" beside this file is compiled into the library; it holds
// the four road styles (path, dirt, limestone, asphalt: cross-sections,
// junction corners, decorations and tuning numbers) and six small rock meshes
// that decorations instance. `SPEC()` reads it strictly on first use;
// `LATTICE()` is the hashed lattice behind the roads' value noise.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/src/util/collections.hpp"
#include "data/src/util/fields.hpp"

namespace render::road_geometry {

// One point of a profile, written as an array [x, y, colour, t?]: x across
// the road, y above the ground, a colour text ("" for none) and an optional
// ground blend (absent or null).
struct SpecPt {
  double x = 0;
  double y = 0;
  std::string col;
  std::optional<double> t;
};

// One decoration part. "m" (rock mesh) and "b" (sunk fraction) may be absent.
struct RoadPart {
  std::string k;
  double u = 0;
  double v = 0;
  double y = 0;
  double l = 0;
  double w = 0;
  double h = 0;
  std::string col;
  std::optional<std::uint64_t> m;
  std::optional<double> b;
};

struct RoadStyleSpec {
  std::vector<SpecPt> sec;
  double half = 0;
  double every = 0;
  std::vector<RoadPart> parts;
  std::string fill;
  std::vector<SpecPt> corner;
  std::vector<RoadPart> mouth;
  std::vector<RoadPart> corner_parts;
  std::vector<RoadPart> apron;
  double fillet = 0;
  double bend = 0;
  std::string end;
  double scatter = 0;
  double mottle = 0;
  double wander = 0;
  double grain = 0;
  double earth = 0;
};

// A rock of unit footprint and height: "v" three numbers a vertex (x, y, z),
// "f" three vertex numbers a triangle.
struct RoadRockMesh {
  std::vector<double> v;
  std::vector<std::uint32_t> f;
};

struct SpecFile {
  data::util::OrderedMap<std::string, RoadStyleSpec> spec;  // in file order
  std::vector<RoadRockMesh> rocks;
};

// The reader's codecs (spec.cpp). A failure names where it happened, at
// every depth: a style by its name ("style `path`: "), an element of a list
// by the list's key and its place ("parts[0]: missing field `u`"), a value
// by its key ("`u`: invalid type: ..."); a profile point is a SpecPt.
template <std::size_t N>
struct Key {
  char text[N]{};
  constexpr Key(const char (&s)[N]) {  // NOLINT: a key is written as its text
    for (std::size_t i = 0; i < N; ++i) text[i] = s[i];
  }
  constexpr std::string_view view() const { return {text, N - 1}; }
};
template <Key K>
struct Named;  // a value under key K
template <Key K, class Element = void>
struct Listed;  // a list under key K; Element reads one element (void: its own codec)
struct SpecPtCodec;
struct StyleMap;

template <Key K, class R, class M>
constexpr auto named(M R::*member) {
  return data::util::record::field(K.view(), member, data::util::record::via<Named<K>>);
}
template <Key K, class Element = void, class R, class M>
constexpr auto listed(M R::*member) {
  return data::util::record::field(K.view(), member, data::util::record::via<Listed<K, Element>>);
}

constexpr auto record_of(const RoadPart*) {
  namespace rec = data::util::record;
  using R = RoadPart;
  return rec::fields("RoadPart", named<"k">(&R::k), named<"u">(&R::u), named<"v">(&R::v), named<"y">(&R::y),
                     named<"l">(&R::l), named<"w">(&R::w), named<"h">(&R::h), named<"col">(&R::col),
                     named<"m">(&R::m), named<"b">(&R::b));
}

constexpr auto record_of(const RoadStyleSpec*) {
  namespace rec = data::util::record;
  using R = RoadStyleSpec;
  return rec::fields("RoadStyleSpec", listed<"sec", SpecPtCodec>(&R::sec), named<"half">(&R::half),
                     named<"every">(&R::every), listed<"parts">(&R::parts), named<"fill">(&R::fill),
                     listed<"corner", SpecPtCodec>(&R::corner), listed<"mouth">(&R::mouth),
                     listed<"cornerParts">(&R::corner_parts), listed<"apron">(&R::apron),
                     named<"fillet">(&R::fillet), named<"bend">(&R::bend), named<"end">(&R::end),
                     named<"scatter">(&R::scatter), named<"mottle">(&R::mottle), named<"wander">(&R::wander),
                     named<"grain">(&R::grain), named<"earth">(&R::earth));
}

constexpr auto record_of(const RoadRockMesh*) {
  namespace rec = data::util::record;
  return rec::fields("RoadRockMesh", named<"v">(&RoadRockMesh::v), named<"f">(&RoadRockMesh::f));
}

constexpr auto record_of(const SpecFile*) {
  namespace rec = data::util::record;
  return rec::fields("SpecFile", rec::field("spec", &SpecFile::spec, rec::via<StyleMap>),
                     listed<"rocks">(&SpecFile::rocks));
}

// Reads a road style text. Unknown keys are ignored; a missing or
// repeated key, a wrong type or a malformed text fails. On failure gives
// nothing and sets `error` to a message that names what was expected and
// where.
std::optional<SpecFile> read_spec(std::string_view text, std::string& error);

// The embedded "road_spec.json", byte for byte.
std::string_view embedded_spec_text();

// Reads a text that must hold the road styles: one that does not read is a
// fatal error (`data::util::Fatal`) "road_spec.json: " + the reader's message.
SpecFile load_spec(std::string_view text);

// The embedded road style file, loaded on first use (from any thread).
const SpecFile& SPEC();

// 256 x 256 hashed values in [0, 1], entry x + 256 z; built on first use.
inline constexpr std::size_t LATTICE_SIDE = 256;
const std::array<float, LATTICE_SIDE * LATTICE_SIDE>& LATTICE();

// A lattice hash h as the fraction h / 2^32 rounded to the nearest 32-bit
// float (to even on a tie), so that the largest hashes give exactly 1.
float lattice_value(std::uint32_t h);

}  // namespace render::road_geometry
