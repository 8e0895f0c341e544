// `cv map`: generates a map from command-line options, prints its size,
// starts, node counts and a digest, and on request writes its text form and a
// picture of it.
//
// The digest is data::map::digest::map_digest (what it covers is written there).

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/src/map/digest.hpp"
#include "data/src/map/mapgen.hpp"
#include "data/src/map/terrain.hpp"
#include "data/src/map/world_data.hpp"
#include "data/src/util/js.hpp"
#include "data/src/util/record_json.hpp"
#include "tools/cv/command.hpp"
#include "tools/cv/png.hpp"

namespace {

namespace cv = tools::cv;
namespace mapgen = data::map::mapgen;
namespace terrain = data::map::terrain;
namespace js = data::util::js;

constexpr const char* USAGE =
    "usage: cv map [--type T] [--size S] [--seed N] [--players N] [--biome B]\n"
    "              [--distribution D] [--nations ID,ID,...] [--random-starts]\n"
    "              [--out FILE] [--png FILE]\n"
    "  --type          continental (default), lakes, highlands, mediterranean, world, archipelago\n"
    "  --size          tiny, small (default), medium, large, huge, gigantic\n"
    "  --seed          the match seed, a number (default 1)\n"
    "  --players       number of players (default 2; at most 8, 12 on a World map, 24 on a gigantic map)\n"
    "  --biome         temperate, arid or tundra (default: chosen from the seed)\n"
    "  --distribution  even, pockets (default) or clustered\n"
    "  --nations       nation id of every player in seat order (Earth map); an\n"
    "                  empty entry is a seat without a nation; sets --players\n"
    "                  to the number of entries unless --players is given\n"
    "  --random-starts random starts (Earth map)\n"
    "  --out FILE      write the map's text form (JSON) to FILE\n"
    "  --png FILE      write a picture of the map to FILE\n"
    "Prints the size, the starts, the node counts and an FNV-1a 64 digest of\n"
    "tiles, heights, nodes and starts.\n";

// Writes a file whole through "<path>.tmp", creating its directory.
void write_file(const std::filesystem::path& path, const void* data, std::size_t n) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::filesystem::path tmp = path;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + tmp.string());
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(n));
    out.close();
    if (!out) throw std::runtime_error("cannot write " + tmp.string());
  }
  std::filesystem::rename(tmp, path);
}

// The text form of a map as JSON, one line.
std::string text_form_json(const terrain::GameMap& m) {
  return data::util::record::to_json(terrain::serialize_map(m)) + "\n";
}

// ---------------------------------------------------------------------------
// Picture

using Rgb = std::array<std::uint8_t, 3>;

constexpr std::array<Rgb, 8> TILE_COLOURS{{
    {24, 52, 110},    // deep water
    {52, 104, 170},   // shallow water
    {222, 206, 142},  // sand
    {104, 164, 72},   // grass
    {164, 162, 94},   // scrub
    {34, 92, 44},     // forest
    {128, 116, 104},  // mountain
    {240, 242, 246},  // snow
}};

constexpr std::array<Rgb, 5> NODE_COLOURS{{
    {200, 210, 230},  // metal
    {16, 16, 16},     // oil
    {0, 230, 230},    // fish
    {235, 0, 205},    // rare
    {240, 140, 30},   // ruins
}};

