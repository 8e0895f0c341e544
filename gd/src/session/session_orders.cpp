// Every order of a match and the interface's own switches. Orders hand
// their converted arguments to one operation of the game session, which
// sends the command with its "click"; the bodies here decide only what the
// scripts' values mean (the mode and policy Dictionaries, the notice
// levels) and keep the switches the session holds for the scripts.
//
// Texts are matched exactly: a name in capitals, or any other text, names
// nothing and changes nothing.

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include <godot_cpp/variant/dictionary.hpp>

#include "client/src/game/session/mod.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/player.hpp"
#include "data/src/util/fields.hpp"
#include "gd/src/session/convert.hpp"
#include "gd/src/session/session.hpp"

namespace gd::session {

using namespace godot;
namespace gs = client::game::session;
namespace commands = core::sim::commands;
namespace rec = data::util::record;
namespace types = ::data::data::types;

namespace {

// A Dictionary entry that holds a String, as UTF-8; none for any other type.
std::optional<std::string> text_entry(const Dictionary& d, const char* key) {
  // Only the STRING type counts, so a StringName or a number gives none.
  const Variant v = d.get(key, Variant());
  if (v.get_type() != Variant::STRING) return std::nullopt;
  return ustr(String(v));
}

// True only for the bool true: an int 1 is no bool.
bool true_entry(const Dictionary& d, const char* key) {
  const Variant v = d.get(key, Variant());
  return v.get_type() == Variant::BOOL && bool(v);
}

// A missing or unknown kind, an unparsable ability, or a placement without a building gives none,
// which leaves the current mode unchanged.
std::optional<gs::Mode> mode_of(const Dictionary& d) {
  const auto kind = text_entry(d, "kind");
  if (!kind) return std::nullopt;
  if (*kind == "normal") return gs::mode::Normal{};
  if (*kind == "attackMove") return gs::mode::AttackMove{};
  if (*kind == "rally") return gs::mode::Rally{};
  if (*kind == "guard") return gs::mode::Guard{};
  if (*kind == "leaflets") return gs::mode::Leaflets{};
  if (*kind == "smuggle") return gs::mode::Smuggle{};
  if (*kind == "launch") return gs::mode::Launch{.nuclear = true_entry(d, "nuclear")};
  if (*kind == "ability") {
    const auto name = text_entry(d, "ability");
    const auto ability = name ? types::parse_ability_id(*name) : std::nullopt;
    if (!ability) return std::nullopt;
    // The parsed ability id is narrowed to one byte for the session.
    return gs::mode::Ability{.ability = static_cast<std::uint8_t>(*ability)};
  }
  if (*kind == "place") {
    auto building = text_entry(d, "building");
    if (!building) return std::nullopt;
    return gs::mode::Place{.building = std::move(*building), .touch = true_entry(d, "touch")};
  }
  return std::nullopt;
}

// The index of a policy value for the session: 0 or 1, 2 for none.
template <class E>
std::uint8_t choice_of(const Dictionary& d, const char* key) {
  // A missing key, a non-String value or an unknown name all give 2. For example, rations "none"
  // or "Full" becomes 2, and the session is told that rations have no choice.
  const auto text = text_entry(d, key);
  const auto value = text ? rec::parse_name<E>(*text) : std::nullopt;
  return value ? static_cast<std::uint8_t>(*value) : std::uint8_t{2};
}

template <class E>
std::optional<E> name_of_text(const String& text) {
  return rec::parse_name<E>(ustr(text));
}

// Keeps the low 32 bits of the id: 0x100000005 becomes 5, and -1 becomes 0xFFFFFFFF.
std::uint32_t low32(std::int64_t id) { return static_cast<std::uint32_t>(id); }

// NaN is the scripts' way to say "no facing".
std::optional<double> face_of(double face) { return std::isnan(face) ? std::nullopt : std::optional(face); }

}  // namespace

// ---------------------------------------------------------------- modes and clicks

void Session::set_mode(const Dictionary& mode) {
  if (!game) return;
  if (auto m = mode_of(mode)) game->set_mode(std::move(*m));
}

bool Session::cancel_mode() { return game && game->cancel_mode(); }

void Session::command_at(const Variant& pick, double x, double z, bool queue, double face) {
  if (!game) return;
  const auto p = pick_of(pick);
  // Without a pick the kind is -1 and the id 0.
  const std::int32_t kind = p ? static_cast<std::int32_t>(p->kind) : -1;
  game->command_at(kind, p ? p->id : 0, queue, face_of(face), x, z);
}

void Session::preview_formation(double x, double z, double face) {
  // A NaN face sends "no facing" with angle 0.0.
  if (game) game->preview_formation(!std::isnan(face), x, z, std::isnan(face) ? 0.0 : face);
}

void Session::aim_launch(bool nuclear) {
  if (game) game->aim_launch(nuclear);
}

void Session::set_reload(std::int64_t building_id, const String& line) {
  if (!game) return;
  std::string text = ustr(line);
  // An empty line text is sent as none.
  game->set_reload(low32(building_id), text.empty() ? std::nullopt : std::optional(std::move(text)));
}

void Session::set_auto_work(const Variant& cities, bool on) {
  if (game) game->set_auto_work(ids_of(cities), on);
}

void Session::stop() {
  if (game) game->stop();
}

void Session::toggle_auto_explore() {
  if (game) game->toggle_auto_explore();
}

void Session::delete_selected() {
  if (game) game->delete_selected();
}

void Session::air(const String& action) {
  if (!game) return;
  if (const auto a = name_of_text<commands::AirAction>(action)) game->air(*a);
}

// ---------------------------------------------------------------- placement and the build menu

void Session::start_placement(const String& typ) {
  if (game) game->start_placement(ustr(typ));
}

void Session::cancel_placement() {
  if (game) game->cancel_placement();
}

void Session::update_placement(double x, double z) {
  if (game) game->update_placement(x, z);
}

void Session::confirm_placement(double x, double z, bool keep_placing) {
  if (game) game->confirm_placement(keep_placing, x, z);
}

void Session::answer_senate_prompt(bool build) {
  if (game) game->answer_senate_prompt(build);
}

void Session::open_build_menu() {
  if (!game) return;
  // Opening sets the flag here and steps the version itself, while closing and toggling are left
  // to the session.
  game->build_menu = true;
  ++game->version;
}

void Session::close_build_menu() {
  if (game) game->close_build_menu();
}

void Session::toggle_build_menu() {
  if (game) game->toggle_build_menu();
}

// ---------------------------------------------------------------- nation orders

void Session::send_view(double x0, double z0, double x1, double z1) {
  if (game) game->send_view(x0, z0, x1, z1);
}

void Session::to_arms() {
  if (game) game->to_arms();
}

void Session::proclaim() {
  if (game) game->proclaim();
}

void Session::surrender() {
  if (game) game->surrender();
}

void Session::call_for_help() {
  if (game) game->call_for_help();
}

bool Session::can_call_help() const { return game && game->can_call_help(); }

// ---------------------------------------------------------------- production and trade

void Session::train_selected(const String& line) {
  if (game) game->train_selected(ustr(line));
}

void Session::train(std::int64_t building_id, const String& line, double count) {
  if (game) game->train(low32(building_id), ustr(line), count);
}

void Session::research(std::int64_t building_id, const String& tech) {
  if (game) game->research(low32(building_id), ustr(tech));
}

void Session::cancel_queue(std::int64_t building_id, std::int64_t index) {
  // The queue index goes to the session as a double.
  if (game) game->cancel_queue(low32(building_id), static_cast<double>(index));
}

void Session::trade(const String& resource, const String& action) {
  if (!game) return;
  const auto res = types::parse_res(ustr(resource));
  const auto act = name_of_text<commands::TradeAction>(action);
  // Both the resource and the action must parse, otherwise nothing is sent.
  if (res && act) game->trade(static_cast<std::uint8_t>(*res), *act);
}

// ---------------------------------------------------------------- prisoners

void Session::release_selected() {
  if (game) game->release_selected();
}

void Session::imprison_selected() {
  if (game) game->imprison_selected();
}

void Session::prison_action(std::int64_t building_id, const String& action) {
  if (!game) return;
  const auto a = name_of_text<commands::PrisonAction>(action);
  if (!a) return;
  // Marking a prison steps the counter in the session; a sent order clears
  // the mark, which the interface must redraw as well.
  const std::uint64_t before = game->version;
  game->prison_action(low32(building_id), *a);
  // The version is stepped only when the session did not step it already, so the interface sees
  // exactly one change either way.
  if (game->version == before) ++game->version;
}

void Session::cancel_execute() {
  if (!game) return;
  // The version steps even when nothing was awaiting confirmation.
  game->confirm_execute.reset();
  ++game->version;
}

// ---------------------------------------------------------------- the nation

void Session::set_policy(const Dictionary& policy) {
  if (!game) return;
  // Each policy that is missing or unknown is passed as 2.
  game->set_policy(choice_of<commands::Rations>(policy, "rations"),
                   choice_of<commands::Labour>(policy, "labour"),
                   choice_of<core::sim::player::CivilianPolicy>(policy, "civilians"));
  const Variant religion = policy.get("stateReligion", Variant());
  // The state religion changes only when "stateReligion" holds a bool; otherwise it is left as it
  // is.
  if (religion.get_type() == Variant::BOOL) game->set_state_religion(bool(religion));
}

void Session::adopt_faith(std::int64_t temple, const String& faith) {
  if (game) game->adopt_faith(low32(temple), ustr(faith));
}

void Session::toggle_nation(const Variant& open) {
  if (!game) return;
  // A bool sets the panel's state, and anything else, such as nil, flips it: open false closes,
  // nil on a closed panel opens it.
  game->nation_open = open.get_type() == Variant::BOOL ? bool(open) : !game->nation_open;
  ++game->version;
}

void Session::start_rename(std::int64_t city_id) {
  if (!game) return;
  // Starting a city rename leaves `renaming_country` as it is; `cancel_rename` clears both.
  game->renaming_city = low32(city_id);
  ++game->version;
}

void Session::cancel_rename() {
  if (!game) return;
  game->renaming_city.reset();
  game->renaming_country = false;
  ++game->version;
}

void Session::rename_city(std::int64_t city_id, const String& name) {
  if (game) game->rename_city(low32(city_id), ustr(name));
}

void Session::start_rename_country() {
  if (!game) return;
  game->renaming_country = true;
  ++game->version;
}

void Session::rename_country(const String& name) {
  if (game) game->rename_country(ustr(name));
}

// ---------------------------------------------------------------- the interface's switches

void Session::set_supply_rings(bool on) {
  if (game) game->set_supply_rings(on);
}

void Session::set_menu_open(bool open) {
  if (!game) return;
  game->menu_open = open;
  ++game->version;
}

void Session::notice(const String& text, const String& level) {
  if (!game) return;
  const std::string name = ustr(level);
  // Level text is matched exactly: "warn", "good" and "chat" pick their levels, and anything else,
  // "WARN" included, is info.
  gs::NoticeLevel l = gs::NoticeLevel::info;
  if (name == "warn") l = gs::NoticeLevel::warn;
  if (name == "good") l = gs::NoticeLevel::good;
  if (name == "chat") l = gs::NoticeLevel::chat;
  game->notice(ustr(text), l);
}

}  // namespace gd::session
