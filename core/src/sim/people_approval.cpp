// Each nation's approval of its own government: the room its cities give,
// the food its units eat, the reasons behind its approval and the step
// toward their target; and what nations make of soldiers who kill
// civilians or are ordered to shoot them.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/src/sim/events.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/opinion.hpp"
#include "core/src/sim/people.hpp"
#include "core/src/sim/people_detail.hpp"
#include "core/src/sim/player.hpp"
#include "core/src/sim/rebellion.hpp"
#include "core/src/sim/slots.hpp"
#include "data/src/data/types.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"

namespace core::sim::people {
namespace {

namespace js = ::data::util::js;
namespace types = ::data::data::types;
using detail::within;
using game::player_at;

constexpr std::size_t FOOD = types::idx(types::Res::food);
// Food each city gives its units for free.
constexpr double FED_PER_CITY = 15;
// Approval the people give a government before any reason.
constexpr double BASE_APPROVAL = 65;
constexpr double APPROVAL_STEP = 0.2;
// A Sikh nation's citizens eat this share of a ration.
constexpr double SIKH_RATION = 0.75;

// The reasons behind a people's approval: points (negative ones displease),
// the most a growing reason gives, and how long an event is remembered, in
// ticks.
constexpr double STARVING = -25;
constexpr double WELL_FED_STOCK = 100;  // food in store above which a fed people is pleased
constexpr double CITIES_LOST_MEMORY = 6000;
constexpr double PER_CITY_LOST = 10;
constexpr double MOST_FOR_CITIES_LOST = 30;
constexpr double CAPITAL_HELD = -20;
constexpr double BATTLE_LOSS_MEMORY = 3000;
constexpr double LOSSES_PER_POINT = 5;
constexpr double DEMOCRATIC_LOSS_FACTOR = 2;
constexpr double MOST_FOR_LOSSES = 15;
constexpr double VICTORY_MEMORY = 1800;
constexpr double CROWDED_SHARE = 0.9;  // of the population cap
constexpr double CROWDING = -5;
constexpr double TEMPLES_COUNTED = 3;
constexpr double SHINTO_TEMPLES_COUNTED = 4;
constexpr double PER_TEMPLE = 5;
constexpr double CONVERSION_MEMORY = 3000;
constexpr double CONVERSION = -10;
constexpr double STATE_RELIGION = 5;
constexpr double PER_WONDER = 3;
constexpr double MOST_FOR_WONDERS = 15;
constexpr double FREE_GOVERNMENT = 5;  // republic, capitalism
constexpr double DEMOCRATIC_GOVERNMENT = 10;
constexpr double HARSH_GOVERNMENT = -5;  // despotism, socialism
constexpr double MOST_FOR_WEARINESS = 10;
constexpr double ATTACK_MEMORY = 1800;
constexpr double RALLYING = 5;
constexpr double HUMILIATION_MEMORY = 3000;
constexpr double HUMILIATION = -5;
constexpr double ATROCITY_MEMORY = 6000;
constexpr double ATROCITY = -15;
constexpr double ATROCITY_UNDER_HARSH_RULE = -5;
constexpr double HOMECOMING_MEMORY = 3000;
constexpr double HOMECOMING = 3;
constexpr double CIVILIANS_KILLED_MEMORY = 3000;
constexpr double CIVILIANS_KILLED = -5;
constexpr double CIVILIANS_KILLED_UNDER_HARSH_RULE = -2;
constexpr double CAPTIVITY_PER_POINT = 30;
constexpr double MOST_FOR_CAPTIVITY = 25;
constexpr double REBELLION = -5;
constexpr double CRUSHED_MEMORY = 1800;
constexpr double REBELLION_CRUSHED = 5;
constexpr double MOST_FOR_AGITATION = 15;
constexpr double PLOT_MEMORY = 3000;
constexpr double PLOT_EXPOSED = 5;
constexpr double PER_ALLY = 2;
constexpr double MOST_FOR_ALLIES = 6;
// What a well-fed or victorious people gives, more under the Hellenic faith.
constexpr double CONTENT = 5;
constexpr double HELLENIC_CONTENT = 8;
// War wearies a people after this many minutes, by this much per minute more.
constexpr double WEARINESS_GRACE_MINUTES = 5;
constexpr double WEARINESS_PER_MINUTE = 0.5;
// Room a city gives its units, by tier, and a capital's more.
constexpr double VILLAGE_ROOM = 10;
constexpr double TOWN_ROOM = 20;
constexpr double CITY_ROOM = 30;
constexpr double CAPITAL_ROOM = 20;

// Drops the stamps older than `ticks` from the front of an oldest-first
// list; how many remain.
double keep_recent(const game::Game& game, std::vector<double>& stamps, double ticks) {
  std::size_t old = 0;
  while (old < stamps.size() && game.tick - stamps[old] > ticks) ++old;
  stamps.erase(stamps.begin(), stamps.begin() + static_cast<std::ptrdiff_t>(old));
  return static_cast<double>(stamps.size());
}

// The food the player's units eat beyond what its cities feed, and whether
// it starves: nothing in stock and more eaten than comes in. Nobody eats
// with rebellions off.
void upkeep(game::Game& game, std::int32_t slot) {
  player::Player& p = player_at(game, slot);
  if (game.rebellions == game::Rebellions::off) {
    p.upkeep = 0;
    p.starving = false;
    return;
  }
  const bool half = p.rations == player::RationsPolicy::half;
  const bool frugal = game.tactics_on() && p.faith == "sikhism";
  double eaten = 0;
  for (const std::uint32_t id : game.units) {
    const entities::Unit& u = game.u(id);
    if (!u.alive || u.owner != slot || u.def->pop == 0) continue;
    double share = u.def->pop;
    if (half && u.captured_at > 0) share /= 2;
    if (frugal && u.def->line == "citizen") share *= SIKH_RATION;
    eaten += share;
  }
  p.upkeep = js::max(0, eaten - FED_PER_CITY * p.city_count);
  // What the economy takes is the upkeep, not all that is eaten: a nation
  // whose cities feed its whole army does not starve for an empty store.
  p.starving = p.res[FOOD] < 1 && p.upkeep > p.rates[FOOD];
}

double government_points(std::string_view government) {
  if (government == "republic" || government == "capitalism") return FREE_GOVERNMENT;
  if (government == "democracy") return DEMOCRATIC_GOVERNMENT;
  if (government == "despotism" || government == "socialism") return HARSH_GOVERNMENT;
  return 0;
}

bool rising_against(const game::Game& game, std::int32_t slot) {
  for (const rebellion::Movement& m : game.movements) {
    if (m.parent == slot && m.stage != rebellion::MovementStage::done) return true;
  }
  return false;
}

double living_allies(const game::Game& game, std::int32_t slot) {
  const player::Player& p = player_at(game, slot);
  double allies = 0;
  for (std::size_t i = 0; i < game.players.size(); ++i) {
    const auto q = static_cast<std::int32_t>(i);
    const player::Player& other = game.players[i];
    if (q != slot && other.alive && other.team != p.team && game.relation(slot, q) == detail::ALLIED)
      allies += 1;
  }
  return allies;
}

double temples(const game::Game& game, std::int32_t slot) {
  double count = 0;
  for (const std::uint32_t id : game.buildings) {
    const entities::Building& b = game.b(id);
    if (b.alive && b.built && b.owner == slot && b.typ == "temple") count += 1;
  }
  return count;
}

// The stock, losses and victories, crowding and buildings of the nation.
void home_reasons(game::Game& game, std::int32_t slot, double base, detail::ReasonWriter& out) {
  player::Player& p = player_at(game, slot);
  const bool tactics = game.tactics_on();
  if (p.starving) out.add("Starving", STARVING);
  if (!p.starving && p.res[FOOD] > WELL_FED_STOCK && p.rates[FOOD] > p.upkeep)
    out.add("Well fed", js::round(base));
  const double lost = keep_recent(game, p.cities_lost_at, CITIES_LOST_MEMORY);
  if (lost > 0) out.add("Cities lost", -js::min(PER_CITY_LOST * lost, MOST_FOR_CITIES_LOST));
  if (p.capital_lost_ticks > 0) out.add("Capital in enemy hands", CAPITAL_HELD);
  const std::optional<std::string_view> government = latest_government(p);
  double losses = keep_recent(game, p.battle_losses_at, BATTLE_LOSS_MEMORY) / LOSSES_PER_POINT;
  if (government == "democracy") losses *= DEMOCRATIC_LOSS_FACTOR;
  if (losses > 0) out.add("Losses in battle", js::round(-js::min(losses, MOST_FOR_LOSSES)));
  if (keep_recent(game, p.cities_taken_at, VICTORY_MEMORY) > 0) out.add("Victory", js::round(base));
  if (p.pop >= CROWDED_SHARE * p.pop_cap()) out.add("Crowding", CROWDING);
  const double limit = tactics && p.faith == "shinto" ? SHINTO_TEMPLES_COUNTED : TEMPLES_COUNTED;
  const double t = js::min(temples(game, slot), limit) * PER_TEMPLE;
  if (t > 0) out.add("Temples", js::round(t));
  if (tactics && within(game, p.converted_at, CONVERSION_MEMORY)) out.add("Faith", CONVERSION);
  if (tactics && p.state_religion && !p.faith.empty()) out.add("State religion", STATE_RELIGION);
  const double w = js::min(PER_WONDER * static_cast<double>(p.wonder_ids.size()), MOST_FOR_WONDERS);
  if (w > 0) out.add("Wonders", js::round(w));
  if (government && government_points(*government) != 0) {
    out.add("Government", government_points(*government));
  }
}

// War, the nation's deeds and what others do to it.
void world_reasons(const game::Game& game, std::int32_t slot, detail::ReasonWriter& out) {
  const player::Player& p = player_at(game, slot);
  const bool tactics = game.tactics_on();
  const bool harsh = totalitarian(p);
  const double weariness = war_weariness(game, slot);
  if (weariness > 0) out.add("War weariness", js::round(-js::min(weariness, MOST_FOR_WEARINESS)));
  if (within(game, p.attacked_at, ATTACK_MEMORY)) out.add("Rallying against attack", RALLYING);
  if (within(game, p.humiliated_at, HUMILIATION_MEMORY)) out.add("Humiliation", HUMILIATION);
  if (within(game, p.atrocity_at, ATROCITY_MEMORY))
    out.add("Atrocity", harsh ? ATROCITY_UNDER_HARSH_RULE : ATROCITY);
  if (within(game, p.homecoming_at, HOMECOMING_MEMORY)) out.add("Our people came home", HOMECOMING);
  if (tactics && within(game, p.civilians_killed_at, CIVILIANS_KILLED_MEMORY)) {
    out.add("Our soldiers killed civilians", harsh ? CIVILIANS_KILLED_UNDER_HARSH_RULE : CIVILIANS_KILLED);
  }
  if (tactics) {
    const double held = js::round(js::min(p.captivity / CAPTIVITY_PER_POINT, MOST_FOR_CAPTIVITY));
    if (held >= 1) out.add("Our people held abroad", -held);
  }
  if (rising_against(game, slot)) out.add("Rebellion", REBELLION);
  if (within(game, p.crushed_at, CRUSHED_MEMORY)) out.add("Rebellion crushed", REBELLION_CRUSHED);
  if (p.foreign != 0) out.add("Foreign agitation", js::round(-js::min(p.foreign, MOST_FOR_AGITATION)));
  if (within(game, p.plot_exposed_at, PLOT_MEMORY)) out.add("Foreign plot exposed", PLOT_EXPOSED);
  const double allies = living_allies(game, slot);
  if (allies > 0) out.add("Alliances", js::min(PER_ALLY * allies, MOST_FOR_ALLIES));
}

}  // namespace

double city_allowance(const game::Game& game, std::int32_t player) {
  double room = 0;
  for (const std::uint32_t id : game.buildings) {
    const entities::Building& b = game.b(id);
    if (!b.alive || !b.built || b.owner != player || b.typ != "city") continue;
    room += (b.capital ? CAPITAL_ROOM : 0) + (b.tier >= 2   ? CITY_ROOM
                                              : b.tier >= 1 ? TOWN_ROOM
                                                            : VILLAGE_ROOM);
  }
  return room;
}

void approval_stage(game::Game& game, std::int32_t player) {
  player_at(game, player).city_pop = city_allowance(game, player);
  upkeep(game, player);
  player::Player& p = player_at(game, player);
  const bool tactics = game.tactics_on();
  const double base = tactics && p.faith == "hellenic" ? HELLENIC_CONTENT : CONTENT;
  detail::ReasonWriter out(p.approval_why);
  home_reasons(game, player, base, out);
  world_reasons(game, player, out);
  p.approval_target = detail::clamp(BASE_APPROVAL + out.finish(), 0, 100);
  const bool zealous = tactics && p.faith == "ancestral" && p.approval_target > p.approval;
  p.approval =
      detail::step_toward(p.approval, p.approval_target, zealous ? 2 * APPROVAL_STEP : APPROVAL_STEP);
}

double war_weariness(const game::Game& game, std::int32_t player) {
  const player::Player& p = player_at(game, player);
  const std::size_t n = game.players.size();
  double weariness = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const auto q = static_cast<std::int32_t>(i);
    const player::Player& other = game.players[i];
    if (q == player || !other.alive || game.relation(player, q) != detail::WAR) continue;
    if (game.tactics_on() && other.movement && other.rebel_of == player) continue;
    if (const auto it = p.casus_belli.find(q); it != p.casus_belli.end() && it->second > game.tick) continue;
    const double since = ::data::util::at(game.relation_since, static_cast<std::size_t>(player) * n + i);
    const double minutes = (game.tick - since) / 10 / 60;
    if (minutes > WEARINESS_GRACE_MINUTES)
      weariness += (minutes - WEARINESS_GRACE_MINUTES) * WEARINESS_PER_MINUTE;
  }
  return weariness;
}

