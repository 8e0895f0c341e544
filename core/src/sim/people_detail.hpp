#pragma once
// Small helpers shared by the people sources; not for use elsewhere.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/src/sim/game.hpp"
#include "core/src/sim/people.hpp"
#include "core/src/sim/slots.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"

namespace core::sim::people::detail {

using game::ALLIANCE;
using game::WAR;

inline bool alive_slot(const game::Game& game, std::int32_t slot) {
  const player::Player* p = game::find_player(game, slot);
  return p != nullptr && p->alive;
}

// How many units a type carries: its cargo as a whole count, 0 for none,
// a negative or NaN capacity (people_transport.cpp).
std::size_t capacity(const data::data::types::UnitDef& def);

// Places left aboard a transport.
std::size_t free_places(const entities::Unit& transport);

using people::clear_captivity;

// The unit goes back to `nation` as a free person and walks home.
inline void free_and_send_home(game::Game& game, std::uint32_t unit, std::int32_t nation) {
  transfer_unit(game, unit, nation);
  clear_captivity(game.um(unit));
  walk_home(game, unit);
}

// Writes a list of reasons over an earlier one, reusing its texts, so that
// a list recomputed every step allocates only when it grows. `finish`
// drops what is left of the old list (keeping its texts' storage for a
// later list) and gives the sum of the values.
class ReasonWriter {
 public:
  explicit ReasonWriter(Reasons& out) : out_(out) {}
  void add(std::string_view text, double value);
  double finish();

 private:
  Reasons& out_;
  std::size_t n_ = 0;
  double sum_ = 0;
};

// `value` moved toward `target` by at most `step`, landing on it when
// closer.
inline double step_toward(double value, double target, double step) {
  if (target > value + step) return value + step;
  if (target < value - step) return value - step;
  return target;
}

// `value` within lo..hi; NaN stays NaN.
inline double clamp(double value, double lo, double hi) {
  return data::util::js::min(data::util::js::max(value, lo), hi);
}

// Whether a stamp lies less than `ticks` before the world's tick.
inline bool within(const game::Game& game, double stamp, double ticks) { return game.tick - stamp < ticks; }

// Deepens the first live memory of `who` about `about` of the kind by
// `step`, down to `floor`; false when there is none.
bool deepen(game::Game& game, std::int32_t who, std::int32_t about, opinion::MemoryKind kind, double step,
            double floor);

// A nation's name as the start of a sentence.
inline std::string country_text(const game::Game& game, std::int32_t slot) {
  return country_of(game::player_at(game, slot), true);
}

}  // namespace core::sim::people::detail
