#include "data/src/util/js.hpp"

#include <sleef.h>  // checks the prototypes declared in js.hpp against the library's

#include <charconv>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace data::util::js {
namespace {

// The shortest decimal digits d1...dk (no leading or trailing zero) that read
// back as exactly |x|, closest to |x| among equally short ones, and the
// decimal exponent E with |x| = d1.d2...dk x 10^E. x must be finite and
// non-zero. std::to_chars without a precision gives exactly these digits.
struct Digits {
  char d[24];
  int k = 0;
  int e = 0;
};

Digits shortest_digits(double x) {
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific);
  // The buffer holds any double in scientific form; to_chars cannot fail here.
  const std::string_view s(buf, static_cast<std::size_t>(res.ptr - buf));
  Digits out;
  std::size_t i = 0;
  for (; i < s.size() && s[i] != 'e'; ++i) {
    if (s[i] != '.') out.d[out.k++] = s[i];
  }
  while (out.k > 1 && out.d[out.k - 1] == '0') --out.k;  // "1e+21" has none, but be safe
  // Exponent: "e+21", "e-07".
  int sign = 1;
  ++i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    sign = s[i] == '-' ? -1 : 1;
    ++i;
  }
  int e = 0;
  for (; i < s.size(); ++i) e = e * 10 + (s[i] - '0');
  out.e = sign * e;
  return out;
}

// Plain decimal text of the digits with n = E + 1 digits before the point.
void append_plain(std::string& out, const Digits& dg, int n) {
  const std::string_view digits(dg.d, static_cast<std::size_t>(dg.k));
  if (n >= dg.k) {
    out.append(digits);
    out.append(static_cast<std::size_t>(n - dg.k), '0');
  } else if (n > 0) {
    out.append(digits.substr(0, static_cast<std::size_t>(n)));
    out.push_back('.');
    out.append(digits.substr(static_cast<std::size_t>(n)));
  } else {
    out.append("0.");
    out.append(static_cast<std::size_t>(-n), '0');
    out.append(digits);
  }
}

}  // namespace

std::string num_to_string(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "Infinity" : "-Infinity";
  if (x == 0.0) return "0";
  if (std::trunc(x) == x && std::fabs(x) < 1e21) {
    // Saturating conversion: magnitudes of 2^63 and more stick at the ends.
    std::int64_t v;
    if (x >= 9223372036854775808.0) {
      v = std::numeric_limits<std::int64_t>::max();
    } else if (x < -9223372036854775808.0) {
      v = std::numeric_limits<std::int64_t>::min();
    } else {
      v = static_cast<std::int64_t>(x);
    }
    return std::to_string(v);
  }
  const Digits dg = shortest_digits(x);
  std::string out;
  out.reserve(32);
  if (x < 0) out.push_back('-');
  append_plain(out, dg, dg.e + 1);
  return out;
}

std::string js_number(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "Infinity" : "-Infinity";
  if (x == 0.0) return "0";
  const Digits dg = shortest_digits(x);
  const int n = dg.e + 1;
  std::string out;
  out.reserve(32);
  if (x < 0) out.push_back('-');
  if (n > -6 && n <= 21) {
    append_plain(out, dg, n);
  } else {
    out.push_back(dg.d[0]);
    if (dg.k > 1) {
      out.push_back('.');
      out.append(dg.d + 1, static_cast<std::size_t>(dg.k - 1));
    }
    out.push_back('e');
    out.push_back(dg.e >= 0 ? '+' : '-');
    out.append(std::to_string(dg.e >= 0 ? dg.e : -dg.e));
  }
  return out;
}

}  // namespace data::util::js
