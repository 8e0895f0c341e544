// Any Variant a script could pass, through every reader of the converters
// and through var_json then json_var: nothing may crash or throw, and a
// draft that reads survives being written and read again.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/src/testing/testing.hpp"
#include "gd/src/session/convert.hpp"

namespace {

using namespace godot;
namespace gs = gd::session;
namespace et = engine::testing;

// Absent amounts match only absent ones. Present amounts match when equal or both NaN, since NaN
// == NaN is false and would make a NaN amount fail the round trip.
bool same_amount(const std::optional<double>& a, const std::optional<double>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || *a == *b || (std::isnan(*a) && std::isnan(*b));
}

// Compares the two bags slot by slot with same_amount.
bool same_bag(const data::data::types::Cost& a, const data::data::types::Cost& b) {
  for (size_t i = 0; i < a.slots.size(); ++i)
    if (!same_amount(a.slots[i], b.slots[i])) return false;
  return true;
}

bool same_pair(const std::optional<std::pair<double, double>>& a,
               const std::optional<std::pair<double, double>>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || (same_amount(a->first, b->first) && same_amount(a->second, b->second));
}

// Compares field by field instead of with ==, so NaN amounts in either bag, caravans or people
// still count as equal.
bool same_draft(const gs::DealDraft& a, const gs::DealDraft& b) {
  return a.kind == b.kind && same_bag(a.give, b.give) && same_bag(a.ask, b.ask) &&
         same_amount(a.caravans, b.caravans) && same_pair(a.people, b.people) && a.cities == b.cities;
}

et::Host& host() {
  // Created once, never freed, and shared by every input.
  static et::Host* h = new et::Host;
  return *h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  et::Host& h = host();
  const Variant v = et::variant_from_bytes(data, size);
  (void)gs::num(v);
  (void)gs::ids_of(v);
  (void)gs::bag_of(v);
  (void)gs::pair_of(v);
  (void)gs::cities_of(v);
  (void)gs::pick_of(v);
  (void)gs::vec2_of(v);
  (void)gs::deal_state_of(v);
  // victory_of is only given a Dictionary here, and the map readers below only a String.
  if (v.get_type() == Variant::DICTIONARY) (void)gs::victory_of(v);
  if (v.get_type() == Variant::STRING) {
    (void)gs::map_size_of(v);
    (void)gs::map_type_of(v);
  }
  // A draft that reads is written back with draft_var and read again. The second read must succeed
  // and match.
  if (const auto draft = gs::draft_of(v)) {
    const auto again = gs::draft_of(gs::draft_var(*draft));
    if (!again || !same_draft(*draft, *again)) std::abort();
  }
  (void)gs::json_var(gs::var_json(v), false);
  (void)gs::with_nulls(v, gs::info_keys());
  // Breaks cycles in the input Variant before it is destroyed.
  et::break_cycles(v);
  h.clear_messages();
  return 0;
}
