/*
 * Turns Pack and Model values into the bytes the pack reader parses. model_blocks lays out one
 * model's per-vertex blocks and indices, and model_json writes its header entry. body places each
 * model's blocks, builds the JSON block and prefixes its length. wrap compresses the body behind a
 * magic and a size word, and file chains body and wrap. Each optional override on Model or Pack
 * replaces the computed value at the step that writes it, so a header may be made to disagree with
 * the data it describes.
 */
#include "assets/src/pack_writer.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <utility>

namespace assets::pack_writer {

namespace {

// Nine significant digits are enough for a float to read back exactly; for example 0.5 prints as
// "0.5" and 1e10 as "1e+10", both valid JSON numbers.
std::string num(double x) {
  char b[40];
  std::snprintf(b, sizeof b, "%.9g", x);
  return b;
}

template <class Row>
std::string row_json(const Row& r) {
  std::string s = "[";
  for (std::size_t i = 0; i < r.size(); ++i) s += (i ? "," : "") + num(r[i]);
  return s + "]";
}

template <class Rows>
std::string rows_json(const Rows& rows) {
  std::string s = "[";
  for (std::size_t i = 0; i < rows.size(); ++i) s += (i ? "," : "") + row_json(rows[i]);
  return s + "]";
}

// Rounds up to a multiple of 4: 5 gives 8, 8 stays 8.
std::uint64_t align4(std::uint64_t n) { return (n + 3) / 4 * 4; }

}  // namespace

std::vector<std::uint8_t> model_blocks(const Model& m) {
  const std::size_t n = m.q.size();
  std::vector<std::uint8_t> b;
  // Each block is padded so the next one starts on a 4-byte boundary counted from the model's
  // first byte, which is the end the reader's walk expects for every block but the index block.
  const auto pad = [&] { b.resize(align4(b.size()), 0); };
  // Positions take 6 bytes per vertex, each coordinate a little-endian int16.
  for (const auto& p : m.q)
    for (const std::int16_t c : p) {
      b.push_back(static_cast<std::uint8_t>(c & 0xFF));
      b.push_back(static_cast<std::uint8_t>((c >> 8) & 0xFF));
    }
  pad();
  for (std::size_t i = 0; i < n; ++i) {
    // The vertex count n comes from `q` alone; a shorter normals list is filled with (0, 0) codes.
    const auto c = i < m.normals.size() ? m.normals[i] : std::array<std::int8_t, 2>{0, 0};
    b.push_back(static_cast<std::uint8_t>(c[0]));
    b.push_back(static_cast<std::uint8_t>(c[1]));
  }
  pad();
  const auto bytes = [&](const std::vector<std::uint8_t>& v) {
    // Per-byte lists are cut or zero-filled to exactly n entries, so every block length follows
    // from n.
    for (std::size_t i = 0; i < n; ++i) b.push_back(i < v.size() ? v[i] : 0);
    pad();
  };
  bytes(m.colors);
  bytes(m.weights);
  // The reader expects a rig-index block only when the header lists rigs, so it is written under
  // the same condition.
  if (!m.rigs.empty()) bytes(m.rig_index);
  for (const std::uint32_t i : m.indices) {
    b.push_back(static_cast<std::uint8_t>(i & 0xFF));
    b.push_back(static_cast<std::uint8_t>((i >> 8) & 0xFF));
    // Index width follows the reader's rule: 2 bytes below 65536 vertices, 4 from there on; the
    // index block gets no padding.
    if (n >= 65536) {
      b.push_back(static_cast<std::uint8_t>((i >> 16) & 0xFF));
      b.push_back(static_cast<std::uint8_t>((i >> 24) & 0xFF));
    }
  }
  return b;
}

std::string model_json(const Model& m, std::uint64_t off) {
  // The raw entry replaces everything, including the offset and counts computed below.
  if (m.entry_json) return *m.entry_json;
  std::string s = "{\"nv\":" + std::to_string(m.nv_as.value_or(m.q.size())) +
                  ",\"ni\":" + std::to_string(m.ni_as.value_or(m.indices.size())) +
                  ",\"off\":" + std::to_string(off) + ",\"min\":" + row_json(m.min) +
                  ",\"size\":" + row_json(m.size) + ",\"rigs\":" + rows_json(m.rigs);
  if (m.bones) s += ",\"bones\":" + rows_json(*m.bones);
  if (!m.smoke.empty()) s += ",\"smoke\":" + row_json(m.smoke);
  if (m.weapon) s += ",\"weapon\":\"" + *m.weapon + "\"";
  return s + "}";
}

std::vector<std::uint8_t> body(const Pack& p) {
  std::vector<std::uint8_t> data;
  std::string models = "{";
  for (std::size_t k = 0; k < p.models.size(); ++k) {
    const Model& m = p.models[k];
    // With no chosen offset a model starts at the aligned end of the data so far; a chosen one can
    // leave a zero-filled gap or overlap an earlier model, whose bytes the later blocks then
    // overwrite.
    const std::uint64_t off = m.off.value_or(align4(data.size()));
    const std::vector<std::uint8_t> blocks = model_blocks(m);
    if (data.size() < off + blocks.size()) data.resize(off + blocks.size(), 0);
    std::copy(blocks.begin(), blocks.end(), data.begin() + static_cast<std::ptrdiff_t>(off));
    models += (k ? ",\"" : "\"") + m.name + "\":" + model_json(m, off);
  }
  models += "}";
  std::string palette = rows_json(p.palette);
  // `pad` is appended even to a raw header, and J below counts it.
  std::string json = p.header_json.value_or("{\"v\":" + std::to_string(p.v) + ",\"palette\":" + palette +
                                            ",\"models\":" + models + "}") +
                     p.pad;
  // A chosen J changes only the length word; the whole JSON text is still written.
  const std::uint32_t j = p.json_len.value_or(static_cast<std::uint32_t>(json.size()));
  std::vector<std::uint8_t> out;
  // J is written as 4 little-endian bytes ahead of the JSON block.
  for (int s = 0; s < 32; s += 8) out.push_back(static_cast<std::uint8_t>((j >> s) & 0xFF));
  out.insert(out.end(), json.begin(), json.end());
  out.insert(out.end(), data.begin(), data.end());
  // A cut only ever shortens the body; a length past its end leaves it whole.
  if (p.cut && *p.cut < out.size()) out.resize(*p.cut);
  return out;
}

std::vector<std::uint8_t> wrap(const std::vector<std::uint8_t>& body, std::uint32_t hint) {
  // compressBound gives the largest possible output, so one compress2 call at level 6 suffices and
  // the buffer is then trimmed to the real length.
  uLongf len = compressBound(static_cast<uLong>(body.size()));
  std::vector<std::uint8_t> z(len);
  if (compress2(z.data(), &len, body.data(), static_cast<uLong>(body.size()), 6) != Z_OK) {
    throw std::runtime_error("pack_writer: compress failed");
  }
  z.resize(len);
  // Layout: 4 magic bytes, the little-endian size word, then the zlib stream; the reader skips the
  // first 8 bytes.
  std::vector<std::uint8_t> out{'C', 'V', 'M', '2'};
  for (int s = 0; s < 32; s += 8) out.push_back(static_cast<std::uint8_t>((hint >> s) & 0xFF));
  out.insert(out.end(), z.begin(), z.end());
  return out;
}

std::vector<std::uint8_t> file(const Pack& p) {
  const std::vector<std::uint8_t> b = body(p);
  return wrap(b, p.hint.value_or(static_cast<std::uint32_t>(b.size())));
}

// Vertices come in cols + 1 columns of two (rows at y = -10000 and 10000). For example tris = 3
// gives cols = 2, six vertices and triangles {0,1,2}, {1,3,2}, {2,3,4}.
Model strip(std::string name, std::size_t tris, bool rigged) {
  Model m;
  m.name = std::move(name);
  const std::size_t cols = tris / 2 + 1;
  for (std::size_t c = 0; c <= cols; ++c) {
    for (int r = 0; r < 2; ++r) {
      // x spreads from -32768 in steps of 60000 / (cols + 1); with cols = 2 the columns sit at
      // -32768, -12768 and 7232.
      m.q.push_back({static_cast<std::int16_t>(-32768 + static_cast<int>(c * 60000 / (cols + 1))),
                     static_cast<std::int16_t>(r * 20000 - 10000),
                     static_cast<std::int16_t>((c * 7919) % 4000)});
    }
  }
  for (std::size_t t = 0; t < tris; ++t) {
    const auto c = static_cast<std::uint32_t>(t / 2);
    if (t % 2 == 0) {
      m.indices.insert(m.indices.end(), {2 * c, 2 * c + 1, 2 * c + 2});
    } else {
      m.indices.insert(m.indices.end(), {2 * c + 1, 2 * c + 3, 2 * c + 2});
    }
  }
  m.min = {-1, 0, -1};
  m.size = {2, 2, 2};
  if (rigged) {
    m.rigs = {{1, 0}, {2, 3}};
    // Bone rows hold the parent plus one in their last slot, so bone 0 has no parent and bone 1
    // hangs from bone 0; rig rows {1, 0} and {2, 3} name bones 0 and 1 with flags 0 and 3.
    m.bones = std::vector<std::array<float, 8>>{{1, 0, 0, 0, 0, 0.5F, 0, 0}, {2, 0, 0, 0, 0, 1, 0, 1}};
    // Rig indices are 1-based into `rigs` (0 means unrigged), so the first half of the vertices
    // lands on rig {1, 0} and the rest on {2, 3}.
    for (std::size_t i = 0; i < m.q.size(); ++i) m.rig_index.push_back(i < m.q.size() / 2 ? 1 : 2);
  }
  return m;
}

}  // namespace assets::pack_writer
