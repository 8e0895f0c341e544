#include "core/src/sim/meddling.hpp"

namespace core::sim::meddling {

// pending: the meddling rules (meddle command, costs, exposure, leaflets, recognition) are not built yet.

}  // namespace core::sim::meddling
