// The feed, chat lines, the speech of leaders and risings, and what the
// player is told of risings. Every name comes from the mirror, which may
// lack any slot an event names: each look-up has its fallback words.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "client/src/game/session/mod.hpp"
#include "client/src/js_text.hpp"
#include "data/src/data/cities.hpp"
#include "data/src/data/nations.hpp"

namespace client::game::session {

namespace {

using core::sim::rebellion::RebelEventKind;
using dialogue::Topic;

// The people's name of a nation id, else "people".
std::string feed_nation_name(std::string_view nation) {
  // An unknown id falls back to the generic word rather than failing, since the mirror may name
  // nations the data does not hold.
  const auto* def = data::data::nations::find_nation(nation);
  return def ? def->name : "people";
}

// The first city name of a nation id, else "City".
std::string feed_capital_of(std::string_view nation) {
  // A nation missing from the table, or present with an empty list, both give "City"; otherwise
  // the first listed name stands for the capital.
  const auto& names = data::data::cities::CITY_NAMES();
  const auto it = names.find(nation);
  if (it == names.end() || it->second.empty()) return "City";
  return it->second.front();
}

}  // namespace

// ---------------------------------------------------------------- the feed and chat

void GameSession::push_feed(FeedEntry entry) {
  // The id comes from the same counter notices use, so feed entries and notices never share an id.
  entry.id = next_notice_id();
  entry.time = clock.date_now();
  // Trims from the front so that, after the push below, the feed holds at most FEED_KEPT entries,
  // newest last. With FEED_KEPT of 100, a feed of 120 loses its first 21, keeping 99, and the push
  // makes it 100.
  if (feed.size() > FEED_KEPT - 1) {
    feed.erase(feed.begin(), feed.end() - static_cast<std::ptrdiff_t>(FEED_KEPT - 1));
  }
  feed.push_back(std::move(entry));
  // Only marks the session dirty; the redraw waits for the next timer tick, which turns dirty into
  // a version bump.
  dirty = true;
}

void GameSession::push_chat(std::string from, std::string text, std::optional<std::string> color,
                            std::uint8_t channel, std::optional<protocol::Whisper> whisper) {
  // Read before `whisper` is moved into the entry below. A whisper counts as to the viewer only
  // when it is addressed to the viewer and not sent by the viewer, so one's own whispers make no
  // sound.
  const bool to_me = whisper && whisper->to == world.me && whisper->from != world.me;
  // CHANNEL_NONE is stored as channel 0, so entries from speech and from channel-less chat read
  // the same.
  push_feed(FeedEntry{.text = std::move(text),
                      .from = std::move(from),
                      .color = std::move(color),
                      .whisper = std::move(whisper),
                      .kind = FeedKind::chat,
                      .channel = channel == CHANNEL_NONE ? std::uint8_t{0} : channel,
                      .tone = Tone::none});
  // The only chat that plays a sound is a whisper received from someone else.
  if (to_me) play("research");
}

// ---------------------------------------------------------------- speech

void GameSession::say(std::uint8_t moment, std::int32_t speaker) {
  const cw::PlayerView* p = player(speaker);
  // Only AI players other than the viewer speak; an out-of-range slot gives null from `player` and
  // is ignored.
  if (!p || speaker == world.me || !p->info.ai) return;
  const cw::PlayerView* me = player(world.me);
  // The viewer's own name fills `you`, with "stranger" when the viewer's slot has no player.
  dialogue::Words words{.leader = js_text::strip_ai_level(p->info.name),
                        .nation = feed_nation_name(p->info.nation),
                        .capital = feed_capital_of(p->info.nation),
                        .you = me ? me->info.name : "stranger"};
  // `words` is read here before `words.leader` is moved into the chat line below; swapping these
  // two steps would hand the dialogue an empty leader name.
  std::string line = speech.dialogue(static_cast<Topic>(moment), speaker, words);
  push_chat(std::move(words.leader), std::move(line), p->info.color, CHANNEL_NONE, std::nullopt);
}

// Turns a diplomacy refusal into a reason phrase. Only `grudge` looks at the world: it quotes the
// decliner's first negative opinion reason, in the order the mirror holds them.
std::string GameSession::decline_words(std::int32_t decliner, core::sim::diplomacy::DeclineWhy why) const {
  using core::sim::diplomacy::DeclineWhy;
  switch (why) {
    case DeclineWhy::no:
      return "they are not interested";
    case DeclineWhy::worth:
      return "they want more for it";
    case DeclineWhy::afford:
      return "they cannot spare that";
    case DeclineWhy::allies:
      return "they already have all the allies they keep";
    case DeclineWhy::young:
      return "the war is too young for peace";
    case DeclineWhy::bullied:
      return "they will not be bullied";
    case DeclineWhy::grudge: {
      // A decliner with no opinion entry, or with no negative reason, gets the general grudge
      // sentence.
      if (const auto op = world.opinions.find(decliner); op != world.opinions.end()) {
        for (const protocol::OpinionReason& r : op->second.reasons) {
          if (r.value < 0) return "they have not forgotten: " + speech.memory_words(r.key, r.detail);
        }
      }
      return "they have not forgotten what you did";
    }
    case DeclineWhy::distrust:
      return "they do not trust oathbreakers";
    case DeclineWhy::fear:
      return "they fear your conquests";
  }
  // Reached only by a value outside the listed cases; it gives the same words as `no`.
  return "they are not interested";
}

// Replaces any banner already shown; there is one banner at a time.
void GameSession::rebel_banner(std::string text) {
  banner = AlertBanner{.text = std::move(text), .at = clock.date_now(), .kind = AlertBanner::REBELLION};
  play("hornCall");
  // Bumps `version` directly rather than setting `dirty`, so the banner appears without waiting
  // for the timer tick.
  ++version;
}

// ---------------------------------------------------------------- rebel events

namespace {

// What every reaction to one rebel event reads.
class RebelReaction {
 public:
  // Works out once the viewer's roles and the names every teller needs. Each role test also needs
  // `me >= 0`, so a negative viewer slot takes no role even when the event's slot or parent is
  // negative too.
  RebelReaction(GameSession& session, const commands::ev::Rebel& event) : s(session), e(event) {
    const std::int32_t me = s.world.me;
    p = e.parent == me && me >= 0;
    own = e.slot == me && me >= 0;
    t = e.to && *e.to == me && me >= 0;
    const cw::PlayerView* rising = s.player(e.slot);
    // A rising slot with no player falls back to "its leader"; `place` falls back to "a city" when
    // the event has no detail.
    leader = rising ? rising->info.name : "its leader";
    place = e.detail ? *e.detail : "a city";
    // `name_cap` is the capitalised country name for the start of a sentence, `name` the plain one
    // for mid-sentence use.
    name_cap = s.world.country_name(e.slot, true);
    name = s.world.country_name(e.slot, false);
    // `parent_word` gives "you" when the viewer is the nation risen against, so lines read "broken
    // away from you".
    parent = s.parent_word(e.parent);
  }

