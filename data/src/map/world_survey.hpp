#pragma once
// The start-site survey of the Earth map: everything needed to judge any
// corner of the finished terrain as a start site quickly. Seven row prefix
// counts (land, water, forest, mountain, snow, sand, polar ground) make a
// count over a disc one subtraction per disc row; a memo per corner keeps
// repeated searches around one homeland cheap.
//
// A site is a corner of the tile grid: corner (x, y) is shared by tiles
// (x - 1, y - 1), (x, y - 1), (x - 1, y) and (x, y).

#include <cstdint>
#include <span>
#include <vector>

#include "data/src/map/genkit.hpp"
#include "data/src/map/world.hpp"

namespace data::map::world {

struct Site {
  double quality = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;

  friend bool operator==(const Site&, const Site&) = default;
};

// A row prefix count of one kind of tile: (w + 1) entries per row, h rows;
// entry y * (w + 1) is 0 and entry y * (w + 1) + x + 1 counts the marked
// tiles among columns 0 .. x of row y. A row is at most 2160 tiles wide, so
// 16 bits hold every count.
using Mask = std::vector<std::int16_t>;

// The tiles around a corner whose centres lie within a radius r: per row
// dy = -half .. half - 1, the columns left .. right (left 1, right 0 for a
// row with no tile).
struct Disc {
  std::int32_t half = 0;
  std::vector<std::int32_t> left;
  std::vector<std::int32_t> right;

  explicit Disc(double r);

  // The marked tiles of a mask inside the disc around corner (x, y); rows
  // and columns off the map count nothing.
  std::int32_t sum(const Mask& mask, std::int32_t w, std::int32_t h, std::int32_t x, std::int32_t y) const;
};

// The discs a site is judged with, each built once on first use.
const Disc& NO_SEA();          // 4.7: water that forbids a site
const Disc& TOWN();            // 9: land, snow, sand and polar ground around the town
const Disc& CLEARED_FOREST();  // 9: forest the start clearing removes
const Disc& CLEARED_PEAKS();   // 8: mountain the start clearing removes
const Disc& BORDERS();         // 12: land, forest and mountain out to the borders
const Disc& DOCK_REACH();      // 12: water within reach of a dock
const Disc& WOODS();           // 14: forest for timber

// The memo value of a corner not judged yet.
inline constexpr float NOT_JUDGED = -2.0f;

struct Ground {
  genkit::MapDraft draft;
  std::vector<float> ridge;
  genkit::Components masses;  // land masses of the land grid
  Mask land;
  Mask water;
  Mask forest;
  Mask mountain;
  Mask snow;
  Mask sand;
  Mask polar;
  std::vector<float> memo;  // per corner y * w + x
  ZoneGrid zones;
};

// The seven masks of a draft's tile codes (polar: land on an Ice zone), in
// one pass over the rows.
void tally_ground(Ground& ground);

// The survey of a finished terrain: land masses of L, the seven masks and an
// empty memo. Takes the draft over; it is handed back after the starts.
Ground survey(genkit::MapDraft draft, std::vector<float> ridge, std::span<const std::uint8_t> land,
              ZoneGrid zones);

// The quality of corner (x, y) as a start site, -1 when unusable. Judged
// once; later calls return the memo, kept as a 32-bit float.
double site_quality(Ground& ground, std::int32_t x, std::int32_t y);

// The usable sites within r of (cx, cy), rows outer, both ascending; label 0
// means any land mass, else only corners whose tile (x - 1, y - 1) carries it.
std::vector<Site> sites_near(Ground& ground, std::int32_t label, double cx, double cy, double r);

// The land-mass label nearest to (cx, cy) by square rings out to 23 tiles,
// 0 when there is none.
std::int32_t mass_near(const Ground& ground, double cx, double cy);

}  // namespace data::map::world
