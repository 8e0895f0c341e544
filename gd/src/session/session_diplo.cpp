// The diplomacy screens' reads (open offers, trade pacts, other nations'
// opinions and the details of one offer) and the player's diplomatic acts.
// Whether an act is allowed is the simulation's to decide when it runs the
// command; only `open_deal` checks its target at once (in the session).

#include <cmath>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/dictionary.hpp>

#include "client/src/game/session/mod.hpp"
#include "client/src/ui/hud/deal_terms.hpp"
#include "core/src/net/client_world.hpp"
#include "core/src/net/protocol.hpp"
#include "core/src/net/protocol_values.hpp"
#include "core/src/sim/diplomacy_kinds.hpp"
#include "core/src/sim/meddling.hpp"
#include "data/src/util/fields.hpp"
#include "gd/src/session/convert.hpp"
#include "gd/src/session/session.hpp"

namespace gd::session {

using namespace godot;
namespace cw = core::net::client_world;
namespace protocol = core::net::protocol;
namespace commands = core::sim::commands;
namespace rec = data::util::record;

namespace {

// An absent list becomes nil, while a present list, even an empty one, becomes an Array of its
// doubles, so the scripts can tell "none" from "nothing".
Variant amounts(const std::optional<std::vector<double>>& list) {
  if (!list) return Variant();
  Array out;
  for (double v : *list) out.push_back(v);
  return out;
}

// An offer in its wire form: as many elements as it carries, the last
// present optional member deciding the length; an absent one before it is
// nil.
Array offer_var(const protocol::OfferRec& o) {
  // The first four elements are always present: sender, receiver, kind and expiry, with a
  // non-finite expiry sent as nil.
  Array out;
  out.push_back(std::int64_t{o.from});
  out.push_back(std::int64_t{o.to});
  out.push_back(std::int64_t{o.kind});
  out.push_back(std::isfinite(o.expires) ? Variant(o.expires) : Variant());
  // The five optional members in wire order, each nil when absent; `present` below must keep this
  // same order.
  const Variant tail[] = {
      amounts(o.give),
      amounts(o.ask),
      o.caravans ? Variant(*o.caravans) : Variant(),
      pair_var(o.people),
      o.cities ? cities_var(IdPair{o.cities->first, o.cities->second}) : Variant(),
  };
  const bool present[] = {o.give.has_value(), o.ask.has_value(), o.caravans.has_value(), o.people.has_value(),
                          o.cities.has_value()};
  // Length is one past the last present member. For example, with give and caravans set and the
  // rest absent, present is {1,0,1,0,0}, length is 3, and the Array gets give, nil and caravans
  // after the four fixed elements, seven in all.
  std::size_t length = 0;
  for (std::size_t i = 0; i < std::size(present); ++i)
    if (present[i]) length = i + 1;
  for (std::size_t i = 0; i < length; ++i) out.push_back(tail[i]);
  return out;
}

// The first mirrored offer from → to.
const protocol::OfferRec* first_offer(const cw::ClientWorld& w, std::int32_t from, std::int32_t to) {
  // Only the first match in the mirror's order counts, so `offer_between`, `offer_caravans`,
  // `offer_seconds_left` and `offer_extras` all read the same offer when one pair has several.
  for (const protocol::OfferRec& o : w.offers)
    if (o.from == from && o.to == to) return &o;
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- queries

Array Session::offers() const {
  Array out;
  if (!game) return out;
  for (const protocol::OfferRec& o : game->world.offers) out.push_back(offer_var(o));
  return out;
}

// A pact whose conversion throws is pushed as nil rather than skipped, so element i still matches
// the mirror's pact i.
Array Session::pacts() const {
  Array out;
  if (!game) return out;
  for (const protocol::PactRec& p : game->world.pacts) {
    try {
      out.push_back(json_var(protocol::to_value(p), false));
    } catch (const std::exception&) {
      out.push_back(Variant());
    }
  }
  return out;
}

// Keyed by slot number; each value holds "value" and "why", where each reason is [key, value] or
// [key, value, detail] when a detail is present.
Dictionary Session::opinions() const {
  Dictionary out;
  if (!game) return out;
  for (const auto& [slot, opinion] : game->world.opinions) {
    Array why;
    for (const protocol::OpinionReason& r : opinion.reasons) {
      Array reason;
      reason.push_back(gstr(r.key));
      reason.push_back(r.value);
      if (r.detail) reason.push_back(gstr(*r.detail));
      why.push_back(reason);
    }
    Dictionary d;
    d["value"] = opinion.value;
    d["why"] = why;
    out[std::int64_t{slot}] = d;
  }
  return out;
}

// Nil when there is no match or no pact with `other`; otherwise both sides' bags, limits and trip
// counts under camelCase keys.
Variant Session::pact_with(std::int32_t other) const {
  if (!game) return Variant();
  const auto pact = game->world.pact_with(other);
  if (!pact) return Variant();
  Dictionary d;
  d["mine"] = bag_dict(pact->mine);
  d["theirs"] = bag_dict(pact->theirs);
  d["myLimit"] = pact->my_limit;
  d["theirLimit"] = pact->their_limit;
  d["limit"] = pact->limit;
  d["myTrips"] = pact->my_trips;
  d["theirTrips"] = pact->their_trips;
  return d;
}

// Gives the offer's kind as an int, or -1 when there is no match or no offer from `from` to `to`.
std::int64_t Session::offer_between(std::int32_t from, std::int32_t to) const {
  const protocol::OfferRec* o = game ? first_offer(game->world, from, to) : nullptr;
  return o ? std::int64_t{o->kind} : -1;
}

// Uses the world's own lookup, not `first_offer`; the pair's first half is the give bag and its
// second half is the ask bag.
Variant Session::offer_terms(std::int32_t from, std::int32_t to) const {
  if (!game) return Variant();
  const auto terms = game->world.offer_terms(from, to);
  if (!terms) return Variant();
  Dictionary d;
  d["give"] = bag_dict(terms->first);
  d["ask"] = bag_dict(terms->second);
  return d;
}

// A missing offer and an offer with no caravans both give 0.0.
double Session::offer_caravans(std::int32_t from, std::int32_t to) const {
  const protocol::OfferRec* o = game ? first_offer(game->world, from, to) : nullptr;
  return o && o->caravans ? *o->caravans : 0.0;
}

double Session::offer_seconds_left(std::int32_t from, std::int32_t to) const {
  const protocol::OfferRec* o = game ? first_offer(game->world, from, to) : nullptr;
  if (o == nullptr) return -1.0;
  // Ticks left over ticks per second, rounded up. For example, expiry 130, tick 100 and rate 20
  // give ceil(1.5) = 2 seconds, and a past expiry clamps to 0. A missing offer gives -1.
  const double t = std::ceil((o->expires - game->world.tick) / game->world.tick_rate);
  return t < 0 ? 0.0 : t;  // NaN fails the comparison and stays NaN
}

Dictionary Session::offer_extras(std::int32_t from, std::int32_t to) const {
  if (!game) return Dictionary();
  const protocol::OfferRec* o = first_offer(game->world, from, to);
  // Both keys are always set when a match exists, nil when there is no offer; only the no-match
  // case returns an empty Dictionary.
  Dictionary d;
  d["people"] = o ? pair_var(o->people) : Variant();
  d["cities"] = o && o->cities ? cities_var(IdPair{o->cities->first, o->cities->second}) : Variant();
  return d;
}

Variant Session::read_offer(std::int32_t from, std::int32_t to) const {
  if (!game) return Variant();
  // The HUD's deal reader builds the draft from the mirror; nil when it finds none.
  const auto draft = client::ui::hud::deal_terms::read_offer(game->world, from, to);
  return draft ? Variant(draft_var(*draft)) : Variant();
}

Array Session::whisper_targets() const {
  Array out;
  if (!game) return out;
  for (const client::game::session::WhisperTarget& t : game->whisper_targets()) {
    Dictionary d;
    d["index"] = std::int64_t{t.index};
    d["name"] = gstr(t.name);
    d["color"] = gstr(t.color);
    d["ally"] = t.ally;
    out.push_back(d);
  }
  return out;
}

// ---------------------------------------------------------------- commands

void Session::open_deal(std::int32_t to, const Variant& prefill) {
  if (!game) return;
  std::optional<commands::cmd::Deal> terms;
  // A prefill that `draft_of` cannot read opens the deal without terms.
  if (const auto draft = draft_of(prefill)) {
    commands::cmd::Deal d{.to = to, .kind = draft->kind, .give = draft->give, .ask = draft->ask};
    d.caravans = draft->caravans;
    d.people = draft->people;
    // Cities are copied only when present, while caravans and people pass their optionals on as
    // they are.
    if (draft->cities) d.cities = std::pair{draft->cities->first, draft->cities->second};
    terms = std::move(d);
  }
  game->open_deal(static_cast<std::uint32_t>(to), std::move(terms));
}

void Session::close_deal() {
  // The version counter, which the interface watches for redraws, only advances when a deal was
  // actually open.
  if (!game || !game->deal) return;
  game->deal.reset();
  ++game->version;
}

void Session::send_deal(std::int32_t to, const String& kind, const Dictionary& give, const Dictionary& ask,
                        const Variant& caravans, const Variant& people, const Variant& cities) {
  if (!game) return;
  const auto k = rec::parse_name<core::sim::diplomacy::ProposalKind>(ustr(kind));
  // An unknown kind name sends nothing.
  if (!k) return;
  commands::cmd::Deal d{.to = to, .kind = *k, .give = bag_of(give), .ask = bag_of(ask)};
  // Nil and a null Object both mean "no caravans"; any other value is read through `num`.
  const bool no_caravans = caravans.get_type() == Variant::NIL || (caravans.get_type() == Variant::OBJECT &&
                                                                   static_cast<Object*>(caravans) == nullptr);
  if (!no_caravans) d.caravans = num(caravans);
  d.people = pair_of(people);
  if (const auto c = cities_of(cities)) d.cities = std::pair{c->first, c->second};
  game->send_deal(std::move(d));
}

void Session::set_pact_limit(std::int32_t to, double caravans) {
  if (game) game->set_pact_limit(to, caravans);
}

void Session::end_pact(std::int32_t to) {
  if (game) game->end_pact(to);
}

void Session::send_gift(std::int32_t to, const Dictionary& give) {
  if (game) game->send_gift(to, bag_of(give));
}

void Session::diplomacy(std::int32_t to, const String& action) {
  if (!game) return;
  // Unknown action names are ignored, and the same holds in `meddle`.
  if (const auto a = rec::parse_name<core::sim::diplomacy::DiploAction>(ustr(action)))
    game->diplomacy(to, *a);
}

void Session::meddle(std::int32_t to, const String& action) {
  if (!game) return;
  if (const auto a = rec::parse_name<core::sim::meddling::MeddleAction>(ustr(action))) game->meddle(to, *a);
}

void Session::chat(const String& text, const String& channel, std::int32_t to) {
  if (!game) return;
  const std::string name = ustr(channel);
  // Any channel text but exactly "allies" or "whisper" goes to all.
  auto c = protocol::ChatChannel::all;
  if (name == "allies") c = protocol::ChatChannel::allies;
  if (name == "whisper") c = protocol::ChatChannel::whisper;
  // A negative `to` sends no target: the flag is false and the id 0.
  game->chat(ustr(text), static_cast<std::uint8_t>(c), to >= 0,
             to >= 0 ? static_cast<std::uint32_t>(to) : 0u);
}

}  // namespace gd::session
