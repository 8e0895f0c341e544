#include "core/src/sim/nav.hpp"

#include "data/src/util/record.hpp"

namespace {

// The generic record codec under a name of its own: a type that shares the
// goal's members and declaration, so that the goal's own codec can hand over
// to it.
struct GoalForm : core::sim::nav::Goal {};
constexpr auto record_of(const GoalForm*) {
  return core::sim::nav::record_of(static_cast<const core::sim::nav::Goal*>(nullptr));
}

}  // namespace

namespace data::util::record {

using core::sim::nav::Goal;

void Codec<Goal>::write(msgpack::Writer& w, const Goal& g) { Codec<GoalForm>::write(w, GoalForm{g}); }

void Codec<Goal>::read(msgpack::Reader& r, Goal& g) {
  GoalForm f{};
  Codec<GoalForm>::read(r, f);
  g = f;
}

}  // namespace data::util::record
