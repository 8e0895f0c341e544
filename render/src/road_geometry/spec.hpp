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

// The codecs of the profile list and of the style map (spec.cpp).
struct SpecPtList;
struct StyleMap;

constexpr auto record_of(const RoadPart*) {
  namespace rec = data::util::record;
  using R = RoadPart;
  return rec::fields("RoadPart", rec::field("k", &R::k), rec::field("u", &R::u), rec::field("v", &R::v),
                     rec::field("y", &R::y), rec::field("l", &R::l), rec::field("w", &R::w),
                     rec::field("h", &R::h), rec::field("col", &R::col), rec::field("m", &R::m),
                     rec::field("b", &R::b));
}

constexpr auto record_of(const RoadStyleSpec*) {
  namespace rec = data::util::record;
  using R = RoadStyleSpec;
  return rec::fields(
      "RoadStyleSpec", rec::field("sec", &R::sec, rec::via<SpecPtList>), rec::field("half", &R::half),
      rec::field("every", &R::every), rec::field("parts", &R::parts), rec::field("fill", &R::fill),
      rec::field("corner", &R::corner, rec::via<SpecPtList>), rec::field("mouth", &R::mouth),
      rec::field("cornerParts", &R::corner_parts), rec::field("apron", &R::apron),
      rec::field("fillet", &R::fillet), rec::field("bend", &R::bend), rec::field("end", &R::end),
      rec::field("scatter", &R::scatter), rec::field("mottle", &R::mottle), rec::field("wander", &R::wander),
      rec::field("grain", &R::grain), rec::field("earth", &R::earth));
}

constexpr auto record_of(const RoadRockMesh*) {
  namespace rec = data::util::record;
  return rec::fields("RoadRockMesh", rec::field("v", &RoadRockMesh::v), rec::field("f", &RoadRockMesh::f));
}

constexpr auto record_of(const SpecFile*) {
  namespace rec = data::util::record;
  return rec::fields("SpecFile", rec::field("spec", &SpecFile::spec, rec::via<StyleMap>),
                     rec::field("rocks", &SpecFile::rocks));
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
