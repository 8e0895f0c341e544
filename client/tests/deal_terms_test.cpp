// The deal panel's texts and rules, as tables of the panel's cases.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "client/src/ui/hud/deal_terms.hpp"
#include "core/src/net/client_world.hpp"
#include "core/tests/client_world_fixture.hpp"

namespace {

namespace dt = client::ui::hud::deal_terms;
namespace types = data::data::types;
using dt::ProposalKind;
using types::Res;
using Texts = std::vector<std::string>;

// Builds a Cost by setting each listed resource in turn. Resources not listed keep what a default
// Cost holds, and the cases treat that as no term.
types::Cost bag(std::initializer_list<std::pair<Res, double>> amounts) {
  types::Cost c;
  for (const auto& [r, v] : amounts) c.set(r, v);
  return c;
}

// Only food and timber have icons, so bag_icons writes any other resource by its name before the
// amount, as in "oil5" and "wealthInfinity".
const dt::Icons ICONS = {{"food", "🍞"}, {"timber", "🪵"}};
// Id 1 reads as "Rome" and every other id as "city" plus the number, so the city texts show both a
// named and a numbered city.
const dt::CityNamer NAMES = [](std::uint32_t id) {
  return id == 1 ? std::string("Rome") : "city " + std::to_string(id);
};

// Only kind, give and ask are set. People, cities and caravans stay empty, which the phrase and
// summary cases rely on.
dt::DealDraft trade(types::Cost give, types::Cost ask) {
  return dt::DealDraft{.kind = ProposalKind::trade, .give = give, .ask = ask};
}

TEST(DealTerms, BagTexts) {
  // Commas go between all items but the last two, which "and" joins. One item stands alone, and
  // none gives an empty string.
  EXPECT_EQ(dt::join_and({}), "");
  EXPECT_EQ(dt::join_and({"a"}), "a");
  EXPECT_EQ(dt::join_and({"a", "b"}), "a and b");
  EXPECT_EQ(dt::join_and({"a", "b", "c"}), "a, b and c");

  // net asks for the amount the other side receives. 1234.9 floors to 1,234, and that less a
  // tenth, rounded down, leaves 1,110. The icon text takes no net flag and shows 1,234 either way.
  struct Case {
    types::Cost bag;
    bool net;
    std::string words, numbers, icons;
  };
  // Amounts under 1, NaN and negatives are no terms, so such a bag reads "nothing" and has empty
  // number and icon texts. The order follows the resources, not the listing: knowledge, listed
  // first, comes last. An amount past the grouped range prints as 2e+21, and an infinite one as
  // "Infinity".
  const std::vector<Case> cases = {
      {{}, false, "nothing", "", ""},
      {bag({{Res::food, 1234.9}}), false, "1,234 food", "1,234", "🍞1,234"},
      {bag({{Res::food, 1234.9}}), true, "1,110 food", "1,110", "🍞1,234"},
      {bag({{Res::food, 0.5}, {Res::timber, NAN}, {Res::metal, -3}}), false, "nothing", "", ""},
      {bag({{Res::knowledge, 2e21}, {Res::oil, 5}, {Res::timber, 12}}), false,
       "12 timber, 5 oil and 2e+21 knowledge", "12, 5 and 2e+21", "🪵12 oil5 knowledge2e+21"},
      {bag({{Res::wealth, INFINITY}}), false, "Infinity wealth", "Infinity", "wealthInfinity"},
  };
  for (const auto& c : cases) {
    // The expected words label each case, since the cases carry no name.
    SCOPED_TRACE(c.words);
    EXPECT_EQ(dt::bag_words(c.bag, c.net), c.words);
    EXPECT_EQ(dt::bag_numbers(c.bag, c.net), c.numbers);
    EXPECT_EQ(dt::bag_icons(c.bag, ICONS), c.icons);
  }
}

TEST(DealTerms, KindsAndShapes) {
  using K = ProposalKind;
  // With 0 the options are trade, alliance and pact. With 1 they are peace and trade, and trade
  // has its flag set. With -7 they are only trade and pact, neither flagged.
  EXPECT_EQ(dt::kind_options(0), (std::vector<dt::KindOption>{{"Trade", K::trade, false},
                                                              {"Alliance", K::alliance, false},
                                                              {"Trade pact", K::pact, false}}));
  EXPECT_EQ(dt::kind_options(1),
            (std::vector<dt::KindOption>{{"Peace", K::peace, false}, {"Trade", K::trade, true}}));
  EXPECT_EQ(dt::kind_options(-7),
            (std::vector<dt::KindOption>{{"Trade", K::trade, false}, {"Trade pact", K::pact, false}}));
  // A kind the argument does not allow, or allows only flagged, gives way to another. For 1 and 0
  // that is the first unflagged kind kind_options lists, and with 2 alliance gives way to trade.
  // An allowed kind stays as it is.
  EXPECT_EQ(dt::usable_kind(1, K::trade), K::peace);
  EXPECT_EQ(dt::usable_kind(1, K::peace), K::peace);
  EXPECT_EQ(dt::usable_kind(2, K::alliance), K::trade);
  EXPECT_EQ(dt::usable_kind(0, K::pact), K::pact);
  EXPECT_EQ(dt::usable_kind(0, K::union_), K::trade);

  // shape reads as two bits: 1 when the give side holds a term, 2 when the ask side does, 3 for
  // both. Freeing people counts for give, and asking people back or asking a city counts for ask.
  // Sub-1 and NaN amounts count for neither.
  struct Case {
    types::Cost give, ask;
    dt::DealExtras extras;
    int shape;
  };
  const std::vector<Case> cases = {
      {{}, {}, {}, 0},
      {bag({{Res::food, 0.5}}), bag({{Res::food, 0.9}}), {}, 0},
      {{}, {}, {.people = dt::People{0, 3}}, 2},
      {{}, {}, {.people = dt::People{NAN, NAN}}, 0},
      {{}, {}, {.people = dt::People{2, 0}}, 1},
      {{}, {}, {.cities = dt::Cities{{}, {4}}}, 2},
      {bag({{Res::food, 1}}), {}, {.cities = dt::Cities{{}, {4}}}, 3},
      {bag({{Res::food, 1}}), bag({{Res::oil, 7}}), {}, 3},
  };
  // The cases have no names, so the index labels a failure.
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(dt::trade_shape(cases[i].give, cases[i].ask, cases[i].extras), cases[i].shape) << "case " << i;
}

TEST(DealTerms, Extras) {
  dt::DealDraft d;
  d.people = dt::People{3, 1};
  d.cities = dt::Cities{{1, 2}, {9}};
  // Lowercase "they" gives verbs with no subject, while "They" gives lines that start with "you".
  // A count of one takes the singular "person" or "city".
  EXPECT_EQ(dt::extras_short(d, "they"),
            (Texts{"frees 3 people", "asks back 1 person", "gives 2 cities", "asks 1 city"}));
  EXPECT_EQ(dt::extras_short(d, "They"),
            (Texts{"you free 3 people", "you ask back 1 person", "you give 2 cities", "you ask 1 city"}));
  dt::DealDraft one;
  one.people = dt::People{1, 0};
  EXPECT_EQ(dt::extras_short(one, "they"), (Texts{"frees 1 person"}));

  // extras_words takes the speaker and then the other side. With "you" first, the freed people are
  // "of theirs" and the asked ones "of yours", and swapping the two words swaps these. City ids go
  // through the namer, so 1 becomes Rome, and several cities are joined with "and".
  const dt::DealExtras extras{.people = d.people, .cities = d.cities};
  EXPECT_EQ(dt::extras_words(extras, "you", "they", NAMES),
            (Texts{"you let 3 people of theirs go home", "you ask for 1 person of yours back",
                   "you give Rome and city 2", "you ask for city 9"}));
  EXPECT_EQ(dt::extras_words(extras, "they", "you", NAMES),
            (Texts{"they let 3 people of yours go home", "they ask for 1 person of theirs back",
                   "they give Rome and city 2", "they ask for city 9"}));
  // With no people and no cities there are no lines at all.
  EXPECT_TRUE(dt::extras_words({}, "you", "they", NAMES).empty());
}

TEST(DealTerms, PhrasesAndClauses) {
  // Only the ask bag holds something. The phrase alone says it, so there are no offer clauses,
  // while the sender's own list states it as "you ask".
  const auto demand = trade({}, bag({{Res::food, 50}}));
  EXPECT_EQ(dt::offer_phrase(demand, ICONS), "demands 🍞50");
  EXPECT_TRUE(dt::offer_clauses(demand, ICONS).empty());
  EXPECT_EQ(dt::outgoing_clauses(demand, ICONS), (Texts{"you ask 🍞50"}));

  auto gift = trade(bag({{Res::timber, 10}}), {});
  // Only the give bag holds something, which makes the draft a gift.
  EXPECT_EQ(dt::offer_phrase(gift, ICONS), "offers a gift");
  // With a city asked it is no demand; the phrase goes by the bags alone.
  gift.cities = dt::Cities{{}, {3}};
  EXPECT_EQ(dt::offer_phrase(gift, ICONS), "offers a gift");
  // The clauses list the bag and then the extras, so the asked city shows here though the phrase
  // ignores it.
  EXPECT_EQ(dt::offer_clauses(gift, ICONS), (Texts{"sends 🪵10", "asks 1 city"}));
  auto people_only = trade({}, {});
  people_only.people = dt::People{0, 2};
  // Asking people back falls on the ask side, so the phrase takes the demand form. The ask bag is
  // empty, so nothing follows "demands ".
  EXPECT_EQ(dt::offer_phrase(people_only, ICONS), "demands ");
  // Empty bags give the plain trade phrase and two filled bags a swap. Other kinds name the kind
  // with its article.
  EXPECT_EQ(dt::offer_phrase(trade({}, {}), ICONS), "proposes a trade");
  EXPECT_EQ(dt::offer_phrase(trade(bag({{Res::food, 1}}), bag({{Res::oil, 1}})), ICONS), "proposes a swap");
  EXPECT_EQ(dt::offer_phrase(dt::DealDraft{.kind = ProposalKind::union_}, ICONS), "proposes a union");
  EXPECT_EQ(dt::offer_phrase(dt::DealDraft{.kind = ProposalKind::alliance}, ICONS), "proposes an alliance");

  // The first label goes with the first bag and the second with the second, and only the second
  // line ends with "per caravan". An empty bag gives no line, so two empty bags give none.
  EXPECT_EQ(dt::pact_clauses({}, bag({{Res::metal, 4}}), ICONS, "they send", "you send"),
            (Texts{"you send metal4 per caravan"}));
  EXPECT_TRUE(dt::pact_clauses({}, {}, ICONS, "a", "b").empty());
  dt::DealDraft pact{
      .kind = ProposalKind::pact, .give = bag({{Res::food, 5}}), .ask = bag({{Res::timber, 6}})};
  // Read by the receiver, the sender's give is what "they send" and its ask is what "you send".
  // Unset caravans read as 0. outgoing_clauses swaps the two labels and prints caravans as stored,
  // 2.5 here.
  EXPECT_EQ(dt::offer_clauses(pact, ICONS),
            (Texts{"they send 🍞5", "you send 🪵6 per caravan", "up to 0 caravans each"}));
  pact.caravans = 2.5;
  EXPECT_EQ(dt::outgoing_clauses(pact, ICONS),
            (Texts{"you send 🍞5", "they send 🪵6 per caravan", "up to 2.5 caravans each"}));
}

TEST(DealTerms, AmountRules) {
  struct Case {
    std::string text;
    double cap, expected;
  };
  // Every non-digit is dropped before the number is read, so "12a3" is 123 capped to 100,
  // "1,250.7" is 12507 and "-40" is 40. The non-ASCII digit in "٣4" is dropped too. A negative,
  // NaN or infinite cap gives 0, and a finite cap is floored, so 8.9 allows 8. Four hundred nines,
  // past what a double holds, give 0, while three hundred ones fit and are capped to 5.
  const std::vector<Case> cases = {
      {"12a3", 100, 100},
      {"abc", 100, 0},
      {"50", -5, 0},
      {"7", NAN, 0},
      {"1,250.7", 1e9, 12507},
      {"-40", 100, 40},
      {"", 5, 0},
      {"7", INFINITY, 0},
      {"9", 8.9, 8},
      {std::string(400, '9'), 1e9, 0},
      {"00012", 100, 12},
      {"٣4", 100, 4},
      {std::string(300, '1'), 5, 5},
  };
  for (const auto& c : cases) EXPECT_EQ(dt::parse_amount(c.text, c.cap), c.expected) << c.text;
  // Negative and NaN amounts clamp to 0, not to the cap.
  EXPECT_EQ(dt::clamp_amount(-0.5, 10), 0);
  EXPECT_EQ(dt::clamp_amount(NAN, 10), 0);

  // Only resources the cap bag names are kept, each clamped to its cap and floored. Food at 150.7
  // against a cap of 100 gives 100, and timber has no cap and drops out.
  EXPECT_EQ(dt::cap_bag(bag({{Res::food, 150.7}, {Res::timber, 20}}), bag({{Res::food, 100}})),
            bag({{Res::food, 100}}));
  // 3.7 floors to 3 and NaN oil drops out. Metal against an infinite cap drops out as well,
  // matching parse_amount's 0 for an infinite cap.
  EXPECT_EQ(dt::cap_bag(bag({{Res::food, 3.7}, {Res::oil, NAN}, {Res::metal, 5}}),
                        bag({{Res::food, 10}, {Res::oil, 10}, {Res::metal, INFINITY}})),
            bag({{Res::food, 3}}));

  using R = std::vector<Res>;
  // Raising the first argument from 1 to 6 adds oil before wealth. Oil in the give bag, or even
  // 0.1 oil in the second bag of the third argument, shows oil at 1 too, while knowledge there
  // does not appear. A NaN first argument shows nothing.
  EXPECT_EQ(dt::visible_resources(1, {}, {}), (R{Res::food, Res::timber, Res::metal, Res::wealth}));
  EXPECT_EQ(dt::visible_resources(6, {}, {}), (R{Res::food, Res::timber, Res::metal, Res::oil, Res::wealth}));
  EXPECT_EQ(dt::visible_resources(1, bag({{Res::oil, 1}}), {}), dt::visible_resources(6, {}, {}));
  EXPECT_EQ(dt::visible_resources(1, {}, {{}, bag({{Res::oil, 0.1}, {Res::knowledge, 9}})}),
            dt::visible_resources(6, {}, {}));
  EXPECT_EQ(dt::visible_resources(NAN, {}, {}), R{});
}

TEST(DealTerms, CountersAndMirrors) {
  // A counter drops a caravan count of 0 and a NaN one alike.
  dt::DealDraft pact{.kind = ProposalKind::pact, .give = bag({{Res::food, 5}}), .caravans = 0};
  EXPECT_FALSE(dt::counter_draft(pact).caravans);
  pact.caravans = NAN;
  EXPECT_FALSE(dt::counter_draft(pact).caravans);

  dt::DealDraft d{.kind = ProposalKind::trade,
                  .give = bag({{Res::food, 10}}),
                  .ask = bag({{Res::timber, 4}}),
                  .people = dt::People{2, 0},
                  .cities = dt::Cities{{1, 2}, {7}}};
  // The counter swaps give and ask, the two people counts and the two city lists, so each draft
  // mirrors the other.
  const auto counter = dt::counter_draft(d);
  EXPECT_EQ(counter.give, d.ask);
  EXPECT_EQ(counter.ask, d.give);
  EXPECT_EQ(counter.people, (dt::People{0, 2}));
  EXPECT_EQ(counter.cities, (dt::Cities{{7}, {1, 2}}));
  EXPECT_TRUE(dt::mirrors(d, counter));
  EXPECT_TRUE(dt::mirrors(counter, d));

  // A different kind, or a missing people pair, breaks the mirror.
  auto other = counter;
  other.kind = ProposalKind::union_;
  EXPECT_FALSE(dt::mirrors(d, other));
  other = counter;
  other.people.reset();
  EXPECT_FALSE(dt::mirrors(d, other));
  // A repeated id is not another id.
  d.cities = dt::Cities{{1, 1}, {}};
  other = counter;
  other.cities = dt::Cities{{}, {1, 2}};
  EXPECT_FALSE(dt::mirrors(d, other));
  // Ids compare as counts per id in any order, so {2,1,2} matches {2,2,1}, but {1,1} holds 1 twice
  // and no 2. An absent list equals only an empty one.
  EXPECT_FALSE(dt::same_ids(dt::CityIds{1, 1}, dt::CityIds{1, 2}));
  EXPECT_TRUE(dt::same_ids(dt::CityIds{2, 1, 2}, dt::CityIds{2, 2, 1}));
  EXPECT_TRUE(dt::same_ids(std::nullopt, dt::CityIds{}));
  EXPECT_FALSE(dt::same_ids(std::nullopt, dt::CityIds{3}));

  // Unset caravans count as 0. Three against unset breaks the mirror, and 0 against unset keeps
  // it.
  dt::DealDraft p1{.kind = ProposalKind::pact, .caravans = 3}, p2{.kind = ProposalKind::pact};
  EXPECT_FALSE(dt::mirrors(p1, p2));
  p1.caravans = 0;
  EXPECT_TRUE(dt::mirrors(p1, p2));
}

TEST(DealTerms, Summaries) {
  struct Case {
    const char* name;
    dt::DealState state;
    Texts lines;
  };
  // The draft fills the DealState's draft part. counter and accepts are the two flags summary
  // reads besides it.
  auto state = [](dt::DealDraft d, bool counter = false, bool accepts = false) {
    dt::DealState s;
    static_cast<dt::DealDraft&>(s) = d;
    s.counter = counter;
    s.accepts = accepts;
    return s;
  };
  const auto food = bag({{Res::food, 100}});
  const auto timber = bag({{Res::timber, 20}});
  dt::DealDraft freeing = trade({}, {});
  freeing.people = dt::People{3, 0};
  dt::DealDraft pact{.kind = ProposalKind::pact, .give = food, .ask = timber, .caravans = 1};
  dt::DealDraft unset_pact{.kind = ProposalKind::pact, .give = food};
  // Sent resources note the courier's tenth: 100 food arrives as 90 and 20 timber as 18, though in
  // a swap the second bag's note drops the words about the tenth. accepts gives the line that
  // sending accepts their offer, and counter alone adds that their offer is taken off the table.
  // Pacts state no tenth and read unset caravans as 0. An empty trade or an empty pact gives one
  // guidance line.
  const std::vector<Case> cases = {
      {"accepting peace",
       state({.kind = ProposalKind::peace}, false, true),
       {"This is just what they offered, so sending it accepts their offer and the war ends."}},
      {"accepting a trade",
       state(trade(food, {}), true, true),
       {"You send 100 food (they receive 90 after the courier's tenth).",
        "This is just what they offered, so sending it accepts their offer."}},
      {"a gift",
       state(trade(food, {})),
       {"You send 100 food (they receive 90 after the courier's tenth).",
        "It arrives at once, and Rome need not answer."}},
      {"a gift answering an offer",
       state(trade(food, {}), true),
       {"You send 100 food (they receive 90 after the courier's tenth).", "If they accept, it is sent.",
        "This answers their offer, which is taken off the table."}},
      {"a demand",
       state(trade({}, timber)),
       {"You ask for 20 timber (you receive 18 after the courier's tenth). You offer nothing for it.",
        "If they accept, they pay it. If they refuse, nothing changes."}},
      {"a swap",
       state(trade(food, timber)),
       {"You send 100 food (they receive 90 after the courier's tenth).",
        "You ask for 20 timber (you receive 18).",
        "If they accept, both are sent. If they refuse, nothing moves."}},
      {"nothing",
       state(trade({}, {})),
       {"Nothing to send yet: put an amount under You give, They give, or both."}},
      {"people freed",
       state(freeing),
       {"You let 3 people of theirs go home.",
        "If they accept, it is done. If they refuse, nothing changes."}},
      {"peace with resources",
       state({.kind = ProposalKind::peace, .give = food}),
       {"You offer Rome peace.", "You send 100 food (they receive 90 after the courier's tenth).",
        "If they accept, the war ends and the resources are sent."}},
      {"a bare alliance",
       state({.kind = ProposalKind::alliance}),
       {"You offer Rome an alliance.", "If they accept, you are allied."}},
      {"a pact of one caravan",
       state(pact, true),
       {"You offer Rome a trade pact.",
        "Every time a caravan of yours reaches one of their cities, or one of theirs reaches yours, you send "
        "100 "
        "food and they send 20 timber. Nothing is lost on the way.",
        "Up to 1 caravan each run on it. Either of you can change your own limit later, and the pact runs on "
        "the "
        "smaller one.",
        "Nothing is sent now. A trip that either side cannot pay for exchanges nothing.",
        "This answers their offer, which is taken off the table."}},
      {"a pact without caravans",
       state(unset_pact),
       {"You offer Rome a trade pact.",
        "Every time a caravan of yours reaches one of their cities, or one of theirs reaches yours, you send "
        "100 "
        "food and they send nothing. Nothing is lost on the way.",
        "Up to 0 caravans each run on it. Either of you can change your own limit later, and the pact runs "
        "on the "
        "smaller one.",
        "Nothing is sent now. A trip that either side cannot pay for exchanges nothing."}},
      {"an empty pact",
       state({.kind = ProposalKind::pact}),
       {"Nothing to exchange yet: set what you send and what they send for every caravan that arrives."}},
  };
  // The case name labels each failure.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dt::summary(c.state, "Rome", NAMES), c.lines);
  }
}