// Terrain colours shaded by height, node footprints in the colour of their
// kind, and each start as a red square with a white rim. Small maps get
// several pixels per tile, up to a picture about 640 pixels wide.
void write_picture(const terrain::GameMap& m, const std::filesystem::path& path) {
  if (m.w == 0 || m.h == 0 || m.tiles.size() < m.w * m.h)
    throw std::runtime_error("map has no tiles to draw");
  const std::uint64_t px = std::max<std::uint64_t>(1, 640 / std::max(m.w, m.h));
  const std::uint64_t pw = m.w * px, ph = m.h * px;
  std::vector<std::uint8_t> rgb(pw * ph * 3);
  const auto fill = [&](std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, Rgb c) {
    for (std::int64_t y = std::max<std::int64_t>(y0, 0); y < std::min<std::int64_t>(y1, ph); ++y) {
      for (std::int64_t x = std::max<std::int64_t>(x0, 0); x < std::min<std::int64_t>(x1, pw); ++x) {
        std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * pw + static_cast<std::size_t>(x)) * 3];
        p[0] = c[0];
        p[1] = c[1];
        p[2] = c[2];
      }
    }
  };
  for (std::uint64_t tz = 0; tz < m.h; ++tz) {
    for (std::uint64_t tx = 0; tx < m.w; ++tx) {
      const std::uint8_t code = m.tiles[tz * m.w + tx];
      Rgb c = code < TILE_COLOURS.size() ? TILE_COLOURS[code] : Rgb{255, 0, 0};
      const double hgt = terrain::height_at(m, tx + 0.5, tz + 0.5);
      const double shade = std::clamp(0.8 + hgt * 0.12, 0.55, 1.15);
      for (auto& ch : c) ch = static_cast<std::uint8_t>(std::clamp(ch * shade, 0.0, 255.0));
      fill(static_cast<std::int64_t>(tx * px), static_cast<std::int64_t>(tz * px),
           static_cast<std::int64_t>((tx + 1) * px), static_cast<std::int64_t>((tz + 1) * px), c);
    }
  }
  const auto p = static_cast<std::int64_t>(px);
  for (const terrain::MapNode& n : m.nodes) {
    const auto x0 = static_cast<std::int64_t>(n.tx) * p, z0 = static_cast<std::int64_t>(n.tz) * p;
    const auto s = static_cast<std::int64_t>(n.size) * p;
    fill(x0, z0, x0 + s, z0 + s, NODE_COLOURS[static_cast<std::size_t>(n.kind)]);
  }
  for (const terrain::Start& s : m.starts) {
    const auto cx = static_cast<std::int64_t>(s.x * static_cast<double>(px));
    const auto cz = static_cast<std::int64_t>(s.z * static_cast<double>(px));
    const std::int64_t r = std::max<std::int64_t>(3, 2 * p);
    fill(cx - r - 1, cz - r - 1, cx + r + 1, cz + r + 1, {255, 255, 255});
    fill(cx - r, cz - r, cx + r, cz + r, {220, 20, 20});
  }
  cv::write_png(path.string(), static_cast<std::uint32_t>(pw), static_cast<std::uint32_t>(ph), rgb);
}

// ---------------------------------------------------------------------------
// Options

[[noreturn]] void bad(const std::string& text) { throw std::invalid_argument(text); }

double parse_number(const std::string& text, const char* what) {
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (text.empty() || end != text.c_str() + text.size() || errno == ERANGE) {
    bad(std::string("bad ") + what + " '" + text + "'");
  }
  return v;
}

std::size_t parse_count(const std::string& text, const char* what) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 9) {
    bad(std::string("bad ") + what + " '" + text + "' (a whole number below 10^9)");
  }
  return static_cast<std::size_t>(std::strtoull(text.c_str(), nullptr, 10));
}

template <class T, class Parse>
T parse_name(const std::string& text, const char* what, Parse parse) {
  const std::optional<T> v = parse(text);
  if (!v) bad(std::string("unknown ") + what + " '" + text + "'");
  return *v;
}

