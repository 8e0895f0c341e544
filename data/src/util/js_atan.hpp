#pragma once
// Arc tangent beside the portable math wrappers of js.hpp (same SLEEF purec
// family, declared the same way), for the presentation code that needs it.
// Kept in a header of its own so that adding it recompiled nothing else.

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wignored-qualifiers"
extern "C" {
[[gnu::const]] const double Sleef_atand1_u10purec(double);
}
#pragma GCC diagnostic pop

namespace data::util::js {

inline double atan(double x) { return Sleef_atand1_u10purec(x); }

}  // namespace data::util::js
