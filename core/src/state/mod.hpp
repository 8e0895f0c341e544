#pragma once
// The saved-state container of a match, and capture and restore.
//
// A save is made in two stages: `capture` writes the MessagePack body of the
// match on the thread that owns it (the computer players locked, large
// arrays copied out in parallel), and `RawState::pack_level` turns that into
// the container (a fixed header, then one zstd frame of the body) on any
// thread. `restore` is `unpack` (header checks and decompression) followed by
// `decode` (the body read into a new match).
//
// Layout, little-endian:
//   0  "CVSTATE" 0x1A         24 body length (u64, decompressed bytes)
//   8  format (u32, 1)        32 label length n (u16)
//   12 state version (u32)    34 label (n bytes of UTF-8), then the frame
//   16 tick (f64)

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

// The match is declared here and defined in match.hpp: the files that
// capture or restore one include that header themselves.
namespace core::match_::match {
struct Match;
}  // namespace core::match_::match

namespace core::state {

inline constexpr std::uint32_t FORMAT = 1;
inline constexpr std::uint32_t STATE_VERSION = 17;
inline constexpr std::size_t MAGIC_LEN = 8;
inline constexpr std::size_t FIXED_HEADER = 34;
// A body length above this (16 GiB) is taken for damage, not for a save.
inline constexpr std::uint64_t MAX_BODY = std::uint64_t{1} << 34;
// A body length above this (1 GiB) is refused too: the largest matches save
// bodies of a few hundred megabytes, and a small hostile file could
// otherwise inflate to whatever its header declares before it is refused.
inline constexpr std::uint64_t MAX_PLAUSIBLE_BODY = std::uint64_t{1} << 30;
// A body more than this many times its compressed frame is refused as well:
// saves compress about 10 to 20 times, while a frame of zeros a few kilobytes
// long inflates to a gigabyte (the declared length alone would let it).
inline constexpr std::uint64_t MAX_RATIO = 1024;

// The length of the main body of the last capture in the process: it only
// sizes the next capture's buffer.
extern std::atomic<std::size_t> LAST_LEN;

struct StateHeader {
  std::string label{};
  double tick = 0;
  std::uint64_t body_len = 0;
  std::uint32_t format = 0;
  std::uint32_t version = 0;
  std::size_t size = 0;  // the header's length, 34 + the label's
};

// What a capture gives: the main body with a two-byte placeholder (an empty
// bin) where each large blob belongs, and those blobs, copied, in offset
// order. Owns all its bytes; safe to hand to another thread.
struct RawState {
  std::string label{};
  double tick = 0;
  std::uint64_t body_len = 0;  // body plus, per blob, its length and 3
  std::uint32_t format = FORMAT;
  std::uint32_t version = STATE_VERSION;
  std::vector<std::uint8_t> body{};
  std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>> blobs{};

  // The container at zstd level `level`: the header, then one frame with
  // the content checksum, fed the body with every blob spliced in as bin 32.
  // Compressor failures and blobs out of order are fatal.
  std::vector<std::uint8_t> pack_level(int level) const;
};

// The failures of reading a container.
namespace error {
struct NotASave {};
struct Newer {
  std::uint32_t format = 0;
};
struct CutShort {};
struct Damaged {
  std::string text{};
};
struct Unreadable {
  std::string text{};
};
}  // namespace error

struct StateError {
  std::variant<error::NotASave, error::Newer, error::CutShort, error::Damaged, error::Unreadable> kind{};
  // "not a saved game", "the saved game is cut short", ...
  std::string text() const;
};

template <class T>
using Result = std::variant<T, StateError>;

// The body of the match, written with the computer players locked. Fatal
// ("a match always serializes") only if a record cannot be written.
RawState capture(const match_::match::Match& match);
// The same capture written into `into`, keeping its buffers: the main body
// and each blob go into the storage the previous capture left there (a blob
// takes the smallest old buffer that holds it). Once the buffers have grown
// to the match's size, a capture touches no fresh memory, so the periodic
// save on the simulation thread holds the match for the copying alone. The
// result is the same as `capture`'s; on a fatal error `into` is unspecified.
void capture_into(const match_::match::Match& match, RawState& into);

Result<StateHeader> read_header(std::span<const std::uint8_t> bytes);
// The header and the decompressed body.
Result<std::pair<StateHeader, std::vector<std::uint8_t>>> unpack(std::span<const std::uint8_t> bytes);
// The match of a body; every failure of a reader, and a world whose tables
// do not fit its map and players, is `Unreadable`. Never throws.
Result<match_::match::Match> decode(std::span<const std::uint8_t> body);
Result<match_::match::Match> restore(std::span<const std::uint8_t> bytes);

}  // namespace core::state