int run_map(const cv::Args& args) {
  mapgen::MapGenOptions o;
  o.seed = 1;
  o.players = 2;
  o.size = terrain::MapSize::small;
  o.map_type = terrain::MapType::continental;
  std::optional<std::string> out_path, png_path;
  bool players_given = false;
  try {
    for (std::size_t i = 0; i < args.size(); ++i) {
      const std::string& a = args[i];
      if (a == "--help" || a == "-h") {
        std::fputs(USAGE, stdout);
        return 0;
      }
      if (a == "--random-starts") {
        o.random_starts = true;
        continue;
      }
      if (i + 1 >= args.size()) bad("option " + a + " needs a value");
      const std::string& v = args[++i];
      if (a == "--type") {
        o.map_type = parse_name<terrain::MapType>(v, "map type", terrain::parse_map_type);
      } else if (a == "--size") {
        o.size = parse_name<terrain::MapSize>(v, "map size", terrain::parse_map_size);
      } else if (a == "--seed") {
        o.seed = parse_number(v, "seed");
      } else if (a == "--players") {
        o.players = parse_count(v, "player count");
        players_given = true;
      } else if (a == "--biome") {
        o.biome = parse_name<terrain::Biome>(v, "biome", terrain::parse_biome);
      } else if (a == "--distribution") {
        o.distribution = parse_name<terrain::Distribution>(v, "distribution", terrain::parse_distribution);
      } else if (a == "--nations") {
        o.nation_ids.clear();
        std::size_t from = 0;
        // Seats keep their order: an empty entry is a seat without a nation
        // (on the Earth map it starts at random), not a seat dropped.
        while (from <= v.size()) {
          const std::size_t comma = v.find(',', from);
          const std::size_t to = comma == std::string::npos ? v.size() : comma;
          o.nation_ids.push_back(v.substr(from, to - from));
          from = to + 1;
        }
        if (!players_given) o.players = o.nation_ids.size();
      } else if (a == "--out") {
        out_path = v;
      } else if (a == "--png") {
        png_path = v;
      } else {
        bad("unknown option " + a);
      }
    }
    const std::uint32_t most = terrain::max_players_for_size(o.map_type, o.size);
    if (o.players > most) {
      bad("a " + std::string(terrain::as_str(o.size)) + " " + std::string(terrain::as_str(o.map_type)) +
          " map takes at most " + std::to_string(most) + " players");
    }
  } catch (const std::invalid_argument& e) {
    std::fprintf(stderr, "cv map: %s\n\n%s", e.what(), USAGE);
    return 2;
  }

  if (o.map_type == terrain::MapType::world) {
    const std::size_t seats = std::max<std::size_t>(o.players, 1);
    for (std::size_t i = 0; i < seats; ++i) {
      const std::string id = i < o.nation_ids.size() ? o.nation_ids[i] : std::string();
      if (data::map::world_data::HOMELANDS().count(id) == 0) {
        std::fprintf(stderr, "cv map: seat %zu: %s has no homeland; it starts at random\n", i,
                     id.empty() ? "no nation" : ("nation " + id).c_str());
      }
    }
  }

  const terrain::GameMap m = mapgen::generate_map(o);

  std::array<std::size_t, 5> counts{};
  for (const terrain::MapNode& n : m.nodes) ++counts[static_cast<std::size_t>(n.kind)];
  std::printf("map %s %s %llux%llu seed %s players %zu biome %s\n",
              std::string(terrain::as_str(m.map_type)).c_str(), std::string(terrain::as_str(o.size)).c_str(),
              static_cast<unsigned long long>(m.w), static_cast<unsigned long long>(m.h),
              js::js_number(o.seed).c_str(), o.players, std::string(terrain::as_str(m.biome)).c_str());
  std::printf("starts");
  for (const terrain::Start& s : m.starts) {
    std::printf(" (%s, %s)", js::js_number(s.x).c_str(), js::js_number(s.z).c_str());
  }
  std::printf("\nnodes %zu:", m.nodes.size());
  for (std::size_t k = 0; k < counts.size(); ++k) {
    std::printf(" %s %zu", std::string(terrain::as_str(static_cast<terrain::NodeKind>(k))).c_str(),
                counts[k]);
  }
  std::printf("\ndigest %016llx\n", static_cast<unsigned long long>(data::map::digest::map_digest(m)));

  if (out_path) {
    const std::string text = text_form_json(m);
    write_file(*out_path, text.data(), text.size());
    std::printf("wrote %s\n", out_path->c_str());
  }
  if (png_path) {
    write_picture(m, *png_path);
    std::printf("wrote %s\n", png_path->c_str());
  }
  return 0;
}

const cv::Register reg{
    "map", "generate a map; print its digest, write its text form or picture (cv map --help)", run_map};

}  // namespace
