// The Session's diplomacy reads and acts over the client's session fixture:
// offers, pacts and opinions placed in the mirror, acts read back from its
// recording transport; and the whole method table against the scripts'
// index.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/dictionary.hpp>

#include "client/src/game/session/mod.hpp"
#include "client/tests/session_fixture.hpp"
#include "engine/src/testing/testing.hpp"
#include "gd/src/lib/bind.hpp"
#include "gd/src/session/session.hpp"
#include "gd/tests/session_host.hpp"
#include "gd/tests/variant_build.hpp"

namespace session_diplo_test {
namespace {

using namespace godot;
namespace bind = gd::lib::bind;
namespace et = engine::testing;
namespace gs = client::game::session;
namespace cmd = core::sim::commands::cmd;
namespace commands = core::sim::commands;
namespace protocol = core::net::protocol;
using core::sim::diplomacy::ProposalKind;
using gd::session::Session;

// An offer whose expiry is infinite never lapses; the wire form shows it as nil.
constexpr double INF = std::numeric_limits<double>::infinity();
// A NaN tick rate must make the seconds-left read come out as NaN.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

using variant_build::arr;
using variant_build::dict;

// play() moves the fixture's match into the Session; cases that never call it run without a match.
struct SessionDiplo : session_host::SessionHost {
  gs::GameSession& play() { return take_match(); }
};

// Without a match, each read returns its empty value: empty arrays and dictionaries, -1 for an
// index, 0.0 for caravans, -1.0 for seconds, and nil for terms, offer and pact.
TEST_F(SessionDiplo, WithoutAMatchEachReadIsEmptyAndEachActDoesNothing) {
  for (const char* m : {"offers", "pacts", "whisper_targets"}) EXPECT_EQ(Array(call(m)).size(), 0) << m;
  EXPECT_EQ(Dictionary(call("opinions")).size(), 0);
  EXPECT_EQ(Dictionary(call("offer_extras", {1, 2})).size(), 0);
  EXPECT_EQ(call("offer_between", {1, 2}), Variant(int64_t(-1)));
  EXPECT_EQ(call("offer_caravans", {1, 2}), Variant(0.0));
  EXPECT_EQ(call("offer_seconds_left", {1, 2}), Variant(-1.0));
  for (const char* m : {"offer_terms", "read_offer"})
    EXPECT_EQ(call(m, {1, 2}).get_type(), Variant::NIL) << m;
  EXPECT_EQ(call("pact_with", {1}).get_type(), Variant::NIL);
  // Each act is given arguments of its full shape, so a do-nothing result is not a refused call.
  call("send_deal", {1, "peace", Dictionary(), Dictionary(), Variant(), Variant(), Variant()});
  call("open_deal", {1, Variant()});
  call("close_deal");
  call("chat", {"hi", "all", -1});
  // Nothing reached the transport.
  EXPECT_TRUE(sent().empty());
  // Nothing printed either, so doing nothing is quiet.
  EXPECT_EQ(host.count(et::Origin::library) + host.count(et::Origin::engine), 0u);
}

TEST_F(SessionDiplo, OffersInTheirWireFormAndTheirDetails) {
  auto& w = play().world;
  // With 10 ticks a second at tick 1000, an expiry of 1020.1 is 2.01 s away and one of 900 is
  // already past.
  w.tick = 1000;
  w.tick_rate = 10;
  w.offers = {
      protocol::OfferRec{.from = 1, .to = 0, .kind = 0, .expires = 1020.1},
      protocol::OfferRec{.from = 2,
                         .to = 0,
                         .kind = 2,
                         .expires = 900,
                         .give = std::vector<double>{0, 50},
                         .cities = std::pair{std::vector<std::uint32_t>{7}, std::vector<std::uint32_t>{}}},
      protocol::OfferRec{.from = 0, .to = 3, .kind = 3, .expires = INF, .caravans = 4},
  };
  const Array offers = call("offers");
  ASSERT_EQ(offers.size(), 3);
  // With no fields after the expiry, the wire array stops at four entries: from, to, kind,
  // expires.
  EXPECT_EQ(Array(offers[0]), arr({1, 0, 0, 1020.1}));
  const Array second = offers[1];
  // Each array ends at its last present field, with nil for the absent fields before it. Here
  // cities at index 8 gives 9 entries, and indices 5 and 7 are nil.
  ASSERT_EQ(second.size(), 9);
  EXPECT_EQ(second[4], Variant(arr({0.0, 50.0})));
  EXPECT_EQ(second[5].get_type(), Variant::NIL);
  EXPECT_EQ(second[7].get_type(), Variant::NIL) << "no people";
  EXPECT_EQ(second[8], Variant(arr({arr({7}), Array()})));
  const Array third = offers[2];
  // Caravans at index 6 gives 7 entries.
  ASSERT_EQ(third.size(), 7);
  EXPECT_EQ(third[3].get_type(), Variant::NIL) << "an offer that never lapses";
  EXPECT_EQ(third[6], Variant(4.0));

  // Only the sender → receiver direction matches.
  EXPECT_EQ(call("offer_between", {1, 0}), Variant(int64_t(0)));
  EXPECT_EQ(call("offer_between", {0, 1}), Variant(int64_t(-1)));
  EXPECT_EQ(call("offer_caravans", {0, 3}), Variant(4.0));
  EXPECT_EQ(call("offer_caravans", {1, 0}), Variant(0.0));
  const Dictionary terms = call("offer_terms", {2, 0});
  // The give vector {0, 50} reads as {"timber": 50}: the entry at index 1 is timber, and zero
  // entries are left out.
  EXPECT_EQ(Dictionary(terms["give"]), dict({{"timber", 50.0}}));
  const Dictionary extras = call("offer_extras", {2, 0});
  EXPECT_EQ(extras["people"].get_type(), Variant::NIL);
  EXPECT_EQ(extras["cities"], Variant(arr({arr({7}), Array()})));
  // An offer that does not exist still gives both keys, each nil. Without a match the same call
  // gave an empty dictionary.
  EXPECT_EQ(Dictionary(call("offer_extras", {3, 3})), dict({{"people", Variant()}, {"cities", Variant()}}));

  // Seconds left: rounded up, never negative, NaN kept.
  EXPECT_EQ(call("offer_seconds_left", {1, 0}), Variant(3.0)) << "2.01 s";
  // A past expiry is clamped to 0, not made negative.
  EXPECT_EQ(call("offer_seconds_left", {2, 0}), Variant(0.0)) << "already past";
  w.tick_rate = NaN;
  EXPECT_TRUE(std::isnan(double(call("offer_seconds_left", {1, 0}))));
}

// Wire kind 2 is written as "trade" and kind 3 as "pact" in the draft.
TEST_F(SessionDiplo, ReadOfferGivesTheOfferAsADraft) {
  auto& w = play().world;
  w.offers = {
      protocol::OfferRec{.from = 1, .to = 0, .kind = 2, .expires = 50, .give = std::vector<double>{10}},
      protocol::OfferRec{.from = 2, .to = 0, .kind = 3, .expires = 50},
  };
  const Dictionary trade = call("read_offer", {1, 0});
  EXPECT_EQ(trade["kind"], Variant("trade"));
  // A trade draft carries no caravans entry, while a pact draft has 0.0 when the offer named none.
  EXPECT_EQ(trade["caravans"].get_type(), Variant::NIL);
  const Dictionary pact = call("read_offer", {2, 0});
  EXPECT_EQ(pact["kind"], Variant("pact"));
  EXPECT_EQ(pact["caravans"], Variant(0.0));
  // No offer from 3 to 0, so nil.
  EXPECT_EQ(call("read_offer", {3, 0}).get_type(), Variant::NIL);
}

TEST_F(SessionDiplo, PactsAndOpinions) {
  auto& w = play().world;
  const protocol::PactRec pact{.a = 0,
                               .b = 2,
                               .send = {std::vector<double>{5, 0, 0, 0, 0, 0}, std::vector<double>{0, 0, 8}},
                               .limit = {3, 2},
                               .trips = {4, 1}};
  w.pacts = {pact};
  const Array pacts = call("pacts");
  ASSERT_EQ(pacts.size(), 1);
  const Dictionary p = pacts[0];
  // The raw pact record's keys come out in sorted order.
  EXPECT_EQ(p.keys(), arr({"a", "b", "limit", "send", "trips"}));
  EXPECT_EQ(p["limit"], Variant(arr({3.0, 2.0})));

  // The pact as seen by the viewing player, against player 2.
  const Dictionary mine = call("pact_with", {2});
  EXPECT_EQ(mine.keys(), arr({"mine", "theirs", "myLimit", "theirLimit", "limit", "myTrips", "theirTrips"}));
  EXPECT_EQ(mine["limit"], Variant(2.0));
  // The same figures with the two players the other way round in the record.
  w.pacts = {protocol::PactRec{
      .a = 2, .b = 0, .send = {pact.send.second, pact.send.first}, .limit = {2, 3}, .trips = {1, 4}}};
  // Swapping a and b, and every pair with them, gives the same dictionary, so pact_with orients
  // the record to the viewer.
  EXPECT_EQ(Dictionary(call("pact_with", {2})), mine);
  // The viewer's send vector {5, 0, …} reads as food 5 and the other side's {0, 0, 8} as metal 8;
  // zero entries are left out.
  EXPECT_EQ(Dictionary(mine["mine"]), dict({{"food", 5.0}}));
  EXPECT_EQ(Dictionary(mine["theirs"]), dict({{"metal", 8.0}}));

  w.opinions.insert_or_assign(
      1, core::net::client_world::COpinion{
             .value = -12.5,
             .reasons = {{.key = "war", .value = -20}, {.key = "city", .value = 7.5, .detail = "Roma"}}});
  const Dictionary opinions = call("opinions");
  // Opinions are keyed by the integer player index.
  const Dictionary bo = opinions[int64_t(1)];
  EXPECT_EQ(bo["value"], Variant(-12.5));
  // Each reason becomes [key, value], with the detail as a third entry only when present.
  EXPECT_EQ(bo["why"], Variant(arr({arr({"war", -20.0}), arr({"city", 7.5, "Roma"})})));
}

TEST_F(SessionDiplo, DealsAreReadAndSentByTheirKind) {
  auto& g = play();
  // An integer amount; it must become a 100 food cost.
  const Dictionary give = dict({{"food", 100}});
  const struct {
    const char* name;
    std::vector<Variant> args;
    std::optional<cmd::Deal> wanted;
  } rows[] = {
      {"capitalised kind", {1, "Trade", give, Dictionary(), Variant(), Variant(), Variant()}, std::nullopt},
      {"a pact without caravans",
       {1, "pact", give, Dictionary(), Variant(), Variant(), Variant()},
       cmd::Deal{.to = 1,
                 .kind = ProposalKind::pact,
                 .give = data::data::types::Cost::of(data::data::types::Res::food, 100)}},
      {"a pact of 3 caravans",
       {1, "pact", give, Dictionary(), 3, Variant(), Variant()},
       cmd::Deal{.to = 1,
                 .kind = ProposalKind::pact,
                 .give = data::data::types::Cost::of(data::data::types::Res::food, 100),
                 .caravans = 3}},
      {"a trade with no people",
       {1, "trade", give, Dictionary(), Variant(), arr({0, 0}), Variant()},
       cmd::Deal{.to = 1,
                 .kind = ProposalKind::trade,
                 .give = data::data::types::Cost::of(data::data::types::Res::food, 100)}},
  };
  // Each row starts with an empty record, so the size checks see only that row's command.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    sent().clear();
    call("send_deal", r.args);
    if (!r.wanted) {
      EXPECT_TRUE(sent().empty());
      continue;
    }
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent().back(), commands::Command(*r.wanted));
  }

