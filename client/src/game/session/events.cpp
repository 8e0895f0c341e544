// What the player is told and shown of each event a snapshot brings: notices,
// feed lines, sounds, speech, pings, banners and the effect lists the view
// draws from. No event is refused: whatever the mirror lacks (a slot, an
// entity, a definition, a pact) is named by its fallback words.

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "client/src/game/session/mod.hpp"
#include "client/src/js_text.hpp"
#include "core/src/defs.hpp"
#include "data/src/data/techs.hpp"

namespace client::game::session {

namespace {

namespace ev = commands::ev;
using commands::GameEvent;
using core::sim::diplomacy::DeclineWhy;
using core::sim::diplomacy::ProposalKind;

// Cuts an effect list to its newest 400, in one erase however far it ran
// over. The view drains these lists each frame; a session without a view
// (headless, or a hidden view) must not let them grow for the whole match.
void events_keep_newest(std::vector<GameEvent>& list) {
  // New entries are pushed at the back, so the oldest sit at the front. Nothing is erased at or
  // under the cap. With 403 entries and a cap of 400, the erase runs from begin to end minus 400
  // and drops exactly the first 3.
  if (list.size() <= GameSession::EFFECTS_KEPT) return;
  list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(GameSession::EFFECTS_KEPT));
}

// A building that the mirror still holds and marks offshore is always named "Oil Platform",
// whatever its type. Otherwise the definition's display name is used, and failing that the raw
// type string, so an id the mirror has dropped or an unknown type still reads as something.
std::string events_building_name(const GameSession& s, std::uint32_t id, std::string_view type) {
  if (const cw::CBuilding* b = s.world.buildings.get(id); b && b->offshore) return "Oil Platform";
  const auto* def = core::defs::building_def_opt(type);
  return def ? def->name : std::string(type);
}

// The same definition-or-raw-type lookup as for buildings, but with no offshore check, because a
// wonder event carries no building id to look up.
std::string events_wonder_name(std::string_view type) {
  const auto* def = core::defs::building_def_opt(type);
  return def ? def->name : std::string(type);
}

// The technology's definition, or null.
const types::TechDef* events_tech(std::string_view id) {
  const auto& techs = data::data::techs::TECH_DEFS();
  const auto it = techs.find(id);
  return it == techs.end() ? nullptr : &it->second;
}

// Gives the phrase that follows "offer of" in decline lines. An absent kind and union_ both read
// "peace". The trailing return covers any value outside the listed enumerators.
std::string_view events_proposal_word(const std::optional<ProposalKind>& kind) {
  if (!kind) return "peace";
  switch (*kind) {
    case ProposalKind::alliance:
      return "an alliance";
    case ProposalKind::trade:
      return "a trade";
    case ProposalKind::pact:
      return "a trade pact";
    case ProposalKind::peace:
    case ProposalKind::union_:
      return "peace";
  }
  return "peace";
}

// True only when the list exists and holds at least one strictly positive amount. An absent list,
// an empty list, or one of zeros and negatives gives false. proposal_moment relies on this to tell
// a demand from a plain offer.
bool events_any_positive(const std::optional<std::vector<double>>& amounts) {
  return amounts && std::any_of(amounts->begin(), amounts->end(), [](double v) { return v > 0; });
}

// One reaction per event kind; each reads and writes the session.
struct EventReaction {
  // The visitor is built afresh for each event in react, so this reference is its only state.
  // Anything that must last between events lives on the session.
  GameSession& s;

  std::int32_t me() const { return s.world.me; }
  // When the viewer holds no slot (me is below zero), no slot counts as the viewer, not even one
  // equal to that negative value.
  bool is_me(std::int32_t slot) const { return slot == s.world.me && s.world.me >= 0; }
  std::string name(std::int32_t slot, bool cap) const { return s.world.country_name(slot, cap); }
  double now() const { return s.clock.date_now(); }

