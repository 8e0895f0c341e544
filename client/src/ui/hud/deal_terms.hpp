#pragma once
// The logic behind the diplomacy deal panel: an open offer read out of the
// world mirror into a draft, the proposal kinds the panel may offer, the
// shape of a trade, every text the panel shows (phrases, clause lists with
// resource icons, the plain-language summary of what sending a draft does,
// the word and number forms of resource bags) and the amount rules of the
// panel. Pure functions of records; nothing here keeps state.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/src/sim/diplomacy_kinds.hpp"
#include "data/src/data/types.hpp"

namespace core::net::client_world {
struct ClientWorld;
}

namespace client::ui::hud::deal_terms {

namespace types = data::data::types;
using core::sim::diplomacy::ProposalKind;

using People = std::pair<double, double>;  // let go home, asked back
using CityIds = std::vector<std::uint32_t>;
using Cities = std::pair<CityIds, CityIds>;  // given, asked for

// One term of a bag: a floored amount above 0 of one resource.
struct Part {
  double amount = 0;
  types::Res resource = types::Res::food;
  friend bool operator==(const Part&, const Part&) = default;
};

// A deal's people and cities on their own.
struct DealExtras {
  std::optional<People> people{};
  std::optional<Cities> cities{};
};

// One deal as the panel edits it; `give` is what the proposer hands over,
// `ask` what it asks for, `caravans` the per-nation caravan limit of a pact.
struct DealDraft {
  ProposalKind kind = ProposalKind::peace;
  types::Cost give{};
  types::Cost ask{};
  std::optional<double> caravans{};
  std::optional<People> people{};
  std::optional<Cities> cities{};
  friend bool operator==(const DealDraft&, const DealDraft&) = default;
};

// A draft with the flags `counter` (it answers the other nation's offer)
// and `accepts` (it is that offer mirrored, so sending it accepts it).
struct DealState : DealDraft {
  bool counter = false;
  bool accepts = false;
};

// One proposal kind the panel offers.
struct KindOption {
  std::string label{};
  ProposalKind kind = ProposalKind::peace;
  bool disabled = false;
  friend bool operator==(const KindOption&, const KindOption&) = default;
};

// Resource id ("food", ...) and the icon text shown for it.
using Icons = std::vector<std::pair<std::string, std::string>>;
// A city's display name by its id.
using CityNamer = std::function<std::string(std::uint32_t)>;

// The resource's id in texts: "food", "timber", "metal", "oil", "wealth",
// "knowledge".
std::string_view resource_id(types::Res r);
// The bag's terms, in resource order: each set amount floored, kept when
// above 0 (NaN never is).
std::vector<Part> parts(const types::Cost& bag);

// The first mirrored offer from `from` to `to` as a draft, or none.
std::optional<DealDraft> read_offer(const core::net::client_world::ClientWorld& world, std::int32_t from,
                                    std::int32_t to);
// The kinds offered toward a nation of the relation (0 peace, 1 war, else
// alliance).
std::vector<KindOption> kind_options(std::int64_t relation);
// The kind when the relation offers it enabled, else the first option's.
ProposalKind usable_kind(std::int64_t relation, ProposalKind kind);
// 0 nothing moves, 1 a gift, 2 a demand, 3 a swap.
std::uint8_t trade_shape(const types::Cost& give, const types::Cost& ask, const DealExtras& extras);
// The extras as short clauses, third person when `who` is exactly "they".
std::vector<std::string> extras_short(const DealDraft& draft, std::string_view who);
// The extras as sentence bodies of `subject` toward `other`.
std::vector<std::string> extras_words(const DealExtras& extras, std::string_view subject,
                                      std::string_view other, const CityNamer& namer);
// The verb phrase after a nation's name in the list of offers received.
std::string offer_phrase(const DealDraft& draft, const Icons& icons);
// A pact's per-caravan clauses.
std::vector<std::string> pact_clauses(const types::Cost& give, const types::Cost& ask, const Icons& icons,
                                      std::string_view giver, std::string_view asker);
// The clauses of an offer received, from the receiver's side.
std::vector<std::string> offer_clauses(const DealDraft& offer, const Icons& icons);
// The clauses of the player's own pending offer.
std::vector<std::string> outgoing_clauses(const DealDraft& offer, const Icons& icons);
// What sending the draft does, in sentences, toward the nation `name`.
std::vector<std::string> summary(const DealState& state, std::string_view name, const CityNamer& namer);
// The same deal seen from the other side.
DealDraft counter_draft(const DealDraft& draft);
// Whether `b` is exactly `a` seen from the other side.
bool mirrors(const DealDraft& a, const DealDraft& b);
// Whether the two lists hold the same ids, each as often (unset is empty).
bool same_ids(const std::optional<CityIds>& x, const std::optional<CityIds>& y);
// The amount clamp: the floor of `value` within 0 and the floor of `cap`;
// 0 for a value or cap that is not finite.
double clamp_amount(double value, double cap);
// The ASCII digits of the text read as a decimal number, clamped by `cap`.
double parse_amount(std::string_view text, double cap);
// Each amount floored and limited to what is available; only amounts above
// 0 are kept.
types::Cost cap_bag(const types::Cost& bag, const types::Cost& available);
// The resource rows the panel shows: reached by the age, or held in the
// stock or any term; never knowledge.
std::vector<types::Res> visible_resources(double age, const types::Cost& stock,
                                          const std::vector<types::Cost>& terms);
// "1,234 food and 5 timber", or "nothing"; `net` gives the receiver's share
// after the courier's tenth.
std::string bag_words(const types::Cost& bag, bool net);
// "1,234 and 5", or the empty text.
std::string bag_numbers(const types::Cost& bag, bool net);
// "<icon>1,234 <icon>5", the icon text else the resource id before each.
std::string bag_icons(const types::Cost& bag, const Icons& icons);
// "a, b and c".
std::string join_and(const std::vector<std::string>& items);

}  // namespace client::ui::hud::deal_terms
