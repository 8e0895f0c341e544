#include "core/src/sim/tactics.hpp"

#include "core/src/sim/game.hpp"

namespace core::sim::tactics {

namespace {
// A line that no member has stepped with for longer than this is dissolved.
constexpr double STALE_LINE_TICKS = 40;

// Erases the entries for which `drop` holds; erasing from an ordered map
// keeps the order of the others.
template <class Map, class Drop>
void erase_where(Map& map, Drop&& drop) {
  for (auto it = map.begin(); it != map.end();) {
    it = drop(it->second) ? map.erase(it) : std::next(it);
  }
}
}  // namespace

void tick(game::Game& game) {
  const double now = game.tick;
  if (!game.aid_at.empty()) erase_where(game.aid_at, [&](double until) { return !(until > now); });
  if (!game.tac_lines.empty()) {
    erase_where(game.tac_lines,
                [&](const Line& line) { return line.slots.empty() || now - line.seen > STALE_LINE_TICKS; });
  }
}

}  // namespace core::sim::tactics

namespace core::sim::tactics {

Drill drill(const ::data::data::types::UnitDef&) {
  // pending: every type keeps the neutral drill until line drill is built
  return Drill{};
}

std::optional<double> rank_of(const game::Game&, std::uint32_t) {
  // pending: no unit stands in a battle line until battle lines are built
  return std::nullopt;
}

bool keep_place(game::Game&, std::uint32_t) {
  // pending: lines never move their members until battle lines are built
  return false;
}

std::uint8_t line_step(game::Game&, std::uint32_t, const Engagement&) {
  // pending: battle lines never step their soldiers until battle lines are built
  return 0;
}

void leave_line(game::Game&, std::uint32_t) {
  // pending: there is no line to leave until battle lines are built
}

bool volley_now(game::Game&, std::uint32_t, const Drill&, double) {
  // pending: no company fires volleys until volley fire is built
  return false;
}

double volley_ticks(const Drill&, double) {
  // pending: volley timing comes with volley fire
  return 1;
}

std::int64_t company(const game::Game&, std::uint32_t) {
  // pending: every unit shares one company until battle lines are built
  return 0;
}

double close_order_armor(const game::Game&, std::uint32_t) {
  // pending: close order gives no armour until battle lines are built
  return 0;
}

}  // namespace core::sim::tactics
