// What the player is told of risings: one row per rebel event kind and the
// viewer's role in it (the nation risen against, the rising itself, the
// event's target, or none of them).

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/src/game/session/mod.hpp"
#include "client/tests/session_fixture.hpp"

namespace session_rebel_test {
namespace {

namespace gs = client::game::session;
namespace ev = core::sim::commands::ev;
using core::sim::commands::GameEvent;
using core::sim::commands::NoticeLevel;
using K = core::sim::rebellion::RebelEventKind;
using gs::FeedKind;
using gs::Tone;
using session_fixture::Fixture;

// The viewer's roles; the rising is slot 3, risen against Ann (slot 0).
constexpr std::int32_t PARENT = 0;
// The rising's slot. `rebel()` uses it by default, and `rebel_fixture` renames this player to the
// Avalonian Commune.
constexpr std::int32_t RISING = 3;
// Passed as the event's `to` with the viewer at OTHER, it tests the target's view. With the viewer
// at PARENT, it tests the parent seeing a third nation named, e.g. "home to the Cyrenian
// Republic".
constexpr std::int32_t OTHER = 2;  // Cy: neither, or the target

// One expected notice. x and z default to empty, so a notice written without `at()` must carry no
// map position, as in "crushed P".
struct N {
  std::string text;
  NoticeLevel level;
  std::optional<double> x{}, z{};
};
// One expected feed line. `at` picks whether the check loop demands x 3 and z 4 or no position at
// all.
struct F {
  std::string text;
  FeedKind kind;
  Tone tone;
  bool at = true;  // at the event's place (3, 4)
};
// One case: the viewer's slot, the event, and every output it must cause. An empty vector or an
// absent banner means the event must cause none of that output, not that it goes unchecked.
struct Row {
  std::string name;
  // The viewer's slot, handed to `rebel_fixture` as the fixture's own player.
  std::int32_t you;
  ev::Rebel event;
  std::vector<N> notices{};
  std::vector<F> feed{};
  std::vector<std::string> sounds{};
  std::optional<std::string> banner{};
  std::vector<int> speech{};  // dialogue topics, spoken by the rising
  bool foreign = false;       // the rising is of another people than the viewer's
};

// Every event built here sits at x 3, z 4 and rises against PARENT. `slot` can be set past the
// player list (9 in one row) to test the "its leader" and "an unknown nation" fallbacks.
ev::Rebel rebel(K kind, std::optional<std::string> detail = std::nullopt,
                std::optional<std::int32_t> to = std::nullopt, std::int32_t slot = RISING) {
  return ev::Rebel{
      .kind = kind, .slot = slot, .parent = PARENT, .x = 3, .z = 4, .detail = std::move(detail), .to = to};
}

// Only slot 3 is changed from the start record. With `the` set, the expected texts put an article
// before the country name ("The Avalonian Commune took..."). A foreign nation swaps the rising's
// speech topic for "leader" and "speech" (14 or 15 to 18), but not for "seceded", which stays 16.
Fixture rebel_fixture(std::int32_t you, bool foreign) {
  auto init = session_fixture::start_record();
  init.players[3].country = "Avalonian Commune";
  init.players[3].the = true;
  if (foreign) init.players[3].nation = "greeks";
  return Fixture(you, init);
}

// Expected notice at the place `rebel()` gives every event, so most rows need not repeat the
// coordinates.
const N at(std::string text, NoticeLevel level) { return N{std::move(text), level, 3.0, 4.0}; }

// The table covers each `RebelEventKind` from the roles it affects. A row with no notices, feed,
// sounds, banner or speech (e.g. "agitator neither", "exodus S") asserts that the viewer is told
// nothing at all.
TEST(SessionRebels, EachKindTellsEachRoleWhatItShould) {
  // Shared tail of the parent's agitator warning. The prefix is "Unrest near <detail>" when the
  // event names a place, and just "Unrest" when it does not.
  const std::string unrest =
      ": an agitator is stirring up your citizens. Find him before he gathers a following.";
  // Row names end in the viewer's role: P for the parent, S for the rising, T for the event's
  // `to`. Details with a colon are split at the first one: "bitter:Roma" gives the tone word and
  // the city, and "faith:threat" gives the cause and the stance of a proclamation. A `to` of 1
  // names Borduria. With no `to`, executed and reprisal texts fall back to "a foreign power" or "a
  // prisoner".
  const std::vector<Row> rows{
      {.name = "agitator P",
       .you = PARENT,
       .event = rebel(K::agitator, "Roma"),
       .notices = {at("Unrest near Roma" + unrest, NoticeLevel::warn)},
       .feed = {{"Unrest near Roma" + unrest, FeedKind::system, Tone::warn}},
       .sounds = {"notify"}},
      {.name = "agitator P at no place",
       .you = PARENT,
       .event = ev::Rebel{.kind = K::agitator, .slot = RISING, .parent = PARENT},
       .notices = {N{"Unrest" + unrest, NoticeLevel::warn, 0.0, 0.0}},
       .feed = {{"Unrest" + unrest, FeedKind::system, Tone::warn, false}},
       .sounds = {"notify"}},
      {.name = "agitator S",
       .you = RISING,
       .event = rebel(K::agitator, "Roma"),
       .notices = {at("Your people stir in captivity!", NoticeLevel::good)},
       .feed = {{"Your people stir in captivity near Roma: one of them is calling the rest to rise.",
                 FeedKind::system, Tone::peace}}},
      {.name = "agitator neither", .you = OTHER, .event = rebel(K::agitator, "Roma")},
      {.name = "leader P",
       .you = PARENT,
       .event = rebel(K::leader),
       .notices = {at("Dax leads a rising against you!", NoticeLevel::warn)},
       .feed = {{"The agitator has a following: Dax now leads the Avalonian Commune.", FeedKind::system,
                 Tone::warn}},
       .sounds = {"notify"},
       .speech = {14}},
      {.name = "leader P, a foreign people",
       .you = PARENT,
       .event = rebel(K::leader),
       .notices = {at("Dax leads a rising against you!", NoticeLevel::warn)},
       .feed = {{"The agitator has a following: Dax now leads the Avalonian Commune.", FeedKind::system,
                 Tone::warn}},
       .sounds = {"notify"},
       .speech = {18},
       .foreign = true},
      {.name = "leader P, a slot outside the list",
       .you = PARENT,
       .event = rebel(K::leader, std::nullopt, std::nullopt, 9),
       .notices = {at("its leader leads a rising against you!", NoticeLevel::warn)},
       .feed = {{"The agitator has a following: its leader now leads an unknown nation.", FeedKind::system,
                 Tone::warn}},
       .sounds = {"notify"}},
      {.name = "leader S",
       .you = RISING,
       .event = rebel(K::leader),
       .feed = {{"Dax leads your people's rising.", FeedKind::system, Tone::peace}}},
      {.name = "raid P without detail",
       .you = PARENT,
       .event = rebel(K::raid),
       .notices = {at("Rebels march on your barracks!", NoticeLevel::warn)},
       .feed = {{"The Avalonian Commune have come out in the open and march on your barracks!",
                 FeedKind::system, Tone::war}},
       .sounds = {"horn"}},
      {.name = "raid S",
       .you = RISING,
       .event = rebel(K::raid, "fort"),
       .feed = {{"Your people come out in the open and march on the fort.", FeedKind::system, Tone::peace}}},
      {.name = "armed P",
       .you = PARENT,
       .event = rebel(K::armed, "arsenal"),
       .notices = {at("Rebels took your arsenal!", NoticeLevel::warn)},
       .feed = {{"The Avalonian Commune took your arsenal, and its arms.", FeedKind::system, Tone::war}}},
      {.name = "armed S",
       .you = RISING,
       .event = rebel(K::armed),
       .feed = {{"Your people took the barracks, and its arms.", FeedKind::system, Tone::peace}}},
      {.name = "seceded P",
       .you = PARENT,
       .event = rebel(K::seceded, "Roma"),
       .feed = {{"Roma has broken away from you: the Avalonian Commune is born.", FeedKind::diplo,
                 Tone::war}},
       .sounds = {"hornCall"},
       .banner = "Roma has broken away! The Avalonian Commune is born.",
       .speech = {16}},
      {.name = "seceded P, a foreign people",
       .you = PARENT,
       .event = rebel(K::seceded, "Roma"),
       .feed = {{"Roma has broken away from you: the Avalonian Commune is born.", FeedKind::diplo,
                 Tone::war}},
       .sounds = {"hornCall"},
       .banner = "Roma has broken away! The Avalonian Commune is born.",
       .speech = {16},
       .foreign = true},
      {.name = "seceded neither",
       .you = OTHER,
       .event = rebel(K::seceded),
       .feed = {{"a city has broken away from Avalon: the Avalonian Commune is born.", FeedKind::diplo,
                 Tone::war}},
       .sounds = {"hornCall"},
       .banner = "a city breaks away from Avalon: the Avalonian Commune is born."},
      {.name = "joined P",
       .you = PARENT,
       .event = rebel(K::joined, "Roma"),
       .feed = {{"Roma has broken away from you and joined the Avalonian Commune.", FeedKind::diplo,
                 Tone::war}},
       .sounds = {"hornCall"},
       .banner = "Roma has broken away and joined the Avalonian Commune."},
      {.name = "joined neither",
       .you = OTHER,
       .event = rebel(K::joined, "Roma"),
       .feed = {{"Roma has broken away from Avalon and joined the Avalonian Commune.", FeedKind::diplo,
                 Tone::war}}},
      {.name = "revived S",
       .you = RISING,
       .event = rebel(K::revived, "Roma"),
       .feed = {{"Your people have risen in Roma: your nation lives again!", FeedKind::diplo, Tone::peace}},
       .sounds = {"hornCall", "age"},
       .banner = "Your nation rises again in Roma!"},
      {.name = "revived P",
       .you = PARENT,
       .event = rebel(K::revived, "Roma"),
       .feed = {{"The Avalonian Commune rises again in Roma, against you.", FeedKind::diplo, Tone::war}},
       .sounds = {"hornCall"},
       .banner = "The Avalonian Commune rises again in Roma!"},
      {.name = "revived neither",
       .you = OTHER,
       .event = rebel(K::revived, "Roma"),
       .feed = {{"The Avalonian Commune rises again in Roma, against Avalon.", FeedKind::diplo, Tone::war}}},
      {.name = "liberated T",
       .you = OTHER,
       .event = rebel(K::liberated, "Roma", OTHER),
       .notices = {at("Roma has risen and come home to you!", NoticeLevel::good)},
       .feed = {{"The Avalonian Commune freed Roma from Avalon: it goes home to you.", FeedKind::diplo,
                 Tone::peace}},
       .sounds = {"age"}},
      {.name = "liberated P",
       .you = PARENT,
       .event = rebel(K::liberated, "Roma", OTHER),
       .feed = {{"The Avalonian Commune freed Roma from you: it goes home to the Cyrenian Republic.",
                 FeedKind::diplo, Tone::war}},
       .sounds = {"hornCall"},
       .banner = "Roma has risen and gone home to the Cyrenian Republic."},
      {.name = "liberated P without target",
       .you = PARENT,
       .event = rebel(K::liberated, "Roma"),
       .feed = {{"The Avalonian Commune freed Roma from you: it goes home to its homeland.", FeedKind::diplo,
                 Tone::war}},
       .sounds = {"hornCall"},
       .banner = "Roma has risen and gone home to its homeland."},
      {.name = "exodus P",
       .you = PARENT,
       .event = rebel(K::exodus),
       .feed = {{"The Avalonian Commune have left to found a city of their own.", FeedKind::system,
                 Tone::warn}}},
      {.name = "exodus S", .you = RISING, .event = rebel(K::exodus)},
      {.name = "coup P",
       .you = PARENT,
       .event = rebel(K::coup, "Roma"),
       .feed = {{"A coup! The Avalonian Commune seized your capital, Roma, and your government has fallen. "
                 "Retake it "
                 "to restore it.",
                 FeedKind::diplo, Tone::war}},
       .sounds = {"hornCall"},
       .banner = "A coup! Roma has fallen, and your government with it.",
       .speech = {17}},
      {.name = "coup neither",
       .you = OTHER,
       .event = rebel(K::coup, "Roma"),
       .feed = {{"A coup in Avalon: the Avalonian Commune seized the capital, Roma.", FeedKind::diplo,
                 Tone::war}},
       .sounds = {"hornCall"},
       .banner = "A coup in Avalon! The Avalonian Commune has seized Roma."},
      {.name = "crushed P",
       .you = PARENT,
       .event = rebel(K::crushed),
       .notices = {{"The rising has been crushed.", NoticeLevel::good}},
       .feed = {{"The rising is over: its leader is dead, and your people go back to work.", FeedKind::system,
                 Tone::peace, false}}},
      {.name = "crushed S",
       .you = RISING,
       .event = rebel(K::crushed),
       .feed = {{"Your people's rising has been crushed.", FeedKind::system, Tone::war, false}}},
      {.name = "speech P", .you = PARENT, .event = rebel(K::speech), .speech = {15}},
      {.name = "speech P, a foreign people",
       .you = PARENT,
       .event = rebel(K::speech),
       .speech = {18},
       .foreign = true},
      {.name = "speech neither", .you = OTHER, .event = rebel(K::speech)},
      {.name = "absorbed S",
       .you = RISING,
       .event = rebel(K::absorbed),
       .feed = {{"The last of your people are gone or have come round: your nation cannot rise again.",
                 FeedKind::system, Tone::war, false}}},
      {.name = "absorbed P", .you = PARENT, .event = rebel(K::absorbed)},
      {.name = "camp P",
       .you = PARENT,
       .event = rebel(K::camp),
       .notices = {at("Rumours of a hidden rebel camp!", NoticeLevel::warn)},
       .feed = {{"Rumours tell of a rebel camp: The Avalonian Commune have gone to ground somewhere in the "
                 "circle on "
                 "your map. Send scouts, spies or special forces to find it.",
                 FeedKind::system, Tone::warn}},
       .sounds = {"notify"}},
      {.name = "camp S",
       .you = RISING,
       .event = rebel(K::camp),
       .feed = {{"Your people have raised a hidden camp.", FeedKind::system, Tone::peace, false}}},
      {.name = "found T",
       .you = OTHER,
       .event = rebel(K::found, std::nullopt, OTHER),
       .notices = {at("A rebel camp found!", NoticeLevel::good)},
       .feed = {{"Your scouts have found the hidden camp of the Avalonian Commune. For a few minutes your "
                 "army can "
                 "see it.",
                 FeedKind::system, Tone::peace}},
       .sounds = {"notify"}},
      {.name = "found S",
       .you = RISING,
       .event = rebel(K::found, std::nullopt, OTHER),
       .feed = {{"The enemy has found your camp.", FeedKind::system, Tone::war}}},
      {.name = "fallen P",
       .you = PARENT,
       .event = rebel(K::fallen),
       .notices = {at("The rebel camp has fallen!", NoticeLevel::good)},
       .feed = {{"The headquarters of the Avalonian Commune has fallen, and their camp with it.",
                 FeedKind::system, Tone::peace}}},
      {.name = "fallen S",
       .you = RISING,
       .event = rebel(K::fallen),
       .feed = {{"Your camp has fallen with its headquarters.", FeedKind::system, Tone::war}}},
      {.name = "newleader P",
       .you = PARENT,
       .event = rebel(K::newleader),
       .feed = {{"Dax now leads the Avalonian Commune from their camp.", FeedKind::system, Tone::warn}}},
      {.name = "newleader S",
       .you = RISING,
       .event = rebel(K::newleader),
       .feed = {{"Dax now leads your people.", FeedKind::system, Tone::peace}}},
      {.name = "executed T",
       .you = OTHER,
       .event = rebel(K::executed, std::nullopt, OTHER),
       .notices = {at("The rebels executed your informer and named you!", NoticeLevel::warn)},
       .feed = {{"The Avalonian Commune have executed an informer they caught in their camp, and say you "
                 "sent him.",
                 FeedKind::diplo, Tone::war}}},
      {.name = "executed, another accused",
       .you = PARENT,
       .event = rebel(K::executed, std::nullopt, 1),
       .feed = {{"The Avalonian Commune have executed an informer they caught in their camp, and say "
                 "Borduria sent "
                 "him.",
                 FeedKind::diplo, Tone::war}}},
      {.name = "executed, nobody accused",
       .you = PARENT,
       .event = rebel(K::executed),
       .feed = {{"The Avalonian Commune have executed an informer they caught in their camp, and say a "
                 "foreign power "
                 "sent him.",
                 FeedKind::diplo, Tone::war}}},
      {.name = "reprisal T",
       .you = OTHER,
       .event = rebel(K::reprisal, std::nullopt, OTHER),
       .notices = {at("The rebels executed one of your people!", NoticeLevel::warn)},
       .feed = {{"The Avalonian Commune have executed one of your people in reprisal.", FeedKind::diplo,
                 Tone::war}}},
      {.name = "reprisal, another's prisoner",
       .you = PARENT,
       .event = rebel(K::reprisal, std::nullopt, 1),
       .feed = {{"The Avalonian Commune have executed a prisoner from Borduria in reprisal.", FeedKind::diplo,
                 Tone::war}}},
      {.name = "reprisal, a prisoner",
       .you = PARENT,
       .event = rebel(K::reprisal),
       .feed = {{"The Avalonian Commune have executed a prisoner in reprisal.", FeedKind::diplo, Tone::war}}},
      {.name = "proclaimed P",
       .you = PARENT,
       .event = rebel(K::proclaimed, "faith:threat"),
       .notices = {{"The rebels have made themselves known: the rumour of their camp has narrowed.",
                    NoticeLevel::warn}},
       .feed = {{"The Avalonian Commune has proclaimed itself against you: it rises for the freedom to "
                 "worship, and "
                 "warns its enemies what is coming.",
                 FeedKind::diplo, Tone::war}},
       .sounds = {"hornCall"},
       .banner = "The Avalonian Commune has proclaimed itself!"},
      {.name = "proclaimed S",
       .you = RISING,
       .event = rebel(K::proclaimed, "bread:appeal"),
       .feed = {{"The Avalonian Commune has proclaimed itself against Avalon: it rises for bread for the "
                 "hungry, and "
                 "calls on every nation to stand with it.",
                 FeedKind::diplo, Tone::war},
                {"The world knows of your rising now: you may deal with any nation.", FeedKind::system,
                 Tone::peace, false}}},
      {.name = "proclaimed neither",
       .you = OTHER,
       .event = rebel(K::proclaimed, "abandoned:plain"),
       .notices = {{"The Avalonian Commune has proclaimed itself. You may deal with it, or recognise it.",
                    NoticeLevel::info}},
       .feed =
           {{"The Avalonian Commune has proclaimed itself against Avalon: it rises for the people left in "
             "foreign prisons, and asks who will be its friends.",
             FeedKind::diplo, Tone::war}}},
      {.name = "proclaimed without a colon",
       .you = OTHER,
       .event = rebel(K::proclaimed, "liberation"),
       .notices = {{"The Avalonian Commune has proclaimed itself. You may deal with it, or recognise it.",
                    NoticeLevel::info}},
       .feed =
           {{"The Avalonian Commune has proclaimed itself against Avalon: it rises for freedom, and asks who "
             "will be its friends.",
             FeedKind::diplo, Tone::war}}},
      {.name = "proclaimed liberation",
       .you = OTHER,
       .event = rebel(K::proclaimed, "liberation:x"),
       .notices = {{"The Avalonian Commune has proclaimed itself. You may deal with it, or recognise it.",
                    NoticeLevel::info}},
       .feed =
           {{"The Avalonian Commune has proclaimed itself against Avalon: it rises for the freedom of its "
             "homeland, and asks who will be its friends.",
             FeedKind::diplo, Tone::war}}},
      {.name = "plea T",
       .you = OTHER,
       .event = rebel(K::plea, std::nullopt, OTHER),
       .feed = {{"The Avalonian Commune pleads for your help and your recognition against Avalon.",
                 FeedKind::diplo, Tone::peace}}},
      {.name = "plea to another", .you = PARENT, .event = rebel(K::plea, std::nullopt, OTHER)},
      {.name = "demand help",
       .you = OTHER,
       .event = rebel(K::demand, "help", OTHER),
       .feed = {{"The Avalonian Commune demands that you stop helping its enemy.", FeedKind::diplo,
                 Tone::war}}},
      {.name = "demand people",
       .you = OTHER,
       .event = rebel(K::demand, "people", OTHER),
       .feed = {{"The Avalonian Commune demands its people back from your prisons.", FeedKind::diplo,
                 Tone::war}}},
      {.name = "demand anything else",
       .you = OTHER,
       .event = rebel(K::demand, std::nullopt, OTHER),
       .feed = {{"The Avalonian Commune demands an end to its persecution.", FeedKind::diplo, Tone::war}}},
      {.name = "ultimatum P",
       .you = PARENT,
       .event = rebel(K::ultimatum),
       .feed = {{"An ultimatum from the Avalonian Commune: in 3 minutes they declare themselves a nation and "
                 "take "
                 "the land round their camp.",
                 FeedKind::diplo, Tone::war}},
       .sounds = {"hornCall"},
       .banner = "An ultimatum from the rebels!"},
      {.name = "ultimatum neither",
       .you = OTHER,
       .event = rebel(K::ultimatum),
       .feed = {{"The Avalonian Commune has sent Avalon an ultimatum.", FeedKind::diplo, Tone::war}}},
      {.name = "betrayed T",
       .you = OTHER,
       .event = rebel(K::betrayed, std::nullopt, OTHER),
       .notices = {at("The rebels you backed have turned on you!", NoticeLevel::warn)},
       .feed = {{"The Avalonian Commune took your help and turned on you!", FeedKind::diplo, Tone::war}}},
      {.name = "united T, bitter",
       .you = OTHER,
       .event = rebel(K::united, "bitter:Roma", OTHER),
       .notices = {{"Roma has joined you, to its old masters' fury.", NoticeLevel::good}},
       .feed = {{"Roma has joined you, to its old masters' fury.", FeedKind::diplo, Tone::peace, false}}},
      {.name = "united S, strained",
       .you = RISING,
       .event = rebel(K::united, "strained:Roma", 1),
       .notices = {{"Roma has joined Borduria, to its old masters' displeasure.", NoticeLevel::good}},
       .feed = {{"Roma has joined Borduria, to its old masters' displeasure.", FeedKind::diplo, Tone::info,
                 false}}},
      {.name = "united neither, reunion",
       .you = PARENT,
       .event = rebel(K::united, "reunion:Roma", 1),
       .feed = {{"Roma has come home: it is part of Borduria again.", FeedKind::diplo, Tone::info, false}}},
      {.name = "united without detail or target",
       .you = PARENT,
       .event = rebel(K::united),
       .feed = {{"A breakaway has joined an unknown nation.", FeedKind::diplo, Tone::info, false}}},
  };
  for (const Row& r : rows) {
    // A fresh fixture per row keeps notices, feed, sounds, banner, spoken topics and the absorbed
    // and lives flags from leaking between rows.
    Fixture f = rebel_fixture(r.you, r.foreign);
    // The event goes through the general `on_event` entry, wrapped as a `GameEvent`, so the row
    // also checks that rebel events are routed there.
    f.s().on_event(GameEvent(r.event));
    const gs::GameSession& s = f.s();
    // Sizes are asserted before indexing, so the loop never reads past either vector. A size
    // mismatch ends the whole test, leaving later rows unchecked.
    ASSERT_EQ(s.notices.size(), r.notices.size()) << r.name;
    for (std::size_t i = 0; i < r.notices.size(); ++i) {
      EXPECT_EQ(s.notices[i].text, r.notices[i].text) << r.name;
      EXPECT_EQ(s.notices[i].level, r.notices[i].level) << r.name;
      // Compared as optionals, so an expected empty position fails against a notice that has one,
      // and the reverse.
      EXPECT_EQ(s.notices[i].x, r.notices[i].x) << r.name;
      EXPECT_EQ(s.notices[i].z, r.notices[i].z) << r.name;
    }
    // A copy, so filtering chat does not alter the session's feed.
    std::vector<gs::FeedEntry> lines = s.feed;
    // Spoken lines land in the feed as chat entries, as the next test shows. They are checked
    // through their topics below, so they are dropped here and rows list only narrated lines.
    std::erase_if(lines, [](const gs::FeedEntry& e) { return e.kind == FeedKind::chat; });
    ASSERT_EQ(lines.size(), r.feed.size()) << r.name;
    for (std::size_t i = 0; i < r.feed.size(); ++i) {
      EXPECT_EQ(lines[i].text, r.feed[i].text) << r.name;
      EXPECT_EQ(lines[i].kind, r.feed[i].kind) << r.name;
      EXPECT_EQ(lines[i].tone, r.feed[i].tone) << r.name;
      // With `at` set the line must sit at the event's place (3, 4). Otherwise it must have no
      // position; the flag cannot express any third position.
      EXPECT_EQ(lines[i].x, r.feed[i].at ? std::optional<double>(3) : std::nullopt) << r.name;
      EXPECT_EQ(lines[i].z, r.feed[i].at ? std::optional<double>(4) : std::nullopt) << r.name;
    }
    // Sounds are compared in order and in full, so a row expecting none fails if any sound plays.
    EXPECT_EQ(f.sound_names(), r.sounds) << r.name;
    // Only the banner's text is compared here, mapped to an optional so that "no banner" matches
    // an absent expectation.
    EXPECT_EQ(s.banner ? std::optional<std::string>(s.banner->text) : std::nullopt, r.banner) << r.name;
    if (r.banner) {
      // Every banner a rebel event raises must be of the rebellion kind.
      EXPECT_EQ(s.banner->kind, gs::AlertBanner::REBELLION) << r.name;
    }
    // Topics are gathered in the order spoken, so a row's `speech` vector also fixes their order.
    std::vector<int> topics;
    for (const auto& sp : f.spoken) topics.push_back(sp.topic);
    EXPECT_EQ(topics, r.speech) << r.name;
    // Keyed to the row's name, so renaming "absorbed S" (or "revived S" below) silently changes
    // what this line expects.
    EXPECT_EQ(s.absorbed, r.name == "absorbed S") << r.name;
    // Only the viewer's own nation rising again counts as a new life.
    EXPECT_EQ(s.lives, r.name == "revived S" ? 1u : 0u) << r.name;
  }
}

TEST(SessionRebels, TheRisingSpeaksToTheNationItDefiesInItsOwnName) {
  // The viewer's people name fills "nation"; a seceding city is the capital.
  auto init = session_fixture::start_record();
  // Slot 0's people name is what fills the `nation` word of the rising's speech to Ann.
  init.players[0].people = "Avalonians";
  Fixture f(0, init);
  // The event has no x or z, since the spoken words, not the place, are under test here.
  f.s().on_event(GameEvent(ev::Rebel{.kind = K::seceded, .slot = 3, .parent = 0, .detail = "Roma"}));
  ASSERT_EQ(f.spoken.size(), 1u);
  // The salt here equals the rising's slot, 3.
  EXPECT_EQ(f.spoken[0].salt, 3);
  EXPECT_EQ(f.spoken[0].words.leader, "Dax");
  EXPECT_EQ(f.spoken[0].words.nation, "Avalonians");
  EXPECT_EQ(f.spoken[0].words.capital, "Roma");
  // The words address the viewer, Ann in slot 0, who is also the parent here.
  EXPECT_EQ(f.spoken[0].words.you, "Ann");
  // The speech is the last feed entry, posted as chat from the rising's leader.
  const gs::FeedEntry& chat = f.s().feed.back();
  EXPECT_EQ(chat.kind, FeedKind::chat);
  EXPECT_EQ(chat.from, "Dax");
  EXPECT_EQ(chat.color, "#00aa00");
  EXPECT_EQ(chat.channel, 0);

  // Without a people name: the nation's; a speech names the first city.
  Fixture g;
  // Same slots as above, but the fixture's default record gives slot 0 no people name.
  g.s().on_event(GameEvent(ev::Rebel{.kind = K::speech, .slot = 3, .parent = 0, .detail = "Roma"}));
  ASSERT_EQ(g.spoken.size(), 1u);
  EXPECT_EQ(g.spoken[0].words.nation, "Italians");
  EXPECT_EQ(g.spoken[0].words.capital, "Rome");

  // A parent outside the list never speaks, nor to an onlooker.
  Fixture onlooker(-1);
  onlooker.s().on_event(GameEvent(ev::Rebel{.kind = K::speech, .slot = 3, .parent = -1}));
  EXPECT_TRUE(onlooker.spoken.empty());
  // Not even a chat line or narrated text is posted, not just silence in speech.
  EXPECT_TRUE(onlooker.s().feed.empty());
}

TEST(SessionRebels, OtherKindsOfEventAreNotRebelEvents) {
  Fixture f;
  // A non-rebel event given straight to `on_rebel_event` is ignored rather than misread.
  f.s().on_rebel_event(GameEvent(ev::Defeated{.player = 1}));
  EXPECT_TRUE(f.s().notices.empty());
  EXPECT_TRUE(f.s().feed.empty());
  // Splits at the first colon only, so a second part may itself hold colons.
  EXPECT_EQ(gs::split_detail("a:b:c"), (std::pair<std::string_view, std::string_view>{"a", "b:c"}));
  // Without a colon there is no pair at all. This is why "proclaimed without a colon" reads "for
  // freedom" while "liberation:x" reads "for the freedom of its homeland".
  EXPECT_FALSE(gs::split_detail("abc"));
  // The fallback place for a raid with no detail, seen in "raid P without detail" as "march on
  // your barracks".
  EXPECT_EQ(gs::raid_place(std::nullopt), "barracks");
}

}  // namespace
}  // namespace session_rebel_test
