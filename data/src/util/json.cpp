/*
 * Parses JSON text into the flat node list of a Doc, reads that list back through a Cursor, and
 * appends compact JSON text for the record writers. Doc::parse drives nlohmann's SAX parser
 * through CountingIter, whose increments publish how far the parser has read, so Builder can stamp
 * each value with its end offset. Builder appends one Node per SAX event in document order and
 * keeps a stack of open containers, so each close can fill in its subtree size and end.
 * Doc::from_value builds the same layout from an nlohmann tree, without positions. A Cursor walks
 * the nodes by index; each read checks the type, advances, and reports failures through
 * decode_fail with a position from where.
 */
#include "data/src/util/json.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <system_error>

#include <nlohmann/json.hpp>

#include "data/src/util/msgpack.hpp"

namespace data::util::json {

namespace {

// Hands the parser one character at a time and tells the document builder
// how far the parser has read, which is the position of each event.
struct CountingIter {
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  // p is the next character to hand out; seen points at one pointer shared by every copy of the
  // iterator, so the builder sees the parser's progress wherever the parser keeps its copy.
  const char* p = nullptr;
  const char** seen = nullptr;

  reference operator*() const { return *p; }
  CountingIter& operator++() {
    ++p;
    *seen = p;
    return *this;
  }
  // The returned copy still holds the old position, but the shared pointer already shows the new
  // one, as pre-increment would.
  CountingIter operator++(int) {
    CountingIter old = *this;
    ++*this;
    return old;
  }
  // Only positions are compared, so iteration ends exactly at the end of the text.
  bool operator==(const CountingIter& o) const { return p == o.p; }
  bool operator!=(const CountingIter& o) const { return p != o.p; }
};

// Whether rounding `d` (the double nearest to some decimal x) to a float may
// give another float than rounding x itself. The double lies on the nearest
// side of every float midpoint that x does, unless it is that midpoint: then
// only x's text tells which way to round. Values past a float's range too.
bool f32_tie(double d) {
  // Magnitudes past float's largest value go on to be read from the token text.
  if (!(std::fabs(d) <= std::numeric_limits<float>::max())) return true;
  const float f = static_cast<float>(d);
  // A double that is itself a float rounds to that float, whatever its text was.
  if (static_cast<double>(f) == d) return false;
  // f is d rounded to the nearest float, and g is the float on d's other side, so d lies between
  // them. For d = 1 + 2^-24, f is 1 (ties go to even) and g is 1 + 2^-23, and their midpoint
  // equals d, so this is a tie.
  const float g = std::nextafter(f, d > static_cast<double>(f) ? std::numeric_limits<float>::infinity()
                                                               : -std::numeric_limits<float>::infinity());
  return (static_cast<double>(f) + static_cast<double>(g)) / 2 == d;  // exact: 26 bits at most
}

// The characters a JSON number token can hold, used to tell whether the last character read still
// belonged to the number.
bool number_char(char c) {
  return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
}

}  // namespace

// The SAX handler passed to nlohmann. A callback that returns false stops the parse; error then
// holds the message, or stays empty when only the parser's false result tells of the failure.
class Builder {
 public:
  using json_t = nlohmann::json;
  using number_integer_t = json_t::number_integer_t;
  using number_unsigned_t = json_t::number_unsigned_t;
  using number_float_t = json_t::number_float_t;
  using string_t = json_t::string_t;
  using binary_t = json_t::binary_t;

  // Offsets are *seen minus text.data(), so seen must point at the pointer the CountingIter pair
  // updates.
  Builder(Doc& doc, std::string_view text, const char* const* seen) : doc_(doc), text_(text), seen_(seen) {}

  // Empty while parsing succeeds; Doc::parse reports it in preference to a generic message.
  std::string error;