  void feed(FeedKind kind, Tone tone, std::string text, std::optional<double> x = {},
            std::optional<double> z = {}) {
    s.push_feed(FeedEntry{.x = x, .z = z, .text = std::move(text), .kind = kind, .tone = tone});
  }
  void ping(double x, double z, bool help) {
    // The cap check is taken before the push, so a full list grows by one and then loses its front
    // entry. Its size stays at PINGS_KEPT, with the oldest ping dropped.
    const bool cut = s.pings.size() >= GameSession::PINGS_KEPT;
    s.pings.push_back(AttackPing{.x = x, .z = z, .at = s.clock.perf_now(), .help = help});
    if (cut) s.pings.erase(s.pings.begin());
  }

  // ---- battle effects
  void battle(GameEvent e) {
    // The sound is chosen before the event is moved into the effect list, since the move may leave
    // e emptied.
    s.battle_sound(e);
    s.effects.push_back(std::move(e));
  }
  void operator()(ev::Shot& e) { battle(std::move(e)); }
  void operator()(ev::Struck& e) { battle(std::move(e)); }
  void operator()(ev::Boom& e) { battle(std::move(e)); }
  void operator()(ev::Blow& e) { battle(std::move(e)); }
  void operator()(ev::Bomb& e) { battle(std::move(e)); }
  void operator()(ev::Death& e) { battle(std::move(e)); }
  // Captures are drawn but play no battle sound.
  void operator()(ev::Captured& e) { s.effects.emplace_back(std::move(e)); }
  void operator()(ev::Intercept& e) {
    // The sound gets a copy wrapped as a GameEvent because e itself is moved into the missile list
    // on the next line.
    s.battle_sound(GameEvent(e));
    s.missiles.emplace_back(std::move(e));
  }
  void operator()(ev::Interceptor& e) {
    s.battle_sound(GameEvent(e));
    s.missiles.emplace_back(std::move(e));
  }
  void operator()(ev::Missile& e) {
    s.missiles.emplace_back(std::move(e));
    s.play("launch");
  }
  void operator()(ev::Nuke& e) {
    // Whether to flash is read from e.x and e.z before e is moved away. With no camera focus every
    // nuke flashes; with one, only nukes near it do. flash_at uses the same date clock as now().
    const bool flash =
        !s.camera_focus || camera_near(e.x, e.z, s.camera_focus->first, s.camera_focus->second);
    s.missiles.emplace_back(std::move(e));
    s.play("nuke");
    if (flash) s.flash_at = now();
    ++s.version;
  }

  // ---- attacks and help
  void operator()(ev::Spotted& e) {
    ping(e.x, e.z, true);
    s.notice("Your submarine has been spotted by the enemy!", NoticeLevel::warn, e.x, e.z);
    s.play("notify");
  }
  void operator()(ev::UnderAttack& e) {
    // The ping and last_attack are set even for quiet attacks. Quiet only skips the alert point,
    // the notice and the horn.
    ping(e.x, e.z, false);
    s.last_attack = s.clock.perf_now();
    if (e.quiet.value_or(false)) return;
    s.last_alert = Point{e.x, e.z};
    s.notice("You are under attack!", NoticeLevel::warn, e.x, e.z);
    s.play("horn");
  }
  void operator()(ev::Help& e) {
    // The viewer's own call gets just an info notice: no ping, feed line, horn or speech.
    if (is_me(e.from)) {
      s.notice("You called your allies for help.", NoticeLevel::info, e.x, e.z);
      return;
    }
    ping(e.x, e.z, true);
    std::string text = name(e.from, true) + " calls for help!";
    // feed takes its text by value, so it gets a copy here. The string is moved into the notice
    // only afterwards; swapping the two would leave the feed line empty.
    feed(FeedKind::system, Tone::warn, text, e.x, e.z);
    s.notice(std::move(text), NoticeLevel::warn, e.x, e.z);
    s.play("hornCall");
    s.say(12, e.from);
  }

