#include "core/src/sim/opinion.hpp"

namespace core::sim::opinion {

void harm(game::Game&, std::int32_t, std::int32_t, MemoryKind, std::optional<std::string_view>, double,
          double) {
  // pending: harm leaves no memory until opinion memories are built
}

void blow(game::Game&, std::int32_t, std::int32_t) {
  // pending: a killed unit leaves no memory until opinion memories are built
}

void remember(game::Game&, std::int32_t, std::int32_t, MemoryKind, std::optional<std::string_view>, double,
              double) {
  // pending: nothing is remembered until opinion memories are built
}

void forget(game::Game&) {
  // pending: memories never fade until opinion memories are built
}

void took_city(game::Game&, std::int32_t, std::int32_t, std::string_view) {
  // pending: a taken city leaves no memory until opinion memories are built
}

}  // namespace core::sim::opinion