  bool null() { return leaf(Type::null); }
  bool boolean(bool v) {
    Node& n = add(Type::boolean, offset());
    n.b = v;
    return true;
  }
  bool number_integer(number_integer_t v) {
    // A value that is not negative is stored as uint, the same type number_unsigned gives, so one
    // integer has one type whichever callback delivered it.
    Node& n = add(v < 0 ? Type::sint : Type::uint, number_end());
    n.bits = static_cast<std::uint64_t>(v);
    return true;
  }
  bool number_unsigned(number_unsigned_t v) {
    Node& n = add(Type::uint, number_end());
    n.bits = v;
    return true;
  }
  bool number_float(number_float_t v, const string_t& token) {
    // A token too large for a double would arrive here non-finite; it is refused rather than
    // stored.
    if (!std::isfinite(v)) {
      error = out_of_range(token);
      return false;
    }
    // Where rounding the double to a float would round a second time, the
    // text is kept, for a 32-bit float to be read from it.
    const bool tie = f32_tie(v);
    const std::uint32_t at = tie ? doc_.add_text(token) : 0;
    Node& n = add(Type::f64, number_end());
    n.set_d(v);
    n.a = at;
    // With no tie, a and z stay 0, so the node's text is empty and Cursor::f32 rounds the double
    // instead.
    n.z = tie ? static_cast<std::uint32_t>(token.size()) : 0;
    return true;
  }
  bool string(string_t& v) {
    const std::uint32_t at = doc_.add_text(v);
    Node& n = add(Type::str, offset());
    n.a = at;
    n.z = static_cast<std::uint32_t>(v.size());
    return true;
  }
  // Returning false without setting error ends in the "malformed JSON" message.
  bool binary(binary_t&) { return false; }  // not produced by JSON text
  bool start_object(std::size_t) { return open(Type::object); }
  bool start_array(std::size_t) { return open(Type::array); }
  // Object members are counted here, once per key. The key node is pushed directly rather than
  // through add, so it never counts as an array element.
  bool key(string_t& k) {
    doc_.nodes_[stack_.back()].a++;
    Node n;
    n.type = Type::str;
    n.end = offset();
    n.a = doc_.add_text(k);
    n.z = static_cast<std::uint32_t>(k.size());
    doc_.nodes_.push_back(std::move(n));
    return true;
  }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool parse_error(std::size_t, const std::string& token, const nlohmann::detail::exception& ex) {
    // An error the builder already recorded is kept as the first one.
    if (!error.empty()) return false;
    if (ex.id == NUMBER_OVERFLOW) {
      error = out_of_range(token);
      return false;
    }
    const std::uint32_t off = offset();
    // A finished top-level value with nothing left open means the failure lies after it. The
    // parser has already consumed the offending character, so the position steps back one: in "[]
    // x" the offset is 4 and 3 is reported.
    if (!doc_.nodes_.empty() && stack_.empty()) {
      error = "trailing characters" + doc_.where(off > 0 ? off - 1 : 0);
      return false;
    }
    // nlohmann: "[json.exception.parse_error.101] parse error at line 1, column 5: <what>"
    std::string what = ex.what();
    // Keeps only nlohmann's description after the first ": " and adds this document's own
    // position.
    const auto colon = what.find(": ");
    const std::string detail = colon == std::string::npos ? what : what.substr(colon + 2);
    error = detail + doc_.where(off);
    return false;
  }

 private:
  // nlohmann's "number overflow parsing '<the whole token>'".
  static constexpr int NUMBER_OVERFLOW = 406;
  // Longer tokens are cut to this many characters and "..." is appended.
  static constexpr std::size_t TOKEN_SHOWN = 40;

  // "number out of range `1e999` at line 1 column 6", the token cut short.
  std::string out_of_range(std::string_view token) const {
    std::string shown(token.substr(0, TOKEN_SHOWN));
    if (token.size() > TOKEN_SHOWN) shown += "...";
    return "number out of range `" + shown + "`" + doc_.where(number_end());
  }