TEST(DealTerms, ReadOffer) {
  // A 4 × 4 world from the fixture. Only its offers list matters here.
  auto w = client_world_fixture::world({"....", "....", "....", "...."});
  namespace protocol = core::net::protocol;
  // Bag vectors follow resource order, food first and timber second. read_offer takes the sender
  // and then the receiver. Two offers go from 1 to 0, and the one read is the earlier, kind 9,
  // which comes back as peace; kind 3 comes back as a pact.
  w.offers = {
      protocol::OfferRec{.from = 1, .to = 0, .kind = 9, .give = std::vector<double>{5, 0, 0, 0, 0, 0}},
      protocol::OfferRec{.from = 1, .to = 0, .kind = 3},
      protocol::OfferRec{.from = 0, .to = 1, .kind = 3, .ask = std::vector<double>{0, 7, 0, 0, 0, 0}},
      protocol::OfferRec{.from = 1,
                         .to = 1,
                         .kind = 2,
                         .people = std::pair{1.0, 2.0},
                         .cities = std::pair{std::vector<std::uint32_t>{4}, std::vector<std::uint32_t>{}}},
  };
  const auto peace = dt::read_offer(w, 1, 0);
  ASSERT_TRUE(peace);
  EXPECT_EQ(peace->kind, ProposalKind::peace);
  // A peace offer has no caravan count, while a pact offer with none reads as 0.
  EXPECT_FALSE(peace->caravans);
  EXPECT_EQ(peace->give.get(Res::food), 5);
  EXPECT_FALSE(peace->give.get(Res::timber));  // a 0 amount is no term

  const auto pact = dt::read_offer(w, 0, 1);
  ASSERT_TRUE(pact);
  EXPECT_EQ(pact->kind, ProposalKind::pact);
  EXPECT_EQ(pact->caravans, 0);
  EXPECT_EQ(pact->ask.get(Res::timber), 7);

  const auto extras = dt::read_offer(w, 1, 1);
  ASSERT_TRUE(extras);
  EXPECT_EQ(extras->people, (dt::People{1, 2}));
  EXPECT_EQ(extras->cities, (dt::Cities{{4}, {}}));
  // There is no offer from 0 to 0, and a negative sender matches nothing.
  EXPECT_FALSE(dt::read_offer(w, 0, 0));
  EXPECT_FALSE(dt::read_offer(w, -1, 7));
}

}  // namespace
