#pragma once

namespace data::util::version {

inline constexpr const char* VERSION = "0.1.0";

// The version compiled into the library (as opposed to the header a caller saw).
const char* library_version();

}  // namespace data::util::version
