#pragma once
// What the goods of a deal are worth to a computer player: bags of
// resources priced at the market and weighed against the nation's needs,
// the answer to a deal or a trade pact (accept, decline with a reason, or a
// counter-offer), and the terms of the pacts it offers. Pure functions of
// their arguments: no world, no draws.
//
// A bag is a `Cost`: an absent amount, or an absent bag, counts 0.

#include <array>
#include <optional>
#include <utility>

#include "core/src/sim/diplomacy_kinds.hpp"
#include "data/src/data/types_base.hpp"

namespace core::ai::deals {

using Cost = ::data::data::types::Cost;
using Res = ::data::data::types::Res;
using Bag = std::optional<Cost>;
using Six = std::array<double, 6>;
using ::core::sim::diplomacy::DeclineWhy;

// The market a deal is weighed in, per resource in the order food, timber,
// metal, oil, wealth, knowledge: prices in percent of the normal price, the
// nation's stock, and what it keeps back.
struct Market {
  Six prices{};
  Six stock{};
  Six reserve{};
};

// The two sides of an offer: what the other side gives, and what it asks.
struct Terms {
  Bag give{};
  Bag ask{};
  friend bool operator==(const Terms&, const Terms&) = default;
};

// The political side of a deal, worked out by the diplomat: the value the
// goods must bring on top of what the deal takes, a reason decided already,
// whether the nation gives in to a demand, and whether the deal is a demand
// (the other side offers nothing and asks something).
struct Appraisal {
  double price = 0;
  std::optional<DeclineWhy> why{};
  bool yields = false;
  bool demand = false;
};

// The answer to a deal: a counter-offer, an acceptance, or a decline with a
// reason (a counter-offer neither accepts nor gives a reason).
struct Answer {
  std::optional<Terms> counter{};
  bool accept = false;
  std::optional<DeclineWhy> why{};
  friend bool operator==(const Answer&, const Answer&) = default;
};

// How much more the nation values goods of the resource: 1.35 while it is
// short of it, 0.75 while it has plenty, else 1.
double need_factor(std::size_t resource, const Market& market);
// The bag at market prices.
double worth(const Bag& bag, const Market& market);
// The bag as received: at market prices, less a tenth lost on the way,
// weighed by need.
double value_received(const Bag& bag, const Market& market);
// A pact trip's load: at market prices, weighed by need.
double value_per_trip(const Bag& bag, const Market& market);
// The first resource of the bag above what the nation can spare (stock less
// reserve), with its amount; none when all can be spared.
std::optional<std::pair<Res, double>> over_spare(const Bag& bag, const Market& market);
// The bag cut down to what can be spared, in whole units; none when nothing
// remains.
Bag cut_to_spare(const Bag& bag, const Market& market);

// The answer to a deal whose political side is `appraisal`. A counter-offer
// is made only while `may_counter`.
Answer weigh_deal(const Terms& terms, const Appraisal& appraisal, const Market& market, bool may_counter);
// The answer to a trade pact; the terms are per caravan trip.
Answer weigh_pact(const Terms& terms, const Market& market, bool may_counter);
// The terms of a pact to offer at the nation's `age`: its largest surplus
// for its sorest need; none without both. A resource without a finite price
// above 0 is neither given nor asked.
std::optional<Terms> pact_terms(const Market& market, double age);

}  // namespace core::ai::deals
