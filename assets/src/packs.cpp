/*
 * Parses a compressed model pack into decoded models. parse_pack checks the magic, inflates the
 * body within the limits and reads the JSON header whose length is the body's first word. For each
 * header model, walk_blocks locates and bounds-checks every block before decode_vertices, a
 * skeleton builder and read_indices read from it. Any failure of the pack or of one model is
 * thrown as Refused and caught once, so a pack yields either all its models or a single error
 * text. Packs below version 3 with no bone table get bones rebuilt from their rig rows.
 */
#include "assets/src/packs.hpp"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <tuple>

#include "data/src/util/decode_error.hpp"
#include "data/src/util/record_json.hpp"

namespace assets::packs {

namespace {

constexpr std::uint64_t U64_MAX = std::numeric_limits<std::uint64_t>::max();

// Block ends are computed without wrapping: a count near 2^64 must fail as a
// block running past the data, not wrap round to a small offset.
std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) { return a > U64_MAX - b ? U64_MAX : a + b; }
// For example sat_mul(2^63, 6) gives U64_MAX rather than a wrapped product, so the block check
// fails instead of passing.
std::uint64_t sat_mul(std::uint64_t a, std::uint64_t b) {
  return b != 0 && a > U64_MAX / b ? U64_MAX : a * b;
}
// Rounds up to a multiple of 4, saturating at U64_MAX for the last three values.
std::uint64_t align4(std::uint64_t n) { return n > U64_MAX - 3 ? U64_MAX : (n + 3) & ~std::uint64_t{3}; }

// A number clamped to [lo, hi] and truncated toward zero; NaN gives 0.
template <class F>
std::int64_t clamp_trunc(F x, std::int64_t lo, std::int64_t hi) {
  // NaN is tested first because every comparison with it is false and it would otherwise reach the
  // cast.
  if (std::isnan(x)) return 0;
  // Out-of-range values return a bound before the cast, so the conversion only ever sees values
  // that fit; for example 1e30 with hi 255 gives 255.
  if (x <= static_cast<F>(lo)) return lo;
  if (x >= static_cast<F>(hi)) return hi;
  return static_cast<std::int64_t>(x);
}

std::int16_t to_i16(std::int64_t x) {
  // For example 40000 becomes 32767 and -40000 becomes -32768.
  return static_cast<std::int16_t>(std::clamp<std::int64_t>(x, INT16_MIN, INT16_MAX));
}

std::uint32_t read_u32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::int16_t read_i16(const std::uint8_t* p) {
  // Bytes 0xFF, 0xFF read as -1: the little-endian pair is taken as uint16 and then reinterpreted
  // as int16.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | p[1] << 8));
}

// A failure of one model or of the pack as a whole; caught once, in
// parse_pack, and turned into the error text.
struct Refused {
  std::string text;
};

std::vector<PaletteEntry> decode_palette(const std::vector<std::vector<double>>& rows) {
  std::vector<PaletteEntry> out;
  out.reserve(rows.size());
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const auto& row = rows[k];
    // A single short row refuses the whole pack, not just the models that use it.
    if (row.size() < 3) throw Refused{"palette row " + std::to_string(k) + " has fewer than 3 numbers"};
    PaletteEntry e;
    // Colour channels are clamped and truncated: 255.9 gives 255, -3 gives 0; a fourth and fifth
    // number fill mat_a and mat_b when present.
    for (int c = 0; c < 3; ++c) e.rgb[c] = static_cast<std::uint8_t>(clamp_trunc(row[c], 0, 255));
    if (row.size() > 3) e.mat_a = static_cast<float>(row[3]);
    if (row.size() > 4) e.mat_b = static_cast<float>(row[4]);
    out.push_back(e);
  }
  return out;
}

// Where each of a model's blocks starts in the body, after the walk that
// checked every one of them lies inside it.
struct Blocks {
  // Offsets are absolute positions within the decompressed body, not relative to the model.
  std::uint64_t positions = 0, normals = 0, colors = 0, weights = 0, rig_index = 0, indices = 0;
  unsigned index_width = 2;
};

