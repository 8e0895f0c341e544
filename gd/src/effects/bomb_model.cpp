// The falling-bomb model: the library builds it itself from a small mesh in
// JSON form compiled into it, so that bombs are drawn without a model pack.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

#include "assets/src/packs.hpp"
#include "data/src/util/js.hpp"
#include "gd/src/effects/effects.hpp"

namespace gd::effects {

namespace {

constexpr std::string_view BOMB_MESH_JSON =
#include "bomb_mesh_json.inc"
    ;

// A number too large for a float is infinite, as the engine's own reading
// would make it (a plain cast of it is undefined).
float narrow(double v) {
  constexpr double BIG = std::numeric_limits<float>::max();
  if (v > BIG) return std::numeric_limits<float>::infinity();
  if (v < -BIG) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(v);
}

// Every element that is a number gives its value, anything else 0; a member
// that is missing or not an array gives nothing.
std::vector<float> floats_of(const nlohmann::json& object, const char* member) {
  std::vector<float> out;
  const auto it = object.find(member);
  if (it == object.end() || !it->is_array()) return out;
  out.reserve(it->size());
  for (const nlohmann::json& v : *it) out.push_back(v.is_number() ? narrow(v.get<double>()) : 0.0F);
  return out;
}

// A linear channel as an sRGB byte.
std::uint8_t srgb_byte(float linear) {
  const double c = linear;
  double s = c <= 0.0031308 ? 12.92 * c : 1.055 * data::util::js::pow(c, 1 / 2.4) - 0.055;
  if (!(s >= 0)) s = 0;  // not-a-number too
  s = std::min(s, 1.0);
  return static_cast<std::uint8_t>(std::clamp(std::round(s * 255), 0.0, 255.0));
}

}  // namespace

std::optional<assets::packs::PackModel> mesh_from_json(std::string_view text) {
  const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  const std::vector<float> position = floats_of(doc, "position");
  const std::vector<float> normal = floats_of(doc, "normal");
  const std::vector<float> color = floats_of(doc, "color");
  const std::vector<float> team = floats_of(doc, "aTeam");
  const std::size_t n = position.size() / 3;
  // Short normals or colours would leave vertices without one: no model
  // rather than a read past the lists.
  if (normal.size() < 3 * n || color.size() < 3 * n) return std::nullopt;

  assets::packs::PackModel m;
  m.positions.reserve(n);
  m.normals.reserve(n);
  m.colors.reserve(n);
  m.material.reserve(n);
  constexpr float BIG = std::numeric_limits<float>::max();
  std::array<float, 3> lo{BIG, BIG, BIG};
  std::array<float, 3> hi{-BIG, -BIG, -BIG};
  for (std::size_t i = 0; i < n; ++i) {
    const std::array<float, 3> p{position[3 * i], position[3 * i + 1], position[3 * i + 2]};
    m.positions.push_back(p);
    m.normals.push_back({normal[3 * i], normal[3 * i + 1], normal[3 * i + 2]});
    m.colors.push_back(
        {srgb_byte(color[3 * i]), srgb_byte(color[3 * i + 1]), srgb_byte(color[3 * i + 2]), 255});
    m.material.push_back(i < team.size() ? team[i] : 1.0F);
    for (int a = 0; a < 3; ++a) {
      if (std::isnan(p[a])) continue;
      lo[a] = std::min(lo[a], p[a]);
      hi[a] = std::max(hi[a], p[a]);
    }
  }
  // Every three vertices are one triangle; one or two left over belong to
  // none and are not drawn.
  const std::size_t whole = n - n % 3;
  m.indices.reserve(whole);
  for (std::size_t i = 0; i < whole; ++i) m.indices.push_back(static_cast<std::uint32_t>(i));
  m.min = lo;
  for (int a = 0; a < 3; ++a) m.size[a] = hi[a] - lo[a];
  return m;
}

std::optional<assets::packs::PackModel> bomb_model() { return mesh_from_json(BOMB_MESH_JSON); }

}  // namespace gd::effects
