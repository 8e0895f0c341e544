/*
 * Encodes values into MessagePack bytes and reads them back with bounds-checked pulls, plus the
 * text helpers that build decode error messages. Writer methods append a marker and a big-endian
 * body to one byte buffer and then call done, so a published counter holds the length after the
 * last whole value. Reader keeps a cursor between the input's ends. peek and peek_int look at the
 * next marker without moving, and each typed read checks the kind and range before advancing past
 * the value. Containers are read by enter (or enter_array/enter_map), then their items, then
 * leave, which keeps the depth count balanced.
 */
#include "data/src/util/msgpack.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

#include "data/src/util/fatal.hpp"

namespace data::util::msgpack {

// ---------------------------------------------------------------- writer

void Writer::be(std::uint64_t v, int bytes) {
  // Most significant byte first; the cast keeps only the low `bytes` bytes, so be(0x1234, 1)
  // pushes just 0x34.
  for (int i = bytes - 1; i >= 0; --i) buf_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The shortest form wins: 100 is the single byte 0x64, 200 is 0xcc 0xc8, and 70000 is 0xce
// followed by four bytes.
void Writer::uint(std::uint64_t v) {
  if (v < 128) {
    buf_.push_back(static_cast<std::uint8_t>(v));
  } else if (v <= 0xff) {
    buf_.push_back(0xcc);
    be(v, 1);
  } else if (v <= 0xffff) {
    buf_.push_back(0xcd);
    be(v, 2);
  } else if (v <= 0xffffffffu) {
    buf_.push_back(0xce);
    be(v, 4);
  } else {
    buf_.push_back(0xcf);
    be(v, 8);
  }
  done();
}

// Non-negative values go through uint, so they get the same bytes as there. Negative ones store
// the low bytes of their two's complement: -1 is the single byte 0xff and -100 is 0xd0 0x9c.
void Writer::sint(std::int64_t v) {
  if (v >= 0) return uint(static_cast<std::uint64_t>(v));
  const auto u = static_cast<std::uint64_t>(v);
  // From -32 to -1 the low byte itself is the marker, 0xe0 through 0xff.
  if (v >= -32) {
    buf_.push_back(static_cast<std::uint8_t>(u));
  } else if (v >= -128) {
    buf_.push_back(0xd0);
    be(u, 1);
  } else if (v >= -32768) {
    buf_.push_back(0xd1);
    be(u, 2);
  } else if (v >= -2147483648LL) {
    buf_.push_back(0xd2);
    be(u, 4);
  } else {
    buf_.push_back(0xd3);
    be(u, 8);
  }
  done();
}

// The bit pattern is copied out and written high byte first, always as nine bytes, whatever the
// value.
void Writer::f64(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, 8);
  buf_.push_back(0xcb);
  be(bits, 8);
  done();
}

void Writer::f32(float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, 4);
  buf_.push_back(0xca);
  be(bits, 4);
  done();
}

// Picks the shortest length header. The fixed form ORs n into `fix` when n <= fix_max; next is an
// 8-bit form, used only when m8 is non-zero; then come the 16-bit and 32-bit forms. Arrays and
// maps pass m8 = 0, so from 16 up to 65535 items they use the 16-bit form: a 20-element array is
// 0xdc 0x00 0x14. It does not call done; each caller does once the value is whole.
void Writer::header(std::size_t n, std::uint8_t fix, std::size_t fix_max, std::uint8_t m8, std::uint8_t m16,
                    std::uint8_t m32) {
  if (n <= fix_max) {
    buf_.push_back(static_cast<std::uint8_t>(fix | n));
  } else if (m8 != 0 && n <= 0xff) {
    buf_.push_back(m8);
    be(n, 1);
  } else if (n <= 0xffff) {
    buf_.push_back(m16);
    be(n, 2);
  } else {
    // Lengths that need more than 32 bits stop through fatal before anything is written for them.
    if (n > 0xffffffffu) fatal("MessagePack length over 32 bits: " + std::to_string(n));
    buf_.push_back(m32);
    be(n, 4);
  }
}

// Strings use 0xa0 | n up to 31 bytes, then 0xd9, 0xda or 0xdb; the bytes go in as given, with no
// UTF-8 check.
void Writer::str(std::string_view s) {
  header(s.size(), 0xa0, 31, 0xd9, 0xda, 0xdb);
  buf_.insert(buf_.end(), s.begin(), s.end());
  done();
}

