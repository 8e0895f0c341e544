// The fixed tables of covert operations: what each spy ability costs and
// reaches, and what a load of smuggled arms costs.

#include "core/src/sim/covert.hpp"

namespace core::sim::covert {

const data::util::OrderedMap<::data::data::types::AbilityId, AbilitySpec>& ABILITIES() {
  using ::data::data::types::AbilityId;
  static const data::util::OrderedMap<AbilityId, AbilitySpec> table{
      {AbilityId::counterintel, AbilitySpec{.name = "Counterintelligence", .cost = 500, .range = 3}},
      {AbilityId::snipe, AbilitySpec{.name = "Snipe", .cost = 1000, .range = 7}},
      {AbilityId::sabotage, AbilitySpec{.name = "Sabotage", .cost = 1000, .range = 1.5}},
      {AbilityId::bribe, AbilitySpec{.name = "Bribe", .cost = 1000, .range = 1.5}},
      {AbilityId::informer, AbilitySpec{.name = "Informer", .cost = 500, .range = 2}}};
  return table;
}

const ::data::data::types::Cost& SHIPMENT_COST() {
  using ::data::data::types::Res;
  static const ::data::data::types::Cost cost = [] {
    ::data::data::types::Cost c{};
    c.set(Res::metal, 60);
    c.set(Res::wealth, 40);
    return c;
  }();
  return cost;
}

}  // namespace core::sim::covert
