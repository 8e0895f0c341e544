// Declarations that must not compile: the build's tests compile this file
// once per case and expect the error to name the faulty record.

#include <optional>
#include <string>

#include "data/src/util/fields.hpp"

namespace nc {

namespace rec = data::util::record;

#if CASE == 1
// A member added to the struct but not to its declaration.
struct Forgetful {
  double a = 0;
  std::optional<std::string> b;
  int added = 0;
};
constexpr auto record_of(const Forgetful*) {
  return rec::fields("Forgetful", rec::field("a", &Forgetful::a), rec::field("b", &Forgetful::b));
}
// Caught where the codec takes the declaration.
static_assert(rec::record_desc<Forgetful>.size == 2);
#elif CASE == 2
// One member declared twice under two keys, another not at all.
struct Doubled {
  double a = 0;
  double b = 0;
};
constexpr auto record_of(const Doubled*) {
  return rec::fields("Doubled", rec::omit_absent, rec::field("a", &Doubled::a), rec::field("a2", &Doubled::a),
                     rec::field("a3", &Doubled::a));
}
static_assert(rec::record_desc<Doubled>.size == 3);
#elif CASE == 3
// As many fields as members, but one member twice.
struct Twice {
  double a = 0;
  double b = 0;
};
constexpr auto record_of(const Twice*) {
  return rec::fields("Twice", rec::field("a", &Twice::a), rec::field("b", &Twice::a));
}
static_assert(rec::record_desc<Twice>.size == 2);
#else
#error "CASE must be 1, 2 or 3"
#endif

}  // namespace nc
