/*
 * Appends vertices to the mesh buffer, turns the buffer into single-precision arrays for the
 * engine, and provides the value noise and a toFixed formatter. vy appends one vertex to the
 * parallel arrays pos, blend, attr and col, plus a ground record when the vertex blends. arrays
 * converts these, lays the sampled ground colours and normals over them, and builds normals from
 * the triangles in idx. vy reads mottle, grain and earth from the buffer on each call, so they
 * must be set before vertices are added.
 */
#include "render/src/road_geometry/mesh.hpp"

#include <charconv>
#include <cmath>

#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"

namespace render::road_geometry {

namespace js = data::util::js;
using data::util::at;

std::uint32_t MeshBuf::vy(bool has_col, const Rgb& c, double x, double y, double z, double w, double solid) {
  const std::uint32_t n = vertex_count();
  pos.insert(pos.end(), {x, y, z});
  blend.push_back(w);
  // Grain is stored only for non-solid vertices.
  attr.insert(attr.end(), {solid == 0 ? grain : 0.0, earth, solid});
  // A blended vertex samples the ground and stores a record of its number, the colour and the
  // normal; the sample also becomes last, which colours later vertices given no colour of their
  // own.
  if (w > 0) {
    if (!sampler) data::util::fatal("road mesh: a blended vertex without a ground sampler");
    last = sampler->sample_ground(x, z);
    ground.insert(ground.end(), {static_cast<double>(n), last.col[0], last.col[1], last.col[2],
                                 last.normal[0], last.normal[1], last.normal[2]});
  }
  double t = 1;
  // Mottle scales the colour by a factor in [1 - mottle, 1 + mottle]; mottle 0.1 with noise 0.75
  // gives 1.05. Solid vertices are never mottled.
  if (solid == 0 && mottle != 0) t = 1 + mottle * (2 * vnoise(1.7 * x, 1.7 * z) - 1);
  const Rgb& src = has_col ? c : last.col;
  col.insert(col.end(), {t * src[0], t * src[1], t * src[2]});
  return n;
}

double MeshBuf::up(const std::vector<double>& pos, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  const double ax = at(pos, 3 * std::size_t{a}), az = at(pos, 3 * std::size_t{a} + 2);
  const double bx = at(pos, 3 * std::size_t{b}), bz = at(pos, 3 * std::size_t{b} + 2);
  const double cx = at(pos, 3 * std::size_t{c}), cz = at(pos, 3 * std::size_t{c} + 2);
  // Example: a at the origin, b one unit along z and c one unit along x give 1 * 1 - 0 = 1, facing
  // up.
  return (cx - ax) * (bz - az) - (cz - az) * (bx - ax);
}

namespace {
std::vector<float> to_f32(const std::vector<double>& v) { return {v.begin(), v.end()}; }
}  // namespace

RoadMeshArrays MeshBuf::arrays() const {
  RoadMeshArrays out;
  const std::size_t n = vertex_count();
  out.pos = to_f32(pos);
  out.col = to_f32(col);
  // ground_col starts as the vertex colours, and each ground record overwrites its vertex's three
  // values.
  out.ground_col = out.col;
  for (std::size_t g = 0; g + 7 <= ground.size(); g += 7) {
    const std::size_t v = static_cast<std::size_t>(ground[g]);
    for (std::size_t k = 0; k < 3; ++k) at(out.ground_col, 3 * v + k) = static_cast<float>(ground[g + 1 + k]);
  }

  std::vector<double> nrm(3 * n, 0.0);
  // Normals use the single-precision positions. The unnormalised cross product is twice the
  // triangle's area, so larger faces weigh more; a triangle is skipped when its first vertex is
  // solid.
  for (std::size_t t = 0; t + 3 <= idx.size(); t += 3) {
    const std::size_t a = idx[t], b = idx[t + 1], c = idx[t + 2];
    if (a >= n || b >= n || c >= n) data::util::fatal("road mesh: vertex number out of range");
    if (attr[3 * a + 2] != 0) continue;
    const auto p = [&](std::size_t v, std::size_t k) { return static_cast<double>(out.pos[3 * v + k]); };
    const double ux = p(b, 0) - p(a, 0), uy = p(b, 1) - p(a, 1), uz = p(b, 2) - p(a, 2);
    const double vx = p(c, 0) - p(a, 0), vy_ = p(c, 1) - p(a, 1), vz = p(c, 2) - p(a, 2);
    const double fx = uy * vz - uz * vy_, fy = uz * vx - ux * vz, fz = ux * vy_ - uy * vx;
    for (std::size_t v : {a, b, c}) {
      nrm[3 * v] += fx;
      nrm[3 * v + 1] += fy;
      nrm[3 * v + 2] += fz;
    }
  }
  out.normal.resize(3 * n);
  for (std::size_t v = 0; v < n; ++v) {
    const double x = nrm[3 * v], y = nrm[3 * v + 1], z = nrm[3 * v + 2];
    const double len = std::sqrt(x * x + y * y + z * z);
    // A vertex that no counted face touches points straight up.
    const double ox = len == 0 ? 0 : x / len, oy = len == 0 ? 1 : y / len, oz = len == 0 ? 0 : z / len;
    out.normal[3 * v] = static_cast<float>(ox);
    out.normal[3 * v + 1] = static_cast<float>(oy);
    out.normal[3 * v + 2] = static_cast<float>(oz);
  }
  for (std::size_t g = 0; g + 7 <= ground.size(); g += 7) {
    const std::size_t v = static_cast<std::size_t>(ground[g]);
    // Vertices blending less than half keep the face normal.
    if (at(blend, v) < 0.5) continue;
    for (std::size_t k = 0; k < 3; ++k) out.normal[3 * v + k] = static_cast<float>(ground[g + 4 + k]);
  }
  out.blend = to_f32(blend);
  out.attr = to_f32(attr);
  out.idx = idx;
  return out;
}

double vnoise(double x, double z) {
  const auto& lat = LATTICE();
  // The cell's four lattice values wrap at 256 on each axis, negative cells included through
  // to_u32 and the mask, and are blended by the weights 3t^2 - 2t^3. At x = 0.5 the weight is 0.25
  // * 2 = 0.5.
  const double fx = std::floor(x), fz = std::floor(z);
  const std::uint32_t i = js::to_u32(fx) & 255u, j = js::to_u32(fz) & 255u;
  const std::uint32_t i1 = (i + 1) & 255u, j1 = (j + 1) & 255u;
  const double l00 = lat[j * 256 + i], l01 = lat[j * 256 + i1];
  const double l10 = lat[j1 * 256 + i], l11 = lat[j1 * 256 + i1];
  const double tx = x - fx, tz = z - fz;
  const double sx = tx * tx * (3 - 2 * tx), sz = tz * tz * (3 - 2 * tz);
  return (1 - sz) * (l00 + (l01 - l00) * sx) + sz * (l10 + (l11 - l10) * sx);
}

std::string js_to_fixed(double value, unsigned digits) {
  // Non-finite values and magnitudes of 1e21 or more go through js_number instead.
  if (!std::isfinite(value) || std::fabs(value) >= 1e21) return js::js_number(value);
  if (digits > 65495) data::util::fatal("toFixed: more than 65495 digits");
  const double a = std::fabs(value);
  // 22 integer digits at most, a point, the decimals.
  std::string buf(24 + std::size_t{digits} + 40, '\0');
  // Printing with 40 extra decimals shows what lies past the wanted digits; a 5 followed only by
  // zeros there is taken as a tie.
  const auto exact = std::to_chars(buf.data(), buf.data() + buf.size(), a, std::chars_format::fixed,
                                   static_cast<int>(digits + 40));
  const std::string_view text(buf.data(), static_cast<std::size_t>(exact.ptr - buf.data()));
  const std::size_t point = text.find('.');
  const std::string_view rest = text.substr(point + 1 + digits);
  std::string out;
  // Example: 0.125 with 2 digits leaves rest "5000…", so "0.12" is copied and carried to "0.13";
  // 9.5 with 0 digits carries "9" to "0" and then prepends "1", giving "10". Other values use
  // to_chars' own rounding at the wanted digits.
  if (rest[0] == '5' && rest.find_first_not_of('0', 1) == std::string_view::npos) {
    // An exact tie goes up, away from zero, carrying through nines.
    out = std::string(text.substr(0, point));
    if (digits > 0) out += text.substr(point, 1 + digits);
    std::size_t k = out.size();
    while (k > 0) {
      --k;
      if (out[k] == '.') continue;
      if (out[k] != '9') {
        ++out[k];
        break;
      }
      out[k] = '0';
      if (k == 0) out.insert(out.begin(), '1');
    }
  } else {
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), a, std::chars_format::fixed,
                                 static_cast<int>(digits));
    out.assign(buf.data(), r.ptr);
  }
  // The sign is added last, so ties round away from zero for negatives too; -0 has no sign here.
  return value < 0 ? "-" + out : out;
}

}  // namespace render::road_geometry
