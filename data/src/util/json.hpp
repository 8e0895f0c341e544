#pragma once
// Strict JSON reading and the JSON writing helpers of the record codec.
//
// Reading parses the whole text first (through nlohmann's SAX parser) into a
// flat document that keeps what a record reader must see and a generic JSON
// library loses: every member of an object in order, duplicates included;
// integers apart from floats; and the position of every value, for errors
// ("missing field `seed` at line 1 column 12"). Nesting is limited and
// nothing but white space may follow the value.
//
// Writing is compact (no white space); 64-bit floats are written in the
// shortest text that reads back to the same value, integral ones with ".0",
// and NaN or infinities as null.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "data/src/util/decode_error.hpp"

namespace data::util::json {

enum class Type : std::uint8_t { null, boolean, uint, sint, f64, str, array, object };

struct Node {
  Type type = Type::null;
  bool b = false;
  std::uint32_t end = 0;   // input offset just after the value (after a key, for a key node)
  std::uint32_t a = 0;     // containers: elements or members; strings: offset in the text pool
  std::uint32_t z = 0;     // containers: nodes of the subtree, itself included; strings: length
  std::uint64_t bits = 0;  // integers: the value (two's complement); floats: the IEEE 754 bits

  bool container() const { return type == Type::array || type == Type::object; }
  std::uint32_t count() const { return container() ? a : 0; }
  std::uint32_t span() const { return container() ? z : 1; }
  std::uint64_t u() const { return bits; }
  std::int64_t i() const { return static_cast<std::int64_t>(bits); }
  double d() const {
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
  }
  void set_d(double v) { std::memcpy(&bits, &v, 8); }
};

// A parsed document. An object's children are key, value, key, value, ...
// where a key is a string node.
class Doc {
 public:
  static constexpr unsigned DEPTH = 128;

  // Fails with DecodeError on malformed text, too deep nesting or trailing
  // characters.
  static Doc parse(std::string_view text);
  // A document of a value already held as a generic JSON tree (no positions;
  // a generic tree cannot hold duplicate keys).
  static Doc from_value(const nlohmann::json& v);

  const std::vector<Node>& nodes() const { return nodes_; }
  // Appends a text to the pool; gives its offset (for building documents).
  std::uint32_t add_text(std::string_view s);
  std::string_view text(const Node& n) const { return std::string_view(pool_).substr(n.a, n.z); }
  bool has_positions() const { return positions_; }
  // " at line L column C", or nothing for a document without positions.
  std::string where(std::uint32_t offset) const;

 private:
  friend class Builder;
  std::vector<Node> nodes_;
  std::string pool_;
  std::vector<std::uint32_t> line_starts_;
  bool positions_ = false;
};

// Pull reading over a document.
class Cursor {
 public:
  explicit Cursor(const Doc& doc, std::size_t index = 0) : doc_(&doc), i_(index) {}

  const Node& node() const { return doc_->nodes()[i_]; }
  Type type() const { return node().type; }
  std::size_t index() const { return i_; }
  bool at_end() const { return i_ >= doc_->nodes().size(); }
  // Whether the document came from text (errors carry positions).
  bool has_positions() const { return doc_->has_positions(); }

  // Fails with `text` and the position of the current value.
  [[noreturn]] void fail(const std::string& text) const;
  [[noreturn]] void fail_at(const std::string& text, std::uint32_t offset) const;
  std::string unexpected() const;
  [[noreturn]] void invalid_type(std::string_view expected) const;

  void next() { ++i_; }
  void skip() { i_ += node().span(); }

  bool null();  // consumes a null if one is next
  bool boolean(std::string_view expected = "a boolean");
  std::uint64_t uint(std::uint64_t hi, std::string_view what);
  std::int64_t sint(std::int64_t lo, std::int64_t hi, std::string_view what);
  double f64(std::string_view what = "f64");
  std::string_view str(std::string_view expected = "a string");
  // Text of the current node (a string or a key).
  std::string_view text() const { return doc_->text(node()); }

  // Enter an array or object: returns its count; `end` gets the offset just
  // after its closing bracket.
  std::size_t enter_array(std::string_view expected, std::uint32_t* end = nullptr);
  std::size_t enter_object(std::string_view expected, std::uint32_t* end = nullptr);
  // The key of the next member; `end` gets the offset after it.
  std::string_view key(std::uint32_t* end = nullptr);

 private:
  const Doc* doc_;
  std::size_t i_;
};

// ---- writing

void write_str(std::string& out, std::string_view s);
void write_f64(std::string& out, double v);
void write_f32(std::string& out, float v);
void write_uint(std::string& out, std::uint64_t v);
void write_sint(std::string& out, std::int64_t v);
// Shortest round-trip text of a finite double: "42.0", "0.1", "1e21", "1.5e-7".
std::string f64_text(double v);
std::string f32_text(float v);
// A float as a generic JSON value: null when not finite.
nlohmann::json f64_value(double v);

}  // namespace data::util::json