  // Characters the parser has consumed so far, as published through seen.
  std::uint32_t offset() const { return static_cast<std::uint32_t>(*seen_ - text_.data()); }
  // The parser reads one character past a number unless the text ends there.
  std::uint32_t number_end() const {
    std::uint32_t off = offset();
    // In "[12]" the parser reads ']' to see that the number has ended, so offset is 4; ']' is not
    // a number character, and the end becomes 3, just after "12". At the end of the text "12",
    // offset 2 stays 2.
    if (off > 0 && !number_char(text_[off - 1])) --off;
    return off;
  }
  Node& add(Type t, std::uint32_t end) {
    // Arrays count elements as they are added; objects count in key instead, so a member value is
    // not counted twice.
    if (!stack_.empty() && doc_.nodes_[stack_.back()].type == Type::array) doc_.nodes_[stack_.back()].a++;
    Node n;
    n.type = t;
    n.end = end;
    doc_.nodes_.push_back(std::move(n));
    return doc_.nodes_.back();
  }
  bool leaf(Type t) {
    add(t, offset());
    return true;
  }
  bool open(Type t) {
    // At most 127 containers may be open at once: the 128th opening makes the stack size plus one
    // reach DEPTH.
    if (stack_.size() + 1 >= Doc::DEPTH) {
      error = "recursion limit exceeded" + doc_.where(offset());
      return false;
    }
    // The end offset is a placeholder until close sets it.
    add(t, 0);
    // The stack holds indices, not references, because push_back may reallocate nodes_.
    stack_.push_back(static_cast<std::uint32_t>(doc_.nodes_.size() - 1));
    return true;
  }
  bool close() {
    Node& n = doc_.nodes_[stack_.back()];
    // The size runs from the container to the last node added, itself included. For "[1,[2]]" the
    // nodes are array, 1, array, 2; the inner close gives 4 - 2 = 2 and the outer 4 - 0 = 4, which
    // span and Cursor::skip use to jump over a subtree.
    n.z = static_cast<std::uint32_t>(doc_.nodes_.size() - stack_.back());
    n.end = offset();
    stack_.pop_back();
    return true;
  }

  Doc& doc_;
  std::string_view text_;
  const char* const* seen_;
  std::vector<std::uint32_t> stack_;
};

std::uint32_t Doc::add_text(std::string_view s) {
  // Pool offsets and lengths are stored as 32-bit values.
  if (pool_.size() + s.size() >= 0xffffffffu) decode_fail("JSON text too long");
  const auto at = static_cast<std::uint32_t>(pool_.size());
  pool_ += s;
  return at;
}

Doc Doc::parse(std::string_view text) {
  // Offsets into the text are stored as 32-bit values too.
  if (text.size() >= 0xffffffffu) decode_fail("JSON text too long");
  Doc d;
  // Every value takes at least one byte of text, and most take several.
  d.nodes_.reserve(text.size() / 6 + 1);  // address space only until touched
  d.pool_.reserve(text.size() / 2 + 1);
  d.positions_ = true;
  // The offset of each line's first character, which where binary-searches.
  d.line_starts_.push_back(0);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') d.line_starts_.push_back(static_cast<std::uint32_t>(i + 1));
  }
  const char* seen = text.data();
  Builder b(d, text, &seen);
  CountingIter first{text.data(), &seen};
  CountingIter last{text.data() + text.size(), &seen};
  // The fifth argument (true) makes the parser require that nothing but white space follows the
  // value; the sixth (false) leaves comments refused.
  const bool ok =
      nlohmann::json::sax_parse(first, last, &b, nlohmann::json::input_format_t::json, true, false);
  if (!b.error.empty()) decode_fail(b.error);
  // An empty text or one holding only white space also ends here, with no nodes.
  if (!ok || d.nodes_.empty())
    decode_fail("malformed JSON" + d.where(static_cast<std::uint32_t>(seen - text.data())));
  // The parser takes a NUL byte for the end of the input; nothing may follow
  // the value, a NUL included. (Inside a string a NUL is already refused.)
  if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos)
    decode_fail("trailing characters" + d.where(static_cast<std::uint32_t>(nul)));
  return d;
}

