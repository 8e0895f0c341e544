#pragma once
// Whether this test program runs under the address sanitizer (clang or
// g++). Whole matches play several times slower there, so the tests that
// play them run a shorter stretch in that build and keep the whole length in
// the plain one.

namespace sanitized {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool SANITIZED = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool SANITIZED = true;
#else
inline constexpr bool SANITIZED = false;
#endif
#else
inline constexpr bool SANITIZED = false;
#endif

}  // namespace sanitized
