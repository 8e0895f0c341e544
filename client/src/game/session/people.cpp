// The nation's orders: policies, faith, names, prisons and captives, pacts,
// air missions, meddling, diplomacy, deals and gifts, the market and the
// three national decisions. None checks costs or rules: the simulation
// judges every command again.

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "client/src/game/session/mod.hpp"
#include "client/src/js_text.hpp"
#include "data/src/util/js.hpp"

namespace client::game::session {

namespace {

namespace cmd = commands::cmd;

// A choice of the policy panel: 2 leaves the policy as it is.
template <class E>
std::optional<E> people_choice(std::uint8_t value) {
  // The panel's value 0 or 1 becomes the enum value with that number; 2, or any other value, gives
  // none, which leaves that policy as it is.
  if (value == 0) return static_cast<E>(0);
  if (value == 1) return static_cast<E>(1);
  return std::nullopt;
}

// The bag as it is sent: none when it holds no amount above 0.
std::optional<types::Cost> people_bag(const std::optional<types::Cost>& bag) {
  // A missing bag stays missing, and a bag whose slots are all empty or at most 0 is sent as none.
  // For example, {0 food, 0 metal} is sent as no bag at all.
  if (!bag) return std::nullopt;
  const bool any =
      std::any_of(bag->slots.begin(), bag->slots.end(), [](const auto& a) { return a && *a > 0; });
  return any ? bag : std::nullopt;
}

}  // namespace

void GameSession::set_policy(std::uint8_t rations, std::uint8_t labour, std::uint8_t civilians) {
  // All three choices travel in one Policy order, each either set or none, so a single click can
  // change one policy and leave the other two as they are.
  send(cmd::Policy{.rations = people_choice<commands::Rations>(rations),
                   .labour = people_choice<commands::Labour>(labour),
                   .civilians = people_choice<core::sim::player::CivilianPolicy>(civilians)});
}

// Only the state religion field is set here; the policy choices are left at the order's defaults.
void GameSession::set_state_religion(bool on) { send(cmd::Policy{.state_religion = on}); }

void GameSession::adopt_faith(std::uint32_t building, std::string faith) {
  send(cmd::Faith{.building = building, .faith = std::move(faith)});
}

void GameSession::rename_city(std::uint32_t building, std::string_view name) {
  // A name that trims to nothing sends no order, but the editor still closes and `version` still
  // steps so the panel redraws.
  const std::string_view trimmed = js_text::js_trim(name);
  if (!trimmed.empty()) send(cmd::Rename{.building = building, .name = std::string(trimmed)});
  renaming_city.reset();
  ++version;
}

void GameSession::rename_country(std::string_view name) {
  const std::string_view trimmed = js_text::js_trim(name);
  if (!trimmed.empty()) send(cmd::RenameCountry{.name = std::string(trimmed)});
  renaming_country = false;
  ++version;
}

void GameSession::prison_action(std::uint32_t building, commands::PrisonAction action) {
  // An execution takes two calls. The first call for a prison only records it, so the panel can
  // ask for confirmation. A second call for the same prison sends the order. A call for another
  // prison moves the question there, and any other action clears a pending question before it is
  // sent.
  if (action == commands::PrisonAction::execute && confirm_execute != building) {
    confirm_execute = building;
    ++version;
    return;
  }
  confirm_execute.reset();
  send(cmd::Prison{.building = building, .action = action});
}

std::vector<const cw::CUnit*> GameSession::selected_captives() const {
  std::vector<const cw::CUnit*> out = selected_own_units();
  // Only the viewer's own selected units that are captured and not inside count as captives.
  std::erase_if(out, [](const cw::CUnit* u) { return !u->captured || u->inside; });
  return out;
}

void GameSession::release_selected() {
  std::vector<std::uint32_t> ids;
  for (const cw::CUnit* u : selected_captives()) ids.push_back(u->id);
  // With no captives, nothing is sent and `version` is left alone.
  if (ids.empty()) return;
  send(cmd::Release{.ids = std::move(ids)});
}

void GameSession::imprison_selected() {
  const auto captives = selected_captives();
  std::vector<std::uint32_t> ids;
  double cx = 0;
  double cz = 0;
  for (const cw::CUnit* u : captives) {
    ids.push_back(u->id);
    cx += u->x;
    cz += u->z;
  }
  // The divisor is at least 1, so an empty selection gives a centre of (0, 0) instead of dividing
  // by zero.
  const double n = std::max<double>(static_cast<double>(captives.size()), 1);
  cx /= n;
  cz /= n;
  // A prison's room depends on the viewer's age. Age 6 or more allows 30, ages 4 to 5 allow 20,
  // and anything lower allows 10. Without a viewer player the age counts as 1. For example, at age
  // 4 a prison with 20 workers is full and is skipped.
  const double age = world.me_player ? world.me_player->age : 1;
  const double room = age > 5 ? 30 : age > 3 ? 20 : 10;
  const cw::CBuilding* best = nullptr;
  double nearest = 0;
  for (const cw::CBuilding& b : world.buildings) {
    if (b.type_id != "prison" || b.owner != world.me || !b.built || !(b.workers < room)) continue;
    const double d = data::util::js::hypot(b.x - cx, b.z - cz);
    // The strict comparison means that of two prisons at the same distance, the one earlier in the
    // building list wins.
    if (!best || d < nearest) {
      best = &b;
      nearest = d;
    }
  }
  if (!best) {
    notice("Build a Prison first, or the ones you have are full.", NoticeLevel::warn);
    return;
  }
  send(cmd::Imprison{.ids = std::move(ids), .building = best->id});
}

void GameSession::set_pact_limit(std::int32_t to, double caravans) {
  send(cmd::Pact{.to = to, .action = commands::PactAction::limit, .caravans = caravans});
}

void GameSession::end_pact(std::int32_t to) {
  send(cmd::Pact{.to = to, .action = commands::PactAction::end});
}

void GameSession::air(commands::AirAction action) {
  std::vector<std::uint32_t> ids;
  for (const cw::CUnit* u : selected_own_units()) {
    // Only selected own units with a definition whose domain is air are sent. `version` steps even
    // when nothing was sent.
    if (u->def && u->def->domain == types::Domain::air) ids.push_back(u->id);
  }
  if (!ids.empty()) send(cmd::Air{.ids = std::move(ids), .action = action});
  ++version;
}

void GameSession::meddle(std::int32_t to, core::sim::meddling::MeddleAction action) {
  send(cmd::Meddle{.to = to, .action = action});
  play("click");
  ++version;
}

void GameSession::diplomacy(std::int32_t to, core::sim::diplomacy::DiploAction action) {
  send(cmd::Diplo{.to = to, .action = action});
  ++version;
}

void GameSession::open_deal(std::uint32_t to, commands::cmd::Deal terms) {
  open_deal(to, std::optional<commands::cmd::Deal>(std::move(terms)));
}

void GameSession::open_deal(std::uint32_t to, std::optional<commands::cmd::Deal> prefill) {
  // Compared unsigned: a slot past the signed range is outside the list too.
  if (to >= world.players.size() || (world.me >= 0 && to == static_cast<std::uint32_t>(world.me)) ||
      !world.players[to].alive) {
    return;
  }
  // Each opening gets a new serial, even when it goes to the same player.
  ++deal_serial;
  const bool prefilled = prefill.has_value();
  // Without a draft, the dialog starts from default terms and is marked as not prefilled.
  deal = DealRequest{.terms = prefill ? std::move(*prefill) : commands::cmd::Deal{},
                     .serial = deal_serial,
                     .to = static_cast<std::int32_t>(to),
                     .prefilled = prefilled};
  ++version;
}

void GameSession::send_deal(commands::cmd::Deal d) {
  d.give = people_bag(d.give);
  d.ask = people_bag(d.ask);
  // A pact keeps its caravans unless they are 0, and drops people and cities. Any other kind drops
  // caravans. It keeps people only if either side is above 0, and cities only if either list is
  // non-empty. For example, people (0, 0) is sent as none.
  if (d.kind == core::sim::diplomacy::ProposalKind::pact) {
    if (d.caravans && *d.caravans == 0) d.caravans.reset();
    d.people.reset();
    d.cities.reset();
  } else {
    d.caravans.reset();
    if (d.people && !(d.people->first > 0 || d.people->second > 0)) d.people.reset();
    if (d.cities && d.cities->first.empty() && d.cities->second.empty()) d.cities.reset();
  }
  send(std::move(d));
  if (deal) {
    deal.reset();
    ++version;
  }
}

void GameSession::send_gift(std::int32_t to, const types::Cost& bag) {
  for (std::size_t i = 0; i < bag.slots.size(); ++i) {
    const auto& amount = bag.slots[i];
    if (!amount || !(*amount > 0)) continue;
    // Tributes go straight to the transport instead of through `send`, so that a bag of 120 food
    // and 30 metal makes two orders but only one click. A slot's index is its resource.
    transport->send(cmd::Tribute{.to = to, .resource = static_cast<types::Res>(i), .amount = *amount});
  }
  play("click");
  if (deal) {
    deal.reset();
    ++version;
  }
}

void GameSession::trade(std::uint8_t resource, commands::TradeAction action) {
  // A resource the table lacks is no trade.
  if (resource >= 6) return;
  send(cmd::Trade{.resource = static_cast<types::Res>(resource), .action = action});
}

// The three national decisions send orders without any fields.
void GameSession::to_arms() { send(cmd::ToArms{}); }

void GameSession::proclaim() { send(cmd::Proclaim{}); }

void GameSession::surrender() { send(cmd::Surrender{}); }

}  // namespace client::game::session
