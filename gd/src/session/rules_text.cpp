/*
 * Turns the lobby's rule texts into engine values for the interface scripts: option rows become
 * Arrays of choice Dictionaries, cards become Dictionaries, and labels become Strings or Variants.
 * Each method first reads its setting arguments from their serialised names through map_type_of,
 * map_size_of or setting_of, then asks the client's rules tables for the text and converts it with
 * gstr. Two local tables, the map-type texts and the computer-level texts, are indexed by their
 * enumeration's ordinal. Nothing is kept between calls, and an unreadable size or setting name
 * mostly yields an empty String or nil rather than an error.
 */
#include "gd/src/session/rules_text.hpp"

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "client/src/js_text.hpp"
#include "client/src/ui/nations.hpp"
#include "core/src/net/protocol.hpp"
#include "core/src/sim/player.hpp"
#include "data/src/data/ages.hpp"
#include "data/src/util/fields.hpp"
#include "gd/src/session/convert.hpp"

namespace gd::session {

namespace rules = client::ui::rules;
namespace rec = data::util::record;
namespace terrain = data::map::terrain;
namespace ages = data::data::ages;
using core::net::protocol::js_number;
using godot::Array;
using godot::Dictionary;
using godot::PackedFloat64Array;
using godot::PackedStringArray;
using godot::String;
using godot::Variant;

namespace {

// What only the lobby shows of a map type: its icon and its blurb, in the
// order of the map types.
struct MapTypeText {
  std::string_view icon;
  std::string_view blurb;
};
// Indexed by the ordinal of terrain::MapType, so row k must describe the map type whose ordinal is
// k; reordering either list silently swaps icons and blurbs between map types.
constexpr std::array<MapTypeText, 6> MAP_TYPE_TEXTS = {{
    {"\U0001F30D", "A single large landmass surrounded by ocean."},
    {"\U0001F3DE\uFE0F", "Open country dotted with lakes."},
    {"\u26F0\uFE0F", "Rugged terrain with mountain ranges and valleys."},
    {"\U0001F3DB\uFE0F", "Nations ring an inland sea."},
    {"\U0001F310", "The Earth itself: every nation starts where it really is."},
    {"\U0001F3DD\uFE0F", "Scattered islands: the sea is the road."},
}};
// Fails the build when a map type is added or removed without a matching row here, so every entry
// of ALL_MAP_TYPES has a row for type_text to index.
static_assert(MAP_TYPE_TEXTS.size() == terrain::ALL_MAP_TYPES.size());

// The computer levels as the lobby names and explains them, in level order.
struct LevelText {
  std::string_view name;
  std::string_view hint;
};
// Indexed by the ordinal of core::sim::player::AiLevel through .at, so a level whose ordinal is 4
// or more throws std::out_of_range instead of reading past the array.
constexpr std::array<LevelText, 4> AI_LEVEL_TEXTS = {{
    {"Easy", "Expands slowly and attacks rarely. A gentle introduction."},
    {"Moderate", "A solid all-rounder: builds an economy, advances and raids."},
    {"Hard", "Plays efficiently and attacks in force."},
    {"Expert", "Ruthless. Fast economy, strong armies, no mercy."},
}};

// The index is the number itself: 0 reads "No" and 12 reads "Twelve"; count_word limits lookups to
// whole numbers from 0 to 12.
constexpr std::array<std::string_view, 13> COUNT_WORDS = {
    "No", "One", "Two", "Three", "Four", "Five", "Six", "Seven", "Eight", "Nine", "Ten", "Eleven", "Twelve"};

// Absent text becomes nil rather than an empty String, so scripts can tell a missing label from a
// blank one.
Variant opt_string_var(const std::optional<std::string>& text) {
  return text ? Variant(gstr(*text)) : Variant();
}
// The same as opt_string_var, for text viewed in the rules tables.
Variant opt_text(const std::optional<std::string_view>& text) {
  return text ? Variant(gstr(*text)) : Variant();
}

template <class T>
Dictionary choice_dict(const rules::Choice<T>& row, const Variant& value) {
  Dictionary d;
  d["value"] = value;
  d["label"] = gstr(row.label);
  d["hint"] = gstr(row.hint);
  d["short"] = opt_text(row.short_);
  d["emoji"] = opt_text(row.emoji);
  d["badge"] = opt_text(row.badge);
  return d;
}

// An enumeration-valued list: "value" is the serialised name of the row's value.
template <class T>
Array named_choices(const std::vector<rules::Choice<T>>& rows) {
  Array out;
  // Each value is written as its serialised name, the same form that setting_of reads back.
  for (const auto& row : rows) out.push_back(choice_dict(row, gstr(rec::name_of(row.value))));
  return out;
}

// A setting read by its serialised name (exact bytes), none otherwise.
template <class E>
std::optional<E> setting_of(const String& text) {
  return rec::parse_name<E>(ustr(text));
}

// Copies the packed engine array into a std::vector because the rules functions take vectors;
// order and length are kept, and an empty array gives an empty vector.
std::vector<double> numbers(const PackedFloat64Array& values) {
  std::vector<double> out;
  out.reserve(static_cast<std::size_t>(values.size()));
  for (const double value : values) out.push_back(value);
  return out;
}

// Looks the map type's row up by ordinal; whatever map_type_of returns for an unknown name decides
// which row is shown.
const MapTypeText& type_text(const String& t) {
  return MAP_TYPE_TEXTS[static_cast<std::size_t>(map_type_of(t))];
}

}  // namespace

Array choices_var(const std::vector<rules::Choice<double>>& rows) {
  Array out;
  for (const auto& row : rows)
    out.push_back(choice_dict(row, std::isfinite(row.value) ? Variant(row.value) : Variant()));
  return out;
}

// Built once on first call as a function-local static and returned by reference; each row binds
// one static method, and its .args give the parameter names scripts see, in the method's parameter
// order.
const lib::bind::ClassDecl& RulesText::declaration() {
  using lib::bind::method;
  static const lib::bind::ClassDecl decl{
      .name = "RulesText",
      .base = "Object",
      .methods =
          {
              {.fn = method<&RulesText::age_options>()},
              {.fn = method<&RulesText::start_options>()},
              {.fn = method<&RulesText::resource_options>()},
              {.fn = method<&RulesText::deplete_options>()},
              {.fn = method<&RulesText::depletion_rate_options>()},
              {.fn = method<&RulesText::distribution_options>()},
              {.fn = method<&RulesText::rebellion_options>()},
              {.fn = method<&RulesText::reveal_options>()},
              {.fn = method<&RulesText::speed_options>()},
              {.fn = method<&RulesText::capital_fall_options>()},
              {.fn = method<&RulesText::pace_options>(), .args = {"map_type", "map_size"}},
              {.fn = method<&RulesText::victory_rules>()},
              {.fn = method<&RulesText::start_age_hint>(), .args = {"age"}},
              {.fn = method<&RulesText::map_icon>(), .args = {"t"}},
              {.fn = method<&RulesText::map_name>(), .args = {"t"}},
              {.fn = method<&RulesText::map_blurb>(), .args = {"t"}},
              {.fn = method<&RulesText::size_name>(), .args = {"s"}},
              {.fn = method<&RulesText::size_label>(), .args = {"s"}},
              {.fn = method<&RulesText::size_card>(), .args = {"s"}},
              {.fn = method<&RulesText::auto_size_card>(), .args = {"s"}},
              {.fn = method<&RulesText::fixed_size_option>(), .args = {"t"}},
              {.fn = method<&RulesText::crowd_hint>(), .args = {"s", "players"}},
              {.fn = method<&RulesText::team_count>(), .args = {"seats", "teams"}},
              {.fn = method<&RulesText::count_word>(), .args = {"n"}},
              {.fn = method<&RulesText::seat_counts>(), .args = {"t"}},
              {.fn = method<&RulesText::team_summary>(), .args = {"teams"}},
              {.fn = method<&RulesText::map_size_name>(), .args = {"t", "s"}},
              {.fn = method<&RulesText::ai_hint>(), .args = {"level"}},
              {.fn = method<&RulesText::ai_name>(), .args = {"level"}},
              {.fn = method<&RulesText::distribution_label>(), .args = {"d"}},
              {.fn = method<&RulesText::depletion_label>(), .args = {"d"}},
              {.fn = method<&RulesText::rebellions_label>(), .args = {"r"}},
              {.fn = method<&RulesText::speed_name>(), .args = {"v"}},
              {.fn = method<&RulesText::pace_rule>(), .args = {"pace", "t", "s"}},
              {.fn = method<&RulesText::win_rules>(), .args = {"victory"}},
              {.fn = method<&RulesText::wins_text>(), .args = {"victory"}},
              {.fn = method<&RulesText::capital_rule>(), .args = {"victory"}},
              {.fn = method<&RulesText::nation_regions>()},
              {.fn = method<&RulesText::region_of>(), .args = {"nation"}},
          },
  };
  return decl;
}

// Number-valued lists go through choices_var and carry a number or nil as "value"; the
// enumeration-valued lists go through named_choices and carry a name string.
Array RulesText::age_options() { return choices_var(rules::AGE_OPTIONS()); }
Array RulesText::start_options() { return choices_var(rules::START_OPTIONS()); }
Array RulesText::resource_options() { return named_choices(rules::RESOURCE_OPTIONS()); }
Array RulesText::deplete_options() { return choices_var(rules::DEPLETE_OPTIONS()); }
Array RulesText::depletion_rate_options() { return named_choices(rules::DEPLETION_RATE_OPTIONS()); }
Array RulesText::distribution_options() { return named_choices(rules::DISTRIBUTION_OPTIONS()); }
Array RulesText::rebellion_options() { return named_choices(rules::REBELLION_OPTIONS()); }
Array RulesText::reveal_options() { return named_choices(rules::REVEAL_OPTIONS()); }
Array RulesText::speed_options() { return choices_var(rules::SPEED_OPTIONS()); }
Array RulesText::capital_fall_options() { return choices_var(rules::CAPITAL_FALL_OPTIONS()); }

Array RulesText::pace_options(const String& map_type, const String& map_size) {
  // The size goes through as map_size_of's optional, so an unknown size reaches
  // rules::pace_options as none; pace_rule instead replaces it with the smallest size.
  return named_choices(rules::pace_options(map_type_of(map_type), map_size_of(map_size)));
}

Dictionary RulesText::victory_rules() {
  Dictionary out;
  // Cards are keyed by rule.key; two rules with the same key would leave only the later card.
  for (const rules::VictoryRule& rule : rules::VICTORY_RULES()) {
    Dictionary card;
    card["icon"] = gstr(rule.icon);
    card["title"] = gstr(rule.title);
    card["description"] = gstr(rule.description);
    out[gstr(rule.key)] = card;
  }
  return out;
}

String RulesText::start_age_hint(double age) {
  const auto& rows = rules::AGE_OPTIONS();
  // The first age takes the first row's own hint; every other input goes through later_age_hint
  // with the name built below.
  if (age == 1) return gstr(rows.front().hint);
  // A whole age past the first names its row; 0 names nothing; anything
  // else (a fraction, out of range, not a number) reads as undefined.
  std::string name = "undefined";
  if (age == 0) {
    name.clear();
  } else if (age >= 1 && age <= 8 && age == std::trunc(age)) {
    // Example: age 3 passes all three tests and names rows.at(2), the third row's label; age 2.5
    // fails the trunc test and stays "undefined".
    name = rows.at(static_cast<std::size_t>(age) - 1).label;
  }
  return gstr(rules::later_age_hint(name));
}

String RulesText::map_icon(const String& t) { return gstr(type_text(t).icon); }

String RulesText::map_name(const String& t) {
  // A linear search of the map-type table by id; an id with no row gives an empty String.
  const terrain::MapType type = map_type_of(t);
  for (const auto& info : terrain::MAP_TYPES())
    if (info.id == type) return gstr(info.name);
  return {};
}

String RulesText::map_blurb(const String& t) { return gstr(type_text(t).blurb); }

String RulesText::size_name(const String& s) {
  const auto size = map_size_of(s);
  // An unrecognised size name gives an empty String, not an error.
  return size ? gstr(rules::size_card(*size).label) : String();
}

String RulesText::size_label(const String& s) {
  const auto size = map_size_of(s);
  if (!size) return {};
  // Only the width is read and written twice, so a card with tiles_w 128 reads "128×128 tiles"
  // whatever its height.
  const std::string side = js_number(rules::size_card(*size).tiles_w);
  return gstr(side + "\u00D7" + side + " tiles");
}

Variant RulesText::size_card(const String& s) {
  const auto size = map_size_of(s);
  // Nil for an unrecognised size. "value" is written from the parsed size through terrain::as_str,
  // so it is that size's own name rather than the caller's text.
  if (!size) return {};
  const rules::SizeCard card = rules::size_card(*size);
  Dictionary d;
  d["value"] = gstr(terrain::as_str(*size));
  d["label"] = gstr(card.label);
  d["tiles"] = tiles_var(card.tiles_w, card.tiles_h);
  d["blurb"] = gstr(card.blurb);
  return d;
}

Variant RulesText::auto_size_card(const String& s) {
  const auto size = map_size_of(s);
  if (!size) return {};
  // The card for letting the size be chosen automatically: its "value" is always "auto" whatever
  // size was passed, and the size is handed to rules::auto_size_card only for the texts.
  const rules::AutoSizeCard card = rules::auto_size_card(*size);
  Dictionary d;
  d["value"] = "auto";
  d["label"] = gstr(card.label);
  d["blurb"] = gstr(card.blurb);
  d["hint"] = gstr(card.hint);
  return d;
}

Variant RulesText::fixed_size_option(const String& t) {
  // Nil for map types without a fixed size; otherwise a card in size_card's shape whose "value" is
  // always "fixed" and whose blurb is the sentence written here.
  const auto fixed = terrain::fixed_map_size(map_type_of(t));
  if (!fixed) return {};
  Dictionary d;
  d["value"] = "fixed";
  d["label"] = gstr(fixed->name);
  d["tiles"] = tiles_var(fixed->w, fixed->h);
  d["blurb"] = "The map has one size, whatever the number of players.";
  return d;
}

Variant RulesText::crowd_hint(const String& s, double players) {
  const auto size = map_size_of(s);
  // Nil both for an unrecognised size and when the rules give no hint for that many players.
  return size ? opt_string_var(rules::crowd_hint(*size, players)) : Variant();
}

double RulesText::team_count(const PackedFloat64Array& seats, double teams) {
  // Both the seats and the team setting pass through as numbers; the count itself is
  // rules::team_count's.
  return rules::team_count(numbers(seats), teams);
}

String RulesText::count_word(double n) {
  // Whole numbers 0 to 12 read as words, e.g. 3 gives "Three"; 13, 2.5, negatives and NaN (which
  // fails every comparison) fall back to js_number's digits.
  if (n >= 0 && n <= 12 && n == std::trunc(n)) return gstr(COUNT_WORDS[static_cast<std::size_t>(n)]);
  return gstr(js_number(n));
}

Array RulesText::seat_counts(const String& t) {
  Array out;
  // Each (count, label) pair becomes a {"value", "label"} Dictionary, in the order the rules list
  // them.
  for (const auto& [n, label] : rules::seat_counts(map_type_of(t))) {
    Dictionary d;
    d["value"] = n;
    d["label"] = gstr(label);
    out.push_back(d);
  }
  return out;
}

String RulesText::team_summary(const PackedFloat64Array& teams) {
  return gstr(rules::team_summary(numbers(teams)));
}

String RulesText::map_size_name(const String& t, const String& s) {
  const auto size = map_size_of(s);
  // Empty for an unrecognised size; the map type is read whatever it is.
  return size ? gstr(rules::map_size_name(map_type_of(t), *size)) : String();
}

String RulesText::ai_hint(const String& level) {
  const auto l = setting_of<core::sim::player::AiLevel>(level);
  // Empty for a text that is not an AiLevel name; otherwise the row at the level's ordinal, as
  // ai_name does for the name.
  return l ? gstr(AI_LEVEL_TEXTS.at(static_cast<std::size_t>(*l)).hint) : String();
}

String RulesText::ai_name(const String& level) {
  const auto l = setting_of<core::sim::player::AiLevel>(level);
  return l ? gstr(AI_LEVEL_TEXTS.at(static_cast<std::size_t>(*l)).name) : String();
}

Variant RulesText::distribution_label(const String& d) {
  const auto value = setting_of<terrain::Distribution>(d);
  // The parsed optional itself is passed on; the result is nil when the name is unknown or the
  // rules give no label for it.
  return value ? opt_string_var(rules::distribution_label(value)) : Variant();
}

Variant RulesText::depletion_label(const String& d) {
  const auto value = setting_of<core::sim::depletion::Depletion>(d);
  return value ? opt_string_var(rules::depletion_label(value)) : Variant();
}

Variant RulesText::rebellions_label(const String& r) {
  const auto value = setting_of<core::sim::game::Rebellions>(r);
  // Only off and fierce have a line; any other level, and an unknown name (an empty optional
  // compares unequal to both), gives nil.
  if (value == core::sim::game::Rebellions::off) return "No rebellions";
  if (value == core::sim::game::Rebellions::fierce) return "Fierce rebellions";
  return {};
}

String RulesText::speed_name(double v) { return gstr(rules::speed_name(v)); }

Variant RulesText::pace_rule(const String& pace, const String& t, const String& s) {
  // An unrecognised size is neither huge nor gigantic: the smallest stands
  // for it, as in the pace list.
  const ages::Pace p = setting_of<ages::Pace>(pace).value_or(ages::Pace::auto_);
  const ages::PaceInfo& row = ages::info(p, map_type_of(t), map_size_of(s).value_or(terrain::MapSize::tiny));
  // The standard pace is the unmarked case and gives nil; any other pace reads as its name
  // followed by " pace".
  if (row.id == ages::Pace::standard) return {};
  return gstr(std::string(row.name) + " pace");
}

PackedStringArray RulesText::win_rules(const Dictionary& victory) {
  PackedStringArray out;
  // Each title becomes one string, in the order rules::win_rules gives them.
  for (const std::string& title : rules::win_rules(victory_of(victory))) out.push_back(gstr(title));
  return out;
}

String RulesText::wins_text(const Dictionary& victory) { return gstr(rules::wins_text(victory_of(victory))); }

Variant RulesText::capital_rule(const Dictionary& victory) {
  const core::sim::game::VictorySettings v = victory_of(victory);
  // Nil when capital fall is off, whatever the sudden-death flag says.
  if (!v.capital_fall) return {};
  // The title comes from its victory card, so the two never drift apart.
  std::string title;
  for (const rules::VictoryRule& rule : rules::VICTORY_RULES())
    if (rule.key == "capitalFall") title = rule.title;
  // With sudden death on, a card titled T reads "T · sudden death"; otherwise the card title
  // alone.
  return gstr(v.capital_sudden_death ? title + " \u00B7 sudden death" : title);
}

Array RulesText::nation_regions() {
  Array out;
  for (const client::ui::nations::NationRegion& region : client::ui::nations::NATION_REGIONS()) {
    PackedStringArray ids;
    // Each region lists its nations' ids in the region's own order.
    for (const auto* nation : region.nations) ids.push_back(gstr(nation->id));
    Dictionary d;
    d["id"] = gstr(region.id);
    d["name"] = gstr(region.name);
    d["nations"] = ids;
    out.push_back(d);
  }
  return out;
}

String RulesText::region_of(const String& nation) {
  // The nation id goes over as UTF-8 and the region text comes back as the client's region_of
  // gives it.
  return gstr(client::ui::nations::region_of(ustr(nation)));
}

}  // namespace gd::session
