// Arbitrary text through the strict JSON reader and the record readers:
// every read either succeeds or fails with DecodeError; what reads, writes
// back and reads equal.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "data/src/util/record.hpp"

namespace fz {

namespace rec = data::util::record;

enum class Kind : std::uint8_t { a, b, c };
// The enum is read and written by the names "a", "b" and "c", in declaration order.
constexpr auto enum_of(const Kind*) { return rec::names("Kind", {"a", "b", "c"}); }

struct Leaf {
  std::int16_t n = 0;
  std::optional<double> f;
  bool operator==(const Leaf&) const = default;
};
constexpr auto record_of(const Leaf*) {
  return rec::fields("Leaf", rec::omit_absent, rec::field("n", &Leaf::n),
                     rec::field("f", &Leaf::f, rec::dflt));
}

struct Unit {};
inline bool operator==(const Unit&, const Unit&) { return true; }
using Var = std::variant<Unit, Leaf, std::string>;
// Names each alternative in order, so the string alternative is tagged "Text".
constexpr auto variant_of(const Var*) { return rec::kinds("Var", {"Unit", "Leaf", "Text"}); }

// Mixes the reader's shapes: nested records, string-keyed and int-keyed maps, an optional variant
// and defaulted fields.
struct Top {
  double seed = 0;
  std::string name;
  std::vector<Leaf> leaves;
  std::map<std::string, Kind> kinds;
  std::optional<Var> var;
  std::map<std::int32_t, bool> flags;
  bool operator==(const Top&) const = default;
};
constexpr auto record_of(const Top*) {
  return rec::fields("Top", rec::field("seed", &Top::seed), rec::field("name", &Top::name),
                     rec::field("leaves", &Top::leaves, rec::dflt),
                     rec::field("kinds", &Top::kinds, rec::dflt), rec::field("var", &Top::var),
                     rec::field("flags", &Top::flags, rec::dflt));
}

// d - d is 0 for any finite d but NaN for infinity or NaN. For example, inf - inf is NaN, and NaN
// == 0 is false.
bool finite(double d) { return d - d == 0; }
// Only values whose doubles are all finite are round-tripped, because JSON has no number for
// infinity or NaN.
bool writable(const Top& t) {
  if (!finite(t.seed)) return false;
  for (const auto& l : t.leaves)
    if (l.f && !finite(*l.f)) return false;
  if (t.var && std::holds_alternative<Leaf>(*t.var)) {
    const auto& f = std::get<Leaf>(*t.var).f;
    if (f && !finite(*f)) return false;
  }
  return true;
}

}  // namespace fz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace fz;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // Text the strict parser refuses ends the run before the record readers see it.
  try {
    const auto doc = data::util::json::Doc::parse(text);
    (void)doc;
  } catch (const data::util::DecodeError&) {
    return 0;
  }
  try {
    const Top t = rec::from_json<Top>(text);
    if (writable(t)) {
      const std::string out = rec::to_json(t);
      if (!(rec::from_json<Top>(out) == t)) __builtin_trap();
      // A second round trip goes through a Doc built from the record's value and read back through
      // a Cursor.
      const auto doc = data::util::json::Doc::from_value(rec::to_value(t));
      data::util::json::Cursor c(doc);
      if (!(rec::from_json<Top>(c) == t)) __builtin_trap();
    }
  } catch (const data::util::DecodeError&) {
  }
  try {
    // The result is discarded. This read only has to return or throw DecodeError.
    rec::from_json<std::vector<std::optional<std::int64_t>>>(text);
  } catch (const data::util::DecodeError&) {
  }
  return 0;
}
