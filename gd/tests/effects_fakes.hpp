/*
 * Test doubles for the effects layer. RecordingSink keeps every sink call in the order it came,
 * one list per kind, so two sinks fed by a layer and by a hand-driven twin can be compared with
 * ==. FakeView answers each lookup from maps and lists the test fills, and gives nullopt for any
 * id it was not given. Of its overrides, take_dust, set_launch_time, note_shot, shot_origin,
 * mark_hull, note_blow and hull_mark_points write a text line into calls, so a test can check
 * which were called, with what, and in what order.
 */
#pragma once
// Test doubles of the effects layer's neighbours: an entity view that
// answers from tables and writes down every call, and an effect sink that
// keeps every particle, sprite and decal.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "assets/src/packs.hpp"
#include "gd/src/effects/effects.hpp"
#include "render/src/fx.hpp"

namespace effects_fakes {

using render::fx::Mat4;
using render::fx::Rgb;
using render::fx::Vec3;

// One triangle, enough for the model library to hold a key.
inline assets::packs::PackModel triangle(float at = 0) {
  // Vertices sit at x = at, at+1 and at+2 with y alternating 0, 1, 0. For at = 0 that is (0,0,0),
  // (1,1,0) and (2,0,0). All face +z with one colour and material 0, and the indices join them
  // into one triangle.
  assets::packs::PackModel m;
  for (int i = 0; i < 3; ++i) {
    m.positions.push_back({at + float(i), float(i % 2), 0});
    m.normals.push_back({0, 0, 1});
    m.colors.push_back({1, 2, 3, 255});
    m.material.push_back(0);
  }
  m.indices = {0, 1, 2};
  return m;
}

// Fields follow the sprite() arguments in order, so the defaulted == compares every recorded
// argument.
struct Sprite {
  std::uint8_t additive;
  Rgb color;
  double x, y, z, w, h, alpha;
  bool operator==(const Sprite&) const = default;
};
// Holds the decal() arguments in call order, so defaulted == compares all of them, matrix
// included.
struct Decal {
  std::uint8_t kind;
  Mat4 m;
  Rgb color;
  double alpha;
  bool operator==(const Decal&) const = default;
};

// Order is kept within each kind but not across kinds: a particle then a sprite records the same
// as a sprite then a particle.
struct RecordingSink : render::fx::FxSink {
  std::vector<render::fx::Particle> particles;
  std::vector<Sprite> sprites;
  std::vector<Decal> decals;
  void particle(const render::fx::Particle& p) override { particles.push_back(p); }
  void sprite(std::uint8_t additive, const Rgb& color, double x, double y, double z, double w, double h,
              double alpha) override {
    sprites.push_back({additive, color, x, y, z, w, h, alpha});
  }
  void decal(std::uint8_t kind, const Mat4& m, Rgb color, double alpha) override {
    decals.push_back({kind, m, color, alpha});
  }
  // True only when not one call of any kind has arrived.
  bool empty() const { return particles.empty() && sprites.empty() && decals.empty(); }
  // Lists are compared element by element, so two sinks match only with the same calls in the same
  // order within each kind.
  bool operator==(const RecordingSink& o) const {
    return particles == o.particles && sprites == o.sprites && decals == o.decals;
  }
};

struct FakeView : gd::effects::EntityView {
  std::map<std::uint32_t, Vec3> positions;
  std::map<std::uint32_t, double> headings;
  std::map<std::uint32_t, std::string> models;
  std::map<std::uint32_t, gd::entities::ShotOrigin> origins;
  std::vector<render::effects::Fire> fire_list;
  std::vector<gd::effects::SmokeSite> sites;
  std::vector<std::array<double, 4>> dust;
  std::vector<Vec3> hull_points;
  std::map<std::string, std::vector<double>> smoke_points;
  std::map<std::uint32_t, double> launches;
  // Mutable because hull_mark_points is const yet still records its call.
  mutable std::vector<std::string> calls;  // every note and mark, as text

  // Uses the stream's default formatting, so 0.7 reads "0.7" and 50000 reads "50000"; the tests'
  // expected call strings depend on this.
  static std::string text(double v) {
    std::ostringstream o;
    o << v;
    return o.str();
  }
  std::optional<Vec3> drawn_position(std::uint32_t id) const override {
    const auto it = positions.find(id);
    return it == positions.end() ? std::nullopt : std::optional<Vec3>(it->second);
  }
  std::optional<double> drawn_heading(std::uint32_t id) const override {
    const auto it = headings.find(id);
    return it == headings.end() ? std::nullopt : std::optional<double>(it->second);
  }
  std::optional<std::string_view> drawn_model(std::uint32_t id) const override {
    const auto it = models.find(id);
    // The view points into the string held in models, so it lives only as long as that map entry.
    return it == models.end() ? std::nullopt : std::optional<std::string_view>(it->second);
  }
  std::span<const render::effects::Fire> fires() const override { return fire_list; }
  std::span<const gd::effects::SmokeSite> smoke_sites() const override { return sites; }
  // Clearing then swapping hands the queued dust to the caller and leaves the fake's own list
  // empty, so a second call yields nothing.
  void take_dust(std::vector<std::array<double, 4>>& into) override {
    calls.push_back("take_dust");
    into.clear();
    std::swap(into, dust);
  }
  void set_launch_time(std::uint32_t id, double ms) override {
    calls.push_back("launch " + std::to_string(id) + " " + text(ms));
    launches[id] = ms;
  }
  void note_shot(std::uint32_t id, double aim_x, double aim_z, bool at_air) override {
    calls.push_back("note_shot " + std::to_string(id) + " " + text(aim_x) + " " + text(aim_z) + " " +
                    (at_air ? "air" : "ground"));
  }
  std::optional<gd::entities::ShotOrigin> shot_origin(std::uint32_t id, std::uint8_t kind,
                                                      std::optional<std::int32_t> gun) override {
    // The kind is written as a number and an absent gun as "-".
    calls.push_back("shot_origin " + std::to_string(id) + " " + std::to_string(kind) + " " +
                    (gun ? std::to_string(*gun) : "-"));
    const auto it = origins.find(id);
    return it == origins.end() ? std::nullopt : std::optional<gd::entities::ShotOrigin>(it->second);
  }
  void mark_hull(std::uint32_t id, double hit_x, double hit_z, double delay) override {
    calls.push_back("mark_hull " + std::to_string(id) + " " + text(hit_x) + " " + text(hit_z) + " " +
                    text(delay));
  }
  void note_blow(std::uint32_t id) override { calls.push_back("note_blow " + std::to_string(id)); }
  void hull_mark_points(std::vector<Vec3>& into) const override {
    calls.push_back("hull_mark_points");
    // Copies rather than moves, so every call gives the same points.
    into = hull_points;
  }
  // The library argument is ignored; the span points into the vector stored for that model name.
  std::optional<std::span<const double>> unit_smoke_points(gd::meshes::ModelLibrary&,
                                                           std::string_view model) override {
    const auto it = smoke_points.find(std::string(model));
    if (it == smoke_points.end()) return std::nullopt;
    return std::span<const double>(it->second);
  }
};

}  // namespace effects_fakes
