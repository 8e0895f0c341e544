// What the player is told of each game event: one row per kind and viewer
// role, with the exact notices, feed lines, sounds and speech it gives; then
// the bounded lists, pings, exchanges, flashes and speech bubbles.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "client/src/game/session/mod.hpp"
#include "client/tests/session_fixture.hpp"
#include "data/src/data/ages.hpp"
#include "data/src/data/techs.hpp"

namespace session_events_test {
namespace {

namespace gs = client::game::session;
namespace ev = core::sim::commands::ev;
namespace protocol = core::net::protocol;
using core::sim::commands::CovertKind;
using core::sim::commands::DiploKind;
using core::sim::commands::GameEvent;
using core::sim::commands::MeddleKind;
using core::sim::commands::NoticeLevel;
using core::sim::diplomacy::DeclineWhy;
using core::sim::diplomacy::ProposalKind;
using gs::FeedKind;
using gs::Tone;
using session_fixture::Fixture;

// Expected notice for a table row. An empty x or z means the notice must carry no position on that
// axis, because check compares the optionals as they are.
struct N {
  std::string text;
  NoticeLevel level;
  std::optional<double> x{}, z{};
};
// Expected feed line for a table row. Besides the text, the kind (system, diplo, chat) and the
// tone (war, peace, alliance, info, warn) must match exactly.
struct F {
  std::string text;
  FeedKind kind;
  Tone tone;
  std::optional<double> x{}, z{};
};
// One case of the event table: the event given to on_event, and everything the viewer must then
// have in notices, feed, sounds and speech, each list in order. An empty list means nothing of
// that sort may appear.
struct Row {
  std::string name;
  protocol::ClientEvent event;
  std::vector<N> notices{};
  std::vector<F> feed{};
  std::vector<std::string> sounds{};
  // The second value is compared with the salt the speech call recorded, so a computer's speech
  // carries its slot there.
  std::vector<std::pair<int, std::int32_t>> speech{};  // topic, speaker
  // Runs on the fresh session before the event, to seed state the reaction reads, such as pacts,
  // relations, offers or buildings.
  std::function<void(gs::GameSession&)> setup{};
  // Viewer slot given to the Fixture. Rows keep 0, the slot the rows treat as "You", except the
  // onlooker row, which uses -1.
  std::int32_t you = 0;
};

// A trade pact of the viewer with Bo: the viewer sends 10 food, Bo 5 wealth.
std::function<void(gs::GameSession&)> pact_with_bo(double limit) {
  // The limit is captured by value, so each row's lambda keeps its own caravan count after
  // pact_with_bo returns.
  return [limit](gs::GameSession& s) {
    protocol::PactRec p;
    // Bo's slot 1 is side a and the viewer side b. So send.first is what Bo sends (5 in the slot
    // the rows read as wealth) and send.second what the viewer sends (10 in the slot read as
    // food).
    p.a = 1;
    p.b = 0;
    p.send.first = {0, 0, 0, 0, 5, 0};
    p.send.second = {10, 0, 0, 0, 0, 0};
    // Both sides get the same caravan limit. The pact rows expect "1 caravan" for a limit of 1 and
    // "3 caravans" for 3, so the plural follows the number.
    p.limit = {limit, limit};
    // Replaces any pacts already in the mirror, so this is the only pact the reaction can find.
    s.world.pacts = {p};
  };
}

// Relations are a flat 4-by-4 table indexed as a * 4 + b. The same code is written in both
// directions between slots 0 and 1. The ally-defeat row expects Bo's speech only with this setup;
// the stranger row, without it, has none.
void allied_with_bo(gs::GameSession& s) {
  s.world.relations = std::vector<std::uint8_t>(16, 0);
  (*s.world.relations)[0 * 4 + 1] = 2;
  (*s.world.relations)[1 * 4 + 0] = 2;
}

// Returns the id of the first tech, in TECH_DEFS iteration order, whose to_age is absent or zero,
// and writes its display name through name. If none qualifies it returns an empty id and leaves
// name as it was. A tech that advances the age (as "age_3" in the table) gives no notice at all,
// so the "own tech" row needs one that does not.
std::string tech_without_age(std::string* name) {
  for (const auto& [id, def] : data::data::techs::TECH_DEFS()) {
    if (!def.to_age || *def.to_age == 0) {
      *name = def.name;
      return id;
    }
  }
  return {};
}

// Compares one row with the session after its event. A failed ASSERT here returns only from check,
// so the loop in the table test still goes on to the next row.
void check(const Row& r, Fixture& f) {
  const gs::GameSession& s = f.s();
  // Sizes are asserted before the loops so that indexing s.notices[i] never runs past the end when
  // a row expects more notices than were made.
  ASSERT_EQ(s.notices.size(), r.notices.size()) << r.name;
  for (std::size_t i = 0; i < r.notices.size(); ++i) {
    EXPECT_EQ(s.notices[i].text, r.notices[i].text) << r.name;
    EXPECT_EQ(s.notices[i].level, r.notices[i].level) << r.name;
    EXPECT_EQ(s.notices[i].x, r.notices[i].x) << r.name;
    EXPECT_EQ(s.notices[i].z, r.notices[i].z) << r.name;
    // Notices raised by these events never carry a color.
    EXPECT_FALSE(s.notices[i].color) << r.name;
  }
  ASSERT_EQ(s.feed.size(), r.feed.size()) << r.name;
  for (std::size_t i = 0; i < r.feed.size(); ++i) {
    EXPECT_EQ(s.feed[i].text, r.feed[i].text) << r.name;
    EXPECT_EQ(s.feed[i].kind, r.feed[i].kind) << r.name;
    EXPECT_EQ(s.feed[i].tone, r.feed[i].tone) << r.name;
    EXPECT_EQ(s.feed[i].x, r.feed[i].x) << r.name;
    EXPECT_EQ(s.feed[i].z, r.feed[i].z) << r.name;
  }
  // Speech reaches the feed as chat after the lines above; the rows list
  // only the speech calls.
  EXPECT_EQ(f.sound_names(), r.sounds) << r.name;
  std::vector<std::pair<int, std::int32_t>> spoken;
  // Only topic and salt are kept. The words and other fields of each speech call are checked in
  // the speech test below.
  for (const auto& sp : f.spoken) spoken.emplace_back(sp.topic, sp.salt);
  EXPECT_EQ(spoken, r.speech) << r.name;
}

// Speech posts a chat line after the reaction's own lines: drop those from
// the comparison, checked apart below.
void drop_chat(gs::GameSession& s) {
  // Removes every chat entry, including any chat line already in the feed, not only the one the
  // speech made.
  std::erase_if(s.feed, [](const gs::FeedEntry& e) { return e.kind == FeedKind::chat; });
}

// Every row runs on its own new Fixture, so no notice, feed line, sound or state leaks from one
// row into the next.
TEST(SessionEvents, EachKindTellsTheViewerWhatItShould) {
  std::string tech_name;
  // The tech name is looked up from the data tables rather than written out, so the row stays
  // right if the display names change.
  const std::string tech = tech_without_age(&tech_name);
  // Both age rows use this name. The row for age 3.7 expects the same name as age 3, and age 9,
  // beyond the table, expects "undefined".
  const std::string age3 = data::data::ages::AGES().at(3).name;
  // The rows treat slot 0 as the viewer (Avalon), 1 as Borduria, a computer led by Bo that speaks,
  // 2 as the Cyrenian Republic, a human that never speaks, and 3 as a rising that is met silently.
  // Slot 40 lies outside the player list and yields nothing.
  const std::vector<Row> rows{
      {.name = "spotted",
       .event = GameEvent(ev::Spotted{.player = 0, .unit = 9, .x = 3, .z = 4}),
       .notices = {{"Your submarine has been spotted by the enemy!", NoticeLevel::warn, 3, 4}},
       .sounds = {"notify"}},
      {.name = "under attack",
       .event = GameEvent(ev::UnderAttack{.player = 0, .x = 3, .z = 4}),
       .notices = {{"You are under attack!", NoticeLevel::warn, 3, 4}},
       .sounds = {"horn"}},
      {.name = "own call for help",
       .event = GameEvent(ev::Help{.from = 0, .x = 3, .z = 4}),
       .notices = {{"You called your allies for help.", NoticeLevel::info, 3, 4}}},
      {.name = "a computer calls for help",
       .event = GameEvent(ev::Help{.from = 1, .x = 3, .z = 4}),
       .notices = {{"Borduria calls for help!", NoticeLevel::warn, 3, 4}},
       .feed = {{"Borduria calls for help!", FeedKind::system, Tone::warn, 3, 4}},
       .sounds = {"hornCall"},
       .speech = {{12, 1}}},
      {.name = "a human calls for help",
       .event = GameEvent(ev::Help{.from = 2, .x = 3, .z = 4}),
       .notices = {{"The Cyrenian Republic calls for help!", NoticeLevel::warn, 3, 4}},
       .feed = {{"The Cyrenian Republic calls for help!", FeedKind::system, Tone::warn, 3, 4}},
       .sounds = {"hornCall"}},
      {.name = "built barracks",
       .event = GameEvent(ev::Built{.id = 5, .owner = 0, .type = "barracks"}),
       .notices = {{"Barracks completed.", NoticeLevel::info}},
       .sounds = {"built"}},
      {.name = "built farm",
       .event = GameEvent(ev::Built{.id = 5, .owner = 0, .type = "farm"}),
       .sounds = {"built"}},
      {.name = "built woodcutter",
       .event = GameEvent(ev::Built{.id = 5, .owner = 0, .type = "woodcutter"}),
       .sounds = {"built"}},
      {.name = "built offshore",
       .event = GameEvent(ev::Built{.id = 5, .owner = 0, .type = "oil_well"}),
       .notices = {{"Oil Platform completed.", NoticeLevel::info}},
       .sounds = {"built"},
       .setup =
           [](gs::GameSession& s) {
             // The building with the event's id 5 is marked offshore. With it present, the row
             // expects the "Oil Platform" wording for an "oil_well" event, rather than the raw
             // type that an unknown type gets.
             auto b = client_world_fixture::building(5, 0, "barracks", 1, 1);
             b.offshore = true;
             // Inserted under id 5, the same id the Built event names, so the reaction can find
             // it.
             s.world.buildings.insert(5, b);
           }},
      {.name = "built unknown type",
       .event = GameEvent(ev::Built{.id = 5, .owner = 0, .type = "no_such"}),
       .notices = {{"no_such completed.", NoticeLevel::info}},
       .sounds = {"built"}},
      {.name = "built by another", .event = GameEvent(ev::Built{.id = 5, .owner = 1, .type = "barracks"})},
      {.name = "trained",
       .event = GameEvent(ev::Trained{.id = 5, .owner = 0, .type = "hoplite"}),
       .sounds = {"trained"}},
      {.name = "trained by another", .event = GameEvent(ev::Trained{.id = 5, .owner = 2, .type = "hoplite"})},
      {.name = "own age",
       .event = GameEvent(ev::Age{.player = 0, .age = 3}),
       .notices = {{"Your nation has entered the " + age3 + " Age!", NoticeLevel::good}},
       .sounds = {"age"}},
      {.name = "another's age",
       .event = GameEvent(ev::Age{.player = 2, .age = 3.7}),
       .notices = {{"The Cyrenian Republic has advanced to the " + age3 + " Age.", NoticeLevel::info}}},
      {.name = "an age outside the table",
       .event = GameEvent(ev::Age{.player = 1, .age = 9}),
       .notices = {{"Borduria has advanced to the undefined Age.", NoticeLevel::info}}},
      {.name = "own tech",
       .event = GameEvent(ev::Tech{.player = 0, .tech = tech}),
       .notices = {{"Research complete: " + tech_name, NoticeLevel::good}},
       .sounds = {"research"}},
      {.name = "unknown tech",
       .event = GameEvent(ev::Tech{.player = 0, .tech = "no_such"}),
       .notices = {{"Research complete: no_such", NoticeLevel::good}},
       .sounds = {"research"}},
      {.name = "age advance tech", .event = GameEvent(ev::Tech{.player = 0, .tech = "age_3"})},
      {.name = "another's tech", .event = GameEvent(ev::Tech{.player = 1, .tech = tech})},
      {.name = "met a computer",
       .event = GameEvent(ev::Met{.a = 1, .b = 0}),
       .notices = {{"You have met Borduria.", NoticeLevel::info}},
       .feed = {{"You have met Borduria, led by Bo.", FeedKind::system, Tone::info}},
       .speech = {{0, 1}}},
      {.name = "met a rising", .event = GameEvent(ev::Met{.a = 0, .b = 3})},
      {.name = "met a slot outside the list", .event = GameEvent(ev::Met{.a = 0, .b = 40})},
      {.name = "notice warn",
       .event = GameEvent(ev::Notice{.player = 0, .text = "Not enough food", .level = NoticeLevel::warn}),
       .notices = {{"Not enough food", NoticeLevel::warn}},
       .sounds = {"error"}},
      {.name = "notice without level",
       .event = GameEvent(ev::Notice{.player = 0, .text = "Hello"}),
       .notices = {{"Hello", NoticeLevel::info}}},
      {.name = "own defeat",
       .event = GameEvent(ev::Defeated{.player = 0}),
       .notices = {{"Your nation has fallen.", NoticeLevel::warn}}},
      {.name = "an ally defeated",
       .event = GameEvent(ev::Defeated{.player = 1}),
       .notices = {{"Borduria has been defeated!", NoticeLevel::good}},
       .speech = {{13, 1}},
       .setup = allied_with_bo},
      {.name = "a stranger defeated",
       .event = GameEvent(ev::Defeated{.player = 1}),
       .notices = {{"Borduria has been defeated!", NoticeLevel::good}}},
      {.name = "won by the list",
       .event =
           GameEvent(ev::Victory{.team = 5, .reason = "conquest", .winners = std::vector<std::int32_t>{0}}),
       .sounds = {"victory"}},
      {.name = "lost by the list",
       .event =
           GameEvent(ev::Victory{.team = 0, .reason = "conquest", .winners = std::vector<std::int32_t>{1}}),
       .sounds = {"defeat"}},
      {.name = "won by the team",
       .event = GameEvent(ev::Victory{.team = 0, .reason = "wonder"}),
       .sounds = {"victory"}},
      {.name = "an onlooker without a list",
       .event = GameEvent(ev::Victory{.team = -1, .reason = "wonder"}),
       .sounds = {"defeat"},
       .you = -1},
      {.name = "own wonder",
       .event = GameEvent(ev::Wonder{.player = 0, .type = "pyramids"}),
       .notices = {{"Avalon has completed the Pyramids!", NoticeLevel::good}}},
      {.name = "another's wonder",
       .event = GameEvent(ev::Wonder{.player = 2, .type = "no_such"}),
       .notices = {{"The Cyrenian Republic has completed the no_such!", NoticeLevel::info}}},
      {.name = "alert",
       .event = GameEvent(ev::Alert{.player = 0, .text = "Beware", .x = 3.0, .z = 4.0}),
       .notices = {{"Beware", NoticeLevel::warn, 3, 4}},
       .feed = {{"Beware", FeedKind::system, Tone::warn, 3, 4}},
       .sounds = {"notify"}},
      {.name = "good alert, x only",
       .event = GameEvent(ev::Alert{.player = 0, .text = "Fine", .x = 3.0, .level = NoticeLevel::good}),
       .notices = {{"Fine", NoticeLevel::good, 3}},
       .feed = {{"Fine", FeedKind::system, Tone::peace, 3}}},
      {.name = "alert with a banner",
       .event = GameEvent(ev::Alert{.player = 0,
                                    .text = "Missiles!",
                                    .level = NoticeLevel::info,
                                    .banner = core::sim::commands::AlertBanner::capital}),
       .feed = {{"Missiles!", FeedKind::system, Tone::info}},
       .sounds = {"hornCall"}},
      {.name = "war on the viewer",
       .event = GameEvent(ev::Diplo{.kind = DiploKind::war, .a = 1, .b = 0}),
       .notices = {{"Borduria has declared war on you!", NoticeLevel::warn}},
       .feed = {{"Borduria has declared war on You!", FeedKind::diplo, Tone::war}},
       .sounds = {"notify"},
       .speech = {{1, 1}}},
      {.name = "the viewer declares war",
       .event = GameEvent(ev::Diplo{.kind = DiploKind::war, .a = 0, .b = 2}),
       .feed = {{"You declared war on the Cyrenian Republic!", FeedKind::diplo, Tone::war}}},
      {.name = "war between others",
       .event = GameEvent(ev::Diplo{.kind = DiploKind::war, .a = 2, .b = 1}),
       .feed = {{"The Cyrenian Republic has declared war on Borduria!", FeedKind::diplo, Tone::war}}},
      {.name = "peace with the viewer",
       .event = GameEvent(ev::Diplo{.kind = DiploKind::peace, .a = 0, .b = 1}),
       .notices = {{"Peace has been made.", NoticeLevel::good}},
       .feed = {{"You and Borduria have made peace.", FeedKind::diplo, Tone::peace}},
       .speech = {{7, 1}}},
      {.name = "alliance offered to the viewer",
       .event = GameEvent(ev::Diplo{.kind = DiploKind::alliance, .a = 1, .b = 0}),
       .notices = {{"An alliance has been formed.", NoticeLevel::good}},
       .feed = {{"You and Borduria have formed an alliance.", FeedKind::diplo, Tone::alliance}},
       .speech = {{8, 1}}},
      {.name = "alliance between others",
       .event = GameEvent(ev::Diplo{.kind = DiploKind::alliance, .a = 2, .b = 1}),
       .feed = {{"The Cyrenian Republic and Borduria have formed an alliance.", FeedKind::diplo,
                 Tone::alliance}}},
      {.name = "break with the viewer",
       .event = GameEvent(ev::Diplo{.kind = DiploKind::break_, .a = 1, .b = 0}),
       .feed = {{"Borduria broke the alliance with You.", FeedKind::diplo, Tone::info}},
       .speech = {{11, 1}}},
      {.name = "peace proposed",
       .event =
           GameEvent(ev::Diplo{.kind = DiploKind::propose, .a = 1, .b = 0, .proposal = ProposalKind::peace}),
       .sounds = {"notify"},
       .speech = {{3, 1}}},
      {.name = "alliance proposed",
       .event = GameEvent(
           ev::Diplo{.kind = DiploKind::propose, .a = 1, .b = 0, .proposal = ProposalKind::alliance}),
       .sounds = {"notify"},
       .speech = {{2, 1}}},
      {.name = "pact proposed",
       .event =
           GameEvent(ev::Diplo{.kind = DiploKind::propose, .a = 1, .b = 0, .proposal = ProposalKind::pact}),
       .sounds = {"notify"},
       .speech = {{6, 1}}},
      {.name = "a demand",
       .event =
           GameEvent(ev::Diplo{.kind = DiploKind::propose, .a = 1, .b = 0, .proposal = ProposalKind::trade}),
       .sounds = {"notify"},
       .speech = {{5, 1}},
       .setup =
           [](gs::GameSession& s) {
             // Bo's offer to the viewer only asks, and the other offer, from slot 2, only gives.
             // The row expects topic 5. The "a trade" row, where Bo's offer both gives and asks,
             // expects topic 4, so the proposer's own offer decides which topic is spoken.
             s.world.offers = {
                 protocol::OfferRec{.from = 2, .to = 0, .kind = 2, .give = std::vector<double>{5}},
                 protocol::OfferRec{.from = 1, .to = 0, .kind = 2, .ask = std::vector<double>{0, 9}}};
           }},
      {.name = "a trade",
       .event =
           GameEvent(ev::Diplo{.kind = DiploKind::propose, .a = 1, .b = 0, .proposal = ProposalKind::trade}),
       .sounds = {"notify"},
       .speech = {{4, 1}},
       .setup =
           [](gs::GameSession& s) {
             // A single offer from Bo that both gives and asks, worded as a trade (topic 4) rather
             // than a demand (topic 5).
             s.world.offers = {protocol::OfferRec{.from = 1,
                                                  .to = 0,
                                                  .kind = 2,
                                                  .give = std::vector<double>{1},
                                                  .ask = std::vector<double>{0, 9}}};
           }},
      {.name = "a proposal to another",
       .event = GameEvent(ev::Diplo{.kind = DiploKind::propose, .a = 1, .b = 2})},
      {.name = "a computer declines the viewer",
       .event = GameEvent(ev::Diplo{.kind = DiploKind::decline,
                                    .a = 1,
                                    .b = 0,
                                    .proposal = ProposalKind::alliance,
                                    .why = core::sim::commands::DiploWhy(DeclineWhy::worth)}),
       .feed = {{"Borduria declined your offer of an alliance: they want more for it.", FeedKind::diplo,
                 Tone::info}},
       .speech = {{10, 1}}},
      {.name = "a decline to another player",
       .event = GameEvent(ev::Diplo{.kind = DiploKind::decline,
                                    .a = 1,
                                    .b = 2,
                                    .proposal = ProposalKind::union_,
                                    .why = core::sim::commands::DiploWhy(DeclineWhy::worth)}),
       .feed = {{"Borduria declined the Cyrenian Republic's offer of peace.", FeedKind::diplo, Tone::info}}},
      {.name = "a human declines the viewer",
       .event = GameEvent(ev::Diplo{.kind = DiploKind::decline,
                                    .a = 2,
                                    .b = 0,
                                    .proposal = ProposalKind::trade,
                                    .why = core::sim::commands::DiploWhy(DeclineWhy::worth)}),
       .feed = {{"The Cyrenian Republic declined your offer of a trade.", FeedKind::diplo, Tone::info}}},
      {.name = "a counter-offer",
       .event =
           GameEvent(ev::Diplo{.kind = DiploKind::counter, .a = 1, .b = 0, .proposal = ProposalKind::peace}),
       .feed = {{"Borduria answered your offer with a counter-offer.", FeedKind::diplo, Tone::peace}},
       .sounds = {"notify"}},
      {.name = "a pact of one caravan",
       .event = GameEvent(ev::Diplo{.kind = DiploKind::pact, .a = 1, .b = 0}),
       .notices = {{"Trade pact signed: send caravans to their cities.", NoticeLevel::good}},
       .feed =
           {{"You and Borduria signed a trade pact. You send 10 food, they send 5 wealth for every caravan "
             "that arrives, on up to 1 caravan each.",
             FeedKind::diplo, Tone::alliance}},
       .speech = {{9, 1}},
       .setup = pact_with_bo(1)},
      {.name = "a pact of three caravans",
       .event = GameEvent(ev::Diplo{.kind = DiploKind::pact, .a = 0, .b = 1}),
       .notices = {{"Trade pact signed: send caravans to their cities.", NoticeLevel::good}},
       .feed =
           {{"You and Borduria signed a trade pact. You send 10 food, they send 5 wealth for every caravan "
             "that arrives, on up to 3 caravans each.",
             FeedKind::diplo, Tone::alliance}},
       .speech = {{9, 1}},
       .setup = pact_with_bo(3)},
      {.name = "a pact the mirror lacks",
       .event = GameEvent(ev::Diplo{.kind = DiploKind::pact, .a = 0, .b = 2}),
       .notices = {{"Trade pact signed: send caravans to their cities.", NoticeLevel::good}},
       .feed = {{"You and the Cyrenian Republic signed a trade pact.", FeedKind::diplo, Tone::alliance}}},
      {.name = "a pact ended with the alliance",
       .event = GameEvent(
           ev::Diplo{.kind = DiploKind::endPact,
                     .a = 0,
                     .b = 1,
                     .why = core::sim::commands::DiploWhy(core::sim::commands::AllianceTag::alliance)}),
       .feed = {{"The trade pact between You and Borduria is over: the alliance has ended.", FeedKind::diplo,
                 Tone::info}}},
      {.name = "the viewer ends a pact",
       .event = GameEvent(ev::Diplo{.kind = DiploKind::endPact, .a = 0, .b = 1}),
       .feed = {{"You ended the trade pact with Borduria.", FeedKind::diplo, Tone::info}}},
      {.name = "a pact ended with the viewer",
       .event = GameEvent(ev::Diplo{.kind = DiploKind::endPact, .a = 1, .b = 0}),
       .feed = {{"Borduria ended the trade pact with you.", FeedKind::diplo, Tone::info}}},
      {.name = "own counterintelligence",
       .event = GameEvent(ev::Covert{
           .kind = CovertKind::counterintel, .actor = 0, .victim = 1, .x = 3, .z = 4, .detail = "spy"}),
       .feed = {{"We caught and killed Borduria's spy.", FeedKind::system, Tone::peace, 3, 4}}},
      {.name = "own snipe",
       .event = GameEvent(ev::Covert{.kind = CovertKind::snipe, .actor = 0, .victim = 1, .x = 3, .z = 4}),
       .feed = {{"Our sniper killed an enemy unit.", FeedKind::system, Tone::peace, 3, 4}}},
      {.name = "own sabotage",
       .event = GameEvent(ev::Covert{
           .kind = CovertKind::sabotage, .actor = 0, .victim = 1, .x = 3, .z = 4, .detail = "factory"}),
       .feed = {{"Our saboteurs struck the enemy's factory.", FeedKind::system, Tone::peace, 3, 4}}},
      {.name = "own bribe",
       .event = GameEvent(
           ev::Covert{.kind = CovertKind::bribe, .actor = 0, .victim = 1, .x = 3, .z = 4, .detail = "tank"}),
       .feed = {{"Our spy bribed an enemy tank over to us.", FeedKind::system, Tone::peace, 3, 4}}},
      {.name = "own informer",
       .event = GameEvent(ev::Covert{
           .kind = CovertKind::informer, .actor = 0, .victim = 2, .x = 3, .z = 4, .detail = "fort"}),
       .feed = {{"Our spy planted an informer in the Cyrenian Republic's fort: we see what it sees.",
                 FeedKind::system, Tone::peace, 3, 4}}},
      {.name = "own delivery",
       .event = GameEvent(ev::Covert{
           .kind = CovertKind::delivered, .actor = 0, .victim = 1, .x = 3, .z = 4, .detail = "Athens"}),
       .feed = {{"Our smugglers carried arms into Athens for the rebels of Borduria.", FeedKind::system,
                 Tone::peace, 3, 4}}},
      {.name = "counterintelligence against the viewer",
       .event = GameEvent(ev::Covert{
           .kind = CovertKind::counterintel, .actor = 1, .victim = 0, .x = 3, .z = 4, .detail = "spy"}),
       .notices = {{"Our spy was caught and killed by Borduria.", NoticeLevel::warn, 3, 4}},
       .feed = {{"Our spy was caught and killed by Borduria.", FeedKind::system, Tone::war, 3, 4}},
       .sounds = {"notify"}},
      {.name = "a sniper against the viewer",
       .event = GameEvent(ev::Covert{.kind = CovertKind::snipe, .actor = 1, .victim = 0, .x = 3, .z = 4}),
       .notices = {{"A sniper of Borduria's killed our unit!", NoticeLevel::warn, 3, 4}},
       .feed = {{"A sniper of Borduria's killed our unit!", FeedKind::system, Tone::war, 3, 4}},
       .sounds = {"notify"}},
      {.name = "sabotage against the viewer",
       .event = GameEvent(ev::Covert{
           .kind = CovertKind::sabotage, .actor = 2, .victim = 0, .x = 3, .z = 4, .detail = "mill"}),
       .notices = {{"Saboteurs of the Cyrenian Republic's struck our mill!", NoticeLevel::warn, 3, 4}},
       .feed = {{"Saboteurs of the Cyrenian Republic's struck our mill!", FeedKind::system, Tone::war, 3, 4}},
       .sounds = {"notify"}},
      {.name = "a bribe against the viewer",
       .event = GameEvent(
           ev::Covert{.kind = CovertKind::bribe, .actor = 1, .victim = 0, .x = 3, .z = 4, .detail = "tank"}),
       .notices = {{"Spies of Borduria's bribed our tank over to them!", NoticeLevel::warn, 3, 4}},
       .feed = {{"Spies of Borduria's bribed our tank over to them!", FeedKind::system, Tone::war, 3, 4}},
       .sounds = {"notify"}},
      {.name = "an informer in the viewer's land",
       .event = GameEvent(ev::Covert{.kind = CovertKind::informer, .actor = 1, .victim = 0, .x = 3, .z = 4})},
      {.name = "covert between others",
       .event = GameEvent(ev::Covert{.kind = CovertKind::snipe, .actor = 1, .victim = 2, .x = 3, .z = 4})},
      {.name = "the viewer recognizes",
       .event = GameEvent(ev::Meddle{.kind = MeddleKind::recognized, .actor = 0, .victim = 2, .nation = 3}),
       .notices = {{"You recognized Free Avalon, which broke away from the Cyrenian Republic.",
                    NoticeLevel::good}},
       .feed = {{"You recognized Free Avalon, which broke away from the Cyrenian Republic.", FeedKind::diplo,
                 Tone::peace}}},
      {.name = "a breakaway of the viewer recognized",
       .event = GameEvent(ev::Meddle{.kind = MeddleKind::recognized, .actor = 1, .victim = 0, .nation = 3}),
       .notices = {{"Borduria recognized Free Avalon, which broke away from you.", NoticeLevel::warn}},
       .feed = {{"Borduria recognized Free Avalon, which broke away from you.", FeedKind::diplo, Tone::war}}},
      {.name = "the viewer's nation recognized",
       .event = GameEvent(ev::Meddle{.kind = MeddleKind::recognized, .actor = 1, .victim = 2, .nation = 0}),
       .feed = {{"Borduria recognized your nation, which broke away from the Cyrenian Republic.",
                 FeedKind::diplo, Tone::info}}},
      {.name = "leaflets over the viewer",
       .event = GameEvent(ev::Meddle{
           .kind = MeddleKind::leaflets, .actor = 1, .victim = 0, .detail = "Roma", .x = 3.0, .z = 4.0}),
       .notices = {{"Enemy aircraft dropped leaflets over Roma: its people are restless.", NoticeLevel::warn,
                    3, 4}},
       .feed = {{"Enemy aircraft dropped leaflets over Roma: its people are restless.", FeedKind::system,
                 Tone::warn, 3, 4}}},
      {.name = "the viewer's leaflets, half a position",
       .event = GameEvent(ev::Meddle{.kind = MeddleKind::leaflets, .actor = 0, .victim = 1, .x = 3.0}),
       .feed = {{"Our aircraft dropped leaflets over a city.", FeedKind::system, Tone::info}}},
      {.name = "the viewer's agents caught",
       .event = GameEvent(ev::Meddle{.kind = MeddleKind::caught, .actor = 0, .victim = 1}),
       .notices = {{"Your agents were caught plotting in Borduria!", NoticeLevel::warn}},
       .feed = {{"Your agents were caught plotting in Borduria!", FeedKind::diplo, Tone::war}},
       .sounds = {"notify"}},
      {.name = "agents caught in the viewer's land",
       .event = GameEvent(
           ev::Meddle{.kind = MeddleKind::caught, .actor = 1, .victim = 0, .detail = "funding rebels in"}),
       .notices = {{"Agents of Borduria were caught funding rebels in your land.", NoticeLevel::warn}},
       .feed = {{"Agents of Borduria were caught funding rebels in your land.", FeedKind::diplo, Tone::war}},
       .sounds = {"notify"}},
      {.name = "agents caught between others",
       .event = GameEvent(ev::Meddle{.kind = MeddleKind::caught, .actor = 1, .victim = 2}),
       .feed = {{"Agents of Borduria were caught plotting in the Cyrenian Republic.", FeedKind::diplo,
                 Tone::info}}},
      {.name = "own conversion",
       .event =
           GameEvent(ev::Faith{.player = 0, .faith = "zeus", .name = "the Olympians", .converted = true}),
       .notices = {{"Your nation has converted to the Olympians. Your people take it hard for a while.",
                    NoticeLevel::good}},
       .feed = {{"Your nation has converted to the Olympians. Your people take it hard for a while.",
                 FeedKind::diplo, Tone::info}}},
      {.name = "own faith",
       .event = GameEvent(ev::Faith{.player = 0, .faith = "zeus", .name = "the Olympians"}),
       .notices = {{"Your nation has adopted the Olympians.", NoticeLevel::good}},
       .feed = {{"Your nation has adopted the Olympians.", FeedKind::diplo, Tone::info}}},
      {.name = "another's conversion",
       .event =
           GameEvent(ev::Faith{.player = 1, .faith = "zeus", .name = "the Olympians", .converted = true}),
       .feed = {{"Borduria has converted to the Olympians.", FeedKind::diplo, Tone::info}}},
      {.name = "a missile",
       .event = GameEvent(ev::Missile{.from = 3, .owner = 1, .type = "icbm"}),
       .sounds = {"launch"}},
  };
  // For each row: a new session seen from r.you, then setup, then the event, then chat removal,
  // then the comparison.
  for (const Row& r : rows) {
    Fixture f(r.you);
    // Setup must run before on_event, since the reaction reads pacts, offers, relations and
    // buildings at the moment the event arrives.
    if (r.setup) r.setup(f.s());
    f.s().on_event(r.event);
    drop_chat(f.s());
    check(r, f);
  }
}

// A computer's speech is recorded with words taken from its leader, nation and capital, and with
// the viewer's name. It then lands in the feed as a chat line from the leader, in the leader's
// color, on channel 0, with no tone and not as a whisper.
TEST(SessionEvents, SpeechOfComputerLeadersIsAChatLineInTheirName) {
  Fixture f;
  f.s().on_event(GameEvent(ev::Diplo{.kind = DiploKind::war, .a = 1, .b = 0}));
  ASSERT_EQ(f.spoken.size(), 1u);
  EXPECT_EQ(f.spoken[0].words.leader, "Bo");
  EXPECT_EQ(f.spoken[0].words.nation, "Greeks");
  EXPECT_EQ(f.spoken[0].words.capital, "Athens");
  EXPECT_EQ(f.spoken[0].words.you, "Ann");
  const gs::FeedEntry& chat = f.s().feed.back();
  EXPECT_EQ(chat.kind, FeedKind::chat);
  EXPECT_EQ(chat.from, "Bo");
  // The fixture's speech returns this text for the spoken topic, and the chat line carries it
  // unchanged.
  EXPECT_EQ(chat.text, "<line 1>");
  EXPECT_EQ(chat.color, "#bb0000");
  EXPECT_EQ(chat.channel, 0);
  EXPECT_EQ(chat.tone, Tone::none);
  EXPECT_FALSE(chat.whisper);

  // Neither the viewer, nor a human, nor a slot outside the list speaks.
  for (std::int32_t speaker : {0, 2, 4, -1}) f.s().say(1, speaker);
  // The count stays at the single war speech from above.
  EXPECT_EQ(f.spoken.size(), 1u);

  // A computer of a nation the tables lack: the fallback words.
  auto init = session_fixture::start_record();
  // Slot 1 keeps its computer leader but gets a nation the word tables lack, so its nation and
  // capital fall back to "people" and "City".
  init.players[1].nation = "atlanteans";
  Fixture odd(0, init);
  odd.s().say(4, 1);
  ASSERT_EQ(odd.spoken.size(), 1u);
  EXPECT_EQ(odd.spoken[0].words.nation, "people");
  EXPECT_EQ(odd.spoken[0].words.capital, "City");
  // With no viewer slot (-1), the listener is addressed as "stranger".
  Fixture onlooker(-1);
  onlooker.s().say(4, 1);
  EXPECT_EQ(onlooker.spoken.at(0).words.you, "stranger");
}

// A grudge decline names the first negative reason in the opinion's list. Without one it falls
// back to a generic wording. The overall opinion value alone does not pick a memory.
TEST(SessionEvents, AGrudgeWordsTheFirstBadMemory) {
  Fixture f;
  auto decline = [&] {
    // The feed is cleared before each decline, so front() is the line of this decline only.
    f.s().feed.clear();
    f.s().on_event(GameEvent(ev::Diplo{.kind = DiploKind::decline,
                                       .a = 1,
                                       .b = 0,
                                       .proposal = ProposalKind::peace,
                                       .why = core::sim::commands::DiploWhy(DeclineWhy::grudge)}));
    return f.s().feed.front().text;
  };
  EXPECT_EQ(decline(), "Borduria declined your offer of peace: they have not forgotten what you did.");
  // The opinion is negative overall (-10), but its only reason is positive (5), so the generic
  // wording stays.
  f.s().world.opinions.insert(
      {1, core::net::client_world::COpinion{.value = -10, .reasons = {{"gift", 5, std::nullopt}}}});
  EXPECT_EQ(decline(), "Borduria declined your offer of peace: they have not forgotten what you did.");
  // The city reason (-8) is added before the war reason (-20). The wording names the city even
  // though the war is worse: list order wins, not size.
  f.s().world.opinions[1].reasons.push_back({"city", -8, "Roma"});
  f.s().world.opinions[1].reasons.push_back({"war", -20, std::nullopt});
  // The expected text embeds the reason's key and its detail as the fixture words them.
  EXPECT_EQ(decline(), "Borduria declined your offer of peace: they have not forgotten: <city|Roma>.");
}

// A snapshot's events react one by one and the effect lists are then cut
// once to their newest; events past the mirror's bound of their kind are
// refused, and the error stream told once.
TEST(SessionEvents, ASnapshotsEffectsAreCutOnceAndItsExcessEventsRefused) {
  namespace tr = client::net::transport;
  // Per-kind bound on events the mirror accepts from one snapshot. Events of a kind beyond it are
  // refused and counted in refused_events.
  constexpr std::size_t most = core::net::client_world::ClientWorld::EVENTS_PER_KIND;
  Fixture f;
  // Builds one snapshot with the given number of shots, plus a capture for each even i and a
  // missile for each i divisible by 3, all interleaved in order of i. It queues it as one
  // transport batch, runs update, and returns what update wrote to stderr.
  const auto deliver = [&](std::size_t shots) {
    auto snap = std::make_unique<protocol::Snapshot>();
    snap->tick = 1;
    snap->ev.emplace();
    for (std::uint32_t i = 0; i < shots; ++i) {
      snap->ev->push_back(GameEvent(ev::Shot{.from = i}));
      if (i % 2 == 0) snap->ev->push_back(GameEvent(ev::Captured{.id = i}));
      if (i % 3 == 0) snap->ev->push_back(GameEvent(ev::Missile{.from = i}));
    }
    std::vector<tr::TransportEvent> batch;
    batch.push_back(tr::event::Snapshot{std::move(snap)});
    f.transport->queued.push_back(std::move(batch));
    testing::internal::CaptureStderr();
    f.s().update();
    return testing::internal::GetCapturedStderr();
  };
  // 1000 shots bring 500 captures and 334 missiles. Nothing is refused and nothing is written to
  // stderr. Effects hold shots and captures, 1500 in all, and keep the newest 400 only once the
  // whole snapshot has reacted.
  EXPECT_EQ(deliver(1000), "");
  // Counting back from the end: shots 733 to 999 are 267, and captures of the even ones from 734
  // to 998 are 133, so 267 + 133 = 400.
  ASSERT_EQ(f.s().effects.size(), 400u);
  // The newest: shots 733 to 999 with the captures of the even ones.
  EXPECT_EQ(std::get<ev::Shot>(f.s().effects.front()).from, 733u);
  // Order within i is shot, then capture. So index 0 is shot 733 (odd, no capture), 1 is shot 734
  // and 2 is capture 734.
  EXPECT_EQ(std::get<ev::Captured>(f.s().effects[2]).id, 734u);
  EXPECT_EQ(std::get<ev::Shot>(f.s().effects.back()).from, 999u);
  // Missiles come from i = 0, 3, ..., 999, which is 334. That is under 400, so all of them stay.
  ASSERT_EQ(f.s().missiles.size(), 334u);
  EXPECT_EQ(std::get<ev::Missile>(f.s().missiles.back()).from, 999u);

  const std::uint64_t seen = f.s().events_seen;
  // One shot more than the bound: exactly one event is refused, and update writes one line listing
  // the refused units, buildings, resource nodes and events.
  const std::string told = deliver(most + 1);
  EXPECT_NE(told.find("0 units, 0 buildings, 0 resource nodes and 1 events refused"), std::string::npos)
      << told;
  // The excess shot is not seen. Captures are (most + 1) rounded up over 2, that is (most + 2) /
  // 2, and missiles are (most + 1) rounded up over 3, that is (most + 3) / 3, in integer division.
  // All of them fit within the bound.
  EXPECT_EQ(f.s().events_seen - seen, most + (most + 2) / 2 + (most + 3) / 3);
  EXPECT_EQ(f.s().effects.size(), 400u);
  // The earlier 334 missiles plus this snapshot's exceed 400, so the missile list is now at its
  // cap.
  EXPECT_EQ(f.s().missiles.size(), 400u);
  // A second overflow writes nothing more, yet refused_events still counts both refused shots.
  EXPECT_EQ(deliver(most + 1), "");  // told once
  EXPECT_EQ(f.s().world.refused_events, 2u);
}

// Events given one at a time trim as they come. Effects and missiles each keep their newest 400,
// battle sounds are trimmed in steps, and attack pings keep the newest 8.
TEST(SessionEvents, EffectListsAndPingsAreBounded) {
  Fixture f;
  for (std::uint32_t i = 0; i < 401; ++i) f.s().on_event(GameEvent(ev::Shot{.from = i}));
  ASSERT_EQ(f.s().effects.size(), 400u);
  // The 401st shot pushes out shot 0.
  EXPECT_EQ(std::get<ev::Shot>(f.s().effects.front()).from, 1u);
  EXPECT_EQ(std::get<ev::Shot>(f.s().effects.back()).from, 400u);
  // Trace: the 257th sound trims to 128, the next 128 shots bring it back to 256, the 386th trims
  // to 128 again, and the last 15 leave 128 + 15 = 143.
  EXPECT_EQ(f.s().sounds.size(), 143u);  // battle sounds: cut to 128 at the 257th and at the 386th
  f.s().on_event(GameEvent(ev::Captured{.id = 7}));
  ASSERT_EQ(f.s().effects.size(), 400u);  // a captured city is cut like the others
  // The capture is appended to the full effects list and pushes out shot 1, the oldest left.
  EXPECT_EQ(std::get<ev::Shot>(f.s().effects.front()).from, 2u);
  EXPECT_TRUE(std::holds_alternative<ev::Captured>(f.s().effects.back()));

  // Missiles, interceptions and nukes: the newest 400, even when no view
  // ever takes them.
  for (std::uint32_t i = 0; i < 401; ++i) f.s().on_event(GameEvent(ev::Interceptor{.from = i}));
  ASSERT_EQ(f.s().missiles.size(), 400u);
  EXPECT_EQ(std::get<ev::Interceptor>(f.s().missiles.front()).from, 1u);

  // Nine quiet attacks one time unit apart. Only the newest eight pings stay, so the one at x = 0
  // is dropped.
  for (int i = 0; i < 9; ++i) {
    f.advance(1);
    f.s().on_event(
        GameEvent(ev::UnderAttack{.player = 0, .x = static_cast<double>(i), .z = 0, .quiet = true}));
  }
  ASSERT_EQ(f.s().pings.size(), 8u);
  EXPECT_EQ(f.s().pings.front().x, 1);
  // Pings made by an attack are not marked as calls for help.
  EXPECT_FALSE(f.s().pings.front().help);
  // The clock reads 100000 at the start, as other tests' times show. Nine advances of 1 give
  // 100009 at the last attack.
  EXPECT_EQ(f.s().last_attack, 100009);
  // Quiet: no notice, sound or alert position.
  EXPECT_TRUE(f.s().notices.empty());
  EXPECT_FALSE(f.s().last_alert);
  // A loud attack, unlike the quiet ones, records its position as the last alert.
  f.s().on_event(GameEvent(ev::UnderAttack{.player = 0, .x = 5, .z = 6}));
  EXPECT_EQ(f.s().last_alert, (gs::Point{5, 6}));
}

// A nuke always plays its sound, bumps the version once and enters the missile list. It sets
// flash_at only when there is no camera focus or the focus lies within the flash range.
TEST(SessionEvents, ANukeFlashesOnlyNearTheCamera) {
  struct Case {
    std::optional<gs::Point> focus;
    bool flash;
  };
  // Distances from the blast at (100, 100): (127, 135) is sqrt(27² + 35²) = sqrt(1954) ≈ 44.2, so
  // it flashes. (127, 136.5) is sqrt(2061.25) ≈ 45.4, so it does not. (145, 100) is exactly 45 and
  // does not flash, so the test is strictly less than 45. An infinite coordinate never counts as
  // near.
  for (const Case& c : std::vector<Case>{{std::nullopt, true},
                                         {gs::Point{100, 100}, true},
                                         {gs::Point{127, 135}, true},  // 44.2 away
                                         {gs::Point{127, 136.5}, false},
                                         {gs::Point{145, 100}, false},  // exactly 45
                                         {gs::Point{std::numeric_limits<double>::infinity(), 0}, false}}) {
    Fixture f;
    f.s().camera_focus = c.focus;
    f.s().on_event(GameEvent(ev::Nuke{.owner = 1, .x = 100, .z = 100, .radius = 20}));
    EXPECT_EQ(f.s().version, 1u);
    EXPECT_EQ(f.sound_names(), std::vector<std::string>{"nuke"});
    EXPECT_EQ(f.s().missiles.size(), 1u);
    // flash_at is the current time (100000) when the nuke flashes, and -1 otherwise.
    EXPECT_EQ(f.s().flash_at, c.flash ? 100000 : -1.0);
  }
  // Identical arguments count as near, and a NaN argument never does, since any comparison with
  // NaN fails.
  EXPECT_TRUE(gs::camera_near(1, 1, 1, 1));
  EXPECT_FALSE(gs::camera_near(std::nan(""), 0, 0, 0));
}

// Exchanges are kept only for partners with a pact and expire with time, their list is capped at
// 12, and each partner's last exchange time is forgotten when its pact ends. A banner alert
// replaces the previous banner and raises no notice.
TEST(SessionEvents, ExchangesExpireAndTheBannerOfAnAlertReplacesTheLast) {
  Fixture f;
  pact_with_bo(2)(f.s());
  f.s().on_event(GameEvent(ev::Exchange{.from = 1, .to = 0, .x = 3, .z = 4}));
  // 2600 units later the first exchange has expired, so only the second is left.
  f.advance(2600);
  f.s().on_event(GameEvent(ev::Exchange{.from = 0, .to = 1, .x = 5, .z = 6}));
  ASSERT_EQ(f.s().exchanges.size(), 1u);
  EXPECT_EQ(f.s().exchanges[0].x, 5);
  // The partner is the other side of the exchange, Bo, whichever way it went. The pact's own side,
  // what the viewer sends, is 10 food.
  EXPECT_EQ(f.s().exchanges[0].partner, 1);
  EXPECT_EQ(f.s().exchanges[0].pact.mine.at(data::data::types::Res::food), 10);
  EXPECT_EQ(f.s().last_exchange.at(1), 102600);
  // Fourteen more exchanges with Bo leave the list at its cap of 12.
  for (int i = 0; i < 14; ++i) f.s().on_event(GameEvent(ev::Exchange{.from = 1, .to = 0}));
  EXPECT_EQ(f.s().exchanges.size(), 12u);
  // Slot 2 has no pact with the viewer, so its exchange is dropped and leaves no time behind.
  f.s().on_event(GameEvent(ev::Exchange{.from = 2, .to = 0}));  // no pact with Cy
  EXPECT_EQ(f.s().exchanges.size(), 12u);
  EXPECT_FALSE(f.s().last_exchange.contains(2));
  // Ending the pact with Bo forgets Bo's last exchange time.
  f.s().on_event(GameEvent(ev::Diplo{.kind = DiploKind::endPact, .a = 1, .b = 0}));
  EXPECT_FALSE(f.s().last_exchange.contains(1));

  f.s().on_event(
      GameEvent(ev::Alert{.player = 0, .text = "one", .banner = core::sim::commands::AlertBanner::nuclear}));
  f.advance(5);
  f.s().on_event(
      GameEvent(ev::Alert{.player = 0, .text = "two", .banner = core::sim::commands::AlertBanner::capital}));
  ASSERT_TRUE(f.s().banner);
  EXPECT_EQ(f.s().banner->text, "two");
  EXPECT_EQ(f.s().banner->kind, gs::AlertBanner::CAPITAL);
  // The banner keeps the time of the second alert: 100000 + 2600 + 5 = 102605.
  EXPECT_EQ(f.s().banner->at, 102605);
  EXPECT_EQ(f.s().version, 2u);
  // Banner alerts reach the feed but never the notices, as the banner row of the table also
  // expects.
  EXPECT_TRUE(f.s().notices.empty());
}

// A rising's speech is voiced through one of its units. The pick depends on the tick and the unit
// id. The speaker is named "recruiter" for a citizen and after the rising otherwise, and each unit
// keeps at most one bubble, which expires 3500 units after it speaks.
TEST(SessionEvents, ARisingSpeaksThroughItsUnitWithABubble) {
  Fixture f;
  f.s().world.tick = 1234;
  f.s().world.units.insert(77, client_world_fixture::unit(77, 3, "citizen", 1, 1));
  f.s().world.units.insert(78, client_world_fixture::unit(78, 3, "hoplite", 1, 1));
  // Every speech comes from a rising that broke away from slot 2 (parent), with the same cause and
  // voice. Only the unit, slot and moment vary.
  auto say = [](std::uint32_t unit, std::int32_t slot, std::string moment) {
    return GameEvent(ev::Say{.unit = unit,
                             .slot = slot,
                             .parent = 2,
                             .moment = std::move(moment),
                             .cause = "bread",
                             .voice = "plain"});
  };
  f.s().on_event(say(77, 3, "talk"));
  ASSERT_EQ(f.spoken.size(), 1u);
  EXPECT_EQ(f.spoken[0].cause, "bread");
  EXPECT_EQ(f.spoken[0].voice, "plain");
  EXPECT_EQ(f.spoken[0].moment, 0);
  // The tick 1234 contributes 123, added to the unit id times the constant. With a negative tick,
  // further down, it contributes nothing.
  EXPECT_EQ(f.spoken[0].pick, 123u + 77u * 0x9E3779B1ull);
  // The nation is the parent's name, and the leader is the rising's own name.
  EXPECT_EQ(f.spoken[0].nation, "the Cyrenian Republic");
  EXPECT_EQ(f.spoken[0].leader, "Avalonian rebels");
  ASSERT_EQ(f.s().feed.size(), 1u);
  EXPECT_EQ(f.s().feed[0].from, "Dax's recruiter");  // a citizen recruits
  EXPECT_EQ(f.s().feed[0].color, "#00aa00");
  EXPECT_EQ(f.s().feed[0].text, "<rebel line>");
  ASSERT_EQ(f.s().bubbles.size(), 1u);
  // Expiry is 100000 + 3500.
  EXPECT_EQ(f.s().bubbles[0].expiry, 103500);

  // A second speech of the unit replaces its bubble; an expired one goes.
  f.advance(1000);
  // At 101000, unit 78 gets a new bubble, and unit 77's bubble is removed and appended again with
  // a new expiry of 104500, so 78 now comes first.
  f.s().on_event(say(78, 3, "convert"));
  f.s().on_event(say(77, 3, "caught"));
  ASSERT_EQ(f.s().bubbles.size(), 2u);
  EXPECT_EQ(f.s().bubbles[0].unit, 78u);
  EXPECT_EQ(f.s().bubbles[1].unit, 77u);
  EXPECT_EQ(f.s().bubbles[1].expiry, 104500);
  // "caught" maps to moment 5, as "talk" mapped to 0.
  EXPECT_EQ(f.spoken[1].moment, 5);
  // Unit 78 is a hoplite, not a citizen, so its line comes from the rising's name rather than a
  // recruiter.
  EXPECT_EQ(f.s().feed[1].from, "Avalonian rebels");
  // At 104500, unit 78's bubble (expiry 104000) is replaced by its new speech. Unit 77's bubble
  // expires exactly now and is dropped, so a bubble whose expiry equals the current time is gone.
  f.advance(3500);
  f.s().on_event(say(78, 3, "speech"));
  ASSERT_EQ(f.s().bubbles.size(), 1u);

  // A slot outside the list, an unknown moment, an unknown unit, and a
  // negative tick.
  f.s().world.tick = -50;
  // Slot 9 is outside the player list: the speaker becomes "the rebels" with no color, and the
  // pick is the unit term alone.
  f.s().on_event(say(78, 9, "threat"));
  EXPECT_EQ(f.s().feed.back().from, "the rebels");
  EXPECT_FALSE(f.s().feed.back().color);
  EXPECT_EQ(f.spoken.back().pick, 78u * 0x9E3779B1ull);
  const std::size_t spoken = f.spoken.size();
  // An unknown moment and an unknown unit (99) give no speech call.
  f.s().on_event(say(78, 3, "sing"));
  f.s().on_event(say(99, 3, "talk"));
  EXPECT_EQ(f.spoken.size(), spoken);
}

// Chat keeps its color and maps the channel (default 0, allies 1), and plays no sound. A whisper
// to the viewer rings only when someone else sent it.
TEST(SessionEvents, ChatEventsGoToTheFeedUnderTheirChannel) {
  Fixture f;
  f.s().on_event(protocol::ChatEvent(protocol::chat::Chat{.from = "Cy", .text = "hi", .color = "#123456"}));
  f.s().on_event(protocol::ChatEvent(
      protocol::chat::Chat{.from = "Cy", .text = "allies", .channel = protocol::ChatChannel::allies}));
  ASSERT_EQ(f.s().feed.size(), 2u);
  EXPECT_EQ(f.s().feed[0].channel, 0);
  EXPECT_EQ(f.s().feed[0].color, "#123456");
  EXPECT_EQ(f.s().feed[1].channel, 1);
  EXPECT_TRUE(f.s().sounds.empty());

  // Whispers to the viewer from someone else ring.
  f.s().push_chat("Ann", "me to me", std::nullopt, 2,
                  protocol::Whisper{.from = 0, .to = 0, .to_name = "Ann"});
  EXPECT_TRUE(f.s().sounds.empty());
  f.s().push_chat("Cy", "psst", std::nullopt, 2, protocol::Whisper{.from = 2, .to = 0, .to_name = "Ann"});
  // The whisper from slot 2 to the viewer plays the "research" sound.
  EXPECT_EQ(f.sound_names(), std::vector<std::string>{"research"});
}

// Feed and notices draw ids from one rising counter, so interleaved pushes give strictly
// increasing ids across both lists. The feed keeps its newest 200 entries.
TEST(SessionEvents, TheFeedKeepsTheNewest200WithIdsNeverSharedWithNotices) {
  Fixture f;
  std::vector<std::uint64_t> ids;
  for (int i = 0; i < 250; ++i) {
    f.s().push_feed(gs::FeedEntry{.text = std::to_string(i)});
    ids.push_back(f.s().feed.back().id);
    f.s().notice("n", NoticeLevel::info);
    ids.push_back(f.s().notices.back().id);
  }
  ASSERT_EQ(f.s().feed.size(), 200u);
  // 250 entries minus the cap of 200 drops entries 0 to 49, so the oldest kept is "50".
  EXPECT_EQ(f.s().feed.front().text, "50");
  for (std::size_t i = 1; i < ids.size(); ++i) EXPECT_GT(ids[i], ids[i - 1]);
  // With no advance, every entry is stamped with the clock's start time.
  EXPECT_EQ(f.s().feed.back().time, 100000);
}

}  // namespace
}  // namespace session_events_test
