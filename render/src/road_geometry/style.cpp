/*
 * Converts parsed style records into StyleData and keeps the four styles in a table built once.
 * make_style maps each profile point and part, turning colour texts into linear colours and
 * scaling heights by 0.75 (except rock heights). It then derives the crown, edge, mouth length,
 * corner inset and cap softness. STYLES() looks up each STYLE_NAMES entry in SPEC() and stops
 * fatally on a missing one. road_kind_for_age maps an age and a track flag to a style number and
 * smoothness.
 */
#include "render/src/road_geometry/style.hpp"

#include <cmath>

#include "data/src/util/fatal.hpp"
#include "render/src/ground.hpp"

namespace render::road_geometry {

namespace {

Rgb linear_of(const std::string& text) {
  const auto c = render::ground::three_color(text);
  return {c[0], c[1], c[2]};
}

SecPt sec_pt_of(const SpecPt& p) {
  SecPt s;
  // An empty colour text means the point blends fully into the ground (blend 1) and its t is
  // ignored. A coloured point takes its t, or 0 when t is absent.
  s.has_col = !p.col.empty();
  if (s.has_col) s.col = linear_of(p.col);
  s.x = p.x;
  // Written heights are scaled by 0.75; for example, 0.04 becomes 0.03.
  s.y = p.y * 0.75;
  s.blend = s.has_col ? p.t.value_or(0.0) : 1.0;
  return s;
}

PartData part_of(const RoadPart& p) {
  PartData d;
  // Any kind text other than "rock" or "tuft", including an empty one, makes a quad.
  d.kind = p.k == "rock" ? PartKind::rock : p.k == "tuft" ? PartKind::tuft : PartKind::quad;
  d.u = p.u;
  d.v = p.v;
  d.y = p.y * 0.75;
  d.l = p.l;
  d.w = p.w;
  d.h = d.kind == PartKind::rock ? p.h : p.h * 0.75;
  // A missing mesh number gives rock mesh 0, and a missing sink gives 0.
  d.mesh = p.m.value_or(0);
  d.sink = p.b.value_or(0.0);
  d.col = linear_of(p.col);
  return d;
}

template <class In, class Out, class F>
std::vector<Out> convert(const std::vector<In>& in, F f) {
  std::vector<Out> out;
  out.reserve(in.size());
  for (const In& x : in) out.push_back(f(x));
  return out;
}

}  // namespace

StyleData make_style(const RoadStyleSpec& s) {
  StyleData d;
  d.sec = convert<SpecPt, SecPt>(s.sec, sec_pt_of);
  d.corner = convert<SpecPt, SecPt>(s.corner, sec_pt_of);
  if (d.sec.empty() || d.corner.empty())
    data::util::fatal("road style without a cross-section or corner profile");

  // The crown: the smallest |x|, the first of equals.
  const SecPt* crown = &d.sec[0];
  bool soft = false;
  for (const SecPt& p : d.sec) {
    // The strict < keeps the first of equal |x|. soft turns on when any point has a partial blend,
    // and edge becomes the largest |x|, never below 0.
    if (std::fabs(p.x) < std::fabs(crown->x)) crown = &p;
    if (p.blend > 0 && p.blend < 1) soft = true;
    d.edge = std::max(d.edge, std::fabs(p.x));
  }
  d.crown_y = crown->y;

  d.mouth_len = 0.02;
  // mouth_len is the far end of the farthest mouth part plus 0.03, never below 0.02; for example,
  // u 0.4 and l 0.3 give 0.58.
  for (const RoadPart& p : s.mouth) d.mouth_len = std::max(d.mouth_len, p.u + 0.5 * p.l + 0.03);
  // corner_in is the first corner point's x when that x is negative, and 0 otherwise.
  d.corner_in = std::min(0.0, d.corner[0].x);
  d.fill_col = linear_of(s.fill);
  // A crown point without a colour takes the fill colour.
  d.crown_col = crown->has_col ? crown->col : d.fill_col;

  d.half = s.half;
  d.every = s.every;
  d.fillet = s.fillet;
  d.bend = s.bend;
  d.mottle = s.mottle;
  d.wander = s.wander;
  d.grain = s.grain;
  d.earth = s.earth;

  d.parts = convert<RoadPart, PartData>(s.parts, part_of);
  d.mouth = convert<RoadPart, PartData>(s.mouth, part_of);
  d.corner_parts = convert<RoadPart, PartData>(s.corner_parts, part_of);
  d.apron = convert<RoadPart, PartData>(s.apron, part_of);

  // Styles with any partly blended section point get softness 0.9 and 0.7; the others get 0 and
  // 0.22.
  d.soft_a = soft ? 0.9 : 0.0;
  d.soft_b = soft ? 0.7 : 0.22;
  d.round_end = s.end == "round";
  // Any positive scatter value turns scattering on, whatever its size.
  d.scatter = s.scatter > 0;
  return d;
}

const std::array<StyleData, STYLE_COUNT>& STYLES() {
  static const std::array<StyleData, STYLE_COUNT> styles = [] {
    const SpecFile& f = SPEC();
    const auto style = [&](const char* name) {
      const auto it = f.spec.find(name);
      if (it == f.spec.end())
        data::util::fatal("road_spec.json: no entry found for key `" + std::string(name) + "`");
      return make_style(it->second);
    };
    // The styles are built in STYLE_NAMES order, so index n holds the style named STYLE_NAMES[n].
    return std::array<StyleData, STYLE_COUNT>{style(STYLE_NAMES[0]), style(STYLE_NAMES[1]),
                                              style(STYLE_NAMES[2]), style(STYLE_NAMES[3])};
  }();
  return styles;
}

const StyleData& style_at(std::size_t style) { return data::util::at(STYLES(), style); }

std::optional<RoadKind> road_kind_for_age(double age, bool track) {
  // Up to age 1, only tracks get a road, and that road is always a smooth path.
  if (age <= 1) {
    if (!track) return std::nullopt;
    return RoadKind{0, true};
  }
  if (age <= 5) return RoadKind{1, track};
  // Only exactly 6 gives limestone. An age between 5 and 6, any age above 6, and NaN (for which
  // every comparison fails) all give asphalt.
  if (age == 6) return RoadKind{2, track};
  return RoadKind{3, track};
}

}  // namespace render::road_geometry