// Walks the blocks in the writer's order: positions (6n), normals (2n), colours (n), weights (n),
// rig indices (n, only with rigs) and indices (ni × width). For example nv = 3 with no rigs puts
// the indices 20 + 8 + 4 + 4 = 36 bytes past the model's start.
Blocks walk_blocks(const HeaderModel& h, std::uint64_t json_end, std::uint64_t body_len) {
  const std::uint64_t n = h.nv;
  Blocks b;
  // `off` counts from the end of the JSON block, which parse_pack passes as j + 4.
  std::uint64_t at = sat_add(json_end, h.off);
  // A padded block ends where the next one starts, so the end it needs
  // counts its padding. Which packs pass is the same either way: the index
  // block, always last, starts at that end.
  const auto block = [&](std::uint64_t& start, std::uint64_t len, bool padded) {
    start = at;
    const std::uint64_t end = sat_add(at, padded ? align4(len) : len);
    if (end > body_len) {
      throw Refused{"model runs past the pack (" + std::to_string(end) + " > " + std::to_string(body_len) +
                    ")"};
    }
    at = end;
  };
  block(b.positions, sat_mul(n, 6), true);
  block(b.normals, sat_mul(n, 2), true);
  block(b.colors, n, true);
  block(b.weights, n, true);
  if (!h.rigs.empty()) block(b.rig_index, n, true);
  // Must match the writer's rule, or every index after the first would be read at the wrong
  // stride.
  b.index_width = n < 65536 ? 2 : 4;
  block(b.indices, sat_mul(h.ni, b.index_width), false);
  return b;
}

std::array<float, 3> decode_normal(std::int8_t b0, std::int8_t b1) {
  // A first byte of -128 marks a vertex without a normal, which decodes to the zero vector.
  if (b0 == -128) return {0.0F, 0.0F, 0.0F};
  float u = static_cast<float>(b0) / 127.0F;
  float v = static_cast<float>(b1) / 127.0F;
  const float z = 1.0F - std::fabs(u) - std::fabs(v);
  // Codes outside the diamond |u| + |v| <= 1 are folded back, giving the lower hemisphere. For
  // example (-127, -127) gives u = v = -1, z = -1, folds to u = v = 0 and decodes to (0, 0, -1).
  if (z < 0.0F) {
    const float su = u >= 0.0F ? 1.0F : -1.0F;
    const float sv = v >= 0.0F ? 1.0F : -1.0F;
    const float nu = (1.0F - std::fabs(v)) * su;
    const float nv = (1.0F - std::fabs(u)) * sv;
    u = nu;
    v = nv;
  }
  // The floor on the length keeps the division finite for any input.
  const float len = std::max(std::sqrt(u * u + v * v + z * z), 1e-9F);
  return {u / len, v / len, z / len};
}

void decode_vertices(PackModel& m, const std::uint8_t* d, const Blocks& b, std::size_t n,
                     const std::vector<PaletteEntry>& palette) {
  m.positions.reserve(n);
  m.normals.reserve(n);
  m.colors.reserve(n);
  m.material.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    std::array<float, 3> p{};
    for (std::size_t a = 0; a < 3; ++a) {
      // Maps -32768 to 0 and 32767 to 1, then scales into [min, min + size] on each axis.
      const float t = (static_cast<float>(read_i16(d + b.positions + 6 * i + 2 * a)) + 32768.0F) / 65535.0F;
      p[a] = t * m.size[a] + m.min[a];
    }
    m.positions.push_back(p);
    m.normals.push_back(decode_normal(static_cast<std::int8_t>(d[b.normals + 2 * i]),
                                      static_cast<std::int8_t>(d[b.normals + 2 * i + 1])));
    const std::uint8_t c = d[b.colors + i];
    const float w = static_cast<float>(d[b.weights + i]) / 255.0F;
    // A colour index past the palette gives magenta and a material of the weight alone, with no
    // palette flags.
    if (c < palette.size()) {
      const PaletteEntry& e = palette[c];
      m.colors.push_back({e.rgb[0], e.rgb[1], e.rgb[2], 255});
      // The material packs both palette values and the weight into one float, the weight taking
      // the fraction in [0, 1].
      m.material.push_back(2.0F * e.mat_a + 4.0F * e.mat_b + w);
    } else {
      m.colors.push_back({255, 0, 255, 255});
      m.material.push_back(0.0F + w);
    }
  }
}

void read_indices(PackModel& m, const std::string& name, const std::uint8_t* d, const Blocks& b,
                  std::uint64_t ni, std::uint64_t n) {
  m.indices.reserve(ni);
  const std::uint8_t* p = d + b.indices;
  for (std::uint64_t k = 0; k < ni; ++k, p += b.index_width) {
    // Two-byte indices are read little-endian like the other fields.
    const std::uint32_t i = b.index_width == 2 ? static_cast<std::uint32_t>(p[0] | p[1] << 8) : read_u32(p);
    // Every user of a model (engine meshes, reduced copies) indexes its
    // vertex lists with these: a model that names a missing vertex is
    // refused here, once, rather than checked by each of them.
    if (i >= n) {
      throw Refused{"model " + name + ": index " + std::to_string(i) + " is not below its vertex count " +
                    std::to_string(n)};
    }
    m.indices.push_back(i);
  }
}