namespace {
// Appends v in the order Builder uses: the node, then its children, each object member being a key
// node followed by its value. depth counts the containers above v.
void add_value(Doc& doc, std::vector<Node>& out, const nlohmann::json& v, unsigned depth) {
  Node n;
  const std::size_t at = out.size();
  switch (v.type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded:
      n.type = Type::null;
      break;
    case nlohmann::json::value_t::boolean:
      n.type = Type::boolean;
      n.b = v.get<bool>();
      break;
    case nlohmann::json::value_t::number_unsigned:
      n.type = Type::uint;
      n.bits = v.get<std::uint64_t>();
      break;
    case nlohmann::json::value_t::number_integer:
      n.bits = static_cast<std::uint64_t>(v.get<std::int64_t>());
      // Only negative values become sint, as in Builder::number_integer.
      n.type = n.i() < 0 ? Type::sint : Type::uint;
      break;
    case nlohmann::json::value_t::number_float:
      // As from text: a value built in memory may hold what no JSON text can,
      // and a non-finite number would be written back as null.
      if (!std::isfinite(v.get<double>())) decode_fail("number out of range");
      n.type = Type::f64;
      n.set_d(v.get<double>());
      break;
    case nlohmann::json::value_t::string:
      n.type = Type::str;
      n.z = static_cast<std::uint32_t>(v.get_ref<const std::string&>().size());
      n.a = doc.add_text(v.get_ref<const std::string&>());
      break;
    case nlohmann::json::value_t::binary:
      decode_fail("invalid type: byte array, expected a JSON value");
    case nlohmann::json::value_t::array:
    case nlohmann::json::value_t::object:
      // The same limit as Builder::open: containers at depths 0 to 126.
      if (depth + 1 >= Doc::DEPTH) decode_fail("recursion limit exceeded");
      n.type = v.is_array() ? Type::array : Type::object;
      n.a = static_cast<std::uint32_t>(v.size());
      break;
  }
  out.push_back(std::move(n));
  if (v.is_array()) {
    for (const auto& e : v) add_value(doc, out, e, depth + 1);
  } else if (v.is_object()) {
    for (auto it = v.begin(); it != v.end(); ++it) {
      Node k;
      k.type = Type::str;
      k.z = static_cast<std::uint32_t>(it.key().size());
      k.a = doc.add_text(it.key());
      out.push_back(std::move(k));
      add_value(doc, out, it.value(), depth + 1);
    }
  }
  // Indexed rather than held by reference, since the recursive calls may reallocate out. Setting z
  // after the children matches Builder::close.
  if (out[at].container()) out[at].z = static_cast<std::uint32_t>(out.size() - at);
}
}  // namespace

Doc Doc::from_value(const nlohmann::json& v) {
  Doc d;
  add_value(d, d.nodes_, v, 0);
  return d;
}

std::string Doc::where(std::uint32_t offset) const {
  if (!positions_) return {};
  auto it = std::upper_bound(line_starts_.begin(), line_starts_.end(), offset);
  const std::size_t line = static_cast<std::size_t>(it - line_starts_.begin());
  // it - 1 is valid because line_starts_ begins with 0, which is at most any offset.
  const std::uint32_t col = offset - *(it - 1);
  return " at line " + std::to_string(line) + " column " + std::to_string(col);
}

// ---------------------------------------------------------------- cursor

void Cursor::fail(const std::string& text) const { fail_at(text, at_end() ? 0 : node().end); }

void Cursor::fail_at(const std::string& text, std::uint32_t offset) const {
  decode_fail(text + doc_->where(offset));
}