  GameSession& s;
  const commands::ev::Rebel& e;
  bool p = false;    // the viewer is the nation risen against
  bool own = false;  // the viewer is the rising
  bool t = false;    // the event names the viewer as its target
  std::string leader, place, name_cap, name, parent;

  // A feed line at the event's place (when it has one), or at none.
  void feed(FeedKind kind, Tone tone, std::string text, bool positioned = true) {
    FeedEntry entry{.text = std::move(text), .kind = kind, .tone = tone};
    // Coordinates of exactly (0, 0) count as no place, so such a line carries no position;
    // `positioned = false` drops the position even when one exists.
    if (positioned && (e.x != 0 || e.z != 0)) {
      entry.x = e.x;
      entry.z = e.z;
    }
    s.push_feed(std::move(entry));
  }
  // Notices always carry the event's coordinates, including (0, 0); only feed lines apply the
  // no-place rule.
  void notice_at(std::string text, NoticeLevel level) { s.notice(std::move(text), level, e.x, e.z); }
  // The plain country name of the event's target, or `fallback` without one.
  std::string target_name(std::string_view fallback) const {
    // Takes the country name of `e.to` when the event names a target, whatever slot that is.
    return e.to ? s.world.country_name(*e.to, false) : std::string(fallback);
  }
  // The rising speaks to the viewer, when the viewer is the nation it rose
  // against: moment `mine` for a rising of the viewer's own people, else
  // `foreign`.
  void speak(Topic mine, Topic foreign, bool detail_is_capital = false) {
    // Speaks only when both the rising and the parent are known players and the parent is the
    // viewer, so onlookers never hear the rising.
    const cw::PlayerView* rising = s.player(e.slot);
    const cw::PlayerView* viewer = s.player(e.parent);
    if (!rising || !viewer || e.parent != s.world.me) return;
    // `mine` is picked when the rising and the nation it rose against share one nation id, that
    // is, the viewer's own people rose.
    const Topic topic = rising->info.nation == viewer->info.nation ? mine : foreign;
    // The nation word prefers the viewer's own non-empty people name and falls back to the
    // nation's data name; the capital is the event's detail only when the caller says the detail
    // names the capital.
    dialogue::Words words{
        .leader = rising->info.name,
        .nation = viewer->info.people && !viewer->info.people->empty()
                      ? *viewer->info.people
                      : feed_nation_name(viewer->info.nation),
        .capital = detail_is_capital && e.detail ? *e.detail : feed_capital_of(viewer->info.nation),
        .you = viewer->info.name};
    std::string line = s.speech.dialogue(topic, e.slot, words);
    // The line is posted as chat in the rising's colour under its leader's name, with no channel
    // and no whisper.
    s.push_chat(rising->info.name, std::move(line), rising->info.color, CHANNEL_NONE, std::nullopt);
  }
};

// "freedom" for an unknown cause.
std::string_view feed_cause_words(std::string_view cause) {
  // Maps the cause half of a proclamation's detail to its phrase.
  if (cause == "liberation") return "the freedom of its homeland";
  if (cause == "abandoned") return "the people left in foreign prisons";
  if (cause == "bread") return "bread for the hungry";
  if (cause == "faith") return "the freedom to worship";
  return "freedom";
}

// Maps the voice half of a proclamation's detail; an unknown voice gets the same phrase as no
// detail at all.
std::string_view feed_voice_words(std::string_view voice) {
  if (voice == "threat") return "and warns its enemies what is coming";
  if (voice == "appeal") return "and calls on every nation to stand with it";
  return "and asks who will be its friends";
}

// The demand phrase for `tell_demand`; an absent or unknown detail gives the general persecution
// phrase.
std::string_view feed_demand_words(const std::optional<std::string>& detail) {
  if (detail && *detail == "help") return "that you stop helping its enemy";
  if (detail && *detail == "people") return "its people back from your prisons";
  return "an end to its persecution";
}

// Unrest near a place, or unrest.
std::string feed_near(const std::optional<std::string>& detail) {
  // An empty detail counts as none. With detail "Harbour" this gives " near Harbour", so the
  // agitator line reads "Unrest near Harbour: ...".
  return detail && !detail->empty() ? " near " + *detail : std::string();
}

// ---------------------------------------------------------------- what each rebel event tells

// One teller per kind of rebel event: the feed line, notice, banner, sound
// and speech it gives each role (the nation risen against, the rising, the
// nation named, the onlooker).

void tell_agitator(RebelReaction& r) {
  // The text is copied into the feed line and only then moved into the notice; the reverse order
  // would leave the feed line empty.
  if (r.p) {
    std::string text = "Unrest" + feed_near(r.e.detail) +
                       ": an agitator is stirring up your citizens. Find him before he gathers a following.";
    r.feed(FeedKind::system, Tone::warn, text);
    r.notice_at(std::move(text), NoticeLevel::warn);
    r.s.play("notify");
  } else if (r.own) {
    r.feed(FeedKind::system, Tone::peace,
           "Your people stir in captivity" + feed_near(r.e.detail) +
               ": one of them is calling the rest to rise.");
    // The rising's own side gets a feed line and a notice but no sound.
    r.notice_at("Your people stir in captivity!", NoticeLevel::good);
  }
}

void tell_leader(RebelReaction& r) {
  if (r.p) {
    r.feed(FeedKind::system, Tone::warn,
           "The agitator has a following: " + r.leader + " now leads " + r.name + ".");
    r.notice_at(r.leader + " leads a rising against you!", NoticeLevel::warn);
    r.s.play("notify");
    // After the feed, notice and sound, the rising speaks to the viewer: `rebelLeader` when it is
    // the viewer's own people, `resistance` when it is a foreign people held by the viewer.
    r.speak(Topic::rebelLeader, Topic::resistance);
  } else if (r.own) {
    r.feed(FeedKind::system, Tone::peace, r.leader + " leads your people's rising.");
  }
}

void tell_raid(RebelReaction& r) {
  // `raid_place` gives "barracks" without a detail; it is copied here because the view points into
  // the event's detail.
  const std::string place(raid_place(r.e.detail));
  if (r.p) {
    r.feed(FeedKind::system, Tone::war,
           r.name_cap + " have come out in the open and march on your " + place + "!");
    r.notice_at("Rebels march on your " + place + "!", NoticeLevel::warn);
    // A raid plays the horn, an armed seizure below plays nothing.
    r.s.play("horn");
  } else if (r.own) {
    r.feed(FeedKind::system, Tone::peace, "Your people come out in the open and march on the " + place + ".");
  }
}

void tell_armed(RebelReaction& r) {
  const std::string place(raid_place(r.e.detail));
  if (r.p) {
    r.feed(FeedKind::system, Tone::war, r.name_cap + " took your " + place + ", and its arms.");
    r.notice_at("Rebels took your " + place + "!", NoticeLevel::warn);
  } else if (r.own) {
    r.feed(FeedKind::system, Tone::peace, "Your people took the " + place + ", and its arms.");
  }
}

void tell_seceded(RebelReaction& r) {
  // Every viewer gets the feed line, and every viewer gets a banner; only the wording differs for
  // the nation risen against.
  r.feed(FeedKind::diplo, Tone::war,
         r.place + " has broken away from " + r.parent + ": " + r.name + " is born.");
  if (r.p) {
    r.s.rebel_banner(r.place + " has broken away! " + r.name_cap + " is born.");
    // The same topic serves both own and foreign people, and the detail is passed as the capital
    // the new nation holds.
    r.speak(Topic::rebelFree, Topic::rebelFree, true);
  } else {
    r.s.rebel_banner(r.place + " breaks away from " + r.parent + ": " + r.name + " is born.");
  }
}

void tell_joined(RebelReaction& r) {
  r.feed(FeedKind::diplo, Tone::war,
         r.place + " has broken away from " + r.parent + " and joined " + r.name + ".");
  // Onlookers see only the feed line; the banner goes to the two sides involved.
  if (r.p || r.own) r.s.rebel_banner(r.place + " has broken away and joined " + r.name + ".");
}

void tell_revived(RebelReaction& r) {
  if (r.own) {
    // A nation that rises again gains a life; this is the only place in these tellers that changes
    // `lives`.
    ++r.s.lives;
    r.feed(FeedKind::diplo, Tone::peace,
           "Your people have risen in " + r.place + ": your nation lives again!");
    r.s.rebel_banner("Your nation rises again in " + r.place + "!");
    r.s.play("age");
  } else {
    r.feed(FeedKind::diplo, Tone::war,
           r.name_cap + " rises again in " + r.place + ", against " + r.parent + ".");
    if (r.p) r.s.rebel_banner(r.name_cap + " rises again in " + r.place + "!");
  }
}

void tell_liberated(RebelReaction& r) {
  // The viewer named as the homeland reads "you" and a peaceful tone; others read the target's
  // name, or "its homeland" without one, in a warlike tone.
  const std::string home = r.t ? std::string("you") : r.target_name("its homeland");
  r.feed(FeedKind::diplo, r.t ? Tone::peace : Tone::war,
         r.name_cap + " freed " + r.place + " from " + r.parent + ": it goes home to " + home + ".");
  if (r.t) {
    r.notice_at(r.place + " has risen and come home to you!", NoticeLevel::good);
    r.s.play("age");
  } else if (r.p) {
    // The nation that lost the place gets a banner; other onlookers get only the feed line.
    r.s.rebel_banner(r.place + " has risen and gone home to " + home + ".");
  }
}

void tell_exodus(RebelReaction& r) {
  // Only the nation risen against hears of an exodus; the leaving side and onlookers see nothing.
  if (r.p) r.feed(FeedKind::system, Tone::warn, r.name_cap + " have left to found a city of their own.");
}

void tell_coup(RebelReaction& r) {
  if (r.p) {
    r.feed(FeedKind::diplo, Tone::war,
           "A coup! " + r.name_cap + " seized your capital, " + r.place +
               ", and your government has fallen. Retake it to restore it.");
    r.s.rebel_banner("A coup! " + r.place + " has fallen, and your government with it.");
    // The coup speech passes the detail as the capital, since the detail here names the seized
    // capital.
    r.speak(Topic::rebelCoup, Topic::rebelCoup, true);
  } else {
    r.feed(FeedKind::diplo, Tone::war,
           "A coup in " + r.parent + ": " + r.name + " seized the capital, " + r.place + ".");
    r.s.rebel_banner("A coup in " + r.parent + "! " + r.name_cap + " has seized " + r.place + ".");
  }
}

void tell_crushed(RebelReaction& r) {
  if (r.p) {
    r.feed(FeedKind::system, Tone::peace,
           "The rising is over: its leader is dead, and your people go back to work.", false);
    r.s.notice("The rising has been crushed.", NoticeLevel::good);
  } else if (r.own) {
    r.feed(FeedKind::system, Tone::war, "Your people's rising has been crushed.", false);
  }
}

// A speech event shows nothing in the feed; `speak` alone decides whether the viewer hears it.
void tell_speech(RebelReaction& r) { r.speak(Topic::rebelSpeech, Topic::resistance); }

void tell_absorbed(RebelReaction& r) {
  if (r.own) {
    // Only the rising's own side records that its nation can no longer rise again.
    r.s.absorbed = true;
    r.feed(FeedKind::system, Tone::war,
           "The last of your people are gone or have come round: your nation cannot rise again.", false);
  }
}

void tell_camp(RebelReaction& r) {
  if (r.p) {
    // This line keeps the event's position, so the rumour circle the text mentions can be shown on
    // the map.
    r.feed(FeedKind::system, Tone::warn,
           "Rumours tell of a rebel camp: " + r.name_cap +
               " have gone to ground somewhere in the circle on your map. Send scouts, spies or special "
               "forces "
               "to find it.");
    r.notice_at("Rumours of a hidden rebel camp!", NoticeLevel::warn);
    r.s.play("notify");
  } else if (r.own) {
    r.feed(FeedKind::system, Tone::peace, "Your people have raised a hidden camp.", false);
  }
}

void tell_found(RebelReaction& r) {
  // The finder is the event's target, not the nation risen against, so a third nation that found
  // the camp is told too.
  if (r.t) {
    r.feed(
        FeedKind::system, Tone::peace,
        "Your scouts have found the hidden camp of " + r.name + ". For a few minutes your army can see it.");
    r.notice_at("A rebel camp found!", NoticeLevel::good);
    r.s.play("notify");
  } else if (r.own) {
    r.feed(FeedKind::system, Tone::war, "The enemy has found your camp.");
  }
}

void tell_fallen(RebelReaction& r) {
  if (r.p) {
    r.feed(FeedKind::system, Tone::peace,
           "The headquarters of " + r.name + " has fallen, and their camp with it.");
    r.notice_at("The rebel camp has fallen!", NoticeLevel::good);
  } else if (r.own) {
    r.feed(FeedKind::system, Tone::war, "Your camp has fallen with its headquarters.");
  }
}

void tell_newleader(RebelReaction& r) {
  if (r.p) {
    r.feed(FeedKind::system, Tone::warn, r.leader + " now leads " + r.name + " from their camp.");
  } else if (r.own) {
    r.feed(FeedKind::system, Tone::peace, r.leader + " now leads your people.");
  }
}

void tell_executed(RebelReaction& r) {
  // The target is named as the accused; the viewer sees "you" when named, else the target's name
  // or "a foreign power".
  const std::string accused = r.t ? std::string("you") : r.target_name("a foreign power");
  r.feed(
      FeedKind::diplo, Tone::war,
      r.name_cap + " have executed an informer they caught in their camp, and say " + accused + " sent him.");
  if (r.t) r.notice_at("The rebels executed your informer and named you!", NoticeLevel::warn);
}

void tell_reprisal(RebelReaction& r) {
  // Three cases: the viewer is the target, another target is named, or no target is given.
  const std::string victim = r.t      ? std::string("one of your people")
                             : r.e.to ? "a prisoner from " + r.s.world.country_name(*r.e.to, false)
                                      : std::string("a prisoner");
  r.feed(FeedKind::diplo, Tone::war, r.name_cap + " have executed " + victim + " in reprisal.");
  if (r.t) r.notice_at("The rebels executed one of your people!", NoticeLevel::warn);
}

void tell_proclaimed(RebelReaction& r) {
  // The detail has the form "cause:voice"; a detail without a colon, or no detail, gives both
  // default phrases. For "bread:threat" the line reads "... it rises for bread for the hungry, and
  // warns its enemies what is coming."
  const auto parts = r.e.detail ? split_detail(*r.e.detail) : std::nullopt;
  const std::string_view cause = parts ? feed_cause_words(parts->first) : "freedom";
  const std::string_view voice = parts ? feed_voice_words(parts->second) : "and asks who will be its friends";
  r.feed(FeedKind::diplo, Tone::war,
         r.name_cap + " has proclaimed itself against " + r.parent + ": it rises for " + std::string(cause) +
             ", " + std::string(voice) + ".");
  if (r.p) {
    r.s.rebel_banner(r.name_cap + " has proclaimed itself!");
    r.s.notice("The rebels have made themselves known: the rumour of their camp has narrowed.",
               NoticeLevel::warn);
  } else if (r.own) {
    // The rising's own side gets a second, unpositioned feed line after the shared one, rather
    // than a notice.
    r.feed(FeedKind::system, Tone::peace, "The world knows of your rising now: you may deal with any nation.",
           false);
  } else {
    r.s.notice(r.name_cap + " has proclaimed itself. You may deal with it, or recognise it.",
               NoticeLevel::info);
  }
}

void tell_plea(RebelReaction& r) {
  if (r.t) {
    // Pleas and demands are shown only to the nation they are addressed to.
    r.feed(FeedKind::diplo, Tone::peace,
           r.name_cap + " pleads for your help and your recognition against " + r.parent + ".");
  }
}

void tell_demand(RebelReaction& r) {
  if (r.t) {
    r.feed(FeedKind::diplo, Tone::war,
           r.name_cap + " demands " + std::string(feed_demand_words(r.e.detail)) + ".");
  }
}

void tell_ultimatum(RebelReaction& r) {
  if (r.p) {
    r.feed(FeedKind::diplo, Tone::war,
           "An ultimatum from " + r.name +
               ": in 3 minutes they declare themselves a nation and take the land round their camp.");
    r.s.rebel_banner("An ultimatum from the rebels!");
  } else {
    r.feed(FeedKind::diplo, Tone::war, r.name_cap + " has sent " + r.parent + " an ultimatum.");
  }
}

void tell_betrayed(RebelReaction& r) {
  if (r.t) {
    r.feed(FeedKind::diplo, Tone::war, r.name_cap + " took your help and turned on you!");
    r.notice_at("The rebels you backed have turned on you!", NoticeLevel::warn);
  }
}

void tell_united(RebelReaction& r) {
  const auto parts = r.e.detail ? split_detail(*r.e.detail) : std::nullopt;
  // The detail has the form "mood:name", for example "bitter:Northmark", which reads "Northmark
  // has joined you, to its old masters' fury." when the viewer is the target. Without a colon the
  // mood is "amicable" and the name "A breakaway".
  const std::string_view mood = parts ? parts->first : "amicable";
  const std::string joined(parts ? parts->second : "A breakaway");
  const std::string who = r.t ? std::string("you") : r.s.world.country_name(r.e.to.value_or(-1), false);
  std::string text;
  if (mood == "reunion") {
    text = joined + " has come home: it is part of " + who + " again.";
  } else {
    // Only "bitter" and "strained" add a suffix; any other mood but "reunion" gives the plain
    // joining sentence.
    const std::string_view suffix = mood == "bitter"     ? ", to its old masters' fury"
                                    : mood == "strained" ? ", to its old masters' displeasure"
                                                         : "";
    text = joined + " has joined " + who + std::string(suffix) + ".";
  }
  // The text is copied into the feed before being moved into the notice, which only the rising's
  // side and the nation joined receive.
  r.feed(FeedKind::diplo, r.t ? Tone::peace : Tone::info, text, false);
  if (r.own || r.t) r.s.notice(std::move(text), NoticeLevel::good);
}

// A kind of rebel event and what it tells.
struct RebelTeller {
  RebelEventKind kind;
  void (*tell)(RebelReaction&);
};

// Every kind in the kinds' order, so that a kind indexes its row.
constexpr auto REBEL_TELLERS = std::to_array({
    RebelTeller{RebelEventKind::agitator, tell_agitator},
    RebelTeller{RebelEventKind::leader, tell_leader},
    RebelTeller{RebelEventKind::raid, tell_raid},
    RebelTeller{RebelEventKind::armed, tell_armed},
    RebelTeller{RebelEventKind::seceded, tell_seceded},
    RebelTeller{RebelEventKind::joined, tell_joined},
    RebelTeller{RebelEventKind::revived, tell_revived},
    RebelTeller{RebelEventKind::liberated, tell_liberated},
    RebelTeller{RebelEventKind::exodus, tell_exodus},
    RebelTeller{RebelEventKind::coup, tell_coup},
    RebelTeller{RebelEventKind::crushed, tell_crushed},
    RebelTeller{RebelEventKind::speech, tell_speech},
    RebelTeller{RebelEventKind::absorbed, tell_absorbed},
    RebelTeller{RebelEventKind::camp, tell_camp},
    RebelTeller{RebelEventKind::found, tell_found},
    RebelTeller{RebelEventKind::fallen, tell_fallen},
    RebelTeller{RebelEventKind::newleader, tell_newleader},
    RebelTeller{RebelEventKind::executed, tell_executed},
    RebelTeller{RebelEventKind::reprisal, tell_reprisal},
    RebelTeller{RebelEventKind::proclaimed, tell_proclaimed},
    RebelTeller{RebelEventKind::plea, tell_plea},
    RebelTeller{RebelEventKind::demand, tell_demand},
    RebelTeller{RebelEventKind::ultimatum, tell_ultimatum},
    RebelTeller{RebelEventKind::betrayed, tell_betrayed},
    RebelTeller{RebelEventKind::united, tell_united},
});

// Checks at compile time that each row's kind equals its index, so a misplaced row stops the build
// instead of telling the wrong event.
constexpr bool rebel_rows_in_order() {
  for (std::size_t i = 0; i < REBEL_TELLERS.size(); ++i) {
    if (static_cast<std::size_t>(REBEL_TELLERS[i].kind) != i) return false;
  }
  return true;
}
// Fails the build when the rows and the kind values drift apart.
static_assert(rebel_rows_in_order());

}  // namespace

void GameSession::on_rebel_event(const commands::GameEvent& event) {
  const auto* ev = std::get_if<commands::ev::Rebel>(&event);
  // Events other than rebel events are ignored here.
  if (!ev) return;
  const auto kind = static_cast<std::size_t>(ev->kind);
  // A kind value past the table is dropped rather than read out of bounds.
  if (kind >= REBEL_TELLERS.size()) return;
  // The reaction is built once per event and passed to exactly one teller.
  RebelReaction r(*this, *ev);
  REBEL_TELLERS[kind].tell(r);
}

}  // namespace client::game::session