// A bone row holds three codes (slots 0 to 2), a tag (slot 3), a position (slots 4 to 6) and the
// parent plus one (slot 7), so a stored 0 means no parent (-1).
void version3_skeleton(PackModel& m, const HeaderModel& h) {
  if (h.bones) {
    m.bones.reserve(h.bones->size());
    for (const auto& row : *h.bones) {
      Bone bone;
      bone.pos = {row[4], row[5], row[6]};
      bone.parent = to_i16(clamp_trunc(row[7], INT16_MIN, INT16_MAX) - 1);
      for (int c = 0; c < 3; ++c) bone.codes[c] = to_i16(clamp_trunc(row[c], INT16_MIN, INT16_MAX));
      bone.tag = static_cast<std::uint8_t>(clamp_trunc(row[3], 0, 255));
      m.bones.push_back(bone);
    }
  }
  m.rigs.reserve(h.rigs.size());
  for (const auto& row : h.rigs) {
    Rig r;
    // A rig row holds its bone plus one and then its flags; an empty row gives bone -1 and flags
    // 0.
    r.bone = to_i16((row.empty() ? 0 : clamp_trunc(row[0], INT16_MIN, INT16_MAX)) - 1);
    r.flags = static_cast<std::uint8_t>(row.size() < 2 ? 0 : clamp_trunc(row[1], 0, 255));
    m.rigs.push_back(r);
  }
}

// The bone codes and tag of a legacy role code.
std::pair<std::array<std::int16_t, 3>, std::uint8_t> legacy_codes(std::int32_t code) {
  // Places a role code among the three code slots: the listed codes have fixed places and tags,
  // any other code below 32 goes to slot 0 and the rest to slot 2.
  const std::int16_t c = to_i16(code);
  switch (code) {
    case 11:
    case 24:
    case 25:
    case 26:
      return {{0, c, 0}, 0};
    case 20:
      return {{20, 0, 0}, 1};
    case 23:
      return {{23, 0, 0}, 2};
    case 27:
      return {{0, 0, 27}, 0};
    default:
      return code < 32 ? std::pair{std::array<std::int16_t, 3>{c, 0, 0}, std::uint8_t{0}}
                       : std::pair{std::array<std::int16_t, 3>{0, 0, c}, std::uint8_t{0}};
  }
}