// Describes the current value for "invalid type" messages, such as "integer `5`" or "map".
std::string Cursor::unexpected() const {
  const Node& n = node();
  switch (n.type) {
    case Type::null:
      return "null";
    case Type::boolean:
      return std::string("boolean `") + (n.b ? "true" : "false") + "`";
    case Type::uint:
      return "integer `" + std::to_string(n.u()) + "`";
    case Type::sint:
      return "integer `" + std::to_string(n.i()) + "`";
    case Type::f64:
      return "floating point `" + msgpack::float_text(n.d()) + "`";
    case Type::str:
      return "string " + msgpack::quoted(doc_->text(n));
    case Type::array:
      return "sequence";
    case Type::object:
      return "map";
  }
  return "value";
}

void Cursor::invalid_type(std::string_view expected) const {
  fail("invalid type: " + unexpected() + ", expected " + std::string(expected));
}

bool Cursor::null() {
  if (node().type == Type::null) {
    ++i_;
    return true;
  }
  return false;
}

bool Cursor::boolean(std::string_view expected) {
  if (node().type != Type::boolean) invalid_type(expected);
  return doc_->nodes()[i_++].b;
}

// A sint node is negative by construction, so it is reported as an invalid value, not an invalid
// type; so is a uint above hi. With hi 255, a 300 gives "invalid value: integer `300`".
std::uint64_t Cursor::uint(std::uint64_t hi, std::string_view what) {
  const Node& n = node();
  if (n.type == Type::sint)
    fail("invalid value: integer `" + std::to_string(n.i()) + "`, expected " + std::string(what));
  if (n.type != Type::uint) invalid_type(what);
  if (n.u() > hi)
    fail("invalid value: integer `" + std::to_string(n.u()) + "`, expected " + std::string(what));
  ++i_;
  return n.u();
}

// A uint node is non-negative and is checked only against hi; a sint node is negative and is
// checked only against lo.
std::int64_t Cursor::sint(std::int64_t lo, std::int64_t hi, std::string_view what) {
  const Node& n = node();
  if (n.type == Type::uint) {
    if (n.u() > static_cast<std::uint64_t>(hi))
      fail("invalid value: integer `" + std::to_string(n.u()) + "`, expected " + std::string(what));
    ++i_;
    return static_cast<std::int64_t>(n.u());
  }
  if (n.type != Type::sint) invalid_type(what);
  if (n.i() < lo)
    fail("invalid value: integer `" + std::to_string(n.i()) + "`, expected " + std::string(what));
  ++i_;
  return n.i();
}

// Any number is accepted; integers above 2^53 in magnitude round to the nearest double.
double Cursor::f64(std::string_view what) {
  const Node& n = node();
  double v;
  switch (n.type) {
    case Type::uint:
      v = static_cast<double>(n.u());
      break;
    case Type::sint:
      v = static_cast<double>(n.i());
      break;
    case Type::f64:
      v = n.d();
      break;
    default:
      invalid_type(what);
  }
  ++i_;
  return v;
}

float Cursor::f32(std::string_view what) {
  const Node& n = node();
  switch (n.type) {
    case Type::uint:
      ++i_;
      return static_cast<float>(n.u());
    case Type::sint:
      ++i_;
      return static_cast<float>(n.i());
    case Type::f64:
      break;
    default:
      invalid_type(what);
  }
  ++i_;
  const double d = n.d();
  // The token is present only when f32_tie held while parsing.
  const std::string_view token = doc_->text(n);
  if (!token.empty()) {
    float f = 0;
    // Rounding the decimal text straight to a float avoids the double rounding; if from_chars
    // fails, the double is used.
    const auto r = std::from_chars(token.data(), token.data() + token.size(), f);
    if (r.ec == std::errc() && r.ptr == token.data() + token.size()) return f;
  }
  // Past a float's range, the rounding goes to infinity; elsewhere the
  // double rounds as its text would (see f32_tie).
  if (std::fabs(d) > std::numeric_limits<float>::max()) {
    return std::signbit(d) ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
  }
  return static_cast<float>(d);
}

