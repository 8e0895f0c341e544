#include "core/src/sim/raft.hpp"

#include <cmath>
#include <mutex>

#include "data/src/util/js.hpp"

namespace core::sim::raft {

std::optional<std::string> memo_key(const entities::SharedMemo& memo, std::string_view prefix, std::int32_t a,
                                    std::int32_t b, double x, double z) {
  if (!memo) return std::nullopt;
  std::string key(prefix);
  key += ':';
  key += std::to_string(a);
  key += ':';
  key += std::to_string(b);
  key += ':';
  key += data::util::js::num_to_string(std::floor(x / 3));
  key += ':';
  key += data::util::js::num_to_string(std::floor(z / 3));
  return key;
}

std::optional<std::optional<entities::Crossing>> memo_get(const entities::SharedMemo& memo,
                                                          const std::optional<std::string>& key) {
  if (!memo || !key) return std::nullopt;
  std::lock_guard g(memo->lock);
  const auto it = memo->map.find(*key);
  if (it == memo->map.end()) return std::nullopt;
  return it->second;
}

void memo_set(const entities::SharedMemo& memo, const std::optional<std::string>& key,
              const std::optional<entities::Crossing>& value) {
  if (!memo || !key) return;
  std::lock_guard g(memo->lock);
  memo->map.insert_or_assign(*key, value);
}

void leave_platform(game::Game& /*game*/, std::uint32_t /*unit*/, std::uint32_t /*building*/) {
  // pending: the raft rule comes with water crossings; until then the unit stays where it is.
}

void board_platform(game::Game&, std::uint32_t, std::uint32_t) {
  // pending: workers do not board offshore platforms until water crossings are built
}

bool cross_water(game::Game&, std::uint32_t) {
  // pending: no unit crosses water by raft until water crossings are built
  return false;
}

bool explore_toward(game::Game&, std::uint32_t, double, double) {
  // pending: scouts are not sent exploring on foot until water crossings are built
  return false;
}

}  // namespace core::sim::raft
