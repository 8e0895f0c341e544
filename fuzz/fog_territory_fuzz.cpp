// Arbitrary bytes read as a saved fog-of-war grid and as a saved territory
// map, as a restore reads them: every read either succeeds or fails with
// DecodeError, and whatever reads can then be faded, painted, explored,
// asked for its changes and repainted without leaving its memory or
// overflowing.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/src/sim/territory.hpp"
#include "core/src/sim/vision.hpp"
#include "core/src/state/codec.hpp"
#include "data/src/util/decode_error.hpp"
#include "data/src/util/msgpack.hpp"
#include "data/src/util/record_msgpack.hpp"

namespace {

namespace rec = data::util::record;
namespace tr = core::sim::territory;
namespace vi = core::sim::vision;

void fog(const data::util::msgpack::Bytes bytes) {
  vi::VisionGrid g;
  try {
    g = rec::from_msgpack<vi::VisionGrid>(bytes);
  } catch (const data::util::DecodeError&) {
    return;
  }
  g.fade();
  const double w = static_cast<double>(g.w), h = static_cast<double>(g.h);
  for (const double r : {0.0, 3.4, 40.0}) {
    g.reveal(0.5, 0.5, r);
    g.reveal(w - 0.5, h * 0.5, r);
    g.reveal(-r, h + r - 1, r);
  }
  g.explore_run(0, 64);
  (void)g.take_changes();
  g.fade();
}

void territory(const data::util::msgpack::Bytes bytes) {
  tr::TerritoryMap m;
  try {
    m = rec::from_msgpack<tr::TerritoryMap>(bytes);
  } catch (const data::util::DecodeError&) {
    return;
  }
  const auto before = static_cast<std::int32_t>(static_cast<std::uint32_t>(m.version) - 1u);
  for (const std::int32_t v : {-1, 0, 1, before, m.version}) (void)m.changes_since(v);
  // Keep the repaint small: the claims are the saved ones with their radii
  // bounded, plus one new claim.
  std::vector<tr::TerritorySource> claims(m.sources.begin(), m.sources.end());
  if (claims.size() > 64) claims.resize(64);
  for (auto& c : claims) {
    if (c.radius > 64) c.radius = 64;
  }
  claims.push_back({0xFFFFFFFFu, 3, 2.5, 2.5, 3, 0});
  if (m.w * m.h <= (1u << 22)) m.recompute(claims);
  (void)m.changes_since(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const core::state::codec::Scope restore(false);
  const data::util::msgpack::Bytes bytes(data, size);
  fog(bytes);
  territory(bytes);
  return 0;
}
