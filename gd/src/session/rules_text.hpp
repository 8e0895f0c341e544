#pragma once
// RulesText: what the lobby's setup screen shows of the match rules, for the
// interface scripts: the option lists as Arrays of choice Dictionaries, the
// victory-rule cards, the map types' icons, names and blurbs, the size cards,
// seat and team counts, the computer levels, the one-line setting labels and
// the nation regions. A static class without state; a setting named by a
// text that is not one of its serialised names gives the method's fallback.

#include <vector>

#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/packed_float64_array.hpp>
#include <godot_cpp/variant/packed_string_array.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/variant.hpp>

#include "client/src/ui/rules.hpp"
#include "gd/src/lib/bind.hpp"

namespace gd::session {

// A number-valued option list as choice Dictionaries ("value", "label",
// "hint", "short", "emoji", "badge"), "value" nil when not finite.
godot::Array choices_var(const std::vector<client::ui::rules::Choice<double>>& rows);

class RulesText : public lib::bind::ScriptClass<RulesText, godot::Object> {
  GDCLASS(RulesText, Object)

 public:
  static const lib::bind::ClassDecl& declaration();

  static godot::Array age_options();
  static godot::Array start_options();
  static godot::Array resource_options();
  static godot::Array deplete_options();
  static godot::Array depletion_rate_options();
  static godot::Array distribution_options();
  static godot::Array rebellion_options();
  static godot::Array reveal_options();
  static godot::Array speed_options();
  static godot::Array capital_fall_options();
  static godot::Array pace_options(const godot::String& map_type, const godot::String& map_size);
  static godot::Dictionary victory_rules();
  static godot::String start_age_hint(double age);
  static godot::String map_icon(const godot::String& t);
  static godot::String map_name(const godot::String& t);
  static godot::String map_blurb(const godot::String& t);
  static godot::String size_name(const godot::String& s);
  static godot::String size_label(const godot::String& s);
  static godot::Variant size_card(const godot::String& s);
  static godot::Variant auto_size_card(const godot::String& s);
  static godot::Variant fixed_size_option(const godot::String& t);
  static godot::Variant crowd_hint(const godot::String& s, double players);
  static double team_count(const godot::PackedFloat64Array& seats, double teams);
  static godot::String count_word(double n);
  static godot::Array seat_counts(const godot::String& t);
  static godot::String team_summary(const godot::PackedFloat64Array& teams);
  static godot::String map_size_name(const godot::String& t, const godot::String& s);
  static godot::String ai_hint(const godot::String& level);
  static godot::String ai_name(const godot::String& level);
  static godot::Variant distribution_label(const godot::String& d);
  static godot::Variant depletion_label(const godot::String& d);
  static godot::Variant rebellions_label(const godot::String& r);
  static godot::String speed_name(double v);
  static godot::Variant pace_rule(const godot::String& pace, const godot::String& t, const godot::String& s);
  static godot::PackedStringArray win_rules(const godot::Dictionary& victory);
  static godot::String wins_text(const godot::Dictionary& victory);
  static godot::Variant capital_rule(const godot::Dictionary& victory);
  static godot::Array nation_regions();
  static godot::String region_of(const godot::String& nation);
};

}  // namespace gd::session
