// Arbitrary bytes as a skirmish save file: every input is either refused
// with a text or reads; what reads writes the same save back, which reads
// again to the same save and the same bytes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "client/src/net/storage.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace sto = client::net::storage;
  auto r = sto::SkirmishSave::read(std::span(data, size));
  // Exactly one of the two: a save, or a reason.
  if (!r.value) {
    if (r.error.empty()) __builtin_trap();
    return 0;
  }
  if (!r.error.empty()) __builtin_trap();
  const auto& save = *r.value;
  const std::vector<std::uint8_t> bytes = save.to_bytes();
  const auto again = sto::SkirmishSave::from_bytes(bytes);
  if (!again || !(*again == save) || again->to_bytes() != bytes) __builtin_trap();
  return 0;
}