  // The deal window: drafted, empty, refused targets, and closing once.
  call("open_deal", {2, dict({{"kind", "peace"}, {"give", dict({{"food", 100}})}})});
  Dictionary dealing = Dictionary(call("state"))["dealing"];
  const Dictionary prefill = dealing["prefill"];
  EXPECT_EQ(prefill["kind"], Variant("peace"));
  EXPECT_EQ(Dictionary(prefill["give"]), dict({{"food", 100.0}}));
  call("open_deal", {2, Variant()});
  dealing = Dictionary(call("state"))["dealing"];
  EXPECT_EQ(dealing["prefill"].get_type(), Variant::NIL);
  // The id of the open deal window; refused targets must not replace it.
  const int64_t serial = dealing["id"];
  g.world.players[1].alive = false;
  // Targets 0 and 9 and the now-dead player 1 are all refused, so the window keeps its id.
  for (int to : {0, 9, 1}) call("open_deal", {to, Variant()});
  EXPECT_EQ(Dictionary(Dictionary(call("state"))["dealing"])["id"], Variant(serial));
  const int64_t v = call("version");
  // Closing an open window steps the version once.
  call("close_deal");
  EXPECT_EQ(call("version"), Variant(v + 1));
  EXPECT_EQ(Dictionary(call("state"))["dealing"].get_type(), Variant::NIL);
  // A second close finds no window and steps nothing.
  call("close_deal");
  EXPECT_EQ(call("version"), Variant(v + 1));
}

