#include "core/src/sim/faith.hpp"

#include "core/src/sim/game.hpp"

namespace core::sim::faith {

bool enabled(const game::Game& game) { return game.settings.tactics.value_or(false); }

bool has(const game::Game&, std::int32_t, std::string_view) {
  // pending: no nation follows a faith until faith rules are built
  return false;
}

std::optional<std::string> why_not(const game::Game&, std::int32_t, std::uint32_t, std::string_view) {
  // pending: every adoption is refused until faith rules are built
  return "Faiths are not in this game.";
}

void adopt(game::Game&, std::int32_t, std::uint32_t, std::string_view) {
  // pending: no faith is adopted until faith rules are built
}

double gather_mult(const game::Game&, std::int32_t, std::string_view, data::data::types::Res, double,
                   double) {
  // pending: faiths grant no gathering bonus until faith rules are built
  return 1;
}

void faith_periodic(game::Game&) {
  // pending: temples heal no one until faith rules are built
}

double standing(const game::Game&, std::int32_t, std::int32_t) {
  // pending: faith colours no opinion until faith rules are built
  return 0;
}

double alignment(const game::Game&, std::int32_t, std::int32_t) {
  // pending: every pair counts as faithless until faith rules are built
  return 0.7;
}

void ai_faith(game::Game&, std::int32_t) {
  // pending: computer players choose no faith until faith rules are built
}

}  // namespace core::sim::faith
