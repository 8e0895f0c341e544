#include "core/src/sim/opinion.hpp"

#include "data/src/util/decode_error.hpp"
#include "data/src/util/fatal.hpp"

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

namespace data::util::record {

// pending: a memory is saved and read once opinion memories give it its fields; until then "memories" stays empty
void Codec<core::sim::opinion::Memory>::write(msgpack::Writer&, const core::sim::opinion::Memory&) {
  fatal("memories: a memory has no saved form in this version");
}
void Codec<core::sim::opinion::Memory>::read(msgpack::Reader&, core::sim::opinion::Memory&) {
  decode_fail("memories: a saved memory cannot be read by this version");
}

}  // namespace data::util::record
