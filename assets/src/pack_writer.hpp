#pragma once
// Builds model packs in code and writes their exact bytes: the stand-in game
// project of `cv frames`, the tests, the benchmarks and the fuzz corpus.
// Quantised positions, normal codes, palette indices, weights, rig indices,
// rig rows (version-3 or legacy), bone tables, smoke and weapon; the JSON
// block can be padded, a model's blocks put at a chosen offset, the body cut
// at a chosen length and the size hint set to anything, so that readers can
// be shown damaged packs too. Pure functions; any thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace assets::pack_writer {

struct Model {
  std::string name;
  std::vector<std::array<std::int16_t, 3>> q;       // quantised positions
  std::vector<std::array<std::int8_t, 2>> normals;  // octahedral codes; default (0, 0)
  std::vector<std::uint8_t> colors;                 // palette indices; default 0
  std::vector<std::uint8_t> weights;                // default 0
  std::vector<std::uint8_t> rig_index;              // written when `rigs` is not empty; default 0
  std::vector<std::uint32_t> indices;
  std::array<float, 3> min{0, 0, 0};
  std::array<float, 3> size{1, 1, 1};
  std::vector<std::vector<float>> rigs;  // rig rows
  std::optional<std::vector<std::array<float, 8>>> bones;
  std::vector<float> smoke;
  std::optional<std::string> weapon;
  // Where its blocks start, counted from the end of the JSON block; by
  // default right after the previous model's (aligned to 4).
  std::optional<std::uint64_t> off;
  // Header counts written in place of the real ones (the blocks still hold
  // the real data).
  std::optional<std::uint64_t> nv_as, ni_as;
  // Raw JSON text of the model's header entry in place of the written one.
  std::optional<std::string> entry_json;
};

struct Pack {
  std::uint32_t v = 3;
  std::vector<std::vector<double>> palette{{200, 100, 50}};
  std::vector<Model> models;
  std::string pad;                         // appended to the JSON block
  std::optional<std::string> header_json;  // the whole JSON block, in place of the written one
  std::optional<std::uint32_t> hint;       // the size word; by default the body's length
  std::optional<std::size_t> cut;          // the body cut to this length
  std::optional<std::uint32_t> json_len;   // the J word in place of the real one
};

// The model's blocks as the reader expects them.
std::vector<std::uint8_t> model_blocks(const Model& m);
// The model's entry of the JSON block, its blocks starting at `off`.
std::string model_json(const Model& m, std::uint64_t off);
// The decompressed body: J, the JSON block, the model data.
std::vector<std::uint8_t> body(const Pack& p);
// A whole file around a body: magic, size word, one zlib stream. Throws
// std::runtime_error when the compressor fails.
std::vector<std::uint8_t> wrap(const std::vector<std::uint8_t>& body, std::uint32_t hint);
// The whole file of a pack.
std::vector<std::uint8_t> file(const Pack& p);
// A small rigged model: a strip of `tris` triangles along x, the first half
// on rig 1 and the rest on rig 2 (when `rigged`), every vertex its own
// palette colour index 0.
Model strip(std::string name, std::size_t tris, bool rigged);

}  // namespace assets::pack_writer
