#include "core/src/sim/rebellion.hpp"

namespace core::sim::rebellion {

// pending: the rebellion rules (risings, movements, secession, collapse, rebel_event) are not built yet.

}  // namespace core::sim::rebellion