// The view points into the document's pool and is valid while the Doc lives.
std::string_view Cursor::str(std::string_view expected) {
  if (node().type != Type::str) invalid_type(expected);
  return doc_->text(doc_->nodes()[i_++]);
}

// Leaves the cursor on the first element; the count is elements for arrays and members for
// objects.
std::size_t Cursor::enter_array(std::string_view expected, std::uint32_t* end) {
  if (node().type != Type::array) invalid_type(expected);
  const Node& n = doc_->nodes()[i_++];
  if (end) *end = n.end;
  return n.count();
}

std::size_t Cursor::enter_object(std::string_view expected, std::uint32_t* end) {
  if (node().type != Type::object) invalid_type(expected);
  const Node& n = doc_->nodes()[i_++];
  if (end) *end = n.end;
  return n.count();
}

// Checks no type: the caller must be on a member's key node.
std::string_view Cursor::key(std::uint32_t* end) {
  const Node& n = doc_->nodes()[i_++];
  if (end) *end = n.end;
  return doc_->text(n);
}

// ---------------------------------------------------------------- writing

void write_str(std::string& out, std::string_view s) {
  static const char* hex = "0123456789abcdef";
  out += '"';
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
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
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

namespace {
// Lays out shortest round-trip digits the way JSON writers commonly do:
// plain decimals for exponents from -5 to 16, an exponent otherwise.
template <class F>
std::string shortest(F v) {
  char buf[64];
  // Without a precision, to_chars gives the shortest round-trip digits, e.g. 1234.5 as
  // "1.2345e+03".
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
  std::string out;
  if (sci.front() == '-') {
    out += '-';
    sci.remove_prefix(1);
  }
  const auto e_at = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_at)) {
    if (c != '.') digits += c;
  }
  int exp = 0;
  // from_chars takes no leading '+', so it is skipped.
  std::from_chars(sci.data() + e_at + (sci[e_at + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exp);
  const int len = static_cast<int>(digits.size());
  // For 1234.5, digits "12345" and kk 4 give "1234.5"; 100 (digits "1", kk 3) gives "100.0"; 0.001
  // (kk -2) gives "0.001"; 1e-6 (kk -5) and 1e17 (kk 18) take the exponent form, "1e-6" and
  // "1e17".
  const int kk = exp + 1;  // position of the decimal point
  // Negative zero writes "-0.0", the sign having been taken off above.
  if (v == 0) return out + "0.0";
  if (kk >= len && kk <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(kk - len), '0');
    out += ".0";
  } else if (kk > 0 && kk <= 16) {
    out += digits.substr(0, static_cast<std::size_t>(kk));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += digits;
  } else {
    out += digits[0];
    if (len > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += std::to_string(kk - 1);
  }
  return out;
}
}  // namespace

std::string f64_text(double v) { return shortest(v); }
// Shortest digits of the float itself, so 0.1f gives "0.1" rather than the digits of its double.
std::string f32_text(float v) { return shortest(v); }

// Non-finite values become null, which reads back as null rather than a number.
void write_f64(std::string& out, double v) {
  if (!std::isfinite(v)) {
    out += "null";
  } else {
    out += shortest(v);
  }
}

void write_f32(std::string& out, float v) {
  if (!std::isfinite(v)) {
    out += "null";
  } else {
    out += shortest(v);
  }
}

void write_uint(std::string& out, std::uint64_t v) {
  // 24 bytes hold the longest 64-bit integer text, which is 20 characters.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void write_sint(std::string& out, std::int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// Non-finite values become null, as write_f64 writes them.
nlohmann::json f64_value(double v) { return std::isfinite(v) ? nlohmann::json(v) : nlohmann::json(); }

}  // namespace data::util::json
