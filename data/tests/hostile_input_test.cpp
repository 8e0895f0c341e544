// Input crafted against the decoders: each case is the reproducing input of
// a fault once found, read by both formats where both apply.

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/tests/msgpack_bytes.hpp"

#include "data/src/util/record.hpp"

namespace hostile_input_test {

namespace hostile {

namespace rec = data::util::record;
namespace mp = data::util::msgpack;

// A large element whose smallest form is a few bytes: its payload is one bin
// value (JSON: a string, left empty).
struct Payload {
  static void write(mp::Writer& w, const std::array<std::uint8_t, 1 << 16>& v) { w.bin(v); }
  static void read(mp::Reader& r, std::array<std::uint8_t, 1 << 16>& v) {
    const mp::Bytes b = r.bin("a payload");
    if (b.size() != v.size()) data::util::decode_fail("a payload of the wrong length");
    std::memcpy(v.data(), b.data(), b.size());
  }
  static void write_json(std::string& o, const std::array<std::uint8_t, 1 << 16>&) { o += "\"\""; }
  static void read_json(data::util::json::Cursor& c, std::array<std::uint8_t, 1 << 16>&) { c.str(); }
};

struct Big {
  std::uint32_t id = 0;
  std::array<std::uint8_t, 1 << 16> payload{};
};
constexpr auto record_of(const Big*) {
  return rec::fields("Big", rec::field("id", &Big::id),
                     rec::field("payload", &Big::payload, rec::via<Payload>));
}

}  // namespace hostile

namespace {

namespace rec = data::util::record;
namespace mp = data::util::msgpack;
using hostile::Big;
using testing_bytes::build;
using testing_bytes::Bytes;

using Read = std::function<void(const Bytes&)>;

// "floating point `...`" as the error texts write it, from its digits.
std::string fp(const std::string& digits) { return "invalid type: floating point `" + digits + "`"; }

// 2^256, exactly a double; 78 digits.
const std::string TWO_256 = "115792089237316195423570985008687907853269984665640564039457584007913129639936";
// -1e-300 in plain decimals: 299 zeros after the point, then the digit.
const std::string MINUS_TINY = "-0." + std::string(299, '0') + "1";

TEST(HostileInput, MessagePack) {
  struct Case {
    const char* what;
    Bytes in;
    Read read;
    std::string error;
  };
  const Read as_u32 = [](const Bytes& b) { rec::from_msgpack<std::uint32_t>(b); };
  // An array that claims 4e9 elements, followed by 2 MB of zero bytes.
  Bytes claims_many{0xdd, 0xff, 0xff, 0xff, 0xff};
  claims_many.resize(claims_many.size() + (2 << 20), 0);
  const std::vector<Case> cases = {
      // Texts longer than the 64 bytes the float's text once had.
      {"float too large for a short text", build([](mp::Writer& w) { w.f64(0x1p256); }), as_u32,
       fp(TWO_256 + ".0") + ", expected u32"},
      {"float too small for a short text", build([](mp::Writer& w) { w.f64(-1e-300); }), as_u32,
       fp(MINUS_TINY) + ", expected u32"},
      {"smallest 32-bit float", build([](mp::Writer& w) { w.f32(std::numeric_limits<float>::denorm_min()); }),
       as_u32, fp("0." + std::string(44, '0') + "1401298464324817") + ", expected u32"},
      // Reserving the claimed count at 64 KB an element once asked for 128 GB.
      {"count of large elements", claims_many, [](const Bytes& b) { rec::from_msgpack<std::vector<Big>>(b); },
       "invalid type: integer `0`, expected struct Big"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.read(c.in);
      ADD_FAILURE() << "read succeeded";
    } catch (const data::util::DecodeError& e) {
      EXPECT_EQ(e.what(), c.error);
    }
  }
}

// The bits of a JSON number read as a 32-bit float.
std::uint32_t f32_bits(const std::string& text) {
  const float f = rec::from_json<float>(text);
  std::uint32_t b = 0;
  std::memcpy(&b, &f, 4);
  return b;
}

TEST(HostileInput, Json) {
  struct Case {
    const char* what;
    std::string in;
    Read read;
    std::string error;
  };
  const auto text = [](const Bytes& b) { return std::string(b.begin(), b.end()); };
  const Read as_u32 = [&](const Bytes& b) { rec::from_json<std::uint32_t>(text(b)); };
  const Read as_map = [&](const Bytes& b) { rec::from_json<std::map<std::string, int>>(text(b)); };
  const auto bytes = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
  std::string many = "[";
  for (int i = 0; i < 1000000; ++i) many += "0,";
  many += "0]";
  const std::vector<Case> cases = {
      {"float too large for a short text", TWO_256 + ".0", as_u32,
       fp(TWO_256 + ".0") + ", expected u32 at line 1 column 80"},
      {"float too small for a short text", "-1e-300", as_u32,
       fp(MINUS_TINY) + ", expected u32 at line 1 column 7"},
      // The parser took a NUL for the end of the input.
      {"NUL after the value", std::string("{\"a\":1}\0junk", 12), as_map,
       "trailing characters at line 1 column 7"},
      {"NUL last", std::string("{\"a\":1}\0", 8), as_map, "trailing characters at line 1 column 7"},
      {"NUL after a number", std::string("12\0", 3), as_u32, "trailing characters at line 1 column 2"},
      // Once the parser's own text, echoing the whole million-digit token.
      {"number out of range", "[1e400]", as_u32, "number out of range `1e400` at line 1 column 6"},
      {"long number out of range", std::string(1000000, '7'), as_u32,
       "number out of range `" + std::string(40, '7') + "...` at line 1 column 1000000"},
      {"count of large elements", many, [&](const Bytes& b) { rec::from_json<std::vector<Big>>(text(b)); },
       "invalid type: integer `0`, expected struct Big at line 1 column 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.read(bytes(c.in));
      ADD_FAILURE() << "read succeeded";
    } catch (const data::util::DecodeError& e) {
      EXPECT_EQ(e.what(), c.error);
    }
  }

  // A 32-bit float is rounded once, from the text: through a double, these
  // come out one bit off.
  EXPECT_EQ(f32_bits("7.038531e-26"), 0x15ae43fdu);
  EXPECT_EQ(f32_bits("-7.038531e-26"), 0x95ae43fdu);
  EXPECT_EQ(rec::to_json(0x1.5c87fap-84f), "7.038531e-26");  // the float of bits 0x15ae43fd
  // Past a float's range: infinities and zeros, with their signs.
  EXPECT_EQ(f32_bits("1e39"), 0x7f800000u);
  EXPECT_EQ(f32_bits("-1e39"), 0xff800000u);
  EXPECT_EQ(f32_bits("-1e-50"), 0x80000000u);
  EXPECT_EQ(f32_bits("16777217"), 0x4b800000u);  // integers too: 2^24 + 1 rounds to 2^24
}

}  // namespace

}  // namespace hostile_input_test
