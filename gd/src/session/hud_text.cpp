/*
 * Exposes the client's deal-panel rules and opinion wording to the scripts as static methods of
 * HudText. Each method reads its engine arguments with the session readers (deal_state_of,
 * draft_of, bag_of and the rest), which never fail. It passes them to one deal_terms or
 * opinion_words function and converts the result into engine texts, arrays or Dictionaries. A
 * state or draft that does not read gives the method's empty result. Icon texts all use the one
 * table from RESOURCE_ICONS, and city names come from the scripts' table through city_namer. Only
 * attitude_line and summary print errors, and both do so for non-String inputs.
 */
#include "gd/src/session/hud_text.hpp"

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <godot_cpp/core/error_macros.hpp>

#include "client/src/js_text.hpp"
#include "client/src/ui/hud/opinion_words.hpp"
#include "core/src/net/protocol.hpp"
#include "data/src/util/fields.hpp"
#include "data/src/util/js.hpp"
#include "gd/src/session/convert.hpp"

namespace gd::session {

namespace dt = client::ui::hud::deal_terms;
namespace ow = client::ui::hud::opinion_words;
namespace rec = data::util::record;
namespace types = data::data::types;
using core::sim::diplomacy::ProposalKind;
using godot::Array;
using godot::Dictionary;
using godot::PackedFloat64Array;
using godot::PackedStringArray;
using godot::String;
using godot::Variant;

namespace {

// The relation code as the panel reads it: its lowest 8 bits, where 0 is
// peace, 1 war and anything else an alliance.
std::int64_t relation(std::int64_t rel) { return rel & 0xFF; }

// Writes the kind by the same name that usable_kind later reads back with parse_name.
String kind_text(ProposalKind kind) { return gstr(rec::name_of(kind)); }

PackedStringArray texts(const std::vector<std::string>& lines) {
  PackedStringArray out;
  for (const std::string& l : lines) out.push_back(gstr(l));
  return out;
}

// Only keys that are present are read, so a missing key leaves that extra unset. A present key of
// the wrong shape reads as empty through pair_of or cities_of.
dt::DealExtras extras_of(const Dictionary& d) {
  dt::DealExtras extras;
  if (d.has("people")) extras.people = pair_of(d.get("people", Variant()));
  if (d.has("cities")) extras.cities = cities_of(d.get("cities", Variant()));
  return extras;
}

dt::DealExtras extras_of(const dt::DealDraft& draft) { return {draft.people, draft.cities}; }

// No people at all, or both counts zero, counts as nobody moving. For example, {0, 3} moves
// people.
bool nobody_moves(const std::optional<dt::People>& people) {
  return !people || (people->first == 0 && people->second == 0);
}

// Only the given list (the first) is checked here. holds_no_city also needs the asked-for list to
// be empty.
bool gives_no_city(const std::optional<dt::Cities>& cities) { return !cities || cities->first.empty(); }

bool holds_no_city(const std::optional<dt::Cities>& cities) {
  return !cities || (cities->first.empty() && cities->second.empty());
}

// One error print naming the method, for the two inputs that must be texts
// and are not.
void report(const char* method, const std::string& what) {
  // __FILE__ and __LINE__ point at this helper, so the method name passed in is what identifies
  // the caller.
  godot::_err_print_error(method, __FILE__, __LINE__, what.c_str());
}

std::string variant_text(const Variant& v) { return ustr(String(v)); }

}  // namespace

// Built on the first call and shared by every later call.
const dt::Icons& RESOURCE_ICONS() {
  static const dt::Icons icons = {
      {"food", "\U0001F33E"},      {"timber", "\U0001FAB5"}, {"metal", "\u26CF\uFE0F"},
      {"oil", "\U0001F6E2\uFE0F"}, {"wealth", "\U0001F4B0"}, {"knowledge", "\U0001F4DC"},
  };
  return icons;
}

// For id 7, the key 7 is tried first and then "7". If neither is present the city is "a city".
// BadCityName carries whichever key was found.
dt::CityNamer city_namer(const Dictionary& city_names) {
  return [city_names](std::uint32_t id) -> std::string {
    Variant key = std::int64_t{id};
    if (!city_names.has(key)) key = String::num_int64(id);
    if (!city_names.has(key)) return "a city";
    const Variant name = city_names.get(key, Variant());
    if (name.get_type() != Variant::STRING) throw BadCityName{key};
    return ustr(String(name));
  };
}

// Built once. Each entry binds a static method under the script argument names listed. The entries
// with no arguments are the amount-control constants.
const lib::bind::ClassDecl& HudText::declaration() {
  using lib::bind::method;
  static const lib::bind::ClassDecl decl{
      .name = "HudText",
      .base = "Object",
      .methods =
          {
              {.fn = method<&HudText::memory_words>(), .args = {"kind", "detail"}},
              {.fn = method<&HudText::attitude_line>(), .args = {"value", "why"}},
              {.fn = method<&HudText::kind_options>(), .args = {"rel"}},
              {.fn = method<&HudText::default_kind>(), .args = {"rel"}},
              {.fn = method<&HudText::usable_kind>(), .args = {"rel", "kind"}},
              {.fn = method<&HudText::trade_shape>(), .args = {"give", "ask", "extras"}},
              {.fn = method<&HudText::primary_label>(), .args = {"state"}},
              {.fn = method<&HudText::summary>(), .args = {"state", "name", "city_names"}},
              {.fn = method<&HudText::is_gift>(), .args = {"state"}},
              {.fn = method<&HudText::can_send>(), .args = {"state"}},
              {.fn = method<&HudText::is_demand>(), .args = {"offer"}},
              {.fn = method<&HudText::offer_phrase>(), .args = {"offer"}},
              {.fn = method<&HudText::outgoing_phrase>(), .args = {"offer"}},
              {.fn = method<&HudText::offer_clauses>(), .args = {"offer"}},
              {.fn = method<&HudText::outgoing_clauses>(), .args = {"offer"}},
              {.fn = method<&HudText::pact_clauses>(), .args = {"give", "ask", "giver", "asker"}},
              {.fn = method<&HudText::counter_draft>(), .args = {"offer"}},
              {.fn = method<&HudText::mirrors>(), .args = {"theirs", "mine"}},
              {.fn = method<&HudText::bag_words>(), .args = {"bag", "net"}},
              {.fn = method<&HudText::bag_numbers>(), .args = {"bag", "net"}},
              {.fn = method<&HudText::bag_icons>(), .args = {"bag"}},
              {.fn = method<&HudText::fmt>(), .args = {"n"}},
              {.fn = method<&HudText::clamp_amount>(), .args = {"n", "cap"}},
              {.fn = method<&HudText::parse_amount>(), .args = {"text", "cap"}},
              {.fn = method<&HudText::hold_multiplier>(), .args = {"repeats"}},
              {.fn = method<&HudText::cap_bag>(), .args = {"bag", "have"}},
              {.fn = method<&HudText::first_short>(), .args = {"have", "need"}},
              {.fn = method<&HudText::visible_resources>(), .args = {"age", "stock", "terms"}},
              {.fn = method<&HudText::display_name>(), .args = {"name"}},
              {.fn = method<&HudText::step>()},
              {.fn = method<&HudText::ask_cap>()},
              {.fn = method<&HudText::pact_step>()},
              {.fn = method<&HudText::quick_adds>()},
              {.fn = method<&HudText::pact_quick_adds>()},
              {.fn = method<&HudText::hold_ms>()},
              {.fn = method<&HudText::pact_max_per_trip>()},
              {.fn = method<&HudText::max_deal_amount>()},
          },
  };
  return decl;
}

String HudText::memory_words(const String& kind, const Variant& detail) {
  std::optional<std::string> text;
  // A detail that is not a String is passed on as no detail.
  if (detail.get_type() == Variant::STRING) text = variant_text(detail);
  return gstr(ow::memory_words(ustr(kind), text));
}

// Entries of why that are not Arrays are skipped. Shorter reasons leave their missing fields at
// their defaults. A non-String at element 0 or 2 abandons the whole line and returns an empty
// Dictionary.
Dictionary HudText::attitude_line(double value, const Array& why) {
  std::vector<core::net::protocol::OpinionReason> reasons;
  for (std::int64_t i = 0; i < why.size(); ++i) {
    const Variant item = why[i];
    if (item.get_type() != Variant::ARRAY) continue;
    const Array reason = item;
    core::net::protocol::OpinionReason r;
    if (reason.size() > 0) {
      const Variant kind = reason[0];
      if (kind.get_type() != Variant::STRING) {
        report("HudText.attitude_line", "element 0 of reason " + std::to_string(i) + " is not a String.");
        return {};
      }
      r.key = variant_text(kind);
    }
    // num never fails, so a wrong-shaped value reads as 0.
    if (reason.size() > 1) r.value = num(reason[1]);
    if (reason.size() > 2) {
      const Variant detail = reason[2];
      if (detail.get_type() != Variant::STRING) {
        report("HudText.attitude_line", "element 2 of reason " + std::to_string(i) + " is not a String.");
        return {};
      }
      r.detail = variant_text(detail);
    }
    reasons.push_back(std::move(r));
  }
  const ow::Attitude a = ow::attitude_line(reasons, value);
  Dictionary out;
  out["text"] = gstr(a.line);
  out["color"] = gstr(a.colour);
  return out;
}

// The relation is masked to its low 8 bits before the options are chosen.
Array HudText::kind_options(int64_t rel) {
  Array out;
  for (const dt::KindOption& o : dt::kind_options(relation(rel))) {
    Dictionary d;
    d["kind"] = kind_text(o.kind);
    d["label"] = gstr(o.label);
    d["disabled"] = o.disabled;
    out.push_back(d);
  }
  return out;
}

// The default is the first option that kind_options lists for the relation.
String HudText::default_kind(int64_t rel) { return kind_text(dt::kind_options(relation(rel)).front().kind); }

String HudText::usable_kind(int64_t rel, const String& kind) {
  // An unknown kind name is treated as a trade before usable_kind checks it against the relation.
  const ProposalKind k = rec::parse_name<ProposalKind>(ustr(kind)).value_or(ProposalKind::trade);
  return kind_text(dt::usable_kind(relation(rel), k));
}

String HudText::trade_shape(const Dictionary& give, const Dictionary& ask, const Dictionary& extras) {
  static const char* const SHAPES[] = {"none", "gift", "demand", "swap"};
  // Masking with 3 keeps the shape number inside SHAPES: 0 is none, 1 gift, 2 demand and 3 swap.
  return SHAPES[dt::trade_shape(bag_of(give), bag_of(ask), extras_of(extras)) & 3];
}

String HudText::primary_label(const Dictionary& state_var) {
  const auto state = deal_state_of(state_var);
  if (!state) return {};
  // A counter-offer state takes this label whatever its kind.
  if (state->counter) return state->accepts ? "Accept their offer" : "Send counter-offer";
  switch (state->kind) {
    case ProposalKind::peace:
      return "Offer peace";
    case ProposalKind::alliance:
      return "Offer an alliance";
    case ProposalKind::pact:
      return "Propose trade pact";
    case ProposalKind::union_:
      return "Propose union";
    case ProposalKind::trade:
      break;
  }
  switch (dt::trade_shape(state->give, state->ask, extras_of(*state))) {
    case 1:
      // A gift shape that also moves people or gives away cities is worded "Offer it" rather than
      // "Send gift".
      return nobody_moves(state->people) && gives_no_city(state->cities) ? "Send gift" : "Offer it";
    case 2:
      return "Make demand";
    case 3:
      return "Propose swap";
    default:
      return "Propose a trade";
  }
}

PackedStringArray HudText::summary(const Dictionary& state_var, const String& name,
                                   const Dictionary& city_names) {
  const auto state = deal_state_of(state_var);
  if (!state) return {};
  try {
    // Only BadCityName, thrown by the namer while the summary is built, is caught here.
    return texts(dt::summary(*state, ustr(name), city_namer(city_names)));
  } catch (const BadCityName& bad) {
    report("HudText.summary",
           "the name of city " + ustr(bad.key.stringify()) + " in city_names is not a String.");
    return {};
  }
}

bool HudText::is_gift(const Dictionary& state_var) {
  const auto state = deal_state_of(state_var);
  // This is stricter than the gift label: no city may be held on either side, and the shape is
  // judged from the two bags alone, without extras.
  return state && !state->counter && state->kind == ProposalKind::trade && nobody_moves(state->people) &&
         holds_no_city(state->cities) && dt::trade_shape(state->give, state->ask, {}) == 1;
}

bool HudText::can_send(const Dictionary& state_var) {
  const auto state = deal_state_of(state_var);
  if (!state) return false;
  // Trades and pacts need a non-empty shape. Every other kind can be sent once the state reads.
  if (state->kind == ProposalKind::trade || state->kind == ProposalKind::pact)
    return dt::trade_shape(state->give, state->ask, extras_of(*state)) != 0;
  return true;
}

bool HudText::is_demand(const Dictionary& offer) {
  const auto draft = draft_of(offer);
  return draft && draft->kind == ProposalKind::trade &&
         dt::trade_shape(draft->give, draft->ask, extras_of(*draft)) == 2;
}

String HudText::offer_phrase(const Dictionary& offer) {
  const auto draft = draft_of(offer);
  return draft ? gstr(dt::offer_phrase(*draft, RESOURCE_ICONS())) : String();
}

String HudText::outgoing_phrase(const Dictionary& offer) {
  const auto draft = draft_of(offer);
  if (!draft) return {};
  switch (draft->kind) {
    case ProposalKind::peace:
      return "Peace offered";
    case ProposalKind::alliance:
      return "Alliance offered";
    case ProposalKind::pact:
      return "Trade pact offered";
    case ProposalKind::union_:
      return "Union offered";
    case ProposalKind::trade:
      break;
  }
  // A demand is judged with people and cities counted. The words that follow look only at the two
  // bags.
  if (dt::trade_shape(draft->give, draft->ask, extras_of(*draft)) == 2) return "Demand made";
  switch (dt::trade_shape(draft->give, draft->ask, {})) {
    case 3:
      return "Swap offered";
    case 1:
      return "Gift offered";
    default:
      return "Trade offered";
  }
}

PackedStringArray HudText::offer_clauses(const Dictionary& offer) {
  const auto draft = draft_of(offer);
  return draft ? texts(dt::offer_clauses(*draft, RESOURCE_ICONS())) : PackedStringArray();
}

PackedStringArray HudText::outgoing_clauses(const Dictionary& offer) {
  const auto draft = draft_of(offer);
  return draft ? texts(dt::outgoing_clauses(*draft, RESOURCE_ICONS())) : PackedStringArray();
}

PackedStringArray HudText::pact_clauses(const Dictionary& give, const Dictionary& ask, const String& giver,
                                        const String& asker) {
  return texts(dt::pact_clauses(bag_of(give), bag_of(ask), RESOURCE_ICONS(), ustr(giver), ustr(asker)));
}

Variant HudText::counter_draft(const Dictionary& offer) {
  const auto draft = draft_of(offer);
  // An unreadable offer gives nil rather than an empty Dictionary.
  return draft ? Variant(draft_var(dt::counter_draft(*draft))) : Variant();
}

bool HudText::mirrors(const Dictionary& theirs, const Dictionary& mine) {
  const auto a = draft_of(theirs);
  const auto b = draft_of(mine);
  // False when either draft does not read.
  return a && b && dt::mirrors(*a, *b);
}

String HudText::bag_words(const Dictionary& bag, bool net) { return gstr(dt::bag_words(bag_of(bag), net)); }

String HudText::bag_numbers(const Dictionary& bag, bool net) {
  return gstr(dt::bag_numbers(bag_of(bag), net));
}

String HudText::bag_icons(const Dictionary& bag) {
  return gstr(dt::bag_icons(bag_of(bag), RESOURCE_ICONS()));
}

String HudText::fmt(double n) {
  // The number is floored first, so 1234.9 is formatted as 1234 before the thousands are grouped.
  return gstr(client::js_text::group_thousands(core::net::protocol::js_number(std::floor(n))));
}

double HudText::clamp_amount(double n, double cap) { return dt::clamp_amount(n, cap); }

double HudText::parse_amount(const String& text, double cap) { return dt::parse_amount(ustr(text), cap); }

double HudText::hold_multiplier(double repeats) {
  // The multiplier is floor(repeats / 5) + 1, capped at 10. So 0 to 4 repeats give 1, 12 give 3,
  // and 45 or more give 10.
  return data::util::js::min(std::floor(repeats / 5) + 1, 10);
}

Variant HudText::cap_bag(const Dictionary& bag, const Dictionary& have) {
  return bag_dict(dt::cap_bag(bag_of(bag), bag_of(have)));
}

Variant HudText::first_short(const Dictionary& have, const Dictionary& need) {
  const types::Cost stock = bag_of(have);
  // The needed parts are walked in the order dt::parts yields. The first resource whose need
  // exceeds the floored holding is returned; nil means nothing is short. For example, holding food
  // 99.7 against a need of 100 gives {"food", need 100, have 99}. A resource not held counts as 0.
  for (const dt::Part& part : dt::parts(bag_of(need))) {
    const std::optional<double> held = stock.get(part.resource);
    const double available = held ? std::floor(*held) : 0;
    if (part.amount > available) {
      Dictionary d;
      d["resource"] = gstr(dt::resource_id(part.resource));
      d["need"] = part.amount;
      d["have"] = available;
      return d;
    }
  }
  return {};
}

PackedStringArray HudText::visible_resources(double age, const Dictionary& stock, const Array& terms) {
  std::vector<types::Cost> bags;
  bags.reserve(static_cast<std::size_t>(terms.size()));
  // A term that is not a Dictionary reads as an empty bag.
  for (std::int64_t i = 0; i < terms.size(); ++i) bags.push_back(bag_of(terms[i]));
  PackedStringArray out;
  for (types::Res r : dt::visible_resources(age, bag_of(stock), bags))
    out.push_back(gstr(dt::resource_id(r)));
  return out;
}

String HudText::display_name(const String& name) { return gstr(client::js_text::strip_ai_level(ustr(name))); }

// The deal panel's amount controls.
double HudText::step() { return 50; }
double HudText::ask_cap() { return 20000; }
double HudText::pact_step() { return 10; }
// A new array is built on every call, so a script changing its copy does not change later answers.
PackedFloat64Array HudText::quick_adds() {
  PackedFloat64Array out;
  out.push_back(100);
  out.push_back(500);
  return out;
}
PackedFloat64Array HudText::pact_quick_adds() {
  PackedFloat64Array out;
  out.push_back(10);
  out.push_back(50);
  return out;
}
double HudText::hold_ms() { return 90; }
double HudText::pact_max_per_trip() { return 1000; }
double HudText::max_deal_amount() { return 100000; }

}  // namespace gd::session
