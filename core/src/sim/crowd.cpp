/*
 * Memoizes the arc tangent and sine/cosine per unit: a key picks slot key % SIZE (e.g. 1030 lands
 * in slot 6) and a slot recomputes only when its stored argument bits differ. Keys sharing a slot
 * overwrite each other, and each table is sized on first use.
 */
#include "core/src/sim/crowd.hpp"

#include <bit>

#include "data/src/util/js.hpp"

namespace core::sim::crowd {

double atan2(TrigMemo& memo, std::uint32_t key, double a, double b) {
  if (memo.angles.empty()) memo.angles.resize(TrigMemo::SIZE);
  TrigMemo::Angle& e = memo.angles[key % TrigMemo::SIZE];
  // Compared bit for bit: -0 and 0 give different angles.
  const auto ab = std::bit_cast<std::uint64_t>(a), bb = std::bit_cast<std::uint64_t>(b);
  if (!e.set || e.a != ab || e.b != bb)
    e = {.a = ab, .b = bb, .angle = ::data::util::js::atan2(a, b), .set = true};
  return e.angle;
}

std::pair<double, double> sin_cos(TrigMemo& memo, std::uint32_t key, double angle) {
  if (memo.turns.empty()) memo.turns.resize(TrigMemo::SIZE);
  TrigMemo::Turn& e = memo.turns[key % TrigMemo::SIZE];
  const auto bits = std::bit_cast<std::uint64_t>(angle);
  if (!e.set || e.angle != bits) {
    e = {
        .angle = bits, .sin = ::data::util::js::sin(angle), .cos = ::data::util::js::cos(angle), .set = true};
  }
  return {e.sin, e.cos};
}

}  // namespace core::sim::crowd
