#include "core/src/sim/government.hpp"

namespace core::sim::government {

void senate_built(game::Game&, std::uint32_t) {
  // pending: a finished senate leaves the capital where it is until government rules are built
}

void government_chosen(game::Game&, std::int32_t, std::string_view, ConvertLine) {
  // pending: a government technology grants nothing and changes no patriots until government rules are built
}

}  // namespace core::sim::government
