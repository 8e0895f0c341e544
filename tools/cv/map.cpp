// `cv map`: generates a map from command-line options, prints its size,
// starts, node counts and a digest, and on request writes its text form and a
// picture of it.
//
// The digest is data::map::digest::map_digest (what it covers is written there).

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "data/src/data/nations.hpp"
#include "data/src/map/digest.hpp"
#include "data/src/map/mapgen.hpp"
#include "data/src/map/terrain.hpp"
#include "data/src/map/world_data.hpp"
#include "data/src/util/decode_error.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"
#include "data/src/util/record_json.hpp"
#include "tools/cv/command.hpp"
#include "tools/cv/files.hpp"
#include "tools/cv/picture.hpp"
#include "tools/cv/png.hpp"

namespace {

namespace cv = tools::cv;
namespace mapgen = data::map::mapgen;
namespace terrain = data::map::terrain;
namespace js = data::util::js;

constexpr const char* MAP_USAGE =
    "usage: cv map [--type T] [--size S] [--seed N] [--players N] [--biome B]\n"
    "              [--distribution D] [--nations ID,ID,...] [--random-starts]\n"
    "              [--out FILE] [--png FILE]\n"
    "       cv map --in FILE [--out FILE] [--png FILE]\n"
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
    "  --in FILE       read a map's text form (as --out writes it) instead of\n"
    "                  generating one\n"
    "Files are written in existing directories only.\n"
    "Prints the size, the starts, the node counts and an FNV-1a 64 digest of\n"
    "tiles, heights, nodes and starts. The text form keeps heights to 1/256,\n"
    "so a map read back has the digest printed after --out, not the first one.\n";

// The text form of a map as JSON, one line.
std::string text_form_json(const terrain::GameMap& m) {
  return data::util::record::to_json(terrain::serialize_map(m)) + "\n";
}

// ---------------------------------------------------------------------------
// Picture

using cv::Rgb;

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
  cv::Picture pic = cv::terrain_picture(m);
  const std::uint64_t px = pic.px, pw = pic.w, ph = pic.h;
  const auto fill = [&](std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, Rgb c) {
    pic.fill(x0, y0, x1, y1, c);
  };
  const auto p = static_cast<std::int64_t>(px);
  // Positions read from a file may be anything: those far off the picture
  // (or not numbers) are not drawn.
  const double reach = static_cast<double>(std::max(pw, ph)) + 64;
  const auto pixel = [&](double tiles, std::int64_t& out) {
    const double v = tiles * static_cast<double>(px);
    if (!(v > -reach && v < reach)) return false;
    out = static_cast<std::int64_t>(v);
    return true;
  };
  for (const terrain::MapNode& n : m.nodes) {
    std::int64_t x0 = 0, z0 = 0, s = 0;
    if (!pixel(std::trunc(n.tx), x0) || !pixel(std::trunc(n.tz), z0) || !pixel(std::trunc(n.size), s))
      continue;
    fill(x0, z0, x0 + s, z0 + s, NODE_COLOURS[static_cast<std::size_t>(n.kind)]);
  }
  for (const terrain::Start& s : m.starts) {
    std::int64_t cx = 0, cz = 0;
    if (!pixel(s.x, cx) || !pixel(s.z, cz)) continue;
    const std::int64_t r = std::max<std::int64_t>(3, 2 * p);
    fill(cx - r - 1, cz - r - 1, cx + r + 1, cz + r + 1, {255, 255, 255});
    fill(cx - r, cz - r, cx + r, cz + r, {220, 20, 20});
  }
  pic.write(path.string());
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

// Seats keep their order: an empty entry is a seat without a nation (on the
// Earth map it starts at random), not a seat dropped.
std::vector<std::string> split_nations(const std::string& v) {
  std::vector<std::string> ids;
  std::size_t from = 0;
  while (from <= v.size()) {
    const std::size_t comma = v.find(',', from);
    const std::size_t to = comma == std::string::npos ? v.size() : comma;
    ids.push_back(v.substr(from, to - from));
    from = to + 1;
  }
  return ids;
}

struct MapArgs {
  mapgen::MapGenOptions gen;
  std::optional<std::string> in_path, out_path, png_path;
  bool help = false;
  bool players_given = false;
  std::vector<std::string> generator_options;  // given options that only generating reads
};

const std::array<std::string_view, 10> VALUE_OPTIONS{"--type",         "--size",    "--seed", "--players",
                                                     "--biome",        "--nations", "--out",  "--png",
                                                     "--distribution", "--in"};

bool takes_value(const std::string& a) {
  return std::find(VALUE_OPTIONS.begin(), VALUE_OPTIONS.end(), a) != VALUE_OPTIONS.end();
}

// A file option names a file: not an empty text, not a directory.
std::string file_value(const std::string& option, const std::string& v) {
  if (v.empty()) bad("option " + option + " needs a file name, not an empty one");
  const std::filesystem::path path(v);
  if (!path.has_filename() || std::filesystem::is_directory(path)) {
    bad("option " + option + " names the directory " + v + ", not a file");
  }
  return v;
}

// A file to write is replaced whole by renaming a new file over it, which
// would put a plain file in place of a device or a pipe (as root, even
// /dev/null): only a regular file, or none yet, may be the target.
std::string output_value(const std::string& option, const std::string& v) {
  file_value(option, v);
  std::error_code ec;
  const std::filesystem::file_status st = std::filesystem::status(v, ec);
  if (std::filesystem::exists(st) && !std::filesystem::is_regular_file(st)) {
    bad("option " + option + " names " + v + ", which is not a regular file");
  }
  return v;
}

void apply_option(MapArgs& m, const std::string& a, const std::string& v) {
  mapgen::MapGenOptions& o = m.gen;
  if (a == "--in") {
    m.in_path = file_value(a, v);
    return;
  }
  if (a == "--out") {
    m.out_path = output_value(a, v);
    return;
  }
  if (a == "--png") {
    m.png_path = output_value(a, v);
    return;
  }
  m.generator_options.push_back(a);
  if (a == "--type") {
    o.map_type = parse_name<terrain::MapType>(v, "map type", terrain::parse_map_type);
  } else if (a == "--size") {
    o.size = parse_name<terrain::MapSize>(v, "map size", terrain::parse_map_size);
  } else if (a == "--seed") {
    o.seed = parse_number(v, "seed");
  } else if (a == "--players") {
    o.players = parse_count(v, "player count");
    m.players_given = true;
  } else if (a == "--biome") {
    o.biome = parse_name<terrain::Biome>(v, "biome", terrain::parse_biome);
  } else if (a == "--distribution") {
    o.distribution = parse_name<terrain::Distribution>(v, "distribution", terrain::parse_distribution);
  } else if (a == "--nations") {
    o.nation_ids = split_nations(v);
  }
}

// Whether two paths name one file, whether it exists yet or not.
bool same_file(const std::string& a, const std::string& b) {
  std::error_code ea, eb;
  const std::filesystem::path pa = std::filesystem::weakly_canonical(std::filesystem::absolute(a, ea), ea);
  const std::filesystem::path pb = std::filesystem::weakly_canonical(std::filesystem::absolute(b, eb), eb);
  if (ea || eb)
    return std::filesystem::path(a).lexically_normal() == std::filesystem::path(b).lexically_normal();
  return pa == pb;
}

// Checks that hold between options, once all are read.
void check_args(MapArgs& m) {
  mapgen::MapGenOptions& o = m.gen;
  if (m.in_path && !m.generator_options.empty()) {
    bad("--in reads a map instead of generating one: " + m.generator_options.front() +
        " does not go with it");
  }
  if (m.out_path && m.png_path && same_file(*m.out_path, *m.png_path)) {
    bad("--out and --png both name " + *m.out_path);
  }
  if (m.in_path) return;
  if (!m.players_given && !o.nation_ids.empty()) o.players = o.nation_ids.size();
  if (o.nation_ids.size() > o.players) {
    bad("--nations lists " + std::to_string(o.nation_ids.size()) + " seats but --players is " +
        std::to_string(o.players));
  }
  const std::uint32_t most = terrain::max_players_for_size(o.map_type, o.size);
  if (o.players > most) {
    bad("a " + std::string(terrain::as_str(o.size)) + " " + std::string(terrain::as_str(o.map_type)) +
        " map takes at most " + std::to_string(most) + " players");
  }
}

// Throws std::invalid_argument for anything the usage does not allow.
MapArgs parse_map_args(const cv::Args& args) {
  MapArgs m;
  mapgen::MapGenOptions& o = m.gen;
  o.seed = 1;
  o.players = 2;
  o.size = terrain::MapSize::small;
  o.map_type = terrain::MapType::continental;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      m.help = true;
      return m;
    }
    if (a == "--random-starts") {
      o.random_starts = true;
      m.generator_options.push_back(a);
      continue;
    }
    if (!takes_value(a)) bad("unknown option " + a);
    // The next word is the value unless it is an option itself (no value of
    // ours starts with "--"; a negative seed has one dash).
    if (i + 1 >= args.size() || args[i + 1].starts_with("--")) bad("option " + a + " needs a value");
    apply_option(m, a, args[++i]);
  }
  check_args(m);
  return m;
}

