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
#include "data/src/data/cities.hpp"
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

// One reason behind a people's approval: its points (negative ones
// displease; for a reason that grows, the points of each thing it counts),
// or one point for every `per` things counted, the most a growing reason
// gives, and how long its event is remembered, in ticks.
struct Reason {
  double points = 0;
  double per = 1;
  double most = 0;
  double memory = 0;
};

constexpr Reason STARVING{.points = -25};
constexpr Reason CITIES_LOST{.points = 10, .most = 30, .memory = 6000};
constexpr Reason CAPITAL_HELD{.points = -20};
constexpr Reason BATTLE_LOSSES{.per = 5, .most = 15, .memory = 3000};
constexpr Reason VICTORY{.memory = 1800};
constexpr Reason CROWDING{.points = -5};
constexpr Reason TEMPLES{.points = 5};
constexpr Reason CONVERSION{.points = -10, .memory = 3000};
constexpr Reason STATE_RELIGION{.points = 5};
constexpr Reason WONDERS{.points = 3, .most = 15};
constexpr Reason WAR_WEARINESS{.most = 10};
constexpr Reason RALLYING{.points = 5, .memory = 1800};
constexpr Reason HUMILIATION{.points = -5, .memory = 3000};
constexpr Reason ATROCITY{.points = -15, .memory = 6000};
constexpr Reason HOMECOMING{.points = 3, .memory = 3000};
constexpr Reason CIVILIANS_KILLED{.points = -5, .memory = 3000};
constexpr Reason CAPTIVITY{.per = 30, .most = 25};
constexpr Reason REBELLION{.points = -5};
constexpr Reason REBELLION_CRUSHED{.points = 5, .memory = 1800};
constexpr Reason AGITATION{.most = 15};
constexpr Reason PLOT_EXPOSED{.points = 5, .memory = 3000};
constexpr Reason ALLIANCES{.points = 2, .most = 6};

// Food in store above which a fed people is pleased; the share of the
// population cap that is crowding; temples counted (more under Shinto); a
// democracy's losses count double; a harsh government's people mind its
// atrocities and its soldiers' killing of civilians less.
constexpr double WELL_FED_STOCK = 100;
constexpr double CROWDED_SHARE = 0.9;
constexpr double TEMPLES_COUNTED = 3;
constexpr double SHINTO_TEMPLES_COUNTED = 4;
constexpr double DEMOCRATIC_LOSS_FACTOR = 2;
constexpr double HARSH_ATROCITY = -5;
constexpr double HARSH_CIVILIANS_KILLED = -2;
// A government's own points: free ones (republic, capitalism) please, harsh
// ones (despotism, socialism) displease.
constexpr double FREE_GOVERNMENT = 5;
constexpr double DEMOCRATIC_GOVERNMENT = 10;
constexpr double HARSH_GOVERNMENT = -5;
// What a well-fed or victorious people gives, more under the Hellenic faith.
constexpr double CONTENT = 5;
constexpr double HELLENIC_CONTENT = 8;
// War wearies a people after this many minutes, by this much per minute more.
constexpr double WEARINESS_GRACE_MINUTES = 5;
constexpr double WEARINESS_PER_MINUTE = 0.5;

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
    if (q != slot && other.alive && other.team != p.team && game.relation(slot, q) == detail::ALLIANCE)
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
  if (p.starving) out.add("Starving", STARVING.points);
  if (!p.starving && p.res[FOOD] > WELL_FED_STOCK && p.rates[FOOD] > p.upkeep)
    out.add("Well fed", js::round(base));
  const double lost = keep_recent(game, p.cities_lost_at, CITIES_LOST.memory);
  if (lost > 0) out.add("Cities lost", -js::min(CITIES_LOST.points * lost, CITIES_LOST.most));
  if (p.capital_lost_ticks > 0) out.add("Capital in enemy hands", CAPITAL_HELD.points);
  const std::optional<std::string_view> government = latest_government(p);
  double losses = keep_recent(game, p.battle_losses_at, BATTLE_LOSSES.memory) / BATTLE_LOSSES.per;
  if (government == "democracy") losses *= DEMOCRATIC_LOSS_FACTOR;
  if (losses > 0) out.add("Losses in battle", js::round(-js::min(losses, BATTLE_LOSSES.most)));
  if (keep_recent(game, p.cities_taken_at, VICTORY.memory) > 0) out.add("Victory", js::round(base));
  if (p.pop >= CROWDED_SHARE * p.pop_cap()) out.add("Crowding", CROWDING.points);
  const double limit = tactics && p.faith == "shinto" ? SHINTO_TEMPLES_COUNTED : TEMPLES_COUNTED;
  const double t = js::min(temples(game, slot), limit) * TEMPLES.points;
  if (t > 0) out.add("Temples", js::round(t));
  if (tactics && within(game, p.converted_at, CONVERSION.memory)) out.add("Faith", CONVERSION.points);
  if (tactics && p.state_religion && !p.faith.empty()) out.add("State religion", STATE_RELIGION.points);
  const double w = js::min(WONDERS.points * static_cast<double>(p.wonder_ids.size()), WONDERS.most);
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
  if (weariness > 0) out.add("War weariness", js::round(-js::min(weariness, WAR_WEARINESS.most)));
  if (within(game, p.attacked_at, RALLYING.memory)) out.add("Rallying against attack", RALLYING.points);
  if (within(game, p.humiliated_at, HUMILIATION.memory)) out.add("Humiliation", HUMILIATION.points);
  if (within(game, p.atrocity_at, ATROCITY.memory))
    out.add("Atrocity", harsh ? HARSH_ATROCITY : ATROCITY.points);
  if (within(game, p.homecoming_at, HOMECOMING.memory)) out.add("Our people came home", HOMECOMING.points);
  if (tactics && within(game, p.civilians_killed_at, CIVILIANS_KILLED.memory)) {
    out.add("Our soldiers killed civilians", harsh ? HARSH_CIVILIANS_KILLED : CIVILIANS_KILLED.points);
  }
  if (tactics) {
    const double held = js::round(js::min(p.captivity / CAPTIVITY.per, CAPTIVITY.most));
    if (held >= 1) out.add("Our people held abroad", -held);
  }
  if (rising_against(game, slot)) out.add("Rebellion", REBELLION.points);
  if (within(game, p.crushed_at, REBELLION_CRUSHED.memory))
    out.add("Rebellion crushed", REBELLION_CRUSHED.points);
  if (p.foreign != 0) out.add("Foreign agitation", js::round(-js::min(p.foreign, AGITATION.most)));
  if (within(game, p.plot_exposed_at, PLOT_EXPOSED.memory))
    out.add("Foreign plot exposed", PLOT_EXPOSED.points);
  const double allies = living_allies(game, slot);
  if (allies > 0) out.add("Alliances", js::min(ALLIANCES.points * allies, ALLIANCES.most));
}

}  // namespace

double city_allowance(const game::Game& game, std::int32_t player) {
  double room = 0;
  for (const std::uint32_t id : game.buildings) {
    const entities::Building& b = game.b(id);
    if (!b.alive || !b.built || b.owner != player || b.typ != "city") continue;
    room += ::data::data::cities::city_room(b.tier, b.capital);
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
