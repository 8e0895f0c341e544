#pragma once
// The round trip of a record's saved form, as every record test checks it:
// written, read back and written again, the two writes equal byte for byte,
// and the value read equal to the value written.

#include <gtest/gtest.h>

#include <concepts>
#include <cstdint>
#include <vector>

#include "data/src/util/record_msgpack.hpp"

namespace testing_round_trip {

// What is compared besides the bytes: the values too (with `==`, so that no
// gtest printer of a large record is expanded), or only the bytes, for a
// value that is not equal to itself (a NaN field) or has no `==`.
enum class Compare { values, bytes };

// Writes the value in the named or the positional form, reads it back and
// writes that again; returns the value read, for the checks of what a
// restore rebuilds or drops.
template <class T>
T round_trip(const T& value, bool named = true, Compare compare = Compare::values) {
  namespace rec = data::util::record;
  const std::vector<std::uint8_t> once = rec::to_msgpack(value, named);
  T back = rec::from_msgpack<T>(once);
  EXPECT_TRUE(rec::to_msgpack(back, named) == once) << (named ? "named" : "positional") << " form";
  if constexpr (std::equality_comparable<T>) {
    if (compare == Compare::values) {
      EXPECT_TRUE(back == value) << (named ? "named" : "positional") << " form";
    }
  }
  return back;
}

}  // namespace testing_round_trip