  // ---- the nation's progress
  void operator()(ev::Built& e) {
    // Only the viewer's buildings react. The sound plays for every type, but woodcutters and farms
    // get no completion notice.
    if (!is_me(e.owner)) return;
    s.play("built");
    if (e.type != "woodcutter" && e.type != "farm") {
      s.notice(events_building_name(s, e.id, e.type) + " completed.", NoticeLevel::info);
    }
  }
  void operator()(ev::Trained& e) {
    if (is_me(e.owner)) s.play("trained");
  }
  void operator()(ev::Age& e) {
    if (is_me(e.player)) {
      s.play("age");
      s.notice("Your nation has entered the " + age_name(e.age) + " Age!", NoticeLevel::good);
    } else {
      s.notice(name(e.player, true) + " has advanced to the " + age_name(e.age) + " Age.", NoticeLevel::info);
    }
  }
  void operator()(ev::Tech& e) {
    if (!is_me(e.player)) return;
    // An unknown tech id has no definition. It is neither skipped nor named, so the notice falls
    // back to the raw id.
    const types::TechDef* def = events_tech(e.tech);
    if (def && def->to_age && *def->to_age != 0) return;  // an age advance has its own event
    s.notice("Research complete: " + (def ? def->name : e.tech), NoticeLevel::good);
    s.play("research");
  }
  void operator()(ev::Wonder& e) {
    s.notice(name(e.player, true) + " has completed the " + events_wonder_name(e.type) + "!",
             is_me(e.player) ? NoticeLevel::good : NoticeLevel::info);
  }
  void operator()(ev::Faith& e) {
    // Every nation's faith change goes to the feed, but only the viewer's own becomes a notice.
    // Its text is copied into the feed and then moved.
    std::string text;
    if (is_me(e.player)) {
      text = e.converted
                 ? "Your nation has converted to " + e.name + ". Your people take it hard for a while."
                 : "Your nation has adopted " + e.name + ".";
    } else {
      text = name(e.player, true) + " has " + (e.converted ? "converted to" : "adopted") + " " + e.name + ".";
    }
    feed(FeedKind::diplo, Tone::info, text);
    if (is_me(e.player)) s.notice(std::move(text), NoticeLevel::good);
  }

  // ---- players meet, fall and win
  void operator()(ev::Met& e) {
    // When the viewer is a, the other side is b; in every other case it is a. The slot is recorded
    // as met before any check, so a missing player view or a set movement flag still marks it, but
    // then stops the feed line, notice and speech.
    const std::int32_t other = is_me(e.a) ? e.b : e.a;
    if (!s.met.contains(other)) s.met.insert(other);
    const cw::PlayerView* p = s.player(other);
    if (!p || p->info.movement.value_or(false)) return;
    feed(FeedKind::system, Tone::info,
         "You have met " + name(other, false) + ", led by " + js_text::strip_ai_level(p->info.name) + ".");
    s.notice("You have met " + name(other, false) + ".", NoticeLevel::info);
    s.say(0, other);
  }
  void operator()(ev::Notice& e) {
    // An event without a level counts as info. Only warnings play the error sound.
    const NoticeLevel level = e.level.value_or(NoticeLevel::info);
    s.notice(std::move(e.text), level);
    if (level == NoticeLevel::warn) s.play("error");
  }
  void operator()(ev::Defeated& e) {
    if (is_me(e.player)) {
      s.notice("Your nation has fallen.", NoticeLevel::warn);
      return;
    }
    s.notice(name(e.player, true) + " has been defeated!", NoticeLevel::good);
    if (s.world.is_ally(me(), e.player)) s.say(13, e.player);
  }
  void operator()(ev::Victory& e) {
    // An explicit winners list decides first. Without one, the viewer's team is compared with the
    // winning team. If the viewer has no player view, won stays false and the defeat sound plays.
    bool won = false;
    if (e.winners) {
      won = std::find(e.winners->begin(), e.winners->end(), me()) != e.winners->end();
    } else if (const cw::PlayerView* p = s.player(me())) {
      won = p->info.team == e.team;
    }
    s.play(won ? "victory" : "defeat");
  }
  void operator()(ev::Alert& e) {
    // An absent level reads as warn, info and warn map to their own tones, and any other level
    // takes the peace tone. For example, a level of good gives Tone::peace.
    const Tone tone = !e.level                        ? Tone::warn
                      : *e.level == NoticeLevel::info ? Tone::info
                      : *e.level == NoticeLevel::warn ? Tone::warn
                                                      : Tone::peace;
    // The feed gets a copy of the text before it is moved into either the banner or the notice
    // below.
    feed(FeedKind::system, tone, e.text, e.x, e.z);
    if (e.banner) {
      // A banner replaces any banner already shown. Any banner value other than nuclear shows as
      // CAPITAL. A banner alert returns before the notice path, so it never also raises a notice.
      s.banner = AlertBanner{
          .text = std::move(e.text),
          .at = now(),
          .kind = *e.banner == commands::AlertBanner::nuclear ? AlertBanner::NUCLEAR : AlertBanner::CAPITAL};
      s.play("hornCall");
      ++s.version;
      return;
    }
    const NoticeLevel level = e.level.value_or(NoticeLevel::warn);
    s.notice(std::move(e.text), level, e.x, e.z);
    if (level == NoticeLevel::warn) s.play("notify");
  }

