/*
 * Picks player start corners on the Earth map from the survey's site judgements. Random starts
 * gather usable corners on large land masses and take one at random from the better half. Each
 * further random start is the best of 200 random draws, judged by distance to the starts already
 * placed. Homeland starts give each slot a homeland, or a random start where its nation has none,
 * then rank candidate sites per slot with Search and take each slot's best. They then keep
 * separating the closest pair under 40 tiles, either by moving one player to a clear candidate or
 * by widening a search. Search keeps, per slot, the homeland, the ranked candidates and the last
 * radius, and search() must run before cands is read.
 */
#include "data/src/map/world_starts.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "data/src/map/world_data.hpp"
#include "data/src/util/js.hpp"
#include "data/src/util/rng.hpp"

namespace data::map::world {

namespace js = ::data::util::js;
using ::data::util::rng::Rng;

namespace {

// Mixed into the map seed so that random starts draw a stream of their own.
constexpr std::uint32_t RANDOM_STARTS_MIX = 0x6A09E667u;

// Rounds the way js::round does and clamps the result into the 32-bit range; NaN, the only value
// unequal to itself, gives 0.
std::int32_t round_i32(double v) {
  const double r = js::round(v);
  if (!(r == r)) return 0;
  if (r >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (r <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(r);
}

// The state of the homeland search of every player.
struct Search {
  Ground& g;
  std::vector<Homeland> homes;
  // Per slot, the usable sites of the last search, best score first.
  std::vector<std::vector<Site>> cands;
  // Per slot, the radius of the last search; 0 means not searched yet, which search() reads to
  // start from the homeland radius.
  std::vector<double> radii;

  // Site quality less 4 per tile of distance from the homeland centre. A coastal homeland adds up
  // to 150 for water within dock reach, the full bonus at 40 water tiles: quality 300 at 10 tiles
  // with 20 water tiles scores 300 - 40 + 75 = 335.
  double score(std::size_t i, const Site& s) const {
    const Homeland& hl = homes[i];
    double bonus = 0;
    if (hl.coastal) {
      const double water = DOCK_REACH().sum(g.water, g.draft.w, g.draft.h, s.x, s.y);
      bonus = js::min(1, water / 40) * 150;
    }
    return (s.quality - 4 * js::hypot(s.x - hl.x, s.y - hl.y)) + bonus;
  }

  void search(std::size_t i) {
    const Homeland& hl = homes[i];
    // Each call widens the radius: the homeland radius first, then 1.35 times the last plus 4, so
    // 20 grows to 31, then 45.85.
    const double r = radii[i] == 0 ? hl.radius : radii[i] * 1.35 + 4;
    radii[i] = r;
    const std::int32_t lab = mass_near(g, hl.x, hl.y);
    std::vector<Site> sites = sites_near(g, lab, hl.x, hl.y, r);
    // The land mass nearest the centre is searched first. Fewer than 3 sites there, or a radius
    // past 2.5 times the homeland's, opens the search to every land mass (label 0).
    if (sites.size() < 3 || r > 2.5 * hl.radius) sites = sites_near(g, 0, hl.x, hl.y, r);
    struct Scored {
      double score;
      Site site;
    };
    std::vector<Scored> scored;
    scored.reserve(sites.size());
    for (const Site& s : sites) scored.push_back({score(i, s), s});
    // Equal scores fall back to row, then column, so the ranking never depends on the order
    // sites_near returned them.
    std::stable_sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) {
      if (a.score != b.score) return a.score > b.score;
      if (a.site.y != b.site.y) return a.site.y < b.site.y;
      return a.site.x < b.site.x;
    });
    cands[i].clear();
    for (const Scored& s : scored) cands[i].push_back(s.site);
  }
};

double dist(const Site& a, const Site& b) { return js::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

// Scales the table's centre (u, v) by the map size and its radius by size_factor; an unknown
// nation id gives no homeland.
std::optional<Homeland> homeland_of(const std::string& nation_id, std::int32_t w, std::int32_t h) {
  const auto& table = world_data::HOMELANDS();
  const auto it = table.find(nation_id);
  if (it == table.end()) return std::nullopt;
  const world_data::HomelandDef& d = it->second;
  return Homeland{d.u * w, d.v * h, d.radius * size_factor(w, h), d.coastal};
}

std::vector<terrain::Start> random_starts(Ground& g, std::size_t n) {
  const std::int32_t w = g.draft.w;
  const std::int32_t h = g.draft.h;
  const double sf = size_factor(w, h);
  // With zero players nothing is drawn from the generator.
  if (n == 0) return {};
  Rng rng(static_cast<std::uint32_t>(g.draft.seed) ^ RANDOM_STARTS_MIX);
  std::vector<Site> list;
  // Scans every second corner from 8 to 8 short of each edge. The corner's mass is that of its
  // upper-left tile (x - 1, y - 1).
  for (std::int32_t y = 8; y < h - 8; y += 2) {
    for (std::int32_t x = 8; x < w - 8; x += 2) {
      const std::int32_t lab = g.masses.labels[static_cast<std::size_t>(y - 1) * static_cast<std::size_t>(w) +
                                               static_cast<std::size_t>(x - 1)];
      if (lab == 0) continue;
      const double size = g.masses.sizes[static_cast<std::size_t>(lab)];
      if (size < 2500) continue;
      const double q = site_quality(g, x, y);
      if (q < 0) continue;
      // Larger masses rank higher: a mass of 10000 tiles adds 0.5 * 100 / sf to the quality.
      list.push_back(Site{q + 0.5 * std::sqrt(size) / sf, x, y});
    }
  }
  std::vector<terrain::Start> out;
  out.reserve(n);
  // With no usable site the players spread evenly along the middle row: n = 3 on a 200-wide map
  // gives x = 50, 100, 150.
  if (list.empty()) {
    for (std::size_t i = 0; i < n; ++i) {
      out.push_back(
          {js::round(static_cast<double>(w) * static_cast<double>(i + 1) / static_cast<double>(n + 1)),
           js::round(h * 0.5)});
    }
    return out;
  }
  std::vector<Site> sorted = list;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Site& a, const Site& b) { return a.quality > b.quality; });
  const double len = static_cast<double>(list.size());
  const auto pick = [&](double k) { return static_cast<std::size_t>(rng.int_(k)); };
  // The first start is a random one of the best half by quality, at least the best one. Later
  // draws take from list, which keeps scan order.
  const Site& first = sorted[pick(js::max(1, std::floor(len * 0.5)))];
  out.push_back({static_cast<double>(first.x), static_cast<double>(first.y)});
  while (out.size() < n) {
    double best_value = -std::numeric_limits<double>::infinity();
    Site best = list[0];
    // Each further start is the best of 200 random sites. Distance to the nearest start counts 4
    // per tile up to 192 tiles, quality only 0.05 per point, so spread outweighs quality.
    for (int t = 0; t < 200; ++t) {
      const Site& c = list[pick(len)];
      double d = std::numeric_limits<double>::infinity();
      for (const terrain::Start& s : out) d = js::min(d, js::hypot(c.x - s.x, c.y - s.z));
      const double v = js::min(d, 192) * 4 + c.quality * 0.05;
      if (v > best_value) {
        best_value = v;
        best = c;
      }
    }
    out.push_back({static_cast<double>(best.x), static_cast<double>(best.y)});
  }
  return out;
}

// Generator draws happen only through random_starts, and only when some slot lacks a homeland.
std::vector<terrain::Start> homeland_starts(Ground& g, const std::vector<std::string>& ids, std::size_t n) {
  const std::int32_t w = g.draft.w;
  const std::int32_t h = g.draft.h;
  const double sf = size_factor(w, h);
  Search s{g, std::vector<Homeland>(n), std::vector<std::vector<Site>>(n), std::vector<double>(n, 0.0)};
  std::vector<bool> missing(n, false);
  bool any_missing = false;
  for (std::size_t i = 0; i < n; ++i) {
    std::optional<Homeland> hl = i < ids.size() ? homeland_of(ids[i], w, h) : std::nullopt;
    if (hl) {
      s.homes[i] = *hl;
    } else {
      missing[i] = true;
      any_missing = true;
    }
  }
  if (any_missing) {
    const std::vector<terrain::Start> rs = random_starts(g, n);
    for (std::size_t i = 0; i < n; ++i) {
      // A slot without a homeland uses its random start as the centre, with radius 14 * sf and no
      // coastal bonus.
      if (missing[i]) s.homes[i] = Homeland{rs[i].x, rs[i].z, 14 * sf, false};
    }
  }
  for (std::size_t i = 0; i < n; ++i) s.search(i);
  // Empty searches keep widening until one finds sites or the radius reaches 300.
  for (std::size_t i = 0; i < n; ++i) {
    while (s.cands[i].empty() && s.radii[i] < 300) s.search(i);
  }
  std::vector<Site> chosen(n);
  for (std::size_t i = 0; i < n; ++i) {
    // A slot still without candidates starts at its rounded homeland centre with quality 0.
    chosen[i] =
        s.cands[i].empty() ? Site{0, round_i32(s.homes[i].x), round_i32(s.homes[i].y)} : s.cands[i][0];
  }
  // At most 200 rounds; each finds the closest pair under 40 tiles and either moves one of them or
  // widens a search.
  for (int round = 0; round < 200; ++round) {
    double best = 40;
    std::optional<std::pair<std::size_t, std::size_t>> pair;
    for (std::size_t a = 0; a < n; ++a) {
      for (std::size_t b = a + 1; b < n; ++b) {
        const double d = dist(chosen[a], chosen[b]);
        if (d < best) {
          best = d;
          pair = {a, b};
        }
      }
    }
    if (!pair) break;
    const auto [a, b] = *pair;
    std::optional<std::size_t> mover;
    Site target;
    double mover_cost = 0;
    // For each of the pair, only its best-scoring candidate that lies 40 tiles clear of every
    // other chosen start is considered. Of the two, the one losing less score moves.
    for (const std::size_t k : {a, b}) {
      for (const Site& c : s.cands[k]) {
        bool clear = true;
        for (std::size_t m = 0; m < n && clear; ++m) {
          if (m != k && dist(c, chosen[m]) < 40) clear = false;
        }
        if (!clear) continue;
        const double cost = s.score(k, chosen[k]) - s.score(k, c);
        if (!mover || cost < mover_cost) {
          mover = k;
          mover_cost = cost;
          target = c;
        }
        break;
      }
    }
    if (mover) {
      chosen[*mover] = target;
      continue;
    }
    // When neither can move, the one with the smaller radius searches wider, a on a tie. A radius
    // over 300 ends the rounds with the pair still close.
    const std::size_t k = s.radii[b] < s.radii[a] ? b : a;
    if (s.radii[k] > 300) break;
    s.search(k);
  }
  std::vector<terrain::Start> out;
  out.reserve(n);
  for (const Site& c : chosen) out.push_back({static_cast<double>(c.x), static_cast<double>(c.y)});
  return out;
}

}  // namespace data::map::world