// Old packs carry no bone table: each rig row names an outer and an inner
// joint by role code and position, and identical joints are one bone.
void legacy_skeleton(PackModel& m, const HeaderModel& h, const std::string& name) {
  using Key = std::tuple<std::int32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::int16_t>;
  // Joints are matched on code, exact float bits and parent; comparing bits makes 0.0 and -0.0
  // different joints and lets NaN positions match each other.
  std::map<Key, std::int16_t> made;
  const auto bone_of = [&](std::int32_t code, float x, float y, float z, std::int16_t parent) {
    const Key key{code, std::bit_cast<std::uint32_t>(x), std::bit_cast<std::uint32_t>(y),
                  std::bit_cast<std::uint32_t>(z), parent};
    if (auto it = made.find(key); it != made.end()) return it->second;
    const auto [codes, tag] = legacy_codes(code);
    m.bones.push_back(Bone{.pos = {x, y, z}, .parent = parent, .codes = codes, .tag = tag});
    const std::int16_t index = to_i16(static_cast<std::int64_t>(m.bones.size()) - 1);
    made.emplace(key, index);
    return index;
  };
  m.rigs.reserve(h.rigs.size());
  for (std::size_t k = 0; k < h.rigs.size(); ++k) {
    const auto& row = h.rigs[k];
    const auto too_short = [&] {
      return Refused{"model " + name + ": rig row " + std::to_string(k) + " is too short"};
    };
    if (row.size() < 5) throw too_short();
    // The first number packs the inner joint's code in its low 6 bits and the rig flags in the
    // next 8; for example 70 gives inner code 6 and flags 1.
    const auto mm = static_cast<std::int32_t>(clamp_trunc(row[0], INT32_MIN, INT32_MAX));
    const auto kk = static_cast<std::int32_t>(clamp_trunc(row[4], INT32_MIN, INT32_MAX));
    const std::int32_t inner_code = mm & 63;
    // A row needs 8 numbers only when it names an outer joint and 4 when it names only an inner
    // one; 5 are always required because slot 4 holds the outer code.
    if ((kk > 0 && row.size() < 8) || (inner_code != 0 && row.size() < 4)) throw too_short();
    // The outer joint is always a root; the inner joint hangs from it, and a row with neither
    // gives bone -1.
    const std::int16_t outer = kk > 0 ? bone_of(kk, row[5], row[6], row[7], -1) : std::int16_t{-1};
    const std::int16_t inner = inner_code != 0 ? bone_of(inner_code, row[1], row[2], row[3], outer) : outer;
    m.rigs.push_back(
        Rig{.bone = inner, .flags = static_cast<std::uint8_t>((static_cast<std::uint32_t>(mm) >> 6) & 0xFF)});
  }
  // Sided roles are written for one side only: a bone whose vertices lie
  // mostly on the +x side of it is the mirrored one.
  std::vector<std::int64_t> balance(m.bones.size(), 0);
  // Reads rigs through m.rig, so vertex_rigs and the rig list must already be filled; read_model
  // fills vertex_rigs before calling this.
  for (std::size_t i = 0; i < m.positions.size(); ++i) {
    const auto r = m.rig(i);
    if (!r || r->bone < 0) continue;
    const Bone& b = m.bones[static_cast<std::size_t>(r->bone)];
    // Only bones with a slot-2 code of 32 or more are weighed; each of their vertices counts +1 on
    // the +x side and -1 otherwise.
    if (b.codes[2] < 32) continue;
    balance[static_cast<std::size_t>(r->bone)] += m.positions[i][0] > b.pos[0] ? 1 : -1;
  }
  for (std::size_t b = 0; b < m.bones.size(); ++b) {
    if (m.bones[b].codes[2] > 31 && balance[b] > 0)
      m.bones[b].codes[2] = static_cast<std::int16_t>(-m.bones[b].codes[2]);
  }
}

PackModel read_model(const std::string& name, const HeaderModel& h, std::span<const std::uint8_t> body,
                     std::uint64_t json_end, std::uint32_t version,
                     const std::vector<PaletteEntry>& palette) {
  // Walking first guarantees that every read below lies inside the body.
  const Blocks b = walk_blocks(h, json_end, body.size());
  // The walk passed: every block lies inside the body, so n and ni are
  // bounded by its length and the lists below are safe to reserve.
  const auto n = static_cast<std::size_t>(h.nv);
  PackModel m;
  m.min = h.min;
  m.size = h.size;
  m.smoke = h.smoke;
  m.weapon = h.weapon;
  // A bone table makes any version count as 3, so only version 2 and older packs without one take
  // the legacy path.
  const std::uint32_t effective = h.bones ? std::max<std::uint32_t>(version, 3) : version;
  m.legacy = effective < 3;
  const std::uint8_t* d = body.data();
  decode_vertices(m, d, b, n, palette);
  if (!h.rigs.empty()) {
    m.rigged = true;
    m.vertex_rigs.reserve(n);
    // Vertex rigs are filled before the skeleton because legacy_skeleton looks up each vertex's
    // rig.
    for (std::size_t i = 0; i < n; ++i) m.vertex_rigs.push_back(d[b.rig_index + i]);
    if (m.legacy) {
      legacy_skeleton(m, h, name);
    } else {
      version3_skeleton(m, h);
    }
  }
  // Indices are read last and checked against nv; one bad index refuses the whole pack.
  read_indices(m, name, d, b, h.ni, h.nv);
  return m;
}

}  // namespace

// Rig numbers are 1-based: 0, or a number past the rig list, means the vertex follows no rig.
std::optional<Rig> PackModel::rig(std::size_t i) const {
  if (i >= vertex_rigs.size() || vertex_rigs[i] == 0) return std::nullopt;
  const std::size_t r = vertex_rigs[i] - 1U;
  if (r >= rigs.size()) return std::nullopt;
  return rigs[r];
}

// Marks each slot that some bone code names, by absolute value, so a mirrored (negated) code marks
// the same slot as its original; 0 and values past 63 mark nothing.
std::array<bool, 64> PackModel::slots_used() const {
  std::array<bool, 64> used{};
  for (const Bone& b : bones) {
    for (const std::int16_t c : b.codes) {
      const int a = std::abs(static_cast<int>(c));
      if (a >= 1 && a <= 63) used[static_cast<std::size_t>(a)] = true;
    }
  }
  return used;
}

