#include "core/src/ai/expedition.hpp"

#include "core/src/sim/game.hpp"
#include "core/src/sim/slots.hpp"
#include "core/src/state/codec.hpp"
#include "data/src/util/msgpack.hpp"
#include "data/src/util/record_msgpack.hpp"

namespace core::ai::expedition {

namespace {

// From this age on, a level's start delay no longer puts off the dock.
constexpr double URGENT_AGE = 2;

}  // namespace

ExpeditionParams params_of(sim::player::AiLevel level) {
  using sim::player::AiLevel;
  switch (level) {
    case AiLevel::easy:
      return {.start_after = 600, .cooldown = 240, .launch_allowance = 2};
    case AiLevel::moderate:
      return {.start_after = 0, .cooldown = 120, .launch_allowance = 3};
    case AiLevel::hard:
      return {.start_after = 0, .cooldown = 90, .launch_allowance = 3};
    case AiLevel::expert:
      return {.start_after = 0, .cooldown = 60, .launch_allowance = 3};
  }
  return {};
}

Expeditions::Expeditions(std::int32_t slot, sim::player::AiLevel level) : index(slot) {
  set_params(params_of(level));
}

void Expeditions::set_params(const ExpeditionParams& p) {
  start_after = p.start_after;
  cooldown = p.cooldown;
  launch_allowance = p.launch_allowance;
}

ExpeditionParams Expeditions::params() const {
  return {.start_after = start_after, .cooldown = cooldown, .launch_allowance = launch_allowance};
}

bool Expeditions::urgent(const Game& game) const {
  return start_after == 0 || sim::game::player_at(game, index).age >= URGENT_AGE;
}

}  // namespace core::ai::expedition

namespace data::util::record {

using core::ai::expedition::Expeditions;

void Codec<Expeditions>::write(msgpack::Writer& w, const Expeditions& v) {
  RecordCodec<Expeditions>::write(w, v);
}

// Reads into a planner with the moderate tuning: the tuning is not saved,
// and the restore sets the level's own afterwards.
void Codec<Expeditions>::read(msgpack::Reader& r, Expeditions& v) {
  Expeditions out;
  RecordCodec<Expeditions>::read(r, out);
  v = std::move(out);
}

}  // namespace data::util::record
