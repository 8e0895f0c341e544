#include "core/src/ai/deals.hpp"

#include <cmath>
#include <cstddef>

#include "data/src/data/resources.hpp"
#include "data/src/util/js.hpp"

namespace core::ai::deals {

namespace js = ::data::util::js;

namespace {

constexpr std::size_t WEALTH = 4;
constexpr std::size_t KNOWLEDGE = 5;
// A tenth of what is sent is lost on the way.
constexpr double ARRIVES = 0.9;
// The goods must bring 5 % more than the deal takes.
constexpr double MARGIN = 1.05;
// Below this share of what it wants, an offer is not worth haggling over.
constexpr double HAGGLE_SHARE = 0.3;
// A counter-offer asks at most this much more, in steps of ten.
constexpr double MAX_EXTRA = 5000;
// A cut ask is offered back only while it keeps this share of the ask.
constexpr double CUT_SHARE = 0.4;
// A demand is met only while it takes at most this share of the stock.
constexpr double YIELD_SHARE = 0.35;
// The market value of a pact trip given, and asked, before tens.
constexpr double PACT_GIVE_VALUE = 60;
constexpr double PACT_ASK_VALUE = 54;

double deal_amount(const Bag& bag, std::size_t i) { return bag ? bag->slots[i].value_or(0.0) : 0.0; }

double deal_unit_price(const Market& m, std::size_t i) { return m.prices[i] / 100; }

// Whether a price can divide: a finite number above 0.
bool deal_priced(double price) { return std::isfinite(price) && price > 0; }

Answer deal_decline(DeclineWhy why) { return Answer{.counter = std::nullopt, .accept = false, .why = why}; }

Answer deal_counter(const Bag& give, const Bag& ask) {
  return Answer{.counter = Terms{.give = give, .ask = ask}, .accept = false, .why = std::nullopt};
}

// The resource of `give` to ask more of: the largest amount, wealth looked
// at first, then food to knowledge, a later one only when strictly larger.
std::size_t deal_more_of(const Bag& give) {
  std::size_t best = WEALTH;
  double most = deal_amount(give, WEALTH);
  for (std::size_t i = 0; i < 6; ++i) {
    if (i == WEALTH) continue;
    if (deal_amount(give, i) > most) {
      most = deal_amount(give, i);
      best = i;
    }
  }
  return best;
}

}  // namespace

double need_factor(std::size_t i, const Market& m) {
  if (m.stock[i] < 1.5 * m.reserve[i] + 100) return 1.35;
  if (m.stock[i] > 2 * m.reserve[i] + 800) return 0.75;
  return 1;
}

double worth(const Bag& bag, const Market& m) {
  double sum = 0;
  for (std::size_t i = 0; i < 6; ++i) sum += deal_unit_price(m, i) * deal_amount(bag, i);
  return sum;
}

double value_received(const Bag& bag, const Market& m) {
  double sum = 0;
  for (std::size_t i = 0; i < 6; ++i)
    sum += deal_unit_price(m, i) * ARRIVES * deal_amount(bag, i) * need_factor(i, m);
  return sum;
}

double value_per_trip(const Bag& bag, const Market& m) {
  double sum = 0;
  for (std::size_t i = 0; i < 6; ++i) sum += deal_unit_price(m, i) * deal_amount(bag, i) * need_factor(i, m);
  return sum;
}

std::optional<std::pair<Res, double>> over_spare(const Bag& bag, const Market& m) {
  if (!bag) return std::nullopt;
  for (std::size_t i = 0; i < 6; ++i) {
    const std::optional<double> a = bag->slots[i];
    if (a && *a > 0 && *a > m.stock[i] - m.reserve[i]) return std::make_pair(static_cast<Res>(i), *a);
  }
  return std::nullopt;
}

Bag cut_to_spare(const Bag& bag, const Market& m) {
  Cost out{};
  for (std::size_t i = 0; i < 6; ++i) {
    const double kept = js::min(deal_amount(bag, i), std::floor(m.stock[i] - m.reserve[i]));
    if (kept > 0) out.slots[i] = kept;
  }
  if (out.present() == 0) return std::nullopt;
  return out;
}

Answer weigh_deal(const Terms& terms, const Appraisal& appraisal, const Market& m, bool may_counter) {
  if (appraisal.why) return deal_decline(*appraisal.why);
  const double c = worth(terms.ask, m);

  if (appraisal.demand) {
    if (over_spare(terms.ask, m)) return deal_decline(DeclineWhy::afford);
    double wealth = 0;
    for (std::size_t i = 0; i < 6; ++i) wealth += deal_unit_price(m, i) * m.stock[i];
    if (appraisal.yields && c <= YIELD_SHARE * wealth) return Answer{.accept = true};
    return deal_decline(DeclineWhy::bullied);
  }

  if (!over_spare(terms.ask, m)) {
    const double need = MARGIN * c + appraisal.price;
    const double got = value_received(terms.give, m);
    if (got >= need) return Answer{.accept = true};
    if (may_counter && got >= HAGGLE_SHARE * need) {
      const std::size_t g = deal_more_of(terms.give);
      const double per_unit = deal_unit_price(m, g) * ARRIVES * need_factor(g, m);
      // A unit worth nothing (or a damaged price) can never make up the
      // difference: ask for the most a counter-offer may.
      const double extra = deal_priced(per_unit)
                               ? js::min(MAX_EXTRA, 10 * std::ceil((need - got) / per_unit / 10))
                               : MAX_EXTRA;
      Cost give = terms.give.value_or(Cost{});
      give.slots[g] = give.slots[g].value_or(0.0) + extra;
      return deal_counter(give, terms.ask);
    }
    return deal_decline(DeclineWhy::worth);
  }

  const Bag cut = cut_to_spare(terms.ask, m);
  if (may_counter && cut && worth(cut, m) >= CUT_SHARE * c) return deal_counter(terms.give, cut);
  return deal_decline(DeclineWhy::afford);
}

Answer weigh_pact(const Terms& terms, const Market& m, bool may_counter) {
  const double w = worth(terms.ask, m);
  const double t = value_per_trip(terms.give, m);
  if (t <= 0) return deal_decline(w > 0 ? DeclineWhy::bullied : DeclineWhy::worth);
  for (std::size_t i = 0; i < 6; ++i) {
    if (deal_amount(terms.ask, i) > m.stock[i]) return deal_decline(DeclineWhy::afford);
  }
  if (t >= MARGIN * w) return Answer{.accept = true};
  if (may_counter && t >= HAGGLE_SHARE * MARGIN * w) {
    const double s = t / (MARGIN * w);
    Cost ask{};
    for (std::size_t i = 0; i < 6; ++i) {
      if (!terms.ask || !terms.ask->slots[i]) continue;
      const double a = 10 * std::floor(*terms.ask->slots[i] * s / 10);
      if (a > 0) ask.slots[i] = a;
    }
    if (ask.present() > 0) return deal_counter(terms.give, ask);
  }
  return deal_decline(DeclineWhy::worth);
}

std::optional<Terms> pact_terms(const Market& m, double age) {
  const auto& info = ::data::data::resources::RESOURCE_INFO();
  std::optional<std::size_t> give;
  double best_value = 0;
  std::optional<std::size_t> need;
  double worst_ratio = 1;
  for (std::size_t i = 0; i < 6; ++i) {
    // Knowledge is never traded by pact; a resource not yet in play, or
    // without a price that can divide, is left out both ways.
    if (i == KNOWLEDGE || !(age >= info[i].age) || !deal_priced(m.prices[i])) continue;
    const double surplus = m.stock[i] - (2 * m.reserve[i] + 800);
    if (surplus > 0) {
      const double value = surplus * m.prices[i] / 100;
      if (value > best_value) {
        best_value = value;
        give = i;
      }
    }
    const double ratio = m.stock[i] / (1.5 * m.reserve[i] + 100);
    if (ratio < worst_ratio) {
      worst_ratio = ratio;
      need = i;
    }
  }
  if (!give || !need || *give == *need) return std::nullopt;
  const double given = js::max(10, 10 * js::round(PACT_GIVE_VALUE / deal_unit_price(m, *give) / 10));
  const double asked = js::max(10, 10 * js::round(PACT_ASK_VALUE / deal_unit_price(m, *need) / 10));
  Cost g{};
  g.slots[*give] = given;
  Cost a{};
  a.slots[*need] = asked;
  return Terms{.give = g, .ask = a};
}

}  // namespace core::ai::deals