TEST_F(SessionDiplo, ActsChatAndGifts) {
  play();
  // "War" and "Fund" are not read, since words are read in lower case only, and nothing is sent.
  call("diplomacy", {1, "War"});
  call("meddle", {1, "Fund"});
  EXPECT_TRUE(sent().empty());
  call("diplomacy", {1, "break"});
  EXPECT_EQ(sent().back(),
            commands::Command(cmd::Diplo{.to = 1, .action = core::sim::diplomacy::DiploAction::break_}));
  call("meddle", {1, "disinfo"});
  // "disinfo" sends the second command.
  EXPECT_EQ(sent().size(), 2u);

  // Any channel text but "allies" and "whisper" is the open channel; the
  // recipient reaches the session, which keeps it for whispers only.
  call("chat", {"hi", "team", 3});
  call("chat", {"hi", "allies", -1});
  call("chat", {"psst", "whisper", 2});
  call("chat", {"psst", "whisper", -1});
  // Four calls but three chats: the whisper to -1 has no recipient and is not sent. "team" falls
  // to the open channel, and the -1 given with "allies" reaches no target.
  ASSERT_EQ(f.transport->chats.size(), 3u);
  EXPECT_EQ(f.transport->chats[0].channel, protocol::ChatChannel::all);
  EXPECT_EQ(f.transport->chats[1].channel, protocol::ChatChannel::allies);
  EXPECT_EQ(f.transport->chats[1].target, std::nullopt);
  EXPECT_EQ(f.transport->chats[2].channel, protocol::ChatChannel::whisper);
  EXPECT_EQ(f.transport->chats[2].target, std::optional<std::int32_t>(2));
  // The refused whisper leaves this notice instead.
  EXPECT_EQ(Dictionary(Array(call("notices"))[0])["text"], Variant("That player is not here to hear you."));

  sent().clear();
  // The zero metal is left out, so the gift sends one tribute of food 50.
  call("send_gift", {2, dict({{"food", 50}, {"metal", 0}})});
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_EQ(sent().back(),
            commands::Command(cmd::Tribute{.to = 2, .resource = data::data::types::Res::food, .amount = 50}));

  const Array targets = call("whisper_targets");
  ASSERT_GT(targets.size(), 0);
  // The key order of each whisper target is fixed.
  EXPECT_EQ(Dictionary(targets[0]).keys(), arr({"index", "name", "color", "ally"}));
}

// The whole table: every row of the scripts' index, in its order.
TEST_F(SessionDiplo, TheMethodTableIsTheWholeIndex) {
  std::vector<std::string> index;
  // CV_TEST_DATA_DIR comes from the build. A missing file fails at once.
  std::ifstream in(std::string(CV_TEST_DATA_DIR) + "/session_index.txt");
  ASSERT_TRUE(in.good());
  for (std::string line; std::getline(in, line);) {
    // Blank lines and lines starting with '#' are skipped.
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    size_t position = 0;
    std::string name;
    // Each row is "position name". The position must equal the number of rows read so far, so the
    // file lists positions 0, 1, 2… with no gap or repeat.
    fields >> position >> name;
    EXPECT_EQ(position, index.size());
    index.push_back(name);
  }
  const auto info = et::class_info("Session");
  ASSERT_TRUE(info.has_value());
  std::vector<std::string> bound;
  for (const auto& m : info->methods) bound.push_back(m.name);
  // The count is pinned apart from the comparison, so a method added to both sides still shows.
  EXPECT_EQ(bound.size(), 213u);
  EXPECT_EQ(bound, index);
}

}  // namespace
}  // namespace session_diplo_test