// The directory of a file to write must exist: only the file is created.
void check_directory(const std::string& file) {
  const std::filesystem::path dir = std::filesystem::path(file).parent_path();
  if (!dir.empty() && !std::filesystem::is_directory(dir)) {
    throw std::runtime_error("cannot write " + file + ": no directory " + dir.string());
  }
}

// A reader's error as one readable line: the JSON parser quotes what it read
// last, which in a map can be megabytes of base64, so the middle goes.
std::string shortened(const std::string& text) {
  constexpr std::size_t HEAD = 120, TAIL = 100;
  if (text.size() <= HEAD + TAIL + 5) return text;
  return text.substr(0, HEAD) + " ... " + text.substr(text.size() - TAIL);
}

// A map's text form read back, with the reader's checks: the JSON record,
// then the sizes of the tile and height texts against the header.
terrain::GameMap read_map(const std::string& path) {
  const std::string text = cv::read_file(path);
  try {
    return terrain::deserialize_map(data::util::record::from_json<terrain::SerializedMap>(text));
  } catch (const data::util::DecodeError& e) {
    throw std::runtime_error(path + ": " + shortened(e.what()));
  } catch (const data::util::Fatal& e) {
    throw std::runtime_error(path + ": " + shortened(e.what()));
  }
}

// The digest of the map as its text form keeps it (heights to 1/256), which
// is what reading the written file back gives.
std::uint64_t text_form_digest(const terrain::GameMap& m) {
  return data::map::digest::map_digest(terrain::deserialize_map(terrain::serialize_map(m)));
}

