#pragma once
// The small enumerations of diplomacy that events and commands name: kept
// apart from the proposal record so that the event header stays light.

#include <cstdint>

#include "data/src/util/fields.hpp"

namespace core::sim::diplomacy {

// The action of a diplomacy command.
enum class DiploAction : std::uint8_t { war, break_, peace, alliance, accept, decline, recognize };

// The reason a nation gives when it declines a proposal.
enum class DeclineWhy : std::uint8_t { no, worth, afford, allies, young, bullied, grudge, distrust, fear };

// What a proposal offers.
enum class ProposalKind : std::uint8_t { peace, alliance, trade, pact, union_ };

constexpr auto enum_of(const DiploAction*) {
  namespace rec = data::util::record;
  return rec::names("DiploAction", rec::names_only,
                    {"war", "break", "peace", "alliance", "accept", "decline", "recognize"});
}
constexpr auto enum_of(const DeclineWhy*) {
  namespace rec = data::util::record;
  return rec::names("DeclineWhy", rec::names_only,
                    {"no", "worth", "afford", "allies", "young", "bullied", "grudge", "distrust", "fear"});
}
constexpr auto enum_of(const ProposalKind*) {
  namespace rec = data::util::record;
  return rec::names("ProposalKind", rec::names_only, {"peace", "alliance", "trade", "pact", "union"});
}

}  // namespace core::sim::diplomacy
