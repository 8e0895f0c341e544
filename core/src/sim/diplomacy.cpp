#include "core/src/sim/diplomacy.hpp"

namespace core::sim::diplomacy {

// pending: the diplomacy rules (diplomacy, deal and gift commands, proposals, relations, notices) are not
// built yet.

}  // namespace core::sim::diplomacy