void note_homelands(const mapgen::MapGenOptions& o) {
  if (o.map_type != terrain::MapType::world) return;
  if (o.random_starts) return;  // every seat starts at random anyway
  const std::size_t seats = std::max<std::size_t>(o.players, 1);
  for (std::size_t i = 0; i < seats; ++i) {
    const std::string id = i < o.nation_ids.size() ? o.nation_ids[i] : std::string();
    if (id.empty()) {
      std::fprintf(stderr, "cv map: seat %zu has no nation, so no homeland: it starts at random\n", i);
    } else if (data::map::world_data::HOMELANDS().count(id) == 0) {
      std::fprintf(stderr, "cv map: seat %zu: nation %s has no homeland: it starts at random\n", i,
                   id.c_str());
    }
  }
}

void print_summary(const terrain::GameMap& m, const std::string& header) {
  std::array<std::size_t, 5> counts{};
  for (const terrain::MapNode& n : m.nodes) ++counts[static_cast<std::size_t>(n.kind)];
  std::printf("%s\n", header.c_str());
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
}

std::string generated_header(const terrain::GameMap& m, const mapgen::MapGenOptions& o) {
  return "map " + std::string(terrain::as_str(m.map_type)) + " " + std::string(terrain::as_str(o.size)) +
         " " + std::to_string(m.w) + "x" + std::to_string(m.h) + " seed " + js::js_number(o.seed) +
         " players " + std::to_string(o.players) + " biome " + std::string(terrain::as_str(m.biome));
}

std::string read_header(const terrain::GameMap& m, const std::string& path) {
  return "map " + std::string(terrain::as_str(m.map_type)) + " " + std::to_string(m.w) + "x" +
         std::to_string(m.h) + " players " + std::to_string(m.starts.size()) + " biome " +
         std::string(terrain::as_str(m.biome)) + " read from " + path;
}

int run_map(const cv::Args& args) {
  MapArgs m;
  try {
    m = parse_map_args(args);
  } catch (const std::invalid_argument& e) {
    std::fprintf(stderr, "cv map: %s\n\n%s", e.what(), MAP_USAGE);
    return 2;
  }
  if (m.help) {
    std::fputs(MAP_USAGE, stdout);
    return 0;
  }
  // Before the work, so that a gigantic map is not made for nothing.
  if (m.out_path) check_directory(*m.out_path);
  if (m.png_path) check_directory(*m.png_path);

  terrain::GameMap map;
  if (m.in_path) {
    map = read_map(*m.in_path);
    print_summary(map, read_header(map, *m.in_path));
  } else {
    note_homelands(m.gen);
    m.gen.rares = ::data::data::nations::rare_resource_ids();
    map = mapgen::generate_map(m.gen);
    print_summary(map, generated_header(map, m.gen));
  }

  if (m.out_path) {
    const std::string text = text_form_json(map);
    cv::write_file(*m.out_path, text.data(), text.size());
    std::printf("wrote %s (read back: digest %016llx, heights to 1/256)\n", m.out_path->c_str(),
                static_cast<unsigned long long>(text_form_digest(map)));
  }
  if (m.png_path) {
    write_picture(map, *m.png_path);
    std::printf("wrote %s\n", m.png_path->c_str());
  }
  return 0;
}

const cv::Register map_command{
    "map", "generate a map; print its digest, write its text form or picture (cv map --help)", run_map};

}  // namespace
