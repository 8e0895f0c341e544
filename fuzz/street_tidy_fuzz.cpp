// Fuzzes the street cluster tidier. The bytes become a grid of at most
// 16 x 16 tiles with a mask of closed tiles, up to 64 links with owners and
// tracks, and a keep set. The tidier must end and leave a graph whose node
// sets are symmetric, whose owner lists number exactly one per remaining
// link, and which a second run on the same input reproduces exactly. A
// broken property traps.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/src/map/streets.hpp"

namespace st = data::map::streets;

namespace {

struct Bytes {
  const std::uint8_t* p;
  std::size_t n;
  std::uint8_t next() {
    if (n == 0) return 0;
    --n;
    return *p++;
  }
};

void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in{data, size};
  const std::int64_t w = 1 + in.next() % 16;
  const std::int64_t h = 1 + in.next() % 16;
  const std::int64_t cells = w * h;
  std::vector<bool> closed(static_cast<std::size_t>(cells));
  for (std::int64_t i = 0; i < cells; i += 8) {
    const std::uint8_t m = in.next();
    for (std::int64_t k = 0; k < 8 && i + k < cells; ++k)
      closed[static_cast<std::size_t>(i + k)] = (m >> k) & 1;
  }
  std::vector<st::TidyLink> links(in.next() % 65);
  for (st::TidyLink& l : links) {
    l.a = in.next() % cells;
    l.b = in.next() % cells;
    const std::uint8_t who = in.next();
    l.who = {who & 7, (who & 0x80) != 0};
  }
  st::KeepSet keep;
  for (int k = in.next() % 8; k > 0; --k) keep.insert(in.next() % cells);
  const auto free = [&](std::int64_t x, std::int64_t y) {
    return x >= 0 && y >= 0 && x < w && y < h && !closed[static_cast<std::size_t>(y * w + x)];
  };

  const st::TidiedLinks first = st::tidy_links(w, h, free, links, keep);
  std::size_t ends = 0;
  for (const auto& [n, set] : first.nodes) {
    check(n >= 0 && n < cells);
    for (const std::int64_t m : set) {
      check(m != n);
      const auto back = first.nodes.find(m);
      check(back != first.nodes.end() && back->second.contains(n));
      check(first.owners.contains(std::max(n, m) + std::min(n, m) * cells));
      ++ends;
    }
  }
  check(first.owners.size() * 2 == ends);

  const st::TidiedLinks second = st::tidy_links(w, h, free, links, keep);
  check(second.nodes.size() == first.nodes.size());
  auto a = first.nodes.begin();
  for (auto b = second.nodes.begin(); b != second.nodes.end(); ++a, ++b) {
    check(a->first == b->first);
    check(std::vector<std::int64_t>(a->second.begin(), a->second.end()) ==
          std::vector<std::int64_t>(b->second.begin(), b->second.end()));
  }
  check(second.owners == first.owners);
  return 0;
}
