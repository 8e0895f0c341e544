/*
 * Turns diplomacy deals into the interface's words and numbers, and reads what the player types
 * back into amounts. A resource bag is cut by `parts` into whole positive amounts in a fixed
 * order, and every sentence, clause and icon string is built from those parts. `read_offer`
 * rebuilds a received offer from the client world as a `DealDraft`. `trade_shape` sorts a deal
 * into nothing, give, ask or both, which picks the phrasing of offers and summaries.
 * `counter_draft` and `mirrors` swap or compare the two sides of a deal, and the clamp and parse
 * helpers keep typed amounts whole and within what is available.
 */
#include "client/src/ui/hud/deal_terms.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <span>

#include "client/src/js_text.hpp"
#include "core/src/net/client_world.hpp"
#include "core/src/net/protocol.hpp"
#include "core/src/sim/diplomacy.hpp"
#include "data/src/data/resources.hpp"
#include "data/src/util/js.hpp"

namespace client::ui::hud::deal_terms {

namespace {

namespace js = data::util::js;
using core::net::protocol::js_number;

// This order fixes the order of resources in every part list and sentence.
constexpr types::Res ALL_RES[] = {types::Res::food, types::Res::timber, types::Res::metal,
                                  types::Res::oil,  types::Res::wealth, types::Res::knowledge};
constexpr std::string_view TENTH = " after the courier's tenth";
constexpr std::string_view COUNTER_SENTENCE = "This answers their offer, which is taken off the table.";

std::string grouped(double n) { return js_text::group_thousands(js_number(n)); }

// A part's amount as the receiver sees it: less the courier's tenth when net.
std::string amount_text(const Part& p, bool net) {
  // A net amount is 90% rounded down: 1234 becomes floor(1110.6) = 1110 before grouping.
  return grouped(net ? std::floor(p.amount * 0.9) : p.amount);
}

// A NaN people number counts as none.
double people_count(double n) { return n == n ? n : 0; }

// `first` holds the people given and `second` the people asked back.
bool gives_people(const std::optional<People>& p) { return p && people_count(p->first) != 0; }
bool asks_people(const std::optional<People>& p) { return p && people_count(p->second) != 0; }

DealExtras extras_of(const DealDraft& d) { return DealExtras{.people = d.people, .cities = d.cities}; }

// "1 person", "3 people".
std::string people_words(double n, std::string_view one, std::string_view many) {
  // Only exactly 1 takes the singular, so 0 reads "0 people".
  if (n == 1) return "1 " + std::string(one);
  return js_number(n) + " " + std::string(many);
}

std::string city_count(std::size_t n) {
  // Builds "citys" for any count other than 1, then rewrites it: 2 gives "2 citys", then "2
  // cities"; 1 stays "1 city".
  std::string text = std::to_string(n) + " city" + (n != 1 ? "s" : "");
  if (const auto at = text.find("citys"); at != std::string::npos) text.replace(at, 5, "cities");
  return text;
}

std::string names_of(const CityIds& ids, const CityNamer& namer) {
  std::vector<std::string> names;
  names.reserve(ids.size());
  // Without a namer each id yields an empty name, so the list still has one entry per city.
  for (const std::uint32_t id : ids) names.push_back(namer ? namer(id) : std::string());
  return join_and(names);
}

// The caravans of a pact, 0 when unset.
double caravans_of(const DealDraft& d) { return d.caravans.value_or(0); }

std::string up_to_caravans(const DealDraft& d) {
  return "up to " + js_number(caravans_of(d)) + " caravans each";
}

void append(std::vector<std::string>& out, std::vector<std::string> more) {
  for (auto& s : more) out.push_back(std::move(s));
}

// Multisets of ids: the same length, and every id as often in one as in the
// other.
bool same_multiset(std::span<const std::uint32_t> x, std::span<const std::uint32_t> y) {
  // The sorted copies are compared: {3, 1, 3} matches {3, 3, 1}, and {1, 3} fails against {1, 1,
  // 3} on size alone.
  if (x.size() != y.size()) return false;
  std::vector<std::uint32_t> a(x.begin(), x.end()), b(y.begin(), y.end());
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  return a == b;
}

// An empty span when there are no cities. The span points into `d`, so `d` must outlive it.
std::span<const std::uint32_t> given_cities(const DealDraft& d) {
  return d.cities ? std::span<const std::uint32_t>(d.cities->first) : std::span<const std::uint32_t>();
}
std::span<const std::uint32_t> asked_cities(const DealDraft& d) {
  return d.cities ? std::span<const std::uint32_t>(d.cities->second) : std::span<const std::uint32_t>();
}

// "You send ... (they receive ... after the courier's tenth)."
std::string give_line_of(const types::Cost& give) {
  // The words give the gross amounts and the numbers the net ones.
  return "You send " + bag_words(give, false) + " (they receive " + bag_numbers(give, true) +
         std::string(TENTH) + ").";
}

// "You ask for ... (you receive ...).", with the courier's tenth named only
// when nothing is sent (the give line names it otherwise).
std::string ask_line_of(const types::Cost& ask, bool gives) {
  return "You ask for " + bag_words(ask, false) + " (you receive " + bag_numbers(ask, true) +
         (gives ? "" : std::string(TENTH)) + ").";
}

// The lines every non-pact summary shares: what is sent, what is asked, and
// the people and cities.
std::vector<std::string> common_lines(const DealState& s, const CityNamer& namer) {
  // Worked out first so the ask line knows whether the give line has already named the courier's
  // tenth.
  const bool gives = !parts(s.give).empty();
  std::vector<std::string> lines;
  if (gives) lines.push_back(give_line_of(s.give));
  if (!parts(s.ask).empty()) lines.push_back(ask_line_of(s.ask, gives));
  // Empty texts are dropped, and each remaining one starts with a capital and ends with a full
  // stop.
  for (const std::string& text : extras_words(extras_of(s), "you", "they", namer)) {
    if (!text.empty()) lines.push_back(js_text::upper_first(text) + ".");
  }
  return lines;
}

}  // namespace

std::string_view resource_id(types::Res r) { return data::util::record::name_of(r); }

// Missing entries are skipped and the rest rounded down; only amounts above 0 stay. {food 12.7,
// metal 0.4, oil -3} gives just food 12.
std::vector<Part> parts(const types::Cost& bag) {
  std::vector<Part> out;
  for (const types::Res r : ALL_RES) {
    const auto v = bag.get(r);
    if (!v) continue;
    const double amount = std::floor(*v);
    if (amount > 0) out.push_back(Part{.amount = amount, .resource = r});
  }
  return out;
}

std::optional<DealDraft> read_offer(const core::net::client_world::ClientWorld& world, std::int32_t from,
                                    std::int32_t to) {
  // The first offer from `from` to `to` is used. Without it, or without its terms, there is no
  // draft.
  const auto offer = std::find_if(world.offers.begin(), world.offers.end(),
                                  [&](const auto& o) { return o.from == from && o.to == to; });
  if (offer == world.offers.end()) return std::nullopt;
  auto terms = world.offer_terms(from, to);
  if (!terms) return std::nullopt;
  DealDraft d;
  d.give = terms->first;
  d.ask = terms->second;
  // Kinds 0 to 4 map straight onto `ProposalKind`, and any other value reads as peace. Caravans
  // are read only for a known pact and default to 0.
  const bool known = offer->kind >= 0 && offer->kind <= 4;
  d.kind = known ? static_cast<ProposalKind>(offer->kind) : ProposalKind::peace;
  if (known && d.kind == ProposalKind::pact) d.caravans = offer->caravans.value_or(0);
  d.people = offer->people;
  d.cities = offer->cities;
  return d;
}

// Relation 0 allows trade, alliance and pact. Relation 1 lists peace and a disabled trade. Any
// other value allows trade and pact.
std::vector<KindOption> kind_options(std::int64_t relation) {
  if (relation == 0) {
    return {{"Trade", ProposalKind::trade, false},
            {"Alliance", ProposalKind::alliance, false},
            {"Trade pact", ProposalKind::pact, false}};
  }
  if (relation == 1) return {{"Peace", ProposalKind::peace, false}, {"Trade", ProposalKind::trade, true}};
  return {{"Trade", ProposalKind::trade, false}, {"Trade pact", ProposalKind::pact, false}};
}

// Keeps `kind` only when it is listed and enabled, else falls back to the first option: relation 1
// with trade gives peace.
ProposalKind usable_kind(std::int64_t relation, ProposalKind kind) {
  const auto options = kind_options(relation);
  for (const KindOption& o : options) {
    if (o.kind == kind && !o.disabled) return kind;
  }
  return options.front().kind;
}

// Giving adds 1 and asking adds 2, counting resources, people and cities. Sending 5 food and
// asking one city gives 3.
std::uint8_t trade_shape(const types::Cost& give, const types::Cost& ask, const DealExtras& extras) {
  const bool gives =
      !parts(give).empty() || gives_people(extras.people) || (extras.cities && !extras.cities->first.empty());
  const bool asks =
      !parts(ask).empty() || asks_people(extras.people) || (extras.cities && !extras.cities->second.empty());
  return static_cast<std::uint8_t>((gives ? 1 : 0) + (asks ? 2 : 0));
}

std::vector<std::string> extras_short(const DealDraft& draft, std::string_view who) {
  // "they" picks third-person verbs; anything else the second person.
  const bool third = who == "they";
  std::vector<std::string> out;
  if (draft.people && draft.people->first != 0)
    out.push_back((third ? "frees " : "you free ") + people_words(draft.people->first, "person", "people"));
  if (draft.people && draft.people->second != 0)
    out.push_back((third ? "asks back " : "you ask back ") +
                  people_words(draft.people->second, "person", "people"));
  if (draft.cities && !draft.cities->first.empty())
    out.push_back((third ? "gives " : "you give ") + city_count(draft.cities->first.size()));
  if (draft.cities && !draft.cities->second.empty())
    out.push_back((third ? "asks " : "you ask ") + city_count(draft.cities->second.size()));
  return out;
}

std::vector<std::string> extras_words(const DealExtras& extras, std::string_view subject,
                                      std::string_view other, const CityNamer& namer) {
  // The people freed are the other side's, "theirs" when `other` is "they". The people asked back
  // belong to the subject.
  const std::string who(subject);
  std::vector<std::string> out;
  if (extras.people && extras.people->first != 0) {
    out.push_back(who + " let " + people_words(extras.people->first, "person", "people") + " of " +
                  (other == "they" ? "theirs" : "yours") + " go home");
  }
  if (extras.people && extras.people->second != 0) {
    out.push_back(who + " ask for " + people_words(extras.people->second, "person", "people") + " of " +
                  (subject == "you" ? "yours" : "theirs") + " back");
  }
  if (extras.cities && !extras.cities->first.empty())
    out.push_back(who + " give " + names_of(extras.cities->first, namer));
  if (extras.cities && !extras.cities->second.empty())
    out.push_back(who + " ask for " + names_of(extras.cities->second, namer));
  return out;
}

std::string offer_phrase(const DealDraft& draft, const Icons& icons) {
  switch (draft.kind) {
    case ProposalKind::peace:
      return "proposes peace";
    case ProposalKind::alliance:
      return "proposes an alliance";
    case ProposalKind::pact:
      return "proposes a trade pact";
    case ProposalKind::union_:
      return "proposes a union";
    case ProposalKind::trade:
      break;
  }
  // Only a trade that asks and gives nothing at all, extras included, is a demand.
  if (trade_shape(draft.give, draft.ask, extras_of(draft)) == 2)
    return "demands " + bag_icons(draft.ask, icons);
  // The empty extras make this count resources alone. Asking food for a city gives 3 above but 2
  // here, so "proposes a trade".
  switch (trade_shape(draft.give, draft.ask, {})) {
    case 1:
      return "offers a gift";
    case 3:
      return "proposes a swap";
    default:
      return "proposes a trade";
  }
}

std::vector<std::string> pact_clauses(const types::Cost& give, const types::Cost& ask, const Icons& icons,
                                      std::string_view giver, std::string_view asker) {
  std::vector<std::string> out;
  if (!parts(give).empty()) out.push_back(std::string(giver) + " " + bag_icons(give, icons));
  if (!parts(ask).empty()) out.push_back(std::string(asker) + " " + bag_icons(ask, icons));
  // " per caravan" goes once on the final clause so the sentence reads for both sides.
  if (!out.empty()) out.back() += " per caravan";
  return out;
}

std::vector<std::string> offer_clauses(const DealDraft& offer, const Icons& icons) {
  // From the receiver's side, the sender's `give` is what "they send".
  if (offer.kind == ProposalKind::pact) {
    auto out = pact_clauses(offer.give, offer.ask, icons, "they send", "you send");
    out.push_back(up_to_caravans(offer));
    return out;
  }
  // A pure demand has no clauses, since `offer_phrase` already names what is demanded.
  if (offer.kind == ProposalKind::trade && trade_shape(offer.give, offer.ask, extras_of(offer)) == 2)
    return {};
  std::vector<std::string> out;
  if (!parts(offer.give).empty()) out.push_back("sends " + bag_icons(offer.give, icons));
  if (!parts(offer.ask).empty()) out.push_back("asks " + bag_icons(offer.ask, icons));
  append(out, extras_short(offer, "they"));
  return out;
}

std::vector<std::string> outgoing_clauses(const DealDraft& offer, const Icons& icons) {
  if (offer.kind == ProposalKind::pact) {
    auto out = pact_clauses(offer.give, offer.ask, icons, "you send", "they send");
    out.push_back(up_to_caravans(offer));
    return out;
  }
  std::vector<std::string> out;
  if (!parts(offer.give).empty()) out.push_back("you send " + bag_icons(offer.give, icons));
  if (!parts(offer.ask).empty()) out.push_back("you ask " + bag_icons(offer.ask, icons));
  append(out, extras_short(offer, "you"));
  return out;
}

std::vector<std::string> summary(const DealState& state, std::string_view name, const CityNamer& namer) {
  const std::string who(name);
  // A draft that matches their offer gets an acceptance sentence and returns early, so it never
  // gets the counter sentence.
  if (state.accepts) {
    auto lines = common_lines(state, namer);
    const std::string_view end = state.kind == ProposalKind::peace      ? " and the war ends"
                                 : state.kind == ProposalKind::alliance ? " and you are allied"
                                                                        : "";
    lines.push_back("This is just what they offered, so sending it accepts their offer" + std::string(end) +
                    ".");
    return lines;
  }
  std::vector<std::string> lines;
  switch (state.kind) {
    case ProposalKind::pact:
      // A pact needs resources on at least one side. People and cities are not counted here.
      if (trade_shape(state.give, state.ask, {}) != 0) {
        const double caravans = caravans_of(state);
        lines = {
            "You offer " + who + " a trade pact.",
            "Every time a caravan of yours reaches one of their cities, or one of theirs reaches yours, you "
            "send " +
                bag_words(state.give, false) + " and they send " + bag_words(state.ask, false) +
                ". Nothing is lost on the way.",
            "Up to " + js_number(caravans) + " caravan" + (caravans == 1 ? "" : "s") +
                " each run on it. Either of you can change your own limit later, and the pact runs on the "
                "smaller one.",
            "Nothing is sent now. A trip that either side cannot pay for exchanges nothing."};
      } else {
        lines = {
            "Nothing to exchange yet: set what you send and what they send for every caravan that arrives."};
      }
      break;
    case ProposalKind::peace:
    case ProposalKind::alliance: {
      const bool peace = state.kind == ProposalKind::peace;
      auto common = common_lines(state, namer);
      const bool sends = !common.empty();
      lines.push_back("You offer " + who + (peace ? " peace." : " an alliance."));
      append(lines, std::move(common));
      lines.push_back(std::string("If they accept, ") + (peace ? "the war ends" : "you are allied") +
                      (sends ? " and the resources are sent" : "") + ".");
      break;
    }
    case ProposalKind::trade:
    case ProposalKind::union_: {
      // Any people or cities send a trade or union to the shared lines, whatever the resources.
      const bool extras = (state.people && (state.people->first != 0 || state.people->second != 0)) ||
                          (state.cities && (!state.cities->first.empty() || !state.cities->second.empty()));
      if (extras) {
        lines = common_lines(state, namer);
        lines.push_back("If they accept, it is done. If they refuse, nothing changes.");
        break;
      }
      switch (trade_shape(state.give, state.ask, {})) {
        case 0:
          lines = {"Nothing to send yet: put an amount under You give, They give, or both."};
          break;
        case 1:
          // A gift that answers an offer waits for acceptance; an unprompted gift arrives at once.
          lines = {give_line_of(state.give), state.counter
                                                 ? "If they accept, it is sent."
                                                 : "It arrives at once, and " + who + " need not answer."};
          break;
        case 2:
          lines = {ask_line_of(state.ask, false) + " You offer nothing for it.",
                   "If they accept, they pay it. If they refuse, nothing changes."};
          break;
        default:
          lines = {give_line_of(state.give), ask_line_of(state.ask, true),
                   "If they accept, both are sent. If they refuse, nothing moves."};
          break;
      }
      break;
    }
  }
  if (state.counter) lines.emplace_back(COUNTER_SENTENCE);
  return lines;
}

DealDraft counter_draft(const DealDraft& draft) {
  DealDraft d;
  d.kind = draft.kind;
  d.give = draft.ask;
  d.ask = draft.give;
  // Caravans are copied only when set, not NaN and not 0, so 0 becomes unset.
  if (draft.caravans && *draft.caravans == *draft.caravans && *draft.caravans != 0)
    d.caravans = draft.caravans;
  if (draft.people) d.people = People{draft.people->second, draft.people->first};
  if (draft.cities) d.cities = Cities{draft.cities->second, draft.cities->first};
  return d;
}

// True when `b` is `a` seen from the other side: same kind, and give, ask, people and cities
// swapped. Unset people count as 0 and 0, and caravans matter only for pacts.
bool mirrors(const DealDraft& a, const DealDraft& b) {
  namespace diplomacy = core::sim::diplomacy;
  if (a.kind != b.kind) return false;
  if (!diplomacy::bag_equals(a.give, b.ask) || !diplomacy::bag_equals(a.ask, b.give)) return false;
  if (a.kind == ProposalKind::pact && caravans_of(a) != caravans_of(b)) return false;
  const People pa = a.people.value_or(People{0, 0}), pb = b.people.value_or(People{0, 0});
  if (pa.first != pb.second || pa.second != pb.first) return false;
  return same_multiset(given_cities(a), asked_cities(b)) && same_multiset(asked_cities(a), given_cities(b));
}

bool same_ids(const std::optional<CityIds>& x, const std::optional<CityIds>& y) {
  return same_multiset(x ? std::span<const std::uint32_t>(*x) : std::span<const std::uint32_t>(),
                       y ? std::span<const std::uint32_t>(*y) : std::span<const std::uint32_t>());
}

// A non-finite cap allows nothing, and a non-finite value gives 0. Value 12.9 with cap 10.5 gives
// min(12, 10) = 10, and -3 gives 0.
double clamp_amount(double value, double cap) {
  const double limit = std::isfinite(cap) ? js::max(0, std::floor(cap)) : 0;
  if (!std::isfinite(value)) return 0;
  return js::max(0, js::min(std::floor(value), limit));
}

double parse_amount(std::string_view text, double cap) {
  std::string digits;
  // Only digits are kept: "1,234" reads 1234, "-5" reads 5, and "12.5" reads 125.
  for (const char c : text) {
    if (c >= '0' && c <= '9') digits += c;
  }
  if (digits.empty()) return 0;
  double value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // A digit string too long for a finite number reads as infinity: 0.
  if (error == std::errc::result_out_of_range) return 0;
  return clamp_amount(value, cap);
}

types::Cost cap_bag(const types::Cost& bag, const types::Cost& available) {
  types::Cost out;
  for (const types::Res r : ALL_RES) {
    const double v = bag.at(r), cap = available.at(r);
    // Each amount is rounded down and held to its available stock, with a non-finite stock
    // allowing 0. Non-finite amounts and results of 0 or less are left out.
    if (!std::isfinite(v)) continue;
    const double c = js::min(std::floor(v), std::isfinite(cap) ? js::max(0, std::floor(cap)) : 0);
    if (c > 0) out.set(r, c);
  }
  return out;
}

std::vector<types::Res> visible_resources(double age, const types::Cost& stock,
                                          const std::vector<types::Cost>& terms) {
  std::vector<types::Res> out;
  // Knowledge is never listed. Any other resource shows once the age is reached, while there is
  // stock, or when any term uses it.
  for (const auto& info : data::data::resources::RESOURCE_INFO()) {
    if (info.res == types::Res::knowledge) continue;
    const bool shown =
        age >= info.age || stock.at(info.res) > 0 ||
        std::any_of(terms.begin(), terms.end(), [&](const types::Cost& t) { return t.at(info.res) > 0; });
    if (shown) out.push_back(info.res);
  }
  return out;
}

std::string bag_words(const types::Cost& bag, bool net) {
  std::vector<std::string> items;
  for (const Part& p : parts(bag))
    items.push_back(amount_text(p, net) + " " + std::string(resource_id(p.resource)));
  // An empty bag reads "nothing"; `bag_numbers` gives an empty string instead.
  return items.empty() ? "nothing" : join_and(items);
}

std::string bag_numbers(const types::Cost& bag, bool net) {
  std::vector<std::string> items;
  for (const Part& p : parts(bag)) items.push_back(amount_text(p, net));
  return join_and(items);
}

std::string bag_icons(const types::Cost& bag, const Icons& icons) {
  std::string out;
  for (const Part& p : parts(bag)) {
    const std::string_view id = resource_id(p.resource);
    // An icon is looked up by resource id, and the id itself stands in when none is found. The
    // gross amount follows the icon with no space between.
    const auto icon = std::find_if(icons.begin(), icons.end(), [&](const auto& e) { return e.first == id; });
    if (!out.empty()) out += ' ';
    out += icon != icons.end() ? std::string_view(icon->second) : id;
    out += grouped(p.amount);
  }
  return out;
}

// ["a"] gives "a", ["a", "b"] gives "a and b", and ["a", "b", "c"] gives "a, b and c", with no
// comma before "and".
std::string join_and(const std::vector<std::string>& items) {
  if (items.empty()) return {};
  std::string out;
  for (std::size_t i = 0; i + 1 < items.size(); ++i) {
    if (i > 0) out += ", ";
    out += items[i];
  }
  if (items.size() > 1) out += " and ";
  out += items.back();
  return out;
}

}  // namespace client::ui::hud::deal_terms