// Binary has no fixed form, so lengths up to 255 are written here with 0xc4. Longer ones go to
// header with fix_max 0 and m8 0, which falls through to the 16-bit or 32-bit form.
void Writer::bin_header(std::size_t n) {
  if (n <= 0xff) {
    buf_.push_back(0xc4);
    be(n, 1);
  } else {
    header(n, 0, 0, 0, 0xc5, 0xc6);
  }
  done();
}

void Writer::bin(Bytes b) {
  bin_header(b.size());
  buf_.insert(buf_.end(), b.begin(), b.end());
  done();
}

void Writer::array(std::size_t n) {
  header(n, 0x90, 15, 0, 0xdc, 0xdd);
  done();
}

void Writer::map(std::size_t n) {
  header(n, 0x80, 15, 0, 0xde, 0xdf);
  done();
}

// Appended unchanged; nothing here checks that the bytes form whole values.
void Writer::raw(Bytes b) {
  buf_.insert(buf_.end(), b.begin(), b.end());
  done();
}

// ---------------------------------------------------------------- texts

std::string utf8_error(std::string_view s) {
  const auto* b = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  // The loop moves one code point at a time, and i is always the start of the current sequence,
  // which is the index every message reports.
  std::size_t i = 0;
  auto cont = [](unsigned char c) { return (c & 0xc0) == 0x80; };
  auto bad = [&](std::size_t len) {
    return "invalid utf-8 sequence of " + std::to_string(len) + " bytes from index " + std::to_string(i);
  };
  auto incomplete = [&] { return "incomplete utf-8 byte sequence from index " + std::to_string(i); };
  while (i < n) {
    const unsigned char c = b[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    // Lead bytes 0x80 to 0xc1 and 0xf5 upward start no sequence and fail as a 1-byte fault.
    int width = (c >= 0xc2 && c <= 0xdf)   ? 2
                : (c >= 0xe0 && c <= 0xef) ? 3
                : (c >= 0xf0 && c <= 0xf4) ? 4
                                           : 0;
    if (width == 0) return bad(1);
    // Input that ends inside a sequence is incomplete only once the bytes present have passed
    // their checks; 0xe0 0x80 at the end is still invalid.
    if (i + 1 >= n) return incomplete();
    const unsigned char c1 = b[i + 1];
    if (width == 2) {
      if (!cont(c1)) return bad(1);
    } else if (width == 3) {
      // The second byte's allowed range depends on the lead, which refuses overlong forms (0xe0
      // needs 0xa0 or more) and surrogates (0xed allows at most 0x9f). A bad second byte is
      // reported as a fault of 1 byte, a bad third as 2.
      bool ok = (c == 0xe0 && c1 >= 0xa0 && c1 <= 0xbf) || (c >= 0xe1 && c <= 0xec && cont(c1)) ||
                (c == 0xed && c1 >= 0x80 && c1 <= 0x9f) || (c >= 0xee && cont(c1));
      if (!ok) return bad(1);
      if (i + 2 >= n) return incomplete();
      if (!cont(b[i + 2])) return bad(2);
    } else {
      // For four bytes, 0xf0 needs at least 0x90 and 0xf4 at most 0x8f, which keeps code points
      // between U+10000 and U+10FFFF.
      bool ok = (c == 0xf0 && c1 >= 0x90 && c1 <= 0xbf) || (c >= 0xf1 && c <= 0xf3 && cont(c1)) ||
                (c == 0xf4 && c1 >= 0x80 && c1 <= 0x8f);
      if (!ok) return bad(1);
      if (i + 2 >= n) return incomplete();
      if (!cont(b[i + 2])) return bad(2);
      if (i + 3 >= n) return incomplete();
      if (!cont(b[i + 3])) return bad(3);
    }
    i += static_cast<std::size_t>(width);
  }
  return {};
}

std::string quoted(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          static const char* hex = "0123456789abcdef";
          out += "\\u{";
          if (c >= 16) out += hex[c >> 4];
          out += hex[c & 15];
          out += '}';
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

std::string float_text(double v) {
  // NaN and the infinities are handled first so that NaN has this capitalisation and none of them
  // gets a fraction appended.
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  // Plain decimals of the largest double take 309 digits and of the smallest
  // 2 + 323 + 17: room for a sign and both, so the conversion cannot fail.
  char buf[400];
  // Fixed notation without a precision gives the shortest digits that read back as v, so 0.1 stays
  // 0.1 and 1e21 comes out as a 1 followed by 21 zeros.
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (r.ec != std::errc()) r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string s(buf, r.ptr);
  // Integral results get a fraction, so 12 becomes 12.0.
  if (s.find('.') == std::string::npos) s += ".0";
  return s;
}

// ---------------------------------------------------------------- reader

namespace {

[[noreturn]] void eof() { decode_fail("unexpected end of input"); }

// Ranges are tested first: 0x00-0x7f positive fixint, 0x80-0x8f fixmap, 0x90-0x9f fixarray,
// 0xa0-0xbf fixstr and 0xe0-0xff negative fixint. The switch then covers 0xc0 to 0xdf, where 0xc1
// is the only byte left for the default.
Type type_of(std::uint8_t m) {
  if (m <= 0x7f) return Type::uint;
  if (m <= 0x8f) return Type::map;
  if (m <= 0x9f) return Type::array;
  if (m <= 0xbf) return Type::str;
  if (m >= 0xe0) return Type::sint;
  switch (m) {
    case 0xc0:
      return Type::nil;
    case 0xc2:
    case 0xc3:
      return Type::boolean;
    case 0xc4:
    case 0xc5:
    case 0xc6:
      return Type::bin;
    case 0xc7:
    case 0xc8:
    case 0xc9:
    case 0xd4:
    case 0xd5:
    case 0xd6:
    case 0xd7:
    case 0xd8:
      return Type::ext;
    case 0xca:
      return Type::f32;
    case 0xcb:
      return Type::f64;
    case 0xcc:
    case 0xcd:
    case 0xce:
    case 0xcf:
      return Type::uint;
    case 0xd0:
    case 0xd1:
    case 0xd2:
    case 0xd3:
      return Type::sint;
    case 0xd9:
    case 0xda:
    case 0xdb:
      return Type::str;
    case 0xdc:
    case 0xdd:
      return Type::array;
    case 0xde:
    case 0xdf:
      return Type::map;
    default:
      decode_fail("invalid MessagePack marker 0xc1");
  }
}

// Big-endian load of n bytes with no bounds check; each caller checks the remaining length first.
std::uint64_t load_be(const std::uint8_t* p, int n) {
  std::uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

void Reader::need(std::size_t n) const {
  if (static_cast<std::size_t>(end_ - p_) < n) eof();
}

// Reads the body of a value whose marker the caller has already stepped over.
std::uint64_t Reader::be(int bytes) {
  need(static_cast<std::size_t>(bytes));
  std::uint64_t v = load_be(p_, bytes);
  p_ += bytes;
  return v;
}

Type Reader::peek() const {
  if (p_ == end_) eof();
  return type_of(*p_);
}

// Decodes without moving the cursor. Unsigned forms set u and leave s as the caller set it. Signed
// forms set s and neg, and copy a non-negative value to u as well, so callers treat `neg && s < 0`
// as the only truly negative case: 0xd0 0x05 gives s = 5, neg = true, u = 5. Returns false for any
// marker that is not an integer.
bool Reader::peek_int(std::int64_t& s, std::uint64_t& u, bool& neg) const {
  if (p_ == end_) eof();
  const std::uint8_t m = *p_;
  auto body = [&](int n) {
    if (static_cast<std::size_t>(end_ - p_) < static_cast<std::size_t>(n) + 1) eof();
    return load_be(p_ + 1, n);
  };
  neg = false;
  if (m <= 0x7f) {
    u = m;
  } else if (m >= 0xe0) {
    s = static_cast<std::int8_t>(m);
    neg = true;
  } else if (m >= 0xcc && m <= 0xcf) {
    // 1 << (m - 0xcc) maps 0xcc..0xcf to bodies of 1, 2, 4 and 8 bytes.
    u = body(1 << (m - 0xcc));
  } else if (m >= 0xd0 && m <= 0xd3) {
    const int n = 1 << (m - 0xd0);
    const std::uint64_t raw = body(n);
    switch (n) {
      case 1:
        // Casting through the narrow signed type sign-extends, so 0xd0 0xff gives -1.
        s = static_cast<std::int8_t>(raw);
        break;
      case 2:
        s = static_cast<std::int16_t>(raw);
        break;
      case 4:
        s = static_cast<std::int32_t>(raw);
        break;
      default:
        s = static_cast<std::int64_t>(raw);
    }
    neg = true;  // signed encoding; the caller checks the sign
  } else {
    return false;
  }
  if (neg && s >= 0) {
    u = static_cast<std::uint64_t>(s);
  }
  return true;
}

// Describes the next value without consuming it. A string is read through a copy of the reader so
// the cursor stays put, and a string that is not valid UTF-8 is described as a byte array.
std::string Reader::unexpected() const {
  const Type t = peek();
  switch (t) {
    case Type::nil:
      return "unit value";
    case Type::boolean:
      return std::string("boolean `") + (*p_ == 0xc3 ? "true" : "false") + "`";
    case Type::uint:
    case Type::sint: {
      std::int64_t s = 0;
      std::uint64_t u = 0;
      bool neg = false;
      // The result is ignored because peek has already shown an integer marker.
      peek_int(s, u, neg);
      return "integer `" + (neg ? std::to_string(s) : std::to_string(u)) + "`";
    }
    case Type::f32:
    case Type::f64: {
      const int n = t == Type::f32 ? 4 : 8;
      if (static_cast<std::size_t>(end_ - p_) < static_cast<std::size_t>(n) + 1) eof();
      const std::uint64_t bits = load_be(p_ + 1, n);
      double v;
      if (n == 4) {
        float f;
        const auto b32 = static_cast<std::uint32_t>(bits);
        std::memcpy(&f, &b32, 4);
        v = f;
      } else {
        std::memcpy(&v, &bits, 8);
      }
      return "floating point `" + float_text(v) + "`";
    }
    case Type::str: {
      Reader copy = *this;
      Bytes b = copy.bytes("a string");
      std::string_view s(reinterpret_cast<const char*>(b.data()), b.size());
      if (!utf8_error(s).empty()) return "byte array";
      return "string " + quoted(s);
    }
    case Type::bin:
      return "byte array";
    case Type::array:
      return "sequence";
    case Type::map:
      return "map";
    case Type::ext:
      return "newtype struct";
  }
  return "value";
}

void Reader::invalid_type(std::string_view expected) const {
  decode_fail("invalid type: " + unexpected() + ", expected " + std::string(expected));
}

// Unlike the other reads, returns false at the end of the input instead of failing.
bool Reader::nil() {
  if (p_ != end_ && *p_ == 0xc0) {
    ++p_;
    return true;
  }
  return false;
}

bool Reader::boolean(std::string_view expected) {
  if (peek() != Type::boolean) invalid_type(expected);
  // Any marker other than 0xc3 here is 0xc2, since peek has vouched for a boolean.
  return *p_++ == 0xc3;
}

namespace {
std::size_t int_size(std::uint8_t m) {
  if (m <= 0x7f || m >= 0xe0) return 1;
  if (m >= 0xcc && m <= 0xcf) return 1 + (std::size_t{1} << (m - 0xcc));
  return 1 + (std::size_t{1} << (m - 0xd0));
}
}  // namespace

// The cursor advances only after the kind and range checks pass. Any integer form is accepted, so
// a non-negative value written in a signed form, such as 0xd0 0x05, reads as 5.
std::uint64_t Reader::uint(std::uint64_t hi, std::string_view what) {
  std::int64_t s = 0;
  std::uint64_t u = 0;
  bool neg = false;
  if (!peek_int(s, u, neg)) invalid_type(what);
  if (neg && s < 0)
    decode_fail("invalid value: integer `" + std::to_string(s) + "`, expected " + std::string(what));
  if (u > hi)
    decode_fail("invalid value: integer `" + std::to_string(u) + "`, expected " + std::string(what));
  p_ += int_size(*p_);
  return u;
}

// Non-negative values of either form are checked against hi through u, and negative ones against
// lo. With lo -128 and hi 127, 0xcc 0xc8 (200) fails and 0xd0 0x80 (-128) passes.
std::int64_t Reader::sint(std::int64_t lo, std::int64_t hi, std::string_view what) {
  std::int64_t s = 0;
  std::uint64_t u = 0;
  bool neg = false;
  if (!peek_int(s, u, neg)) invalid_type(what);
  if (!neg || s >= 0) {
    if (u > static_cast<std::uint64_t>(hi))
      decode_fail("invalid value: integer `" + std::to_string(u) + "`, expected " + std::string(what));
    s = static_cast<std::int64_t>(u);
  } else if (s < lo) {
    decode_fail("invalid value: integer `" + std::to_string(s) + "`, expected " + std::string(what));
  }
  p_ += int_size(*p_);
  return s;
}

// Floats of either width come back as doubles; integers are converted, which rounds magnitudes
// beyond 2^53.
double Reader::f64(std::string_view what) {
  const Type t = peek();
  if (t == Type::f64 || t == Type::f32) {
    ++p_;
    if (t == Type::f64) {
      const std::uint64_t bits = be(8);
      double v;
      std::memcpy(&v, &bits, 8);
      return v;
    }
    const auto bits = static_cast<std::uint32_t>(be(4));
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
  std::int64_t s = 0;
  std::uint64_t u = 0;
  bool neg = false;
  if (!peek_int(s, u, neg)) invalid_type(what);
  p_ += int_size(*p_);
  return (neg && s < 0) ? static_cast<double>(s) : static_cast<double>(u);
}

// Called for a str, bin, array or map marker after the cursor has stepped past it; the default
// serves 0xc6, 0xdb, 0xdd and 0xdf, the 32-bit forms.
std::size_t Reader::length(std::uint8_t m) {
  switch (m) {
    case 0xc4:
    case 0xd9:
      return be(1);
    case 0xc5:
    case 0xda:
    case 0xdc:
    case 0xde:
      return be(2);
    default:
      return be(4);
  }
}

// The span points into the input, so it stays valid only as long as that buffer does. For 0xa3 the
// length, 3, comes from the marker itself; need makes sure the n bytes exist before the span is
// formed.
Bytes Reader::bytes(std::string_view expected) {
  const Type t = peek();
  if (t != Type::str && t != Type::bin) invalid_type(expected);
  const std::uint8_t m = *p_++;
  const std::size_t n = (m >= 0xa0 && m <= 0xbf) ? (m & 0x1f) : length(m);
  need(n);
  Bytes out(p_, n);
  p_ += n;
  return out;
}

Bytes Reader::bin(std::string_view expected) {
  if (peek() != Type::bin) invalid_type(expected);
  return bytes(expected);
}

// On invalid UTF-8 the cursor goes back to the value's marker before the failure is raised.
std::string_view Reader::str(std::string_view expected) {
  const std::uint8_t* start = p_;
  Bytes b = bytes(expected);
  std::string_view s(reinterpret_cast<const char*>(b.data()), b.size());
  if (!utf8_error(s).empty()) {
    p_ = start;
    decode_fail("invalid value: byte array, expected " + std::string(expected));
  }
  return s;
}

void Reader::descend() {
  // The outermost container is level 1; level `max_depth_` is refused.
  if (depth_ + 1 >= max_depth_) decode_fail("depth limit exceeded");
  // With the default DEPTH of 1024, depth_ can reach at most 1023.
  ++depth_;
}

std::size_t Reader::enter_array(std::string_view expected) {
  if (peek() != Type::array) invalid_type(expected);
  return enter();
}

std::size_t Reader::enter_map(std::string_view expected) {
  if (peek() != Type::map) invalid_type(expected);
  return enter();
}

// The depth check runs before the marker is consumed, so a refused container leaves the cursor on
// its marker. Fix forms carry the count in the low four bits, so 0x93 is a 3-item array.
std::size_t Reader::enter() {
  const std::uint8_t m = peek() == Type::array || peek() == Type::map ? *p_ : 0;
  if (m == 0) invalid_type("a sequence or map");
  descend();
  ++p_;
  if ((m >= 0x80 && m <= 0x9f)) return m & 0x0f;
  return length(m);
}

// Moves past one value without decoding it, checking that every byte it spans exists.
void Reader::skip() {
  const Type t = peek();
  const std::uint8_t m = *p_;
  switch (t) {
    case Type::nil:
    case Type::boolean:
      ++p_;
      return;
    case Type::uint:
    case Type::sint:
      need(int_size(m));
      p_ += int_size(m);
      return;
    case Type::f32:
      need(5);
      p_ += 5;
      return;
    case Type::f64:
      need(9);
      p_ += 9;
      return;
    case Type::str:
    case Type::bin:
      bytes("any value");
      return;
    // Ext values carry a type byte before their data, hence n + 1. Fixext 0xd4 to 0xd8 hold 1, 2,
    // 4, 8 or 16 data bytes, while 0xc7, 0xc8 and 0xc9 read a 1-, 2- or 4-byte length first.
    case Type::ext: {
      ++p_;
      std::size_t n;
      if (m >= 0xd4 && m <= 0xd8) {
        n = std::size_t{1} << (m - 0xd4);
      } else {
        n = static_cast<std::size_t>(be(m == 0xc7 ? 1 : m == 0xc8 ? 2 : 4));
      }
      need(n + 1);
      p_ += n + 1;
      return;
    }
    case Type::array:
    case Type::map: {
      // Nested containers recurse through enter, so the depth limit bounds the recursion; a map's
      // count is of pairs, hence two skips per item.
      std::size_t n = enter();
      // A count larger than the bytes left fails at the end of the input.
      const std::size_t items = t == Type::map ? 2 : 1;
      for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t k = 0; k < items; ++k) skip();
      }
      leave();
      return;
    }
  }
}

}  // namespace data::util::msgpack
