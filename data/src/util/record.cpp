/*
 * Shared helpers for reading records. They phrase the expectation messages of decode errors, turn
 * bytes lossily into UTF-8, give the JSON codecs of the scalar types, and re-encode a MessagePack
 * bin value as an array of byte integers.
 */
#include "data/src/util/record.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace data::util::record {

// Picks the noun by count: with_elements("tuple", 1) gives "tuple with 1 element", and with 2 it
// gives "tuple with 2 elements".
std::string with_elements(std::string_view what, std::size_t n) {
  return std::string(what) + " with " + std::to_string(n) + (n == 1 ? " element" : " elements");
}

// The names are backtick-quoted and comma-separated, so a and b give "one of `a`, `b`"; n = 0
// leaves just "one of ".
std::string one_of(const std::string_view* names, std::size_t n) {
  std::string out = "one of ";
  for (std::size_t i = 0; i < n; ++i) {
    if (i) out += ", ";
    out += '`';
    out += names[i];
    out += '`';
  }
  return out;
}

// Replaces each faulty stretch with the UTF-8 replacement character and keeps the rest, reading
// the fault's position and width back out of utf8_error's message. For the bytes 61 ff 62 the
// message names 1 byte from index 1, so the result is a, the replacement, then b.
std::string lossy(std::string_view bytes) {
  std::string out;
  while (!bytes.empty()) {
    const std::string err = msgpack::utf8_error(bytes);
    if (err.empty()) {
      out += bytes;
      break;
    }
    // "... from index N" gives the valid prefix; "sequence of K bytes" its fault.
    const std::size_t valid = std::stoul(err.substr(err.rfind(' ') + 1));
    // An incomplete sequence only occurs at the end, so everything left is dropped and the loop
    // ends.
    std::size_t bad = bytes.size() - valid;  // incomplete: the rest
    // Offset 26 is the length of that prefix, so stoul reads the byte count that follows it.
    if (err.rfind("invalid utf-8 sequence of ", 0) == 0) bad = std::stoul(err.substr(26));
    out += bytes.substr(0, valid);
    out += "\xEF\xBF\xBD";
    bytes.remove_prefix(valid + bad);
  }
  return out;
}

void fail_length(std::size_t expected) {
  decode_fail("array had incorrect length, expected " + std::to_string(expected));
}

// ---------------------------------------------------------------- JSON of the scalars

void Codec<bool>::write_json(std::string& o, bool v) { o += v ? "true" : "false"; }
void Codec<bool>::read_json(json::Cursor& c, bool& v) { v = c.boolean(); }
nlohmann::json Codec<bool>::to_value(bool v) { return v; }

void Codec<double>::write_json(std::string& o, double v) { json::write_f64(o, v); }
void Codec<double>::read_json(json::Cursor& c, double& v) { v = c.f64("f64"); }
nlohmann::json Codec<double>::to_value(double v) { return json::f64_value(v); }

void Codec<float>::write_json(std::string& o, float v) { json::write_f32(o, v); }
void Codec<float>::read_json(json::Cursor& c, float& v) { v = c.f32("f32"); }
nlohmann::json Codec<float>::to_value(float v) { return json::f64_value(v); }

void Codec<std::string>::write_json(std::string& o, const std::string& v) { json::write_str(o, v); }
void Codec<std::string>::read_json(json::Cursor& c, std::string& v) { v = c.str(); }
nlohmann::json Codec<std::string>::to_value(const std::string& v) { return v; }

void Codec<std::string_view>::write_json(std::string& o, std::string_view v) { json::write_str(o, v); }
nlohmann::json Codec<std::string_view>::to_value(std::string_view v) { return std::string(v); }

// Copies at most `limit` bytes of a bin value into a MessagePack array of unsigned integers; bytes
// past the limit are dropped. The reservation covers the worst case: a 5-byte array header and 2
// bytes per element, since values from 128 to 255 take 0xcc plus one byte.
std::vector<std::uint8_t> bin_as_array(msgpack::Reader& r, std::size_t limit) {
  const msgpack::Bytes b = r.bin("a sequence");
  const std::size_t n = std::min(b.size(), limit);
  msgpack::Writer w;
  w.reserve(5 + 2 * n);
  w.array(n);
  for (std::size_t i = 0; i < n; ++i) w.uint(b[i]);
  return w.take();
}

}  // namespace data::util::record