void civilian_killed(game::Game& game, std::int32_t killer, std::int32_t victim) {
  if (killer < 0 || victim < 0 || killer == victim) return;
  player_at(game, killer).civilians_killed_at = game.tick;
  if (!detail::deepen(game, victim, killer, opinion::MemoryKind::civilians, 4, -40)) {
    opinion::remember(game, victim, killer, opinion::MemoryKind::civilians, std::nullopt, -4, 1800);
  }
  for (std::size_t i = 0; i < game.players.size(); ++i) {
    const auto q = static_cast<std::int32_t>(i);
    if (q == victim || q == killer || !game.players[i].alive || !game.has_met(q, killer)) continue;
    if (!detail::deepen(game, q, killer, opinion::MemoryKind::civilians, 1, -15)) {
      opinion::remember(game, q, killer, opinion::MemoryKind::civilians, std::nullopt, -1, 1200);
    }
  }
  if (detail::alive_slot(game, victim)) {
    game.notice(victim, "civilians-" + std::to_string(killer),
                detail::country_text(game, killer) + "'s soldiers are killing our civilians!", 600,
                commands::NoticeLevel::warn);
  }
}

void shoot_orders(game::Game& game, std::int32_t player) {
  for (std::size_t i = 0; i < game.players.size(); ++i) {
    const auto q = static_cast<std::int32_t>(i);
    if (q == player || !game.players[i].alive || !game.has_met(q, player)) continue;
    opinion::remember(game, q, player, opinion::MemoryKind::shoot_orders, std::nullopt, -8, 1200);
  }
}

}  // namespace core::sim::people

