#pragma once
// HudText: the deal panel's rules and texts, the opinion wording and the
// constants of the panel's amount controls, for the interface scripts. A
// static class without state: each method reads its engine arguments with
// the session converters, calls one builder of the client and hands back an
// engine value. An argument that does not read gives the method's empty
// result; nothing is ever thrown into the engine.

#include <cstdint>

#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/packed_float64_array.hpp>
#include <godot_cpp/variant/packed_string_array.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/variant.hpp>

#include "client/src/ui/hud/deal_terms.hpp"
#include "gd/src/lib/bind.hpp"

namespace gd::session {

// The icon of every resource, in resource order, as every icon text of the
// deal panel shows it.
const client::ui::hud::deal_terms::Icons& RESOURCE_ICONS();

// A city's display name from the scripts' table of names: the value under
// the id as an int key, else under the id in decimal text, else "a city".
// A value found that is not a String cannot be named: the namer throws
// BadCityName (summary turns that into an error print and an empty result).
struct BadCityName {
  godot::Variant key;
};
client::ui::hud::deal_terms::CityNamer city_namer(const godot::Dictionary& city_names);

class HudText : public lib::bind::ScriptClass<HudText, godot::Object> {
  GDCLASS(HudText, Object)

 public:
  static const lib::bind::ClassDecl& declaration();

  static godot::String memory_words(const godot::String& kind, const godot::Variant& detail);
  static godot::Dictionary attitude_line(double value, const godot::Array& why);
  static godot::Array kind_options(int64_t rel);
  static godot::String default_kind(int64_t rel);
  static godot::String usable_kind(int64_t rel, const godot::String& kind);
  static godot::String trade_shape(const godot::Dictionary& give, const godot::Dictionary& ask,
                                   const godot::Dictionary& extras);
  static godot::String primary_label(const godot::Dictionary& state);
  static godot::PackedStringArray summary(const godot::Dictionary& state, const godot::String& name,
                                          const godot::Dictionary& city_names);
  static bool is_gift(const godot::Dictionary& state);
  static bool can_send(const godot::Dictionary& state);
  static bool is_demand(const godot::Dictionary& offer);
  static godot::String offer_phrase(const godot::Dictionary& offer);
  static godot::String outgoing_phrase(const godot::Dictionary& offer);
  static godot::PackedStringArray offer_clauses(const godot::Dictionary& offer);
  static godot::PackedStringArray outgoing_clauses(const godot::Dictionary& offer);
  static godot::PackedStringArray pact_clauses(const godot::Dictionary& give, const godot::Dictionary& ask,
                                               const godot::String& giver, const godot::String& asker);
  static godot::Variant counter_draft(const godot::Dictionary& offer);
  static bool mirrors(const godot::Dictionary& theirs, const godot::Dictionary& mine);
  static godot::String bag_words(const godot::Dictionary& bag, bool net);
  static godot::String bag_numbers(const godot::Dictionary& bag, bool net);
  static godot::String bag_icons(const godot::Dictionary& bag);
  static godot::String fmt(double n);
  static double clamp_amount(double n, double cap);
  static double parse_amount(const godot::String& text, double cap);
  static double hold_multiplier(double repeats);
  static godot::Variant cap_bag(const godot::Dictionary& bag, const godot::Dictionary& have);
  static godot::Variant first_short(const godot::Dictionary& have, const godot::Dictionary& need);
  static godot::PackedStringArray visible_resources(double age, const godot::Dictionary& stock,
                                                    const godot::Array& terms);
  static godot::String display_name(const godot::String& name);
  static double step();
  static double ask_cap();
  static double pact_step();
  static godot::PackedFloat64Array quick_adds();
  static godot::PackedFloat64Array pact_quick_adds();
  static double hold_ms();
  static double pact_max_per_trip();
  static double max_deal_amount();
};

}  // namespace gd::session
