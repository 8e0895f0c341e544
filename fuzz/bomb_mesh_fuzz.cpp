// Fuzzes the reader of meshes in JSON form that builds the falling-bomb
// model: any bytes as the mesh text. A refusal is no model; a crash, a
// sanitizer report, a vertex without its normal, colour or tint weight, or an
// index list that is not whole triangles of existing vertices is a fault.
//
// Seed: the library's own bomb mesh, gd/src/effects/bomb_mesh.json.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "assets/src/packs.hpp"
#include "gd/src/effects/effects.hpp"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<assets::packs::PackModel> m = gd::effects::mesh_from_json(text);
  if (!m) return 0;
  const std::size_t n = m->positions.size();
  check(m->normals.size() == n && m->colors.size() == n && m->material.size() == n);
  check(m->indices.size() % 3 == 0);
  for (const std::uint32_t i : m->indices) check(i < n);
  return 0;
}