namespace core::sim::people::detail {

namespace {

// The room every reason text gets: more than the longest, so that a text
// written over another never grows it.
constexpr std::size_t REASON_TEXT_ROOM = 48;

// Texts dropped off the end of a list that got shorter, kept for a list
// that grows. Per thread; they hold storage only.
std::vector<std::string>& spare_reason_texts() {
  static thread_local std::vector<std::string> spare;
  return spare;
}

}  // namespace

void ReasonWriter::add(std::string_view text, double value) {
  if (n_ == out_.size()) {
    std::vector<std::string>& spare = spare_reason_texts();
    std::string room;
    if (!spare.empty()) {
      room = std::move(spare.back());
      spare.pop_back();
    }
    out_.emplace_back(std::move(room), 0);
  }
  auto& [out_text, out_value] = out_[n_];
  if (out_text.capacity() < REASON_TEXT_ROOM) out_text.reserve(REASON_TEXT_ROOM);
  out_text.assign(text);
  out_value = value;
  ++n_;
  sum_ += value;
}

double ReasonWriter::finish() {
  std::vector<std::string>& spare = spare_reason_texts();
  for (std::size_t i = n_; i < out_.size(); ++i) spare.push_back(std::move(out_[i].first));
  out_.resize(n_);
  return sum_;
}

}  // namespace core::sim::people::detail
