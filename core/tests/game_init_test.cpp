// The match-start record: what a viewer is shown of the nodes, the public
// record of every player, and the strict reading of the record.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "core/src/match_/match.hpp"
#include "core/src/net/protocol.hpp"
#include "core/src/net/snapshot.hpp"
#include "core/src/sim/player_setup.hpp"

namespace game_init_test {

namespace {

namespace game = core::sim::game;
namespace mm = core::match_::match;
namespace protocol = core::net::protocol;
namespace terrain = data::map::terrain;
using core::sim::player::AiLevel;

// Builds settings for n seats on a tiny map with seed 5. Seat i is named "P" plus i and sits alone
// on team i. Only seat 1 is a hard AI. A missing rebellions value leaves that setting unset rather
// than choosing one.
game::GameSettings seats(std::size_t n, std::optional<game::Rebellions> rebellions = std::nullopt) {
  game::GameSettings s;
  s.seed = 5;
  s.map_size = terrain::MapSize::tiny;
  s.rebellions = rebellions;
  for (std::size_t i = 0; i < n; ++i) {
    core::sim::player::PlayerSetup seat;
    seat.name = "P" + std::to_string(i);
    seat.team = static_cast<std::int32_t>(i);
    if (i == 1) seat.ai = AiLevel::hard;
    s.players.push_back(seat);
  }
  return s;
}

// Match::try_new yields either a Match or the text of a refusal. A refusal is logged as a
// non-fatal failure, and then std::get throws std::bad_variant_access, so the calling test stops
// instead of running on without a match.
mm::Match make(game::GameSettings s) {
  auto made = mm::Match::try_new(std::move(s), std::nullopt);
  if (auto* refused = std::get_if<std::string>(&made)) ADD_FAILURE() << *refused;
  return std::move(std::get<mm::Match>(made));
}

// Counts the sent nodes whose wire kind equals the oil enum's integer value; each comparison adds
// 0 or 1.
std::size_t oil_nodes(const protocol::GameInit& init) {
  std::size_t n = 0;
  for (const auto& node : init.nodes) n += node.kind == static_cast<std::int32_t>(terrain::NodeKind::oil);
  return n;
}

// Hiding depends on the viewer's own record. Player 0, alive and below age 6, sees no oil. Age 6,
// a dead player 0, viewer -1 and the out-of-range viewer 7 all see every oil node, and viewer 7
// does so even with player 0 at age 1.
TEST(GameInit, OilIsHiddenFromALivingViewerBelowTheIndustrialAge) {
  mm::Match m = make(seats(2, game::Rebellions::off));
  std::size_t oil = 0;
  // The reference count comes from the game's own node list. It must be nonzero, or a hidden
  // result and a shown one would look the same.
  for (const auto id : m.game.nodes) oil += m.game.n(id).node_kind == terrain::NodeKind::oil;
  ASSERT_GT(oil, 0u);
  const struct {
    std::int32_t viewer;
    double age;
    bool alive;
    bool shown;
  } cases[] = {
      {0, 5, true, false}, {0, 6, true, true}, {0, 5, false, true}, {-1, 5, true, true}, {7, 1, true, true}};
  for (const auto& c : cases) {
    // Player 0 is changed in place; every case sets both age and alive, so nothing carries over
    // from the case before.
    m.game.players[0].age = c.age;
    m.game.players[0].alive = c.alive;
    const protocol::GameInit init = m.init(c.viewer);
    EXPECT_EQ(oil_nodes(init), c.shown ? oil : 0u) << c.viewer << " " << c.age << " " << c.alive;
    // Besides the nodes, the record echoes the viewer as `you` and carries a tick rate of 10 and a
    // snapshot every tick, whoever views.
    EXPECT_EQ(init.you, c.viewer);
    EXPECT_EQ(init.tick_rate, 10);
    EXPECT_EQ(init.snapshot_every, 1);
  }
}

TEST(GameInit, NodePositionsSaturateTowardZero) {
  mm::Match m = make(seats(2, game::Rebellions::off));
  const std::uint32_t id = m.game.nodes.at(0);
  auto& node = m.game.nm(id);
  // Making the node metal keeps it clear of the oil rule, so it stays first in the sent list and
  // its id can be matched.
  node.node_kind = terrain::NodeKind::metal;
  // Positions are truncated toward zero and clamped to the int32 range. 12.9 gives 12, -0.5 gives
  // 0, -7.9 gives -7, 1e12 gives 2147483647, -1e300 gives the int32 minimum (written as
  // -2147483647 - 1 because 2147483648 does not fit an int), a NaN size gives 0 and 2.5 gives 2.
  const struct {
    double tx, tz, size;
    std::int32_t want_tx, want_tz, want_size;
  } cases[] = {{12.9, -0.5, 3, 12, 0, 3},
               {-7.9, 1e12, std::nan(""), -7, 2147483647, 0},
               {-1e300, 0, 2.5, -2147483647 - 1, 0, 2}};
  for (const auto& c : cases) {
    node.tx = c.tx;
    node.tz = c.tz;
    node.size = c.size;
    const protocol::NodeInfo got = m.init(-1).nodes.at(0);
    EXPECT_EQ(got.id, id);
    EXPECT_EQ(std::tuple(got.tx, got.tz, got.size), std::tuple(c.want_tx, c.want_tz, c.want_size)) << c.tx;
  }
}

// With rebellions on, hidden rebel slots are appended after the three seats. public_info gives
// each player's public form, in which flags appear only when true and links only when set.
TEST(PublicInfo, FlagsOnlyAsTrueAndLinksOnlyWhenSet) {
  mm::Match m = make(seats(3, game::Rebellions::on));
  const auto& players = m.game.players;
  ASSERT_GT(players.size(), 3u);  // the hidden rebel slots follow the seats
  const protocol::PublicPlayerInfo human = core::net::snapshot::public_info(players[0]);
  EXPECT_FALSE(human.ai);
  // A human seat has no reserve slot, birth, movement, rebel link or recognitions, so each of
  // these converts to false.
  EXPECT_FALSE(human.slot || human.born || human.movement || human.rebel_of || human.recognized_by);
  EXPECT_EQ(human.people, players[0].people);
  EXPECT_EQ(human.country, players[0].country.country);
  EXPECT_EQ(core::net::snapshot::public_info(players[1]).ai, AiLevel::hard);
  for (std::size_t i = 3; i < players.size(); ++i) {
    ASSERT_TRUE(players[i].slot);
    const protocol::PublicPlayerInfo reserve = core::net::snapshot::public_info(players[i]);
    EXPECT_EQ(reserve.slot, true);
    EXPECT_FALSE(reserve.born);
  }
  // This is a copy of the first rebel slot, so the changes below leave the game's own player
  // untouched.
  core::sim::player::Player rising = players[3];
  rising.movement = true;
  rising.rebel_of = 0;
  // The public born flag follows born_at being set; any tick would do.
  rising.born_at = 40;
  rising.recognized_by = {1};
  const protocol::PublicPlayerInfo r = core::net::snapshot::public_info(rising);
  EXPECT_EQ(r.movement, true);
  EXPECT_EQ(r.rebel_of, 0);
  EXPECT_EQ(r.born, true);
  EXPECT_EQ(r.recognized_by, std::vector<std::int32_t>{1});
  // The written form: no "ai" for a human, the flags for the rising.
  std::string text;
  data::util::record::Codec<protocol::PublicPlayerInfo>::write_json(text, human);
  // A human's written record must not hold the key at all, not even with a false or null value.
  EXPECT_EQ(text.find("\"ai\""), std::string::npos);
  text.clear();
  data::util::record::Codec<protocol::PublicPlayerInfo>::write_json(text, r);
  // The search is for one exact substring, so key names, their camelCase spelling and their order
  // are all pinned.
  EXPECT_NE(text.find(R"("slot":true,"born":true,"movement":true,"rebelOf":0,"recognizedBy":[1])"),
            std::string::npos)
      << text;
}

TEST(GameInit, ReadsBackAndRefusesAsAWhole) {
  mm::Match m = make(seats(2, game::Rebellions::on));
  // The init for viewer 0 is written, read strictly and written again; equal texts mean the read
  // lost nothing and changed no order.
  const std::string text = protocol::write_json(m.init(0));
  const auto back = protocol::read_json<protocol::GameInit>(text);
  ASSERT_TRUE(back.value) << back.error;
  EXPECT_EQ(protocol::write_json(*back.value), text);
  // The map's own node list stays behind: the nodes travel apart, filtered.
  terrain::SerializedMap form = terrain::serialize_map(m.game.map);
  // The packed map in the init carries no nodes, so it is compared against the map's serialized
  // form with its node list emptied.
  form.nodes.clear();
  EXPECT_EQ(terrain::serialize_map(core::net::mapcodec::unpack_map(back.value->map)), form);

  const nlohmann::json whole = nlohmann::json::parse(text);
  // Despite its name, this returns the whole read result, accepted or not, by reading the changed
  // JSON back as text.
  const auto refused = [](const nlohmann::json& j) {
    return protocol::read_json<protocol::GameInit>(j.dump());
  };
  nlohmann::json odd = whole;
  // Node tuples hold six integers with the kind second; the kinds 5 and -1 are read back unchanged
  // as integers.
  odd["nodes"] = nlohmann::json::parse("[[1,5,0,0,1,99],[2,-1,0,0,1,-1]]");
  const auto kinds = refused(odd);
  ASSERT_TRUE(kinds.value) << kinds.error;
  EXPECT_EQ(kinds.value->nodes.at(0).kind, 5);
  EXPECT_EQ(kinds.value->nodes.at(1).kind, -1);

  // Each entry changes one place in a copy of the valid record, and that single bad spot must
  // refuse the whole record.
  const struct {
    std::string what;
    std::function<void(nlohmann::json&)> change;
    std::string error;
  } bad[] = {
      {"no the", [](nlohmann::json& j) { j["players"][1].erase("the"); }, "missing field `the`"},
      {"no snapshotEvery", [](nlohmann::json& j) { j.erase("snapshotEvery"); },
       "missing field `snapshotEvery`"},
      {"five in a tuple", [](nlohmann::json& j) { j["nodes"] = nlohmann::json::parse("[[1,0,0,0,1]]"); },
       "invalid length 5, expected a tuple of size 6"},
      {"seven in a tuple",
       [](nlohmann::json& j) { j["nodes"] = nlohmann::json::parse("[[1,0,0,0,1,-1,0]]"); },
       "trailing characters"},
      {"a float in a tuple",
       [](nlohmann::json& j) { j["nodes"] = nlohmann::json::parse("[[1,0,0.5,0,1,-1]]"); },
       "invalid type: floating point `0.5`, expected i32"},
      {"a negative id", [](nlohmann::json& j) { j["nodes"] = nlohmann::json::parse("[[-1,0,0,0,1,-1]]"); },
       "invalid value: integer `-1`, expected u32"},
      {"a map too large", [](nlohmann::json& j) { j["map"]["w"] = 100000; },
       "packed map too large: 100000 x "},
  };
  for (const auto& b : bad) {
    nlohmann::json j = whole;
    b.change(j);
    const auto read = refused(j);
    EXPECT_FALSE(read.value) << b.what;
    // rfind at position 0 can only match at the start, so this is a prefix test on the error text.
    EXPECT_EQ(read.error.rfind(b.error, 0), 0u) << b.what << ": " << read.error;
  }
}

// A full snapshot drops the effects of moments past but keeps chat lines.
TEST(Snapshots, AFullSnapshotKeepsChatLines) {
  mm::Match m = make(seats(2, game::Rebellions::off));
  core::net::snapshot::SnapshotView& view = m.view(0);
  const protocol::ChatEvent line =
      protocol::chat::Chat{.from = "Ann", .text = "hi", .color = {}, .channel = {}};
  // The Shot is queued first, so the chat line must move from second place to first in the
  // snapshot's event list.
  view.pending.emplace_back(core::sim::commands::GameEvent{core::sim::commands::ev::Shot{}});
  view.pending.emplace_back(line);
  const protocol::Snapshot full = m.snapshot(0, true);
  // ev is optional; it must still be present when the only event left is a chat line.
  ASSERT_TRUE(full.ev);
  ASSERT_EQ(full.ev->size(), 1u);
  EXPECT_EQ(std::get<protocol::ChatEvent>(full.ev->at(0)), line);
}

}  // namespace

}  // namespace game_init_test
