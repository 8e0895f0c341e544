// Archipelago island layout: the island list, in six families and always in
// this order: homes on a ring, a satellite beside every home, large islands,
// small islands, islets with a bounty, rocks. Every family after the homes
// must fit beside everything placed before it, so earlier families claim
// space first.

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "data/src/map/archipelago.hpp"
#include "data/src/map/archipelago_common.hpp"

namespace data::map::archipelago {

using namespace common;

namespace {

Island make_island(double x, double z, double radius, const Shape& sh, IslandKind kind, IslandBounty bounty) {
  Island is;
  is.x = x;
  is.z = z;
  is.radius = radius;
  is.stretch = sh.stretch;
  is.heading = sh.heading;
  is.lobes = sh.lobes;
  is.lobe_depth = sh.lobe_depth;
  is.lobe_phase = sh.lobe_phase;
  is.kind = kind;
  is.bounty = bounty;
  is.rich = 0;
  return is;
}

void lay_out_ring(Run& r) {
  // The raw player count chooses the ring, not the count of at least one.
  const double frac = r.players < 3 ? 0.3 : r.players < 5 ? 0.33 : 0.355;
  const double R = frac * r.sidef;
  r.ring_radius = R;
  r.tight = r.players >= 5 && (R * TAU) / r.npf < 56;
  const double outer = 0.36 * r.sidef, inner = 0.2 * r.sidef;
  r.ring.clear();
  r.ring.reserve(r.np);
  for (std::size_t i = 0; i < r.np; ++i) {
    const double angle = ((static_cast<double>(i) * PI) * 2) / r.npf;
    double distance = R;
    if (r.tight) {
      if (r.np % 2 == 1 && i == r.np - 1) {
        distance = (inner + outer) * 0.5;
      } else {
        distance = i % 2 == 1 ? inner : outer;
      }
    }
    r.ring.push_back({angle, distance});
  }

  std::vector<double> px(r.np), pz(r.np);
  for (std::size_t i = 0; i < r.np; ++i) {
    px[i] = r.ring[i].distance * js::cos(r.ring[i].angle);
    pz[i] = r.ring[i].distance * js::sin(r.ring[i].angle);
  }
  double min_gap = r.sidef;
  for (std::size_t i = 0; i < r.np; ++i) {
    for (std::size_t j = i + 1; j < r.np; ++j) {
      min_gap = js::min(min_gap, js::hypot(px[i] - px[j], pz[i] - pz[j]));
    }
  }
  r.ring_gap = min_gap;
  r.home_radius = js::max(10.5, js::min(15.5, ((min_gap - 5) - 3) / (2 * 1.28 * 1.12)));
}

// A home's ring angle after the rotation, with its wobble and its distance
// from the centre as drawn.
struct HomePlace {
  double ring_angle = 0;
  double angle = 0;
  double distance = 0;
};

// The homes are sized for the even ring; with many seats a wobble wider than
// half the angle between neighbours can bring two homes together, so that
// their islands merge and two players start on one. Every pair of homes
// closer than half the distance between the nearest two ring positions goes
// back to its ring angles (the drawn distance stays), until no pair is that
// close. Homes that never come that close keep their wobble, so their maps
// are exactly those of the plain rule.
void keep_homes_apart(const Run& r, std::vector<HomePlace>& homes) {
  const double keep = r.ring_gap * 0.5;
  const auto x_of = [&](const HomePlace& h) { return js::cos(h.angle) * h.distance; };
  const auto z_of = [&](const HomePlace& h) { return js::sin(h.angle) * h.distance; };
  // Each pass puts at least one more home back on its ring angle, or ends.
  for (bool moved = true; moved;) {
    moved = false;
    for (std::size_t i = 0; i < homes.size(); ++i) {
      for (std::size_t j = i + 1; j < homes.size(); ++j) {
        HomePlace& a = homes[i];
        HomePlace& b = homes[j];
        if (!(js::hypot(x_of(a) - x_of(b), z_of(a) - z_of(b)) < keep)) continue;
        for (HomePlace* h : {&a, &b}) {
          if (h->angle == h->ring_angle) continue;
          h->angle = h->ring_angle;
          moved = true;
        }
      }
    }
  }
}

void lay_out_homes(Run& r) {
  genkit::Rng& rng = r.draft.rng;
  const double rot = rng.next() * PI * 2;
  const double hr = r.home_radius;
  const double target = js::round((PI * hr) * hr);
  const double jit = r.tight ? 0.07 : r.players < 3 ? 0.25 : 0.16;
  // Every home's draws in home order (wobble, distance, outline), before any
  // home is placed, so that keeping the homes apart changes no draw.
  std::vector<HomePlace> places(r.np);
  std::vector<Shape> shapes(r.np);
  for (std::size_t i = 0; i < r.np; ++i) {
    const RingPos& pos = r.ring[i];
    HomePlace& p = places[i];
    p.ring_angle = pos.angle + rot;
    p.angle = p.ring_angle + rng.range(-jit, jit);
    p.distance = r.tight ? pos.distance * rng.range(0.97, 1.03) : pos.distance * rng.range(0.94, 1.06);
    shapes[i] = shape(rng, 1.28, 0.1);
  }
  keep_homes_apart(r, places);
  for (std::size_t i = 0; i < r.np; ++i) {
    const double a = places[i].angle;
    const double ca = js::cos(a), sa = js::sin(a);
    const double x = ca * places[i].distance + r.half;
    const double z = sa * places[i].distance + r.half;
    Shape sh = shapes[i];
    // The long axis points away from the map centre.
    sh.stretch = 1.28;
    sh.heading = a;
    Island home = make_island(x, z, hr, sh, IslandKind::Home, IslandBounty::Plain);
    size_to(home, target, r.side, r.S);
    const double off = js::min(7.5, home.radius * 1.28 * 0.38);
    r.home_spots.push_back({{x + ca * off, z + sa * off}, {x - ca * off, z - sa * off}});
    r.islands.push_back(home);
  }
}

void lay_out_satellites(Run& r) {
  genkit::Rng& rng = r.draft.rng;
  IslandBounty bounty = IslandBounty::Metal;
  if (!rng.chance(0.5)) bounty = r.clustered ? IslandBounty::Rare : IslandBounty::Oil;
  std::vector<Island> batch;
  batch.reserve(r.np);
  for (int attempt = 0; attempt < 8; ++attempt) {
    const double turn = rng.next() * 3.2 - 1.6;
    batch.clear();
    bool ok = true;
    for (std::size_t i = 0; i < r.np && ok; ++i) {
      const Island& h = r.islands[i];
      const double ang = js::atan2(h.z - r.half, h.x - r.half);
      const double dd = (reach(h) + 3.6) + 4.5;
      const double x = h.x + dd * js::cos(ang + turn);
      const double z = h.z + dd * js::sin(ang + turn);
      const Shape sh = shape(rng, 1.15, 0.12);
      const Island c = make_island(x, z, 3.6, sh, IslandKind::Satellite, bounty);
      if (!fits(r.islands, c, r.sidef, r.sidef, 3, 1)) {
        ok = false;
        break;
      }
      const double rc = reach(c);
      for (const Island& t : batch) {
        if (js::hypot(t.x - c.x, t.z - c.z) < (reach(t) + rc) + 3) {
          ok = false;
          break;
        }
      }
      if (ok) batch.push_back(c);
    }
    if (ok) {
      r.islands.insert(r.islands.end(), batch.begin(), batch.end());
      return;
    }
  }
}

void lay_out_large(Run& r) {
  genkit::Rng& rng = r.draft.rng;
  const std::int32_t count = js::saturate<std::int32_t>(js::round(r.sidef * r.sidef / 45000));
  const std::int64_t attempts = std::int64_t{count} * 80;
  if (count <= 0 || attempts <= 0) return;
  std::int32_t placed = 0;
  for (std::int64_t k = 0; k < attempts && placed < count; ++k) {
    const double x = rng.range(21.5, (r.sidef - 15.5) - 6);
    const double z = rng.range(21.5, (r.sidef - 15.5) - 6);
    const double radius = 15.5 * rng.range(0.92, 1.0);
    const Shape sh = shape(rng, 1.35, 0.12);
    const Island c = make_island(x, z, radius, sh, IslandKind::Large, IslandBounty::Plain);
    if (fits(r.islands, c, r.sidef, r.sidef, 6, 2)) {
      r.islands.push_back(c);
      ++placed;
    }
  }
}

void lay_out_small(Run& r) {
  genkit::Rng& rng = r.draft.rng;
  const std::int32_t target =
      js::saturate<std::int32_t>(js::max(r.npf * 2, js::round(r.sidef * r.sidef / 9000 + 1.5 * r.npf)));
  std::int32_t placed = 0;
  const auto try_small = [&](double x, double z, double scale) {
    const double radius = (scale * 10.2) * rng.range(0.96, 1.08);
    const Shape sh = shape(rng, 1.25, 0.12);
    const Island c = make_island(x, z, radius, sh, IslandKind::Small, IslandBounty::Plain);
    if (!fits(r.islands, c, r.sidef, r.sidef, 4, 2)) return false;
    r.islands.push_back(c);
    return true;
  };

  if (r.np >= 3) {
    const double x = rng.next() * 6 - 3 + r.half;
    const double z = rng.next() * 6 - 3 + r.half;
    if (try_small(x, z, 1)) ++placed;
  }

  // Between neighbouring homes (a lone home: opposite its own angle).
  const double step = r.np == 1 ? PI : PI / r.npf;
  const double R = r.ring_radius;
  for (std::size_t i = 0; i < r.np && placed < target; ++i) {
    const Island& h = r.islands[i];
    const double a = js::atan2(h.z - r.half, h.x - r.half) + step;
    const double ca = js::cos(a), sa = js::sin(a);
    for (const double f : {0.62, 0.75, 1.3, 0.45}) {
      if (try_small(ca * R * f + r.half, sa * R * f + r.half, 1)) {
        ++placed;
        break;
      }
    }
  }

  const std::int64_t tries = std::int64_t{target} * 120;
  const std::int64_t full_size = std::int64_t{target} * 60;
  for (std::int64_t k = 0; k < tries && placed < target; ++k) {
    const double x = rng.range(14.2, (r.sidef - 10.2) - 4);
    const double z = rng.range(14.2, (r.sidef - 10.2) - 4);
    if (try_small(x, z, k < full_size ? 1.0 : 0.88)) ++placed;
  }
}

// The islets' bounties in the order they are placed (a refused candidate is
// retried with the same bounty).
constexpr std::array<IslandBounty, 10> ISLET_BOUNTIES{
    IslandBounty::Metal, IslandBounty::Metal, IslandBounty::Oil,   IslandBounty::Woods, IslandBounty::Woods,
    IslandBounty::Ruins, IslandBounty::Rare,  IslandBounty::Metal, IslandBounty::Oil,   IslandBounty::Woods};

void lay_out_islets_and_rocks(Run& r) {
  genkit::Rng& rng = r.draft.rng;
  const double k = r.side > 300 ? 2 : 1;

  const std::int32_t islets = js::saturate<std::int32_t>(js::round(r.sidef * r.sidef / (750 * k)));
  const std::int64_t islet_tries = std::int64_t{islets} * 40;
  std::int32_t placed = 0;
  for (std::int64_t t = 0; t < islet_tries && placed < islets; ++t) {
    const IslandBounty bounty = ISLET_BOUNTIES[static_cast<std::size_t>(placed % 10)];
    const double radius = bounty == IslandBounty::Metal ? rng.range(3.6, 5.2) : rng.range(2.6, 5.0);
    const double x = rng.range(4, r.sidef - 4);
    const double z = rng.range(4, r.sidef - 4);
    const Shape sh = shape(rng, 1.8, 0.2);
    const Island c = make_island(x, z, radius, sh, IslandKind::Islet, bounty);
    if (fits(r.islands, c, r.sidef, r.sidef, 3, 2)) {
      r.islands.push_back(c);
      ++placed;
    }
  }

  const std::int32_t rocks = js::saturate<std::int32_t>(js::round(r.sidef * r.sidef / (1400 * k)));
  const std::int64_t rock_tries = std::int64_t{rocks} * 30;
  placed = 0;
  for (std::int64_t t = 0; t < rock_tries && placed < rocks; ++t) {
    const double x = rng.range(3, r.sidef - 3);
    const double z = rng.range(3, r.sidef - 3);
    const double radius = rng.range(1.4, 2.4);
    const Shape sh = shape(rng, 1.6, 0.2);
    const Island c = make_island(x, z, radius, sh, IslandKind::Rock, IslandBounty::Plain);
    if (fits(r.islands, c, r.sidef, r.sidef, 2.5, 2)) {
      r.islands.push_back(c);
      ++placed;
    }
  }
}

}  // namespace

void lay_out_home_ring(Run& r) {
  r.islands.clear();
  r.home_spots.clear();
  lay_out_ring(r);
  lay_out_homes(r);
}

void lay_out_islands(Run& r) {
  lay_out_home_ring(r);
  lay_out_satellites(r);
  lay_out_large(r);
  lay_out_small(r);
  lay_out_islets_and_rocks(r);
}

}  // namespace data::map::archipelago