  // ---- diplomacy
  void operator()(ev::Diplo& e);
  // The moment a leader speaks at proposing a deal of the kind to the
  // viewer: peace, alliance, trade pact, a demand (an offer that asks and
  // gives nothing) or any other deal.
  std::uint8_t proposal_moment(const ev::Diplo& e) const;
  // The terms of the viewer's pact with the other player, as the feed
  // words them after its signing; empty without one.
  std::string pact_terms(std::int32_t other) const;
  // ---- spies, meddling and rebels
  void operator()(ev::Covert& e);
  void operator()(ev::Meddle& e);
  void operator()(ev::Say& e);
  void operator()(ev::Rebel& e) { s.on_rebel_event(GameEvent(std::move(e))); }
  void operator()(ev::Exchange& e) {
    const std::int32_t partner = is_me(e.from) ? e.to : e.from;
    // Without a pact with the partner, nothing is recorded, not even last_exchange.
    auto pact = s.world.pact_with(partner);
    if (!pact) return;
    const double t = now();
    // Entries at least EXCHANGE_MS old are dropped before the new one is added. The list is then
    // cut to its newest EXCHANGES_KEPT entries, so it is bounded by both age and count.
    std::erase_if(s.exchanges, [&](const Exchange& x) { return t - x.time >= GameSession::EXCHANGE_MS; });
    s.exchanges.push_back(
        Exchange{.pact = std::move(*pact), .x = e.x, .z = e.z, .time = t, .partner = partner});
    if (s.exchanges.size() > GameSession::EXCHANGES_KEPT) {
      s.exchanges.erase(s.exchanges.begin(),
                        s.exchanges.end() - static_cast<std::ptrdiff_t>(GameSession::EXCHANGES_KEPT));
    }
    // This keeps one time per partner, overwritten by each newer exchange. The endPact branch of
    // the Diplo reaction erases it.
    s.last_exchange.insert_or_assign(partner, t);
  }
};

// The viewer is always worded "You". When the viewer is b, pair puts "You" first: with a named N,
// pair reads "You and N" rather than "N and You".
void EventReaction::operator()(ev::Diplo& e) {
  using commands::DiploKind;
  const bool a_me = is_me(e.a);
  const bool b_me = is_me(e.b);
  const std::int32_t other = a_me ? e.b : e.a;
  const std::string first = a_me ? std::string("You") : name(e.a, true);
  const std::string second = b_me ? std::string("You") : name(e.b, false);
  const std::string pair = b_me ? second + " and " + first : first + " and " + second;
  switch (e.kind) {
    case DiploKind::war:
      feed(FeedKind::diplo, Tone::war,
           a_me ? "You declared war on " + second + "!" : first + " has declared war on " + second + "!");
      // Every war goes to the feed. Only the declared-upon viewer also gets a notice, a sound and
      // the aggressor's speech.
      if (b_me) {
        s.notice(name(e.a, true) + " has declared war on you!", NoticeLevel::warn);
        s.play("notify");
        s.say(1, e.a);
      }
      break;
    case DiploKind::peace:
      feed(FeedKind::diplo, Tone::peace, pair + " have made peace.");
      if (a_me || b_me) {
        s.notice("Peace has been made.", NoticeLevel::good);
        s.say(7, other);
      }
      break;
    case DiploKind::alliance:
      feed(FeedKind::diplo, Tone::alliance, pair + " have formed an alliance.");
      if (a_me || b_me) {
        s.notice("An alliance has been formed.", NoticeLevel::good);
        s.say(8, other);
      }
      break;
    case DiploKind::break_:
      feed(FeedKind::diplo, Tone::info, first + " broke the alliance with " + second + ".");
      if (b_me) s.say(11, e.a);
      break;
    case DiploKind::propose:
      // Proposals between other nations are shown nowhere. Only the recipient hears the sound and
      // the proposer's speech.
      if (!b_me) break;
      s.play("notify");
      s.say(proposal_moment(e), e.a);
      break;
    case DiploKind::decline: {
      const std::string whose = b_me ? std::string("your") : name(e.b, false) + "'s";
      std::string suffix;
      const auto* why = e.why ? std::get_if<DeclineWhy>(&*e.why) : nullptr;
      const cw::PlayerView* decliner = s.player(e.a);
      // The reason is added only when the declined offer was the viewer's, the decliner is an AI,
      // and why holds a DeclineWhy rather than another alternative.
      if (b_me && decliner && decliner->info.ai && why) suffix = ": " + s.decline_words(e.a, *why);
      feed(FeedKind::diplo, Tone::info,
           first + " declined " + whose + " offer of " + std::string(events_proposal_word(e.proposal)) +
               suffix + ".");
      if (b_me) s.say(10, e.a);
      break;
    }
    case DiploKind::counter: {
      const std::string whose = b_me ? std::string("your") : name(e.b, false) + "'s";
      // Only a peace proposal gives the peace tone. Every other kind, and an absent kind, gives
      // the alliance tone.
      feed(FeedKind::diplo, e.proposal == ProposalKind::peace ? Tone::peace : Tone::alliance,
           first + " answered " + whose + " offer with a counter-offer.");
      if (b_me) s.play("notify");
      break;
    }
    case DiploKind::pact:
      // pact_terms returns an empty string when no pact with other is found, so the feed line then
      // ends at "signed a trade pact.".
      feed(FeedKind::diplo, Tone::alliance, pair + " signed a trade pact." + pact_terms(other));
      s.notice("Trade pact signed: send caravans to their cities.", NoticeLevel::good);
      s.say(9, other);
      break;
    case DiploKind::endPact: {
      // The alliance wording wins whenever why holds AllianceTag. Otherwise the line depends only
      // on whether the viewer is a.
      const bool alliance_ended = e.why && std::holds_alternative<commands::AllianceTag>(*e.why);
      feed(FeedKind::diplo, Tone::info,
           alliance_ended ? "The trade pact between " + pair + " is over: the alliance has ended."
           : a_me         ? "You ended the trade pact with " + second + "."
                          : first + " ended the trade pact with you.");
      // The stored time of the last exchange with the other nation is removed when its pact ends.
      s.last_exchange.erase(other);
      break;
    }
  }
}

std::uint8_t EventReaction::proposal_moment(const ev::Diplo& e) const {
  // The three named kinds map straight to their moments. Anything else, including an absent kind
  // or union_, falls through to the offer lookup.
  if (e.proposal == ProposalKind::peace) return 3;
  if (e.proposal == ProposalKind::alliance) return 2;
  if (e.proposal == ProposalKind::pact) return 6;
  // The first open offer from the proposer to the viewer is used. When none is found, the proposal
  // counts as an ordinary deal and gets 4.
  const auto offer = std::find_if(s.world.offers.begin(), s.world.offers.end(),
                                  [&](const protocol::OfferRec& o) { return o.from == e.a && o.to == me(); });
  const bool demand =
      offer != s.world.offers.end() && events_any_positive(offer->ask) && !events_any_positive(offer->give);
  return demand ? 5 : 4;
}

std::string EventReaction::pact_terms(std::int32_t other) const {
  const auto pact = s.world.pact_with(other);
  if (!pact) return {};
  // The leading space lets this append straight after the feed sentence. With a limit of 1 the
  // line reads "1 caravan"; with 3 it reads "3 caravans".
  return " You send " + bag_short(pact->mine) + ", they send " + bag_short(pact->theirs) +
         " for every caravan that arrives, on up to " + protocol::js_number(pact->limit) + " caravan" +
         (pact->limit == 1 ? "" : "s") + " each.";
}

void EventReaction::operator()(ev::Covert& e) {
  using commands::CovertKind;
  // When the event carries no detail, the unit is worded generically as "unit".
  const std::string unit = e.detail ? *e.detail : "unit";
  // The viewer as actor gets a feed line only, in the peace tone. The viewer as victim gets a feed
  // line, a notice and a sound. When the viewer is neither, nothing happens.
  if (is_me(e.actor)) {
    const std::string victim = name(e.victim, false);
    std::string text;
    switch (e.kind) {
      case CovertKind::counterintel:
        text = "We caught and killed " + victim + "'s " + unit + ".";
        break;
      case CovertKind::snipe:
        text = "Our sniper killed an enemy " + unit + ".";
        break;
      case CovertKind::sabotage:
        text = "Our saboteurs struck the enemy's " + unit + ".";
        break;
      case CovertKind::bribe:
        text = "Our spy bribed an enemy " + unit + " over to us.";
        break;
      case CovertKind::informer:
        text = "Our spy planted an informer in " + victim + "'s " + unit + ": we see what it sees.";
        break;
      case CovertKind::delivered:
        text = "Our smugglers carried arms into " + unit + " for the rebels of " + victim + ".";
        break;
    }
    feed(FeedKind::system, Tone::peace, std::move(text), e.x, e.z);
    return;
  }
  if (!is_me(e.victim)) return;
  const std::string actor = name(e.actor, false);
  std::string text;
  switch (e.kind) {
    case CovertKind::counterintel:
      text = "Our " + unit + " was caught and killed by " + actor + ".";
      break;
    case CovertKind::snipe:
      text = "A sniper of " + actor + "'s killed our " + unit + "!";
      break;
    case CovertKind::sabotage:
      text = "Saboteurs of " + actor + "'s struck our " + unit + "!";
      break;
    case CovertKind::bribe:
      text = "Spies of " + actor + "'s bribed our " + unit + " over to them!";
      break;
    case CovertKind::informer:
    // Informers and arms deliveries are kept from their victim, so the victim side returns before
    // any feed line.
    case CovertKind::delivered:
      return;
  }
  feed(FeedKind::system, Tone::war, text, e.x, e.z);
  s.notice(std::move(text), NoticeLevel::warn, e.x, e.z);
  s.play("notify");
}

void EventReaction::operator()(ev::Meddle& e) {
  using commands::MeddleKind;
  const bool actor_me = is_me(e.actor);
  const bool victim_me = is_me(e.victim);
  std::optional<double> x;
  std::optional<double> z;
  // A position is kept only when both coordinates are present; a lone x or z is dropped, and the
  // leaflet lines then carry no place.
  if (e.x && e.z) {
    x = e.x;
    z = e.z;
  }
  switch (e.kind) {
    case MeddleKind::recognized: {
      const std::string first = actor_me ? std::string("You") : name(e.actor, true);
      // An absent nation is passed to name as slot -1, so the name comes from country_name's own
      // wording for that slot.
      const std::string nation =
          e.nation && is_me(*e.nation) ? std::string("your nation") : name(e.nation.value_or(-1), false);
      const std::string suffix = victim_me ? std::string(", which broke away from you")
                                           : ", which broke away from " + name(e.victim, false);
      std::string text = first + " recognized " + nation + suffix + ".";
      // Breakaway recognitions that touch neither the viewer as actor nor as victim go to the feed
      // in the info tone and raise no notice.
      feed(FeedKind::diplo, victim_me ? Tone::war : actor_me ? Tone::peace : Tone::info, text);
      if (victim_me) {
        s.notice(std::move(text), NoticeLevel::warn);
      } else if (actor_me) {
        s.notice(std::move(text), NoticeLevel::good);
      }
      break;
    }
    case MeddleKind::leaflets: {
      const std::string place = e.detail ? *e.detail : "a city";
      if (victim_me) {
        std::string text = "Enemy aircraft dropped leaflets over " + place + ": its people are restless.";
        feed(FeedKind::system, Tone::warn, text, x, z);
        s.notice(std::move(text), NoticeLevel::warn, x, z);
      } else if (actor_me) {
        feed(FeedKind::system, Tone::info, "Our aircraft dropped leaflets over " + place + ".", x, z);
      }
      break;
    }
    case MeddleKind::caught: {
      const std::string what = e.detail ? *e.detail : "plotting in";
      const std::string where = victim_me ? std::string("your land") : name(e.victim, false);
      // The caught actor's own viewer reads "Your agents". Anyone else reads the actor's name,
      // with "your land" in place of a name when the viewer is the target.
      std::string text =
          actor_me ? "Your agents were caught " + what + " " + where + "!"
                   : "Agents of " + name(e.actor, false) + " were caught " + what + " " + where + ".";
      feed(FeedKind::diplo, actor_me || victim_me ? Tone::war : Tone::info, text);
      if (actor_me || victim_me) {
        s.notice(std::move(text), NoticeLevel::warn);
        s.play("notify");
      }
      break;
    }
  }
}

void EventReaction::operator()(ev::Say& e) {
  // A moment's index in this array is cast straight to rebel_lines::Moment, so the order here must
  // match that enum's order. Unknown moments are ignored.
  static constexpr std::array<std::string_view, 6> MOMENTS{"talk",  "speech", "threat",
                                                           "plead", "caught", "convert"};
  const auto at = std::find(MOMENTS.begin(), MOMENTS.end(), e.moment);
  if (at == MOMENTS.end()) return;
  // A speaker that the mirror no longer holds ends the event: no bubble and no chat line.
  const cw::CUnit* speaker = s.world.units.get(e.unit);
  if (!speaker) return;
  const cw::PlayerView* p = s.player(e.slot);
  std::string sender = p && p->info.people ? *p->info.people : "the rebels";
  std::optional<std::string> color;
  if (p) color = p->info.color;
  // Dividing the tick by ten before truncating keeps the seed, and so the chosen line, the same
  // for a unit within each run of ten ticks. A negative tick counts as zero.
  const double tick = std::trunc(s.world.tick / 10);
  // In wrapping arithmetic, so that every unit id and tick gives a seed.
  const std::uint64_t seed = static_cast<std::uint64_t>(tick > 0 ? tick : 0) +
                             static_cast<std::uint64_t>(e.unit) * std::uint64_t{0x9E3779B1};
  std::string line =
      s.speech.rebel_line(e.cause, e.voice, static_cast<rebel_lines::Moment>(at - MOMENTS.begin()), seed,
                          name(e.parent, false), sender);
  const double t = now();
  // Any earlier bubble of the same unit is replaced, and expired bubbles are swept at the same
  // time. The negated comparison also drops a bubble whose expiry is NaN.
  std::erase_if(s.bubbles, [&](const Bubble& b) { return b.unit == e.unit || !(b.expiry > t); });
  s.bubbles.push_back(Bubble{.text = line, .expiry = t + GameSession::BUBBLE_MS, .unit = e.unit});
  // The recruiter wording changes only the chat sender. It comes after the bubble is built, and
  // the bubble text itself is unchanged.
  if (speaker->type_id == "citizen" && p) sender = p->info.name + "'s recruiter";
  s.push_chat(std::move(sender), std::move(line), std::move(color), CHANNEL_NONE, std::nullopt);
}

}  // namespace

void GameSession::on_event(protocol::ClientEvent event) {
  // The effect and missile lists are trimmed after every event, chat included, so they stay
  // bounded even when nothing drains them.
  react(std::move(event));
  keep_newest_effects();
}

void GameSession::keep_newest_effects() {
  events_keep_newest(effects);
  events_keep_newest(missiles);
}

void GameSession::react(protocol::ClientEvent event) {
  // Chat events are counted too, before the event is split by type.
  ++events_seen;
  if (auto* chat = std::get_if<protocol::ChatEvent>(&event)) {
    // A chat event is expected to hold a Chat; std::get throws on any other alternative. A chat
    // without a channel is posted to CHANNEL_NONE.
    auto& c = std::get<protocol::chat::Chat>(*chat);
    push_chat(std::move(c.from), std::move(c.text), std::move(c.color),
              c.channel ? static_cast<std::uint8_t>(*c.channel) : CHANNEL_NONE, std::nullopt);
    return;
  }
  // Every non-chat event must be a GameEvent. The visitor needs a reaction for each of its
  // alternatives to compile.
  std::visit(EventReaction{*this}, std::get<commands::GameEvent>(event));
}

}  // namespace client::game::session
