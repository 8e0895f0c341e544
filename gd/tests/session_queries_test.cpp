// The Session's read side over the client's session fixture (Ann, Bo, Cy
// and a rising, all met): the per-frame state with its notices and feed,
// single entities and map cells, the queues handed over once, and the
// match summary with its players and relations. Every call goes through the
// engine's script entry, as the interface scripts make it.

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/packed_float64_array.hpp>
#include <godot_cpp/variant/packed_int64_array.hpp>
#include <godot_cpp/variant/vector2.hpp>

#include "client/src/game/session/mod.hpp"
#include "client/tests/session_fixture.hpp"
#include "core/tests/client_world_fixture.hpp"
#include "data/src/map/terrain.hpp"
#include "engine/src/testing/testing.hpp"
#include "gd/src/lib/bind.hpp"
#include "gd/src/session/session.hpp"
#include "gd/tests/session_host.hpp"
#include "gd/tests/variant_build.hpp"

namespace session_queries_test {
namespace {

using namespace godot;
namespace bind = gd::lib::bind;
namespace et = engine::testing;
namespace fx = client_world_fixture;
namespace gs = client::game::session;
namespace ev = core::sim::commands::ev;
namespace protocol = core::net::protocol;
namespace types = ::data::data::types;
using core::sim::commands::GameEvent;
using core::sim::commands::NoticeLevel;
using gd::session::Session;

// Non-finite doubles used as map coordinates in the cell tests and as the wood reading `forest_at`
// gives once depletion is off.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

using variant_build::arr;
using variant_build::keys_of;

// Flattens a list Variant into plain integers, so tile and id lists compare the same whether the
// Session returns a PackedInt64Array or a generic Array; anything not packed is read through the
// Array branch.
std::vector<int64_t> ints(const Variant& list) {
  std::vector<int64_t> out;
  if (list.get_type() == Variant::PACKED_INT64_ARRAY) {
    const PackedInt64Array a = list;
    for (int64_t i = 0; i < a.size(); ++i) out.push_back(a[i]);
  } else {
    const Array a = list;
    for (int64_t i = 0; i < a.size(); ++i) out.push_back(int64_t(a[i]));
  }
  return out;
}

// Every tile index of the forest a 20 × 20 map holds when the block
// [x0, x1) × [z0, z1) is forest.
void plant(gs::GameSession& g, int x0, int x1, int z0, int z1) {
  // Writes row-major, index z × width + x. For example, plant(g, 2, 4, 2, 3) on a 20-wide map sets
  // 2·20+2 = 42 and 43. Indices are not bounds-checked, so the block must lie inside the map.
  auto& map = g.world.map;
  for (int z = z0; z < z1; ++z)
    for (int x = x0; x < x1; ++x)
      map.tiles[static_cast<size_t>(z) * map.w + x] = data::map::terrain::TILE_FOREST;
}

// Each test starts from a host built on slot 0 and the fixture's start record; the map that later
// tests assert is 20 tiles wide.
struct SessionQueries : session_host::SessionHost {
  SessionQueries() : SessionHost(0, session_fixture::start_record(0, 20)) {}
  // Shorthand for the per-frame state, read through the script entry like every other query here.
  Dictionary state() { return call("state"); }
  // The fixture's match becomes the Session's, on the fixture's clock.
  gs::GameSession& play() {
    // The clock is switched before the match is taken, so times the Session stamps (startedAt
    // 100000, marker and bubble times) are read off the fixture clock that `f.advance` moves.
    use_fixture_clock();
    return take_match();
  }
};

// ---------------------------------------------------------------- no match

TEST_F(SessionQueries, WithoutAMatchEachQueryGivesItsFixedValue) {
  // The same expectations run twice, before any match and after quit; SCOPED_TRACE labels which
  // pass failed.
  const auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    for (const char* m : {"state", "world_info", "groups", "resources"})
      EXPECT_EQ(Dictionary(call(m)).size(), 0) << m;
    // A cell query with no match gives an empty Dictionary, not nil.
    EXPECT_EQ(Dictionary(call("forest_at", {1.0, 1.0})).size(), 0);
    for (const char* m : {"notices", "my_units", "my_buildings", "cities", "bubbles", "take_sounds",
                          "take_fx", "take_missile_fx", "players", "nations", "met"})
      EXPECT_EQ(Array(call(m)).size(), 0) << m;
    EXPECT_EQ(Array(call("feed", {0})).size(), 0);
    // An id list argument still yields an empty Array when there is nothing to look up in.
    EXPECT_EQ(Array(call("units", {arr({1, 2})})).size(), 0);
    for (const char* m : {"me", "self_player", "take_camera_request"})
      EXPECT_EQ(call(m).get_type(), Variant::NIL) << m;
    for (const char* m : {"unit", "building", "node", "render_pos"})
      EXPECT_EQ(call(m, {1}).get_type(), Variant::NIL) << m;
    // -1 is the "no answer" value for both camp_trees and territory_owner, kept distinct from a
    // real count or slot of 0.
    EXPECT_EQ(call("camp_trees", {1}), Variant(int64_t(-1)));
    EXPECT_EQ(call("deep_water", {1.0, 1.0}), Variant(false));
    EXPECT_EQ(call("territory_owner", {1.0, 1.0}), Variant(int64_t(-1)));
    EXPECT_EQ(call("relation", {0, 1}), Variant(int64_t(0)));
    EXPECT_EQ(call("is_ally", {0, 0}), Variant(false));
    EXPECT_EQ(call("country_name", {0, false}), Variant(String()));
    EXPECT_EQ(call("has_met", {0}), Variant(false));
    EXPECT_EQ(call("listed", {0}), Variant(false));
    // With no match, a colour query falls back to the grey also used for out-of-range slots later.
    EXPECT_EQ(call("player_color", {0}), Variant(String("#999999")));
    // Returns nothing to check; any error it raised would show in the errors() count at the end.
    call("set_camera_focus", {3.0, 4.0});
  };
  check("before a start");
  play();
  // Quitting drops the match, so the second pass must see the same fixed values as before the
  // start.
  call("quit");
  EXPECT_FALSE(s->is_running());
  check("after quit");
  // Zero errors means no query in either pass raised an engine error when no match was present.
  EXPECT_EQ(errors(), 0u);
}

// ---------------------------------------------------------------- state

TEST_F(SessionQueries, AFreshSessionStateHasEveryKeyInOrder) {
  play();
  const Dictionary d = state();
  // Key order is part of the contract because the interface reads keys_of in order; adding a key
  // anywhere but the end shifts this list.
  EXPECT_EQ(
      keys_of(d),
      (std::vector<std::string>{
          "you",          "version",   "startedAt",        "selection",    "mode",         "buildMenu",
          "touchPlacing", "renaming",  "renamingCountry",  "executing",    "nationOpen",   "menuOpen",
          "senatePrompt", "dealing",   "lastAlert",        "attackPings",  "flashAt",      "banner",
          "absorbed",     "lives",     "exchanges",        "pactFlash",    "cameraFocus",  "hoverNode",
          "placement",    "markers",   "formationPreview", "disconnected", "reconnecting", "supplyRings",
          "noticeCount",  "feedCount", "lastFeedId"}));
  const Dictionary mode = d["mode"];
  EXPECT_EQ(keys_of(mode), (std::vector<std::string>{"kind", "building", "touch", "nuclear", "ability"}));
  EXPECT_EQ(mode["kind"], Variant("normal"));
  for (const char* k : {"building", "touch", "nuclear", "ability"})
    EXPECT_EQ(mode[k].get_type(), Variant::NIL);
  // An unset flash reads as the float -1.0, not nil, so the interface can compare it with times
  // directly.
  EXPECT_EQ(d["flashAt"].get_type(), Variant::FLOAT);
  EXPECT_EQ(double(d["flashAt"]), -1.0);
  // Equals the fixture clock at play(), which is 100000.
  EXPECT_EQ(d["startedAt"], Variant(100000.0));
  EXPECT_EQ(d["supplyRings"], Variant(true));
  EXPECT_EQ(d["lives"], Variant(int64_t(0)));
  EXPECT_EQ(d["lastFeedId"], Variant(int64_t(0)));
  EXPECT_EQ(d["you"], Variant(int64_t(0)));
  // These keys are present but nil while nothing is active; the next loop lists the flags that
  // read false instead.
  for (const char* k : {"renaming", "executing", "senatePrompt", "dealing", "lastAlert", "banner",
                        "cameraFocus", "hoverNode", "placement", "formationPreview", "disconnected"})
    EXPECT_EQ(d[k].get_type(), Variant::NIL) << k;
  for (const char* k :
       {"buildMenu", "touchPlacing", "renamingCountry", "nationOpen", "menuOpen", "absorbed", "reconnecting"})
    EXPECT_EQ(d[k], Variant(false)) << k;
}

TEST_F(SessionQueries, PlacementShowsItsModeSiteAndForest) {
  auto& g = play();
  // A 4 × 4 forest stand from (8, 8) to (11, 11): 16 tiles, the count checked for the woodcutter
  // below.
  plant(g, 8, 12, 8, 12);
  g.set_mode(gs::mode::Place{.building = "farm", .touch = true});
  // A farm footprint at a point with no forest, so its placement carries no forest block.
  g.update_placement(3.2, 3.7);
  Dictionary d = state();
  EXPECT_EQ(d["touchPlacing"], Variant(true));
  const Dictionary mode = d["mode"];
  EXPECT_EQ(mode["kind"], Variant("place"));
  EXPECT_EQ(mode["building"], Variant("farm"));
  EXPECT_EQ(mode["touch"], Variant(true));
  const Dictionary farm = d["placement"];
  EXPECT_EQ(keys_of(farm),
            (std::vector<std::string>{"type", "x", "z", "tx", "tz", "ok", "reason", "forest"}));
  EXPECT_EQ(farm["type"], Variant("farm"));
  EXPECT_EQ(farm["tx"].get_type(), Variant::FLOAT);
  EXPECT_EQ(farm["forest"].get_type(), Variant::NIL);
  // The footprint centre lies half the size beyond the corner the check gave.
  const double half = double(farm["x"]) - double(farm["tx"]);
  EXPECT_GT(half, 0.0);
  EXPECT_EQ(double(farm["z"]) - double(farm["tz"]), half);
  EXPECT_EQ(farm["ok"].get_type(), Variant::BOOL);
  // The site may or may not be valid here; a reason string is only required when ok is false.
  if (!bool(farm["ok"])) {
    EXPECT_EQ(farm["reason"].get_type(), Variant::STRING);
  }

  // No touch flag this time, so touchPlacing drops back to false.
  g.set_mode(gs::mode::Place{.building = "woodcutter"});
  g.update_placement(10.0, 10.0);
  d = state();
  EXPECT_EQ(d["touchPlacing"], Variant(false));
  const Dictionary camp = d["placement"];
  const Dictionary forest = camp["forest"];
  EXPECT_EQ(keys_of(forest), (std::vector<std::string>{"tiles", "wood", "shared"}));
  EXPECT_EQ(forest["tiles"].get_type(), Variant::PACKED_INT64_ARRAY);
  // All 16 planted tiles fall within the camp's reach from (10, 10).
  EXPECT_EQ(ints(forest["tiles"]).size(), 16u);
  // The same reach as a camp planned at the footprint centre.
  const Dictionary at = call("forest_at", {camp["x"], camp["z"]});
  EXPECT_EQ(ints(at["tiles"]), ints(forest["tiles"]));
  EXPECT_EQ(at["wood"], forest["wood"]);

  // Cancelling clears both the placement and the mode in one step.
  g.cancel_placement();
  d = state();
  EXPECT_EQ(d["touchPlacing"], Variant(false));
  EXPECT_EQ(d["placement"].get_type(), Variant::NIL);
  EXPECT_EQ(Dictionary(d["mode"])["kind"], Variant("normal"));
}

TEST_F(SessionQueries, DealWindowShowsItsPrefillOnlyWhenDrafted) {
  auto& g = play();
  // 100 food offered for peace; give reads back as a float 100.0 keyed by resource name.
  core::sim::commands::cmd::Deal terms{.kind = core::sim::diplomacy::ProposalKind::peace,
                                       .give = types::Cost::of(types::Res::food, 100)};
  // The first deal window opened gets id 1; the next gets 2.
  g.open_deal(2, terms);
  Dictionary dealing = state()["dealing"];
  EXPECT_EQ(keys_of(dealing), (std::vector<std::string>{"id", "to", "prefill"}));
  EXPECT_EQ(dealing["id"], Variant(int64_t(1)));
  EXPECT_EQ(dealing["to"], Variant(int64_t(2)));
  const Dictionary prefill = dealing["prefill"];
  EXPECT_EQ(keys_of(prefill),
            (std::vector<std::string>{"kind", "give", "ask", "caravans", "people", "cities"}));
  EXPECT_EQ(prefill["kind"], Variant("peace"));
  EXPECT_EQ(Dictionary(prefill["give"])["food"], Variant(100.0));
  // An unset ask reads as an empty Dictionary, while unset caravans read as nil.
  EXPECT_EQ(Dictionary(prefill["ask"]).size(), 0);
  EXPECT_EQ(prefill["caravans"].get_type(), Variant::NIL);

  // Opening without terms still takes a new id, but leaves prefill nil.
  g.open_deal(1, std::optional<core::sim::commands::cmd::Deal>{});
  dealing = state()["dealing"];
  EXPECT_EQ(dealing["id"], Variant(int64_t(2)));
  EXPECT_EQ(dealing["prefill"].get_type(), Variant::NIL);
}

TEST_F(SessionQueries, ShortListsComeOldestFirstWithTheirTypes) {
  auto& g = play();
  // help false leaves the ping's kind nil; help true reads as "help".
  g.pings.push_back(gs::AttackPing{.x = 1, .z = 2, .at = 50, .help = false});
  g.pings.push_back(gs::AttackPing{.x = 3, .z = 4, .at = 60, .help = true});
  // The first marker is stamped at 100000; after advancing 10, the second reads time 100010.
  g.marker(gs::CommandMarker::MOVE, 5, 6);
  f.advance(10);
  // WORK markers read back with kind "gather".
  g.marker(gs::CommandMarker::WORK, 7, 8);
  g.exchanges.push_back(gs::Exchange{
      .pact = {.mine = types::Cost::of(types::Res::metal, 5), .theirs = types::Cost::of(types::Res::food, 9)},
      .x = 1.5,
      .z = 2.5,
      .time = 100005,
      .partner = 2});
  // pactFlash is keyed by partner slot, here 2, with the last exchange time.
  g.last_exchange.insert_or_assign(2, 100005.0);
  g.banner = gs::AlertBanner{.text = "Boom", .at = 99, .kind = gs::AlertBanner::NUCLEAR};
  // capital reads back as "from" and city as "to".
  g.senate_prompt = gs::SenatePrompt{.capital = "Roma", .city = "Ostia"};
  g.renaming_city = 44;
  const Dictionary d = state();

  const Array pings = d["attackPings"];
  ASSERT_EQ(pings.size(), 2);
  const Dictionary p0 = pings[0], p1 = pings[1];
  EXPECT_EQ(keys_of(p0), (std::vector<std::string>{"x", "z", "at", "kind"}));
  EXPECT_EQ(p0["x"], Variant(1.0));
  EXPECT_EQ(p0["at"], Variant(50.0));
  EXPECT_EQ(p0["kind"].get_type(), Variant::NIL);
  EXPECT_EQ(p1["kind"], Variant("help"));

  const Array markers = d["markers"];
  ASSERT_EQ(markers.size(), 2);
  const Dictionary m0 = markers[0], m1 = markers[1];
  EXPECT_EQ(keys_of(m0), (std::vector<std::string>{"x", "z", "time", "kind"}));
  EXPECT_EQ(m0["kind"], Variant("move"));
  EXPECT_EQ(m1["kind"], Variant("gather"));
  EXPECT_EQ(m1["time"], Variant(100010.0));

  const Array exchanges = d["exchanges"];
  ASSERT_EQ(exchanges.size(), 1);
  const Dictionary e = exchanges[0];
  EXPECT_EQ(keys_of(e), (std::vector<std::string>{"x", "z", "at", "partner", "got", "paid"}));
  EXPECT_EQ(e["partner"], Variant(int64_t(2)));
  EXPECT_EQ(Dictionary(e["got"])["food"], Variant(9.0));
  EXPECT_EQ(Dictionary(e["paid"])["metal"], Variant(5.0));
  const Dictionary flashes = d["pactFlash"];
  EXPECT_EQ(flashes[int64_t(2)], Variant(100005.0));

  const Dictionary banner = d["banner"];
  EXPECT_EQ(keys_of(banner), (std::vector<std::string>{"text", "icon", "at"}));
  EXPECT_EQ(banner["icon"], Variant("nuclear"));
  const Dictionary prompt = d["senatePrompt"];
  EXPECT_EQ(prompt["from"], Variant("Roma"));
  EXPECT_EQ(prompt["to"], Variant("Ostia"));
  EXPECT_EQ(d["renaming"], Variant(int64_t(44)));
}

TEST_F(SessionQueries, HoverNodeAndFormationPreview) {
  auto& g = play();
  g.world.nodes.insert_or_assign(
      7u,
      core::net::client_world::CNode{.id = 7, .kind = 1, .tx = 2, .tz = 3, .size = 1, .x = 2.5, .z = 3.5});
  g.hover_node = 7;
  // Slot positions and radii come back as PackedFloat64Array, in their stored order.
  g.formation =
      gs::FormationPreview{.slots = {.positions = {1, 2, 3, 4}}, .radii = {0.5, 0.75}, .x = 9, .face = 1.5};
  Dictionary d = state();
  EXPECT_EQ(Dictionary(d["hoverNode"])["id"], Variant(int64_t(7)));
  const Dictionary preview = d["formationPreview"];
  EXPECT_EQ(keys_of(preview), (std::vector<std::string>{"x", "z", "face", "slots", "radii"}));
  EXPECT_EQ(preview["slots"], Variant(PackedFloat64Array({1, 2, 3, 4})));
  EXPECT_EQ(preview["radii"], Variant(PackedFloat64Array({0.5, 0.75})));
  // A node the mirror lost reads as none.
  g.world.nodes.erase(7u);
  EXPECT_EQ(state()["hoverNode"].get_type(), Variant::NIL);
}

TEST_F(SessionQueries, ANationRisingAgainIsANewLife) {
  // Uses its own three-slot fixture in place of play(), installing that session into the Session
  // directly.
  session_fixture::Fixture rising{3};
  s->game = std::move(rising.session);
  // A revived rebel event for slot 3 counts as one more life, taking lives from 0 to 1.
  s->game->on_event(GameEvent(ev::Rebel{.kind = core::sim::rebellion::RebelEventKind::revived,
                                        .slot = 3,
                                        .parent = 0,
                                        .x = 3,
                                        .z = 4,
                                        .detail = "Roma"}));
  EXPECT_EQ(state()["lives"], Variant(int64_t(1)));
}

TEST_F(SessionQueries, NoticesAndFeedShareOneGrowingCounter) {
  auto& g = play();
  // notice() and push_notice() land in the notice list; push_feed and push_chat land only in the
  // feed, which is why there are two of each.
  g.notice("Built.", NoticeLevel::info, 4.0, 5.0);
  g.push_feed(gs::FeedEntry{.text = "War!", .kind = gs::FeedKind::diplo, .tone = gs::Tone::war});
  // A whisper from slot 1 to slot 0, carried in the feed entry's whisper block.
  g.push_chat("Bo", "psst", "#bb0000", static_cast<std::uint8_t>(protocol::ChatChannel::whisper),
              protocol::Whisper{.from = 1, .to = 0, .to_name = "Ann"});
  g.push_notice(
      gs::Notice{.text = "Hue", .color = "#ff0000", .id = gs::next_notice_id(), .level = NoticeLevel::chat});

  const Array notices = call("notices");
  ASSERT_EQ(notices.size(), 2);
  const Dictionary n0 = notices[0], n1 = notices[1];
  EXPECT_EQ(keys_of(n0), (std::vector<std::string>{"id", "text", "level", "time", "x", "z", "color"}));
  EXPECT_EQ(n0["level"], Variant("info"));
  EXPECT_EQ(n0["x"], Variant(4.0));
  EXPECT_EQ(n0["color"].get_type(), Variant::NIL);
  EXPECT_EQ(n1["level"], Variant("chat"));
  EXPECT_EQ(n1["x"].get_type(), Variant::NIL);
  EXPECT_EQ(n1["color"], Variant("#ff0000"));

  const Dictionary d = state();
  EXPECT_EQ(d["noticeCount"], Variant(int64_t(2)));
  EXPECT_EQ(d["feedCount"], Variant(int64_t(2)));
  // feed(n) returns the entries whose id is above n, so 0 and -1 return both, lastFeedId returns
  // none, and the war entry's id returns only the whisper.
  const Array all = call("feed", {0});
  ASSERT_EQ(all.size(), 2);
  EXPECT_EQ(Array(call("feed", {-1})).size(), 2);
  EXPECT_EQ(Array(call("feed", {d["lastFeedId"]})).size(), 0);
  const Dictionary war = all[0], whisper = all[1];
  EXPECT_EQ(Array(call("feed", {war["id"]})).size(), 1);
  EXPECT_EQ(d["lastFeedId"], whisper["id"]);

  // One counter for both lists: no two ids meet, and they only grow.
  const std::vector<int64_t> ids{n0["id"], war["id"], whisper["id"], n1["id"]};
  for (size_t i = 1; i < ids.size(); ++i) EXPECT_GT(ids[i], ids[i - 1]);

  // Every feed entry carries all eleven keys; those that don't apply to its kind, such as channel
  // on a diplo entry or tone on chat, read nil.
  EXPECT_EQ(keys_of(war), (std::vector<std::string>{"id", "time", "kind", "text", "from", "color", "channel",
                                                    "whisper", "tone", "x", "z"}));
  EXPECT_EQ(war["kind"], Variant("diplo"));
  EXPECT_EQ(war["tone"], Variant("war"));
  EXPECT_EQ(war["channel"].get_type(), Variant::NIL);
  EXPECT_EQ(war["whisper"].get_type(), Variant::NIL);
  EXPECT_EQ(war["time"].get_type(), Variant::FLOAT);
  EXPECT_EQ(whisper["kind"], Variant("chat"));
  EXPECT_EQ(whisper["from"], Variant("Bo"));
  EXPECT_EQ(whisper["channel"], Variant("whisper"));
  EXPECT_EQ(whisper["tone"].get_type(), Variant::NIL);
  const Dictionary who = whisper["whisper"];
  EXPECT_EQ(keys_of(who), (std::vector<std::string>{"from", "to", "toName"}));
  EXPECT_EQ(who["from"], Variant(int64_t(1)));
  EXPECT_EQ(who["toName"], Variant("Ann"));

  // A notice event naming the interface's own level reads like any other.
  const auto read = protocol::read_client_event(R"({"e":"notice","player":0,"text":"Psst","level":"chat"})");
  ASSERT_TRUE(read.event) << read.error;
  g.on_event(*read.event);
  const Array after = call("notices");
  EXPECT_EQ(Dictionary(after[after.size() - 1])["level"], Variant("chat"));
}

// ---------------------------------------------------------------- entities and map

TEST_F(SessionQueries, EntitiesByIdSkipWhatTheMirrorLacks) {
  auto& g = play();
  auto& w = g.world;
  // Units 1 and 2 belong to slot 0 and unit 3 to slot 1; unit 2 is removed, so only ids 1 and 3
  // remain.
  w.units.insert(1, fx::unit(1, 0, "citizen", 5, 5));
  w.units.insert(2, fx::unit(2, 0, "citizen", 6, 5));
  w.units.insert(3, fx::unit(3, 1, "citizen", 7, 5));
  w.units.remove(2);
  // A remembered building of slot 0: cities still lists it, but my_buildings leaves it out.
  auto ghost = fx::building(10, 0, "city", 2, 2);
  ghost.remembered = true;
  w.buildings.insert(10, ghost);
  w.buildings.insert(11, fx::building(11, 0, "farm", 8, 8));
  w.buildings.insert(12, fx::building(12, 1, "city", 12, 12));

  EXPECT_EQ(call("unit", {2}).get_type(), Variant::NIL);
  EXPECT_EQ(Dictionary(call("unit", {3}))["owner"], Variant(int64_t(1)));
  // The low 32 bits of the id.
  EXPECT_EQ(Dictionary(call("unit", {(int64_t(1) << 32) + 1}))["id"], Variant(int64_t(1)));
  // The result keeps the request's order and skips ids the mirror lacks, here 99999 and the
  // removed 2.
  const Array listed = call("units", {arr({3, 99999, 2, 1})});
  ASSERT_EQ(listed.size(), 2);
  EXPECT_EQ(Dictionary(listed[0])["id"], Variant(int64_t(3)));
  EXPECT_EQ(Dictionary(listed[1])["id"], Variant(int64_t(1)));
  // A packed id list is accepted as well; 13 is absent, leaving 12 and 10.
  EXPECT_EQ(Array(call("buildings", {PackedInt64Array({12, 13, 10})})).size(), 2);

  const auto ids = [&](const char* method) {
    std::vector<int64_t> out;
    const Array a = call(method);
    for (int64_t i = 0; i < a.size(); ++i) out.push_back(int64_t(Dictionary(a[i])["id"]));
    return out;
  };
  EXPECT_EQ(ids("my_units"), (std::vector<int64_t>{1}));
  EXPECT_EQ(ids("my_buildings"), (std::vector<int64_t>{11}));
  // Cities are listed whatever their owner or memory flag, in id order here: 10 then 12.
  EXPECT_EQ(ids("cities"), (std::vector<int64_t>{10, 12}));
}

TEST_F(SessionQueries, CampTreesCountForWoodcutterCampsOnly) {
  auto& g = play();
  // Four trees at (10..11, 10..11), within reach of both camps.
  plant(g, 10, 12, 10, 12);
  auto& w = g.world;
  auto older = fx::building(20, 0, "woodcutter", 9, 9);
  auto younger = fx::building(21, 0, "woodcutter", 11, 11);
  w.buildings.insert(20, older);
  w.buildings.insert(21, younger);
  // Only the exact type id "woodcutter" counts as a camp; near-miss ids like these read -1, like
  // an unknown building.
  auto misnamed = fx::building(22, 0, "woodcutter", 14, 14);
  misnamed.type_id = "woodcutters";
  w.buildings.insert(22, misnamed);
  auto wood = fx::building(23, 0, "woodcutter", 14, 10);
  wood.type_id = "wood";
  w.buildings.insert(23, wood);

  const struct {
    int64_t id;
    int64_t trees;
  } rows[] = {
      {20, 4},  // the whole 2 × 2 stand lies in its reach
      {21, 0},  // every tree lies within 4.5 of the older camp nearby
      {22, -1}, {23, -1}, {99, -1},
  };
  // Trees held by camp 20 are not counted again for camp 21, so the stand counts once.
  for (const auto& r : rows) EXPECT_EQ(call("camp_trees", {r.id}), Variant(r.trees)) << r.id;
}

TEST_F(SessionQueries, ForestAtReportsTheReachOfAPlannedCamp) {
  auto& g = play();
  plant(g, 2, 4, 2, 3);  // tiles 42, 43
  // Far from the stand there are no tiles, nothing shared and no wood.
  const Dictionary far = call("forest_at", {17.0, 17.0});
  EXPECT_EQ(ints(far["tiles"]).size(), 0u);
  EXPECT_EQ(ints(far["shared"]).size(), 0u);
  EXPECT_EQ(far["wood"], Variant(0.0));

  // Both planted tiles, 42 and 43, lie in reach of a camp at (3, 3).
  Dictionary near = call("forest_at", {3.0, 3.0});
  EXPECT_EQ(ints(near["tiles"]), (std::vector<int64_t>{42, 43}));
  EXPECT_GT(double(near["wood"]), 0.0);

  // The trees an existing camp works count as shared.
  g.world.buildings.insert(30, fx::building(30, 0, "woodcutter", 1, 1));
  near = call("forest_at", {3.0, 3.0});
  EXPECT_EQ(ints(near["tiles"]).size(), 0u);
  EXPECT_EQ(ints(near["shared"]), (std::vector<int64_t>{42, 43}));
  EXPECT_EQ(near["wood"], Variant(0.0));

  g.world.buildings.remove(30);
  // With the camp gone and depletion off, the wood reading is unlimited (infinity).
  g.world.settings.depletion = core::sim::depletion::Depletion::off;
  EXPECT_EQ(double(Dictionary(call("forest_at", {3.0, 3.0}))["wood"]), INF);
}

TEST_F(SessionQueries, MapCellsAreFlooredAndOutsideIsRejected) {
  auto& g = play();
  auto& w = g.world;
  ASSERT_EQ(w.map.w, 20u);
  // Row-major again: (x 0, z 3) is index 60 and (x 19, z 0) is index 19.
  w.map.tiles[3 * 20 + 0] = data::map::terrain::TILE_DEEP_WATER;   // (0, 3)
  w.map.tiles[0 * 20 + 19] = data::map::terrain::TILE_DEEP_WATER;  // the last column
  w.territory.assign(20 * 20, 0);
  // Territory holds slot + 1, with 0 meaning unowned, so 3 at (6, 5) reads back as owner 2.
  w.territory[5 * 20 + 6] = 3;  // Cy's (slot 2)
  const struct {
    double x, z;
    bool deep;
    int64_t owner;
  } rows[] = {
      {0.5, 3.9, true, -1}, {-0.5, 3, false, -1},  {19.99, 0, true, -1},         {20, 0, false, -1},
      {6.7, 5.2, false, 2}, {NaN, 3, false, -1},   {0, NaN, false, -1},          {INF, 0, false, -1},
      {-INF, 0, false, -1}, {1e300, 0, false, -1}, {4294967296.5, 0, false, -1},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(call("deep_water", {r.x, r.z}), Variant(r.deep)) << r.x << "," << r.z;
    EXPECT_EQ(call("territory_owner", {r.x, r.z}), Variant(r.owner)) << r.x << "," << r.z;
  }
}

TEST_F(SessionQueries, BubblesAndDrawnPositionsAtTheSessionClock) {
  auto& g = play();
  g.world.units.insert(1, fx::unit(1, 0, "citizen", 5, 6));
  g.world.units.insert(2, fx::unit(2, 0, "citizen", 7, 8));
  // Bubble "Gone" belongs to unit 2, removed below; "Over" has already expired at 100000.
  g.bubbles.push_back(gs::Bubble{.text = "Hail", .expiry = 102000, .unit = 1});
  g.bubbles.push_back(gs::Bubble{.text = "Gone", .expiry = 103000, .unit = 2});
  g.bubbles.push_back(gs::Bubble{.text = "Over", .expiry = 100000, .unit = 1});
  g.world.units.remove(2);
  // The clock moves to 100500, so "Hail" has (102000 − 100500) / 1000 = 1.5 seconds left.
  f.advance(500);
  const Array bubbles = call("bubbles");
  ASSERT_EQ(bubbles.size(), 1);
  const Dictionary b = bubbles[0];
  EXPECT_EQ(keys_of(b), (std::vector<std::string>{"unit", "text", "left"}));
  EXPECT_EQ(b["unit"], Variant(int64_t(1)));
  EXPECT_EQ(b["left"], Variant(1.5));
  // Reading bubbles filters out expired ones and those on missing units without pruning the stored
  // list.
  EXPECT_EQ(g.bubbles.size(), 3u) << "the session drops its bubbles itself";

  // Unit 1 was placed at (5, 6); a unit the mirror no longer has reads nil.
  EXPECT_EQ(call("render_pos", {1}), Variant(Vector2(5, 6)));
  EXPECT_EQ(call("render_pos", {2}).get_type(), Variant::NIL);
}

TEST_F(SessionQueries, DrainsHandTheirQueuesOverOnce) {
  auto& g = play();
  g.camera_request = gs::Point{4, 5};
  g.play("click");
  g.battle_sound(protocol::ClientEvent(GameEvent(ev::Boom{.x = 1, .z = 2, .size = 3})));
  g.effects.push_back(GameEvent(ev::Death{.id = 9, .type = "citizen", .x = 1, .z = 1}));
  g.missiles.push_back(GameEvent(ev::Nuke{.owner = 1, .x = 2, .z = 2, .radius = 9}));

  // The camera request is handed over once, then cleared.
  EXPECT_EQ(call("take_camera_request"), Variant(Vector2(4, 5)));
  EXPECT_EQ(call("take_camera_request").get_type(), Variant::NIL);

  // Sounds keep their queue order: the named "click" first, then the battle event as its event
  // dictionary under "battle".
  const Array sounds = call("take_sounds");
  ASSERT_EQ(sounds.size(), 2);
  EXPECT_EQ(keys_of(sounds[0]), (std::vector<std::string>{"id"}));
  EXPECT_EQ(Dictionary(sounds[0])["id"], Variant("click"));
  const Dictionary battle = Dictionary(sounds[1])["battle"];
  EXPECT_EQ(battle["e"], Variant("boom"));
  EXPECT_EQ(battle["size"], Variant(3.0));

  const Array fx_events = call("take_fx");
  ASSERT_EQ(fx_events.size(), 1);
  EXPECT_EQ(Dictionary(fx_events[0])["e"], Variant("death"));
  const Array missiles = call("take_missile_fx");
  ASSERT_EQ(missiles.size(), 1);
  EXPECT_EQ(Dictionary(missiles[0])["e"], Variant("nuke"));
  // A second take of each queue is empty, because the first take emptied it.
  for (const char* m : {"take_sounds", "take_fx", "take_missile_fx"})
    EXPECT_EQ(Array(call(m)).size(), 0) << m;

  // The focus set through the script entry shows up in the next state read.
  call("set_camera_focus", {12.5, 3.0});
  const Dictionary focus = state()["cameraFocus"];
  EXPECT_EQ(focus["x"], Variant(12.5));
  EXPECT_EQ(focus["z"], Variant(3.0));
}

// ---------------------------------------------------------------- summary

TEST_F(SessionQueries, WorldInfoCarriesTheCountersAndTheEnd) {
  auto& g = play();
  Dictionary info = call("world_info");
  EXPECT_EQ(keys_of(info), (std::vector<std::string>{"you", "tick", "tickRate", "mapW", "mapH", "armageddon",
                                                     "over", "settings", "versions"}));
  EXPECT_EQ(info["mapW"], Variant(int64_t(20)));
  // The tick rate reads as a float even though the counters beside it are integers.
  EXPECT_EQ(info["tickRate"], Variant(10.0));
  EXPECT_EQ(info["over"].get_type(), Variant::NIL);
  EXPECT_EQ(info["settings"].get_type(), Variant::DICTIONARY);
  const Dictionary versions = info["versions"];
  EXPECT_EQ(keys_of(versions),
            (std::vector<std::string>{"world", "buildings", "diplo", "groups", "met", "countries", "players",
                                      "opinions", "nodes", "territory", "vision", "roads", "tiles"}));
  // Each snapshot applied bumps the world version by one, so two snapshots give world + 2.
  const int64_t world = versions["world"];
  g.world.apply(protocol::Snapshot{.tick = 1}, 100000);
  g.world.apply(protocol::Snapshot{.tick = 2}, 100100);
  EXPECT_EQ(Dictionary(Dictionary(call("world_info"))["versions"])["world"], Variant(world + 2));

  // winners is nil when the game-over record names only a winning team.
  g.world.game_over = protocol::GameOver{.winner_team = 1, .reason = "conquest"};
  const Dictionary over = Dictionary(call("world_info"))["over"];
  EXPECT_EQ(keys_of(over), (std::vector<std::string>{"reason", "winnerTeam", "winners"}));
  EXPECT_EQ(over["winnerTeam"], Variant(int64_t(1)));
  EXPECT_EQ(over["winners"].get_type(), Variant::NIL);
}

TEST_F(SessionQueries, OwnStateHasEveryKeyAndResourcesReadByPosition) {
  auto& g = play();
  // With no self state, all six resources read 0 and me reads nil.
  g.world.self_state.reset();
  Dictionary res = call("resources");
  EXPECT_EQ(keys_of(res),
            (std::vector<std::string>{"food", "timber", "metal", "oil", "wealth", "knowledge"}));
  for (const char* k : {"food", "knowledge"}) EXPECT_EQ(res[k], Variant(0.0)) << k;
  EXPECT_EQ(call("me").get_type(), Variant::NIL);

  // Only four values are given, filling food through oil in that order; the missing wealth and
  // knowledge read NaN, not 0.
  g.world.self_state = protocol::SelfState{.res = {1, 2, 3, 4}};
  res = call("resources");
  EXPECT_EQ(res["oil"], Variant(4.0));
  EXPECT_TRUE(std::isnan(double(res["wealth"])));
  EXPECT_TRUE(std::isnan(double(res["knowledge"])));

  const std::vector<std::string> keys = keys_of(call("me"));
  // The first 14 keys are always filled; the remaining 18 are optional and read nil at their
  // defaults.
  ASSERT_EQ(keys.size(), 32u);
  const std::vector<std::string> optionals{"holds",   "missiles", "ap",     "upkeep", "starving", "policy",
                                           "held",    "subj",     "civ",    "jail",   "rumours",  "reports",
                                           "embargo", "met",      "groups", "techs",  "rare",     "wonders"};
  EXPECT_EQ(std::vector<std::string>(keys.begin() + 14, keys.end()), optionals);
  const Dictionary me = call("me");
  for (const std::string& k : optionals) EXPECT_EQ(me[String(k.c_str())].get_type(), Variant::NIL) << k;
  EXPECT_EQ(me["popCap"].get_type(), Variant::FLOAT);
  EXPECT_EQ(me["alive"], Variant(true));
}

TEST_F(SessionQueries, SelfPlayerReadsTheViewersRecord) {
  auto& g = play();
  // The fixture gives the viewer a player record; clearing it below makes self_player nil.
  ASSERT_TRUE(g.world.me_player);
  auto& p = *g.world.me_player;
  p.missile_stock = {2, 1};
  p.techs.insert("writing");
  const Dictionary d = call("self_player");
  EXPECT_EQ(keys_of(d),
            (std::vector<std::string>{"index", "nation", "age", "agePace", "researchInflation", "pop",
                                      "cityCount", "techs", "researching", "rareHeld", "missileStock",
                                      "popCap", "cityLimit", "farmsPerCity", "mods"}));
  EXPECT_EQ(d["nation"], Variant("italians"));
  EXPECT_EQ(d["popCap"], Variant(p.pop_cap()));
  // The missile stock reads back as an Array of floats.
  EXPECT_EQ(d["missileStock"], Variant(arr({2.0, 1.0})));
  EXPECT_EQ(d["techs"].get_type(), Variant::PACKED_STRING_ARRAY);
  EXPECT_EQ(keys_of(d["mods"]), (std::vector<std::string>{"supplyRadius", "supplyHeal"}));
  g.world.me_player.reset();
  EXPECT_EQ(call("self_player").get_type(), Variant::NIL);
}

TEST_F(SessionQueries, RelationsFollowTheMatrixThenTheTeams) {
  auto& g = play();
  // Moving Bo onto team 0 puts Ann and Bo on one team, which the team fallback below relies on.
  auto& w = g.world;  // teams: Ann 0, Bo 1, Cy 2, the rising 3
  w.players[1].info.team = 0;
  const auto rel = [&](int a, int b) { return int64_t(call("relation", {a, b})); };
  const auto pred = [&](const char* m, int a, int b) { return bool(call(m, {a, b})); };

  // With no matrix, relations fall back to teams: one team gives 2, different teams 0. Two slots
  // both past the player list also give 2, while one past gives 0.
  w.relations.reset();
  EXPECT_EQ(rel(0, 1), 2) << "one team";
  EXPECT_EQ(rel(0, 2), 0) << "two teams";
  EXPECT_EQ(rel(5, 6), 2) << "both beyond the list";
  EXPECT_EQ(rel(0, 6), 0) << "one beyond";
  EXPECT_FALSE(pred("is_enemy", 0, 2));

  // A 4 × 4 matrix read as row a, column b: Ann→Cy is 1 (enemy) and Ann→Bo is 2 (ally). Codes 1
  // and 2 line up with is_enemy and is_ally in the rows, and 0 with is_peace.
  w.relations = std::vector<std::uint8_t>(16, 0);
  (*w.relations)[0 * 4 + 2] = 1;
  (*w.relations)[0 * 4 + 1] = 2;
  const struct {
    int a, b;
    int64_t relation;
    bool ally, enemy, peace;
  } rows[] = {
      {3, 3, 0, true, false, false}, {-1, -1, 0, true, false, false}, {0, 2, 1, false, true, false},
      {0, 1, 2, true, false, false}, {2, 0, 0, false, false, true},   {-1, 2, 0, false, false, false},
      {0, 9, 0, false, false, true}, {9, 8, 2, true, false, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.a) + "," + std::to_string(r.b));
    EXPECT_EQ(rel(r.a, r.b), r.relation);
    EXPECT_EQ(pred("is_ally", r.a, r.b), r.ally);
    EXPECT_EQ(pred("is_enemy", r.a, r.b), r.enemy);
    EXPECT_EQ(pred("is_peace", r.a, r.b), r.peace);
  }
  w.relations->resize(10);  // shorter than 4 × 4
  // (3, 1) would be index 13, past the 10 stored, and reads 255; (2, 1) is index 9, inside, and
  // reads its 0.
  EXPECT_EQ(rel(3, 1), 255);
  EXPECT_EQ(rel(2, 1), 0);

