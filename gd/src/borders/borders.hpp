#pragma once
// Territory borders on the ground: one ribbon mesh per owner, just inside
// the edge of its land, in a look for the viewer's side and another for
// everybody else. A watch over the territory grid finds the tiles that
// changed; per-owner counts per 64 x 64 block let the outline search skip
// empty land; only owners whose land changed are rebuilt, their outlines on
// the worker pool, their meshes on the main thread.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/texture2d.hpp>
#include <godot_cpp/variant/rid.hpp>

#include "data/src/util/collections.hpp"
#include "gd/src/resources.hpp"
#include "render/src/grid_watch.hpp"

namespace core::net::client_world {
struct ClientWorld;
}

namespace godot {
class ArrayMesh;
class Shader;
class ShaderMaterial;
}  // namespace godot

namespace gd::borders {

using ClientWorld = ::core::net::client_world::ClientWorld;

inline constexpr const char* BORDER_SHADER = resources::BORDER_SHADER;
// Ribbon segments whose middle lies at or below this height run over water
// and are left out.
inline constexpr double WATER_LEVEL = -0.1;
// The colour of an owner whose player has no colour text.
inline constexpr const char* NO_COLOR = "#999999";

class BorderLayer {
 public:
  // A border shader that cannot be loaded is printed; the materials are then
  // made without it and everything else goes on.
  BorderLayer(const godot::Ref<godot::Texture2D>& fog, std::uint32_t width, std::uint32_t height,
              godot::RID scenario);
  // Frees every owner's instance, then releases its mesh.
  ~BorderLayer();
  BorderLayer(const BorderLayer&) = delete;
  BorderLayer& operator=(const BorderLayer&) = delete;

  // Once a frame: when the territory version moved, finds the changed tiles
  // and rebuilds the ribbons of every owner whose land changed.
  void update(const ClientWorld& world);

  // The ribbon triangles (x, y, z per vertex) of each owner, in list order:
  // on the worker pool when `pooled` and there is more than one owner and
  // more than one core, else one after the other. Both give the same lists.
  std::vector<std::vector<double>> outlines(const ClientWorld& world, std::span<const std::uint8_t> owners,
                                            bool pooled) const;

  // Replaces the mesh of one owner with a triangle list (none for owner 0,
  // an empty list, or an owner that is no player).
  void build(const ClientWorld& world, std::uint8_t owner, std::span<const double> triangles);

  // --- State, read by tests.
  struct Shown {
    godot::Ref<godot::ArrayMesh> mesh;
    godot::RID instance;
  };
  const std::vector<std::optional<Shown>>& meshes() const { return meshes_; }
  const godot::Ref<godot::ShaderMaterial>& mat_mine() const { return mat_mine_; }
  const godot::Ref<godot::ShaderMaterial>& mat_other() const { return mat_other_; }
  std::size_t watched_cells() const { return watch_.cells; }
  std::uint32_t block_count() const { return block_count_; }

 private:
  godot::Ref<godot::ShaderMaterial> material(const godot::Ref<godot::Shader>& shader,
                                             const godot::Ref<godot::Texture2D>& fog, bool mine) const;
  void count(std::size_t index, std::uint8_t old_owner, std::uint8_t new_owner);
  std::vector<std::uint16_t>& counts_of(std::uint8_t owner);

  render::grid_watch::GridWatch watch_;
  std::vector<std::vector<std::uint16_t>> counts_;
  ::data::util::OrderedSet<std::uint8_t> dirty_;
  std::vector<std::optional<Shown>> meshes_;
  godot::Ref<godot::ShaderMaterial> mat_mine_;
  godot::Ref<godot::ShaderMaterial> mat_other_;
  godot::RID scenario_;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  std::uint32_t blocks_per_row_ = 0;
  std::uint32_t block_count_ = 0;
  std::uint64_t last_version_;
};

}  // namespace gd::borders
