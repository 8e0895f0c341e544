#include "core/src/sim/faith.hpp"

namespace core::sim::faith {

double gather_mult(const game::Game&, std::int32_t, std::string_view, data::data::types::Res, double,
                   double) {
  // pending: faiths grant no gathering bonus until faith rules are built
  return 1;
}

bool has(const game::Game&, std::int32_t, std::string_view) {
  // pending: no nation follows a faith until faith rules are built
  return false;
}

void adopt(game::Game&, std::int32_t, std::uint32_t, std::string_view) {
  // pending: no faith is adopted by command until faiths are built
}

}  // namespace core::sim::faith
