// `cv outlines`: the Earth map's outline grid (land outlines filled, then the
// seas cut out) as a PNG, for checking the drawn geography by eye. With
// --marks the straits, land bridges, ridges and homeland centres are drawn
// over it.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "data/src/map/terrain.hpp"
#include "data/src/map/world.hpp"
#include "data/src/map/world_data.hpp"
#include "tools/cv/command.hpp"
#include "tools/cv/png.hpp"

namespace {

namespace cv = tools::cv;
namespace terrain = data::map::terrain;
namespace world = data::map::world;
namespace wd = data::map::world_data;

using cv::Rgb;

// Prints the synopsis to stderr and gives exit status 2, which run_outlines also returns for an
// unknown map size.
int usage() {
  std::fprintf(stderr, "usage: cv outlines [--size <map size>] [--marks] [--out <file.png>]\n");
  return 2;
}

int run_outlines(const cv::Args& args) {
  terrain::MapSize size = terrain::MapSize::medium;
  bool marks = false;
  std::string out = "outlines.png";
  // Any word that is not a known option, and --size or --out as the last word with no value after
  // it, ends the run through usage().
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--marks") {
      marks = true;
    } else if (args[i] == "--size" && i + 1 < args.size()) {
      auto s = terrain::parse_map_size(args[++i]);
      if (!s) {
        std::fprintf(stderr, "cv outlines: unknown map size '%s'\n", args[i].c_str());
        return 2;
      }
      size = *s;
    } else if (args[i] == "--out" && i + 1 < args.size()) {
      out = args[++i];
    } else {
      return usage();
    }
  }
  // The grid takes the world map's dimensions at the chosen size, one byte per tile, starting as
  // sea (0).
  const auto dims = terrain::map_dims(terrain::MapType::world, size);
  const std::int32_t w = dims.w, h = dims.h;
  std::vector<std::uint8_t> grid(static_cast<std::size_t>(w) * h, 0);
  for (const auto& o : wd::LAND_OUTLINES())
    world::fill_polygon(grid, w, h, world::smooth_outline(o.points, w, h), 1);
  // Seas are filled only after all land, so a sea outline cuts water back out of any land it
  // overlaps; the grid then holds only 0 and 1.
  for (const auto& o : wd::SEA_OUTLINES())
    world::fill_polygon(grid, w, h, world::smooth_outline(o.points, w, h), 0);

  std::vector<std::uint8_t> rgb(grid.size() * 3);
  auto paint = [&](std::size_t i, Rgb c) {
    rgb[i * 3] = c[0];
    rgb[i * 3 + 1] = c[1];
    rgb[i * 3 + 2] = c[2];
  };
  std::size_t land = 0;
  for (std::size_t i = 0; i < grid.size(); ++i) {
    // Since each byte is 0 or 1, this sum counts the land tiles.
    land += grid[i];
    paint(i, grid[i] ? Rgb{78, 150, 64} : Rgb{32, 64, 140});
  }
  if (marks) {
    // Ridges, straits and land bridges share this width and are drawn in that order, so where they
    // cross the later colour wins.
    const double line = 0.5 * world::size_factor(w, h) / 3;
    for (const auto& r : wd::RIDGES()) {
      world::along_polyline(
          w, h, r.points,
          [&](std::size_t i, double) {
            paint(i, Rgb{150, 100, 50});
          },
          line);
    }
    for (const auto& s : wd::STRAITS()) {
      world::along_polyline(
          w, h, s.points,
          [&](std::size_t i, double) {
            paint(i, Rgb{235, 40, 40});
          },
          line);
    }
    for (const auto& b : wd::LAND_BRIDGES()) {
      world::along_polyline(
          w, h, b.points,
          [&](std::size_t i, double) {
            paint(i, Rgb{250, 225, 0});
          },
          line);
    }
    // Each homeland centre is passed as a polyline of one point, at a wider width and drawn last
    // so it sits on top of the other marks.
    for (const auto& [id, home] : wd::HOMELANDS()) {
      const wd::NormPoint c[] = {{home.u, home.v}};
      world::along_polyline(
          w, h, c,
          [&](std::size_t i, double) {
            paint(i, Rgb{240, 0, 240});
          },
          1.5 * line + 1);
    }
  }
  cv::write_png(out, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), rgb);
  std::printf("%s: %d x %d, %zu land tiles (%.1f%%)\n", out.c_str(), w, h, land, 100.0 * land / grid.size());
  return 0;
}

// Ties the name "outlines", its one-line help and run_outlines together in a Register object at
// namespace scope.
const cv::Register outlines_command{
    "outlines", "draw the Earth map's filled outlines as a PNG (--size, --marks, --out)", run_outlines};

}  // namespace