  // A slot beyond 32 bits never reaches the method.
  host.clear_messages();
  // 2³¹ does not fit the method's 32-bit slot, so the binding rejects it and returns 0, logging
  // one library-origin message.
  const et::CallResult r = host.call(s.ptr(), "relation", {int64_t(1) << 31, 0});
  EXPECT_EQ(r.value, Variant(int64_t(0)));
  EXPECT_EQ(host.count(et::Origin::library), 1u);
}

TEST_F(SessionQueries, NamesColoursAndTheNationList) {
  auto& w = play().world;
  // Copies of Bo's record fill indices 4 to 7, giving eight players.
  for (std::int32_t i = 4; i < 8; ++i) {
    w.players.push_back(w.players[1]);
    w.players.back().info.index = i;
  }
  ASSERT_EQ(w.players.size(), 8u);
  // An unknown nation's name starts lower or upper case according to the bool argument.
  EXPECT_EQ(call("country_name", {40, false}), Variant("an unknown nation"));
  EXPECT_EQ(call("country_name", {40, true}), Variant("An unknown nation"));
  EXPECT_EQ(call("country_name", {2, true}), Variant("The Cyrenian Republic"));
  EXPECT_EQ(call("player_color", {1}), Variant("#bb0000"));
  // Slots past the list or negative get the default grey.
  EXPECT_EQ(call("player_color", {8}), Variant("#999999"));
  EXPECT_EQ(call("player_color", {-1}), Variant("#999999"));
  // With no viewer slot, unknown nations read "Player N" with N = index + 1, so 40 gives "Player
  // 41".
  w.me = -1;
  EXPECT_EQ(call("country_name", {40, false}), Variant("Player 41"));
  EXPECT_EQ(call("has_met", {5}), Variant(true)) << "an onlooker has met everyone";

  // The rising in slot 3: listed once born, then while alive.
  auto& rising = w.players[3].info;
  // A rising slot is listed only while both born and alive; the dead regular nation in slot 2
  // stays listed.
  rising.slot = true;
  rising.born = false;
  EXPECT_EQ(call("listed", {3}), Variant(false));
  rising.born = true;
  EXPECT_EQ(call("listed", {3}), Variant(true));
  w.players[3].alive = false;
  EXPECT_EQ(call("listed", {3}), Variant(false));
  w.players[2].alive = false;
  EXPECT_EQ(call("listed", {2}), Variant(true)) << "a nation stays listed";
  EXPECT_EQ(call("listed", {8}), Variant(false));
  // nations gives 7 of the 8 records, one fewer than players, in line with slot 3 being unlisted.
  EXPECT_EQ(Array(call("nations")).size(), 7);
  EXPECT_EQ(Array(call("players")).size(), 8);
}

TEST_F(SessionQueries, GroupsAndMetInTheMirrorsOrder) {
  auto& g = play();
  // Inserted 5 before 2; groups keeps that order, not sorted ids.
  g.world.groups.insert_or_assign(5u, core::net::client_world::CGroup{.id = 5, .num = 3, .guard = 77});
  g.world.groups.insert_or_assign(2u, core::net::client_world::CGroup{.id = 2, .num = 1, .guard = 0});
  const Dictionary groups = call("groups");
  EXPECT_EQ(groups.keys(), arr({int64_t(5), int64_t(2)}));
  const Dictionary five = groups[int64_t(5)];
  EXPECT_EQ(keys_of(five), (std::vector<std::string>{"id", "num", "guard"}));
  // num reads back as a float, while guard stays an integer id.
  EXPECT_EQ(five["num"], Variant(3.0));
  EXPECT_EQ(five["guard"], Variant(int64_t(77)));
  g.world.met.clear();
  g.world.met.insert(2);
  g.world.met.insert(1);
  // met keeps insertion order too: 2 then 1.
  EXPECT_EQ(ints(call("met")), (std::vector<int64_t>{2, 1}));
}

}  // namespace
}  // namespace session_queries_test
