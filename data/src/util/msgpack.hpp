#pragma once
// MessagePack writer and pull reader.
//
// The writer always picks the shortest form of an integer, string, binary,
// array or map header; floats keep their width (0xCB for 64-bit, 0xCA for
// 32-bit). It can publish its length into a counter after every write, which
// is how the saved-state body lets a field learn its own position.
//
// The reader never trusts a length: every read is checked against the bytes
// that remain, and a count read from the input is never used to reserve more
// than the input could hold. Nesting of arrays and maps is limited.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/src/util/decode_error.hpp"

namespace data::util::msgpack {

using Bytes = std::span<const std::uint8_t>;

class Writer {
 public:
  // `named` selects how records are written: maps keyed by field name (the
  // saved state always does this) or positional arrays.
  explicit Writer(bool named = true) : named_(named) {}

  bool named() const { return named_; }
  std::size_t size() const { return buf_.size(); }
  const std::vector<std::uint8_t>& bytes() const { return buf_; }
  std::vector<std::uint8_t>& bytes() { return buf_; }
  std::vector<std::uint8_t> take() { return std::move(buf_); }
  void reserve(std::size_t n) { buf_.reserve(n); }

  // After every write the writer stores its new length here (nullptr: off).
  void publish_to(std::size_t* counter) {
    counter_ = counter;
    done();
  }
  const std::size_t* counter() const { return counter_; }

  void nil() { put1(0xc0); }
  void boolean(bool b) { put1(b ? 0xc3 : 0xc2); }
  void uint(std::uint64_t v);
  void sint(std::int64_t v);
  void f64(double v);
  void f32(float v);
  void str(std::string_view s);
  void bin(Bytes b);
  void bin_header(std::size_t n);
  void array(std::size_t n);
  void map(std::size_t n);
  // Bytes that already form MessagePack values.
  void raw(Bytes b);

 private:
  void put1(std::uint8_t b) {
    buf_.push_back(b);
    done();
  }
  void header(std::size_t n, std::uint8_t fix, std::size_t fix_max, std::uint8_t m8, std::uint8_t m16,
              std::uint8_t m32);
  void be(std::uint64_t v, int bytes);
  void done() {
    if (counter_) *counter_ = buf_.size();
  }

  std::vector<std::uint8_t> buf_;
  std::size_t* counter_ = nullptr;
  bool named_;
};

enum class Type : std::uint8_t { nil, boolean, uint, sint, f32, f64, str, bin, array, map, ext };

// Rust-compatible description of the first UTF-8 fault in `s`, or empty when
// `s` is valid ("invalid utf-8 sequence of 1 bytes from index 2",
// "incomplete utf-8 byte sequence from index 4").
std::string utf8_error(std::string_view s);

// "string \"abc\"" with the quoting of a debug print.
std::string quoted(std::string_view s);

// The shortest plain decimal text that reads back as `v`, never with an
// exponent, always with a fraction ("1.0", "0.1", "1000000000000000000000.0",
// "NaN", "inf"); as long as the value needs (some 330 characters at most).
std::string float_text(double v);

class Reader {
 public:
  static constexpr unsigned DEPTH = 1024;

  explicit Reader(Bytes in, unsigned depth = DEPTH)
      : p_(in.data()), begin_(in.data()), end_(in.data() + in.size()), max_depth_(depth) {}

  std::size_t pos() const { return static_cast<std::size_t>(p_ - begin_); }
  std::size_t remaining() const { return static_cast<std::size_t>(end_ - p_); }
  bool at_end() const { return p_ == end_; }

  // Kind of the next value; fails at the end of the input.
  Type peek() const;
  // What the next value is, for a type error: "integer `5`", "map", ...
  std::string unexpected() const;
  [[noreturn]] void invalid_type(std::string_view expected) const;

  // Consumes a nil if one is next.
  bool nil();
  bool boolean(std::string_view expected = "a boolean");
  // Any integer form whose value lies in [lo, hi]; `what` names the type for
  // the error ("u8", "i32", ...).
  std::uint64_t uint(std::uint64_t hi, std::string_view what);
  std::int64_t sint(std::int64_t lo, std::int64_t hi, std::string_view what);
  // Any number, converted.
  double f64(std::string_view what = "f64");
  // Text from a str or bin value that must be valid UTF-8.
  std::string_view str(std::string_view expected = "a string");
  // Raw bytes of a str or bin value, unchecked.
  Bytes bytes(std::string_view expected);
  Bytes bin(std::string_view expected);

  // Start of an array or map; returns its count. Every enter needs a leave.
  std::size_t enter_array(std::string_view expected);
  std::size_t enter_map(std::string_view expected);
  // Enters whichever container is next (peek first).
  std::size_t enter();
  void leave() { --depth_; }

  // Skips one whole value, nested ones included.
  void skip();

  // The signed value of the next integer and whether it is one.
  bool peek_int(std::int64_t& s, std::uint64_t& u, bool& neg) const;

 private:
  void need(std::size_t n) const;
  std::uint64_t be(int bytes);
  void descend();
  std::size_t length(std::uint8_t m);

  const std::uint8_t* p_;
  const std::uint8_t* begin_;
  const std::uint8_t* end_;
  unsigned max_depth_;
  unsigned depth_ = 0;
};

}  // namespace data::util::msgpack