namespace detail {

std::variant<std::vector<std::uint8_t>, std::string> inflate_body(std::span<const std::uint8_t> compressed,
                                                                  std::uint32_t hint,
                                                                  const PackLimits& limits) {
  std::vector<std::uint8_t> out;
  // The hint comes from the file and can be any value, so the up-front reservation is capped by
  // max_reserve.
  out.reserve(std::min<std::size_t>(hint, limits.max_reserve));
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return std::string(z.msg ? z.msg : "zlib could not start");
  std::array<std::uint8_t, 64 * 1024> chunk{};
  std::size_t fed = 0;
  int rc = Z_OK;
  std::string error;
  while (rc != Z_STREAM_END) {
    // Input is fed in pieces of at most UINT32_MAX bytes because zlib's avail_in is 32-bit.
    if (z.avail_in == 0 && fed < compressed.size()) {
      const std::size_t take = std::min<std::size_t>(compressed.size() - fed, UINT32_MAX);
      z.next_in = const_cast<Bytef*>(compressed.data() + fed);
      z.avail_in = static_cast<uInt>(take);
      fed += take;
    }
    z.next_out = chunk.data();
    z.avail_out = static_cast<uInt>(chunk.size());
    rc = inflate(&z, Z_NO_FLUSH);
    const std::size_t got = chunk.size() - z.avail_out;
    // Z_BUF_ERROR that still produced output is progress; with no output and no input left it
    // means the stream ended early.
    if (rc != Z_OK && rc != Z_STREAM_END && !(rc == Z_BUF_ERROR && got > 0)) {
      if (rc == Z_BUF_ERROR) {
        error = "unexpected end of the compressed body";
      } else {
        error = z.msg ? z.msg : zError(rc);
      }
      break;
    }
    // The subtraction cannot wrap because out.size() never exceeds max_body, whereas out.size() +
    // got could.
    if (got > limits.max_body - out.size()) {
      error = "model pack body larger than " + std::to_string(limits.max_body) + " bytes";
      break;
    }
    out.insert(out.end(), chunk.data(), chunk.data() + got);
  }
  // Runs on every path after a successful inflateInit, so zlib's state is always released.
  inflateEnd(&z);
  if (!error.empty()) return error;
  return out;
}

std::string_view trim_json(std::string_view block) {
  while (!block.empty() && (block.back() == '\0' || block.back() == ' ')) block.remove_suffix(1);
  return block;
}

}  // namespace detail

ParseResult parse_pack(std::span<const std::uint8_t> bytes, const PackLimits& limits) {
  // Eight bytes are needed for the magic and the size word before the stream.
  if (bytes.size() <= 7 || std::memcmp(bytes.data(), "CVM2", 4) != 0) return std::string("not a model pack");
  auto inflated = detail::inflate_body(bytes.subspan(8), read_u32(bytes.data() + 4), limits);
  if (auto* e = std::get_if<std::string>(&inflated)) return std::move(*e);
  const auto& body = std::get<std::vector<std::uint8_t>>(inflated);
  if (body.size() <= 3) return std::string("short pack");
  // J is widened to 64 bits so that j + 4 cannot wrap for a J near 2^32.
  const std::uint64_t j = read_u32(body.data());
  if (j + 4 > body.size()) {
    return "header length " + std::to_string(j) + " runs past the pack (" + std::to_string(body.size()) +
           " bytes)";
  }
  const std::string_view text = detail::trim_json(
      std::string_view(reinterpret_cast<const char*>(body.data()) + 4, static_cast<std::size_t>(j)));
  Header header;
  try {
    header = data::util::record::from_json<Header>(text);
  } catch (const data::util::DecodeError& e) {
    // Header decoding errors are returned as their own text; from here on only Refused is caught.
    return std::string(e.what());
  }
  try {
    const std::vector<PaletteEntry> palette = decode_palette(header.palette);
    std::vector<NamedModel> models;
    models.reserve(header.models.size());
    // Models come back in the header's order, and a Refused thrown by any one of them discards
    // all.
    for (const auto& [name, h] : header.models) {
      models.emplace_back(name, read_model(name, h, body, j + 4, header.v, palette));
    }
    return models;
  } catch (Refused& r) {
    return std::move(r.text);
  }
}

}  // namespace assets::packs
