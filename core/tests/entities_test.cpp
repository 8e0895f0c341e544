// The entity store and its saved form, resource nodes, orders with their id
// renumbering, the shared crossing memo and guard posts.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/src/sim/behavior.hpp"
#include "core/src/sim/entities.hpp"
#include "core/src/sim/raft.hpp"
#include "core/src/state/codec.hpp"
#include "data/src/util/record_msgpack.hpp"
#include "data/tests/msgpack_bytes.hpp"
#include "data/tests/round_trip.hpp"

namespace entities_test {

namespace {

using testing_round_trip::round_trip;

namespace ents = core::sim::entities;
namespace ok = core::sim::entities::order_kind;
namespace codec = core::state::codec;
namespace mp = data::util::msgpack;
namespace rec = data::util::record;
using data::map::terrain::MapNode;
using data::map::terrain::NodeKind;
using testing_bytes::build;
using testing_bytes::Bytes;
using testing_bytes::hex;
using testing_bytes::str_hex;

using testing_bytes::error_of;

// A node taken from a default map node, used to fill store slots.
ents::Entity node_entity(std::uint32_t id) {
  return std::make_unique<ents::ResourceNode>(ents::ResourceNode::from_map(id, MapNode{}));
}

// rare defaults to none. The rest is copied into the map node as given.
MapNode map_node(NodeKind kind, std::optional<double> rich, double tx, double tz, double size,
                 std::optional<std::string> rare = std::nullopt) {
  MapNode n;
  n.kind = kind;
  n.rare = std::move(rare);
  n.rich = rich;
  n.tx = tx;
  n.tz = tz;
  n.size = size;
  return n;
}

// A resource node with every field in its saved form, for building inputs.
void write_node(mp::Writer& w, std::uint32_t id) {
  // Writes the full saved record, so a bad-input case only differs where it means to.
  rec::write(w, ents::ResourceNode::from_map(id, MapNode{}));
}

TEST(EntityStore, KeepsEachEntityInTheSlotOfItsId) {
  ents::Entities store;
  for (std::uint32_t id : {1, 2, 5}) store.set(id, node_entity(id));
  // Slots run from 0 to the highest id: ids 1, 2 and 5 need six slots, of which three are live.
  EXPECT_EQ(store.slot_count(), 6u);
  EXPECT_EQ(store.live_count(), 3u);
  const Bytes bytes = rec::to_msgpack(store);
  // Only live entities are saved: 0x93 is an array of three. Each one is a one-entry map from its
  // kind name to its record.
  EXPECT_EQ(bytes[0], 0x93);
  EXPECT_EQ(hex(Bytes(bytes.begin() + 1, bytes.begin() + 7)), "81" + str_hex("Node"));

  const auto back = rec::from_msgpack<ents::Entities>(bytes);
  EXPECT_EQ(back.slot_count(), 6u);
  EXPECT_EQ(back.live_count(), 3u);
  // Reading places each entity back by its id, so the gaps at 0, 3 and 4 come back empty.
  for (std::uint32_t id : {0, 3, 4}) EXPECT_EQ(back.get(id), nullptr) << id;
  EXPECT_EQ(back.node(5), store.node(5));
  // The reread store writes the same bytes as the original.
  EXPECT_EQ(rec::to_msgpack(back), bytes);

  EXPECT_EQ(rec::to_msgpack(ents::Entities{}), Bytes{0x90});
  const auto empty = rec::from_msgpack<ents::Entities>(Bytes{0x90});
  EXPECT_EQ(empty.slot_count(), 0u);
  EXPECT_EQ(empty.live_count(), 0u);

  // Two entities with one id: the later wins and counts once.
  const Bytes twice = build([](mp::Writer& w) {
    w.array(2);
    for (double rich : {2.0, 7.0}) {
      auto n = ents::ResourceNode::from_map(4, map_node(NodeKind::metal, rich, 0, 0, 0));
      w.map(1);
      w.str("Node");
      rec::write(w, n);
    }
  });
  const auto one = rec::from_msgpack<ents::Entities>(twice);
  EXPECT_EQ(one.live_count(), 1u);
  EXPECT_EQ(one.node(4).rich, 7.0);
}

TEST(EntityStore, SetGrowsAndReplacesAndRemoveEmpties) {
  ents::Entities store;
  store.set(100000, node_entity(100000));
  // Setting a far id grows the slots to cover it, leaving every lower slot empty.
  EXPECT_EQ(store.slot_count(), 100001u);
  EXPECT_EQ(store.live_count(), 1u);
  EXPECT_EQ(store.get(99999), nullptr);
  // Replacing a node with a unit at the same id keeps the live count at 1. Typed finds then see
  // only the unit.
  store.set(100000, std::make_unique<ents::Unit>(ents::Unit{.id = 100000}));
  EXPECT_EQ(store.live_count(), 1u);
  EXPECT_NE(store.find_unit(100000), nullptr);
  EXPECT_EQ(store.find_node(100000), nullptr);
  // remove reports true only when the slot held an entity. An id beyond the slots gives false
  // rather than failing.
  EXPECT_TRUE(store.remove(100000));
  EXPECT_FALSE(store.remove(100000));
  EXPECT_FALSE(store.remove(7000000));
  EXPECT_EQ(store.live_count(), 0u);
  EXPECT_EQ(store.slot_count(), 100001u);  // slots never shrink
}

TEST(EntityStore, TypedLookupsNameWhatIsMissing) {
  ents::Entities store;
  store.set(1, node_entity(1));
  store.set(2, std::make_unique<ents::Unit>(ents::Unit{.id = 2}));
  store.set(3, std::make_unique<ents::Building>(ents::Building{.id = 3}));
  EXPECT_EQ(store.unit(2).id, 2u);
  EXPECT_EQ(store.building(3).id, 3u);
  EXPECT_EQ(store.node(1).id, 1u);
  struct Case {
    std::function<void()> look;
    const char* text;
  };
  // Each typed lookup throws data::util::Fatal naming the kind and id. This happens when the slot
  // holds another kind, is empty, or lies beyond the store.
  const std::vector<Case> cases = {
      {[&] { store.unit(1); }, "no unit 1"},       {[&] { store.building(2); }, "no building 2"},
      {[&] { store.node(3); }, "no node 3"},       {[&] { store.unit(0); }, "no unit 0"},
      {[&] { store.node(4000); }, "no node 4000"},
  };
  for (const auto& c : cases) {
    try {
      c.look();
      ADD_FAILURE() << c.text;
    } catch (const data::util::Fatal& e) {
      EXPECT_EQ(std::string(e.what()), c.text);
    }
  }
}

TEST(EntityStore, RefusesBadInput) {
  struct Case {
    const char* what;
    std::function<void(mp::Writer&)> input;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"bare variant name",
       [](mp::Writer& w) {
         w.array(1);
         w.str("Node");
       },
       "invalid type: unit variant, expected newtype variant"},
      {"two-entry entity",
       [](mp::Writer& w) {
         w.array(1);
         w.map(2);
         w.str("Node");
         write_node(w, 1);
         w.str("Unit");
         w.map(0);
       },
       "array had incorrect length, expected 2"},
      {"index past the kinds",
       [](mp::Writer& w) {
         w.array(1);
         w.map(1);
         w.uint(3);
         write_node(w, 1);
       },
       "invalid value: integer `3`, expected variant index 0 <= i < 3"},
      {"unknown kind",
       [](mp::Writer& w) {
         w.array(1);
         w.map(1);
         w.str("Tree");
         write_node(w, 1);
       },
       "unknown variant `Tree`, expected one of `Unit`, `Building`, `Node`"},
      {"a map as the store", [](mp::Writer& w) { w.map(0); }, "invalid type: map, expected a sequence"},
      {"node without low_warned",
       [](mp::Writer& w) {
         w.array(1);
         w.map(1);
         w.str("Node");
         const auto n = ents::ResourceNode::from_map(1, MapNode{});
         // A node has 18 fields. Skipping low_warned writes 17 keys, and the missing required
         // field is named.
         w.map(17);
         rec::RecordCodec<ents::ResourceNode>::each([&](auto, const auto& f) {
           if (f.key == "low_warned") return;
           w.str(f.key);
           std::decay_t<decltype(f)>::codec::write(w, n.*(f.member));
         });
       },
       "missing field `low_warned`"},
      {"node of 17 values",
       [](mp::Writer& w) {
         w.array(1);
         w.map(1);
         w.str("Node");
         // The positional form must hold exactly 18 values. These 17 are one short.
         w.array(17);
         w.uint(1);
         w.sint(-1);
         w.str("metal");
         w.nil();
         for (int i = 0; i < 5; ++i) w.f64(0);
         w.boolean(true);
         w.uint(0);
         w.array(0);
         for (int i = 0; i < 3; ++i) w.f64(1);
         w.boolean(false);
         w.nil();
       },
       "invalid length 17, expected struct ResourceNode with 18 elements"},
      {"deep nesting in a skipped value",
       [](mp::Writer& w) {
         w.array(1);
         w.map(1);
         w.str("Node");
         w.map(1);
         w.str("extra");
         // Nesting beyond 1024 levels is refused even inside an unknown key whose value would be
         // skipped.
         for (int i = 0; i < 1025; ++i) w.array(1);
         w.nil();
       },
       "depth limit exceeded"},
      {"id over the ceiling",
       [](mp::Writer& w) {
         w.array(1);
         w.map(1);
         w.str("Node");
         // Ids must stay below 4194304, the bound shown in the message.
         write_node(w, 0xfffffff0u);
       },
       "invalid value: entity id 4294967280, expected an id below 4194304"},
      {"work spots not in fours",
       [](mp::Writer& w) {
         auto n = ents::ResourceNode::from_map(1, MapNode{});
         // Work spots are flat groups of four numbers, so a length of 3 is refused.
         n.spots = std::vector<double>{1, 2, 3};
         w.array(1);
         w.map(1);
         w.str("Node");
         rec::write(w, n);
       },
       "invalid length 3, expected a list of work spots of 4 numbers each"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes in = build(c.input);
    EXPECT_EQ(error_of([&] { rec::from_msgpack<ents::Entities>(in); }), c.error);
  }
  // An entity may be given by its kind's position.
  const Bytes by_index = build([](mp::Writer& w) {
    w.array(1);
    w.map(1);
    // Kind index 2 is Node, third in the order Unit, Building, Node.
    w.uint(2);
    write_node(w, 9);
  });
  EXPECT_EQ(rec::from_msgpack<ents::Entities>(by_index).node(9).id, 9u);
}

TEST(ResourceNodes, StartFromTheMapNode) {
  struct Case {
    MapNode map;
    double size, x, z, rich;
  };
  // A size of 0 takes the kind's own size: 3 for metal, 2 for oil. The centre is the tile plus
  // half the size, so metal at (4, 7) with size 3 sits at (5.5, 8.5). A missing or 0 richness
  // reads as 1.
  const std::vector<Case> cases = {
      {map_node(NodeKind::metal, std::nullopt, 4, 7, 0), 3, 5.5, 8.5, 1},
      {map_node(NodeKind::oil, 0.0, 4, 7, 0), 2, 5, 8, 1},
      {map_node(NodeKind::fish, 2.5, 0, 1, 5), 5, 2.5, 3.5, 2.5},
  };
  for (const auto& c : cases) {
    const auto n = ents::ResourceNode::from_map(3, c.map);
    EXPECT_EQ(n.id, 3u);
    EXPECT_EQ(n.size, c.size);
    EXPECT_EQ(n.x, c.x);
    EXPECT_EQ(n.z, c.z);
    EXPECT_EQ(n.rich, c.rich);
    EXPECT_EQ(n.owner, -1);
    EXPECT_TRUE(n.alive);
    // Both left and full start at infinity.
    EXPECT_TRUE(std::isinf(n.left) && n.left == n.full);
    EXPECT_FALSE(n.spots.has_value());
    EXPECT_EQ(n.spots_ver, -1);
  }
  auto n = ents::ResourceNode::from_map(1, map_node(NodeKind::rare, std::nullopt, 0, 0, 0, "silk"));
  const std::string h = hex(rec::to_msgpack(n));
  // 0xde is a 16-bit map header, needed because a fixmap holds at most 15 entries.
  EXPECT_EQ(h.substr(0, 2), "de");  // 18 entries
  // Infinity is stored as a float64 (0xcb) for both left and full.
  EXPECT_NE(h.find(str_hex("left") + "cb7ff0000000000000" + str_hex("full") + "cb7ff0000000000000"),
            std::string::npos);
  // A node with no spots writes them as nil.
  EXPECT_NE(h.find(str_hex("spots") + "c0"), std::string::npos);
  round_trip(n);
  n.spots = std::vector<double>{1, 2, 3, 4};
  n.workers = {8, 9};
  // false selects the unnamed form, just as the order kinds loop below passes named.
  round_trip(n, false);
  // Without `rare` and `spots` a node reads with both none.
  const auto d = ents::ResourceNode::from_map(1, MapNode{});
  const Bytes lean = build([&](mp::Writer& w) {
    // 18 fields minus rare and spots leaves 16. Both read back as none, giving a node equal to d.
    w.map(16);
    rec::RecordCodec<ents::ResourceNode>::each([&](auto, const auto& f) {
      if (f.key == "rare" || f.key == "spots") return;
      w.str(f.key);
      std::decay_t<decltype(f)>::codec::write(w, d.*(f.member));
    });
  });
  EXPECT_EQ(rec::from_msgpack<ents::ResourceNode>(lean), d);
}

TEST(ResourceNodes, SpotsOfGivesOnlyACachedList) {
  ents::Entities store;
  store.set(1, node_entity(1));
  auto with_spots = ents::ResourceNode::from_map(2, MapNode{});
  with_spots.spots = std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8};
  store.set(2, std::make_unique<ents::ResourceNode>(with_spots));
  store.set(4, std::make_unique<ents::Unit>(ents::Unit{.id = 4}));
  const auto s = core::sim::behavior::spots_of(store, 2);
  EXPECT_EQ(std::vector<double>(s.begin(), s.end()), *with_spots.spots);
  // spots_of only gives a list a node already holds. A node without spots, an empty slot, a unit
  // and an id beyond the store all give an empty list.
  for (std::uint32_t id : {1, 3, 4, 5, 100000})
    EXPECT_TRUE(core::sim::behavior::spots_of(store, id).empty()) << id;
}

// ---------------------------------------------------------------- orders

TEST(Orders, NamesAndTagsFollowTheKindTable) {
  const std::vector<std::pair<std::string, std::string>> table = {
      {"Idle", "idle"},   {"Move", "move"},       {"Attack", "attack"},   {"Gather", "gather"},
      {"Build", "build"}, {"Trade", "trade"},     {"Rtb", "rtb"},         {"Follow", "follow"},
      {"Enter", "enter"}, {"Capture", "capture"}, {"Deliver", "deliver"}, {"Load", "load"},
      {"Board", "board"}, {"Ability", "ability"}, {"Smuggle", "smuggle"},
  };
  // Variant names and the lowercase tags share one index order. The count check keeps the table
  // aligned with the kinds.
  const auto& d = rec::variant_desc<ents::OrderKind>;
  ASSERT_EQ(std::variant_size_v<ents::OrderKind>, table.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(d.names[i], table[i].first);
    EXPECT_EQ(ents::ORDER_TAGS[i], table[i].second);
  }
  // t() gives the lowercase tag of the order's kind.
  EXPECT_EQ(ents::Order(ok::Load{5}).t(), "load");
  EXPECT_EQ(ents::Order(ok::Board{5}).t(), "board");
}

TEST(Orders, WriteTheirSavedForm) {
  // In a capture scope, oids are renumbered from 1 in the order they are written.
  codec::Scope capture(true);
  const ents::Order idle(ok::Idle{});
  const ents::Order gather(ok::Gather{7});
  // A kind without fields is written as its bare name. A kind with fields is a one-entry map from
  // its name to its fields.
  EXPECT_EQ(hex(rec::to_msgpack(idle)), "82" + str_hex("oid") + "01" + str_hex("kind") + str_hex("Idle"));
  // Renumbered in the order met: the gather order is the second.
  EXPECT_EQ(hex(rec::to_msgpack(gather)), "82" + str_hex("oid") + "02" + str_hex("kind") + "81" +
                                              str_hex("Gather") + "81" + str_hex("target") + "07");
  // The first 22 hex characters cover the map header, the oid key and value, and the kind key.
  // What follows is the bare kind name.
  EXPECT_EQ(hex(rec::to_msgpack(ents::Order(ok::Rtb{}))).substr(22), str_hex("Rtb"));

  // A bare move writes all 13 keys, the ten optional ones as nil.
  mp::Writer w;
  rec::write(w, ents::OrderKind{ok::Move{.x = 1.5, .z = 2}});
  mp::Reader r(w.bytes());
  ASSERT_EQ(r.enter_map("kind"), 1u);
  EXPECT_EQ(r.str(), "Move");
  ASSERT_EQ(r.enter_map("move"), 13u);
  int nils = 0;
  for (int i = 0; i < 13; ++i) {
    r.str();
    if (r.nil()) {
      ++nils;
    } else {
      r.skip();
    }
  }
  // Only x, z and attack_move carry values. The other ten are nil.
  EXPECT_EQ(nils, 10);
}

TEST(Orders, ReadKindsByTheCommonRules) {
  auto move_map = [](std::vector<std::string> keys) {
    return build([keys](mp::Writer& w) {
      w.map(1);
      w.str("Move");
      w.map(keys.size());
      for (const auto& k : keys) {
        w.str(k);
        if (k == "attack_move") {
          w.boolean(true);
        } else {
          w.f64(3);
        }
      }
    });
  };
  // Keys left out take their defaults. Only x is required, as the "no x" case shows.
  const auto lean = rec::from_msgpack<ents::OrderKind>(move_map({"x", "z", "attack_move"}));
  const auto& m = std::get<ok::Move>(lean);
  EXPECT_EQ(m.x, 3);
  EXPECT_TRUE(m.attack_move);
  EXPECT_FALSE(m.memo);
  EXPECT_FALSE(m.then.has_value());

  struct Case {
    const char* what;
    Bytes in;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"no x", move_map({"z", "attack_move"}), "missing field `x`"},
      {"12 values", build([](mp::Writer& w) {
         w.map(1);
         w.str("Move");
         w.array(12);
         w.f64(1);
         w.f64(2);
         w.boolean(false);
         for (int i = 0; i < 9; ++i) w.nil();
       }),
       "invalid length 12, expected struct variant OrderKind::Move with 13 elements"},
      {"index 15", build([](mp::Writer& w) { w.uint(15); }),
       "invalid value: integer `15`, expected variant index 0 <= i < 15"},
      {"struct kind by bare name", build([](mp::Writer& w) { w.str("Gather"); }),
       "invalid type: unit variant, expected struct variant OrderKind::Gather"},
      {"unknown name", build([](mp::Writer& w) { w.str("Dance"); }),
       "unknown variant `Dance`, expected one of `Idle`, `Move`, `Attack`, `Gather`, `Build`, `Trade`, "
       "`Rtb`, "
       "`Follow`, `Enter`, `Capture`, `Deliver`, `Load`, `Board`, `Ability`, `Smuggle`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(error_of([&] { rec::from_msgpack<ents::OrderKind>(c.in); }), c.error);
  }
  // 0x06 is kind index 6, Rtb in the table order.
  EXPECT_TRUE(std::holds_alternative<ok::Rtb>(rec::from_msgpack<ents::OrderKind>(Bytes{0x06})));
  // A kind without fields is also accepted as a one-entry map to nil.
  EXPECT_TRUE(std::holds_alternative<ok::Idle>(rec::from_msgpack<ents::OrderKind>(build([](mp::Writer& w) {
    w.map(1);
    w.str("Idle");
    w.nil();
  }))));
  EXPECT_EQ(error_of([] {
              rec::from_msgpack<ents::Order>(Bytes{0x91, 0x01});
            }),
            "invalid length 1, expected struct Order with 2 elements");

  // Every kind with its fields set reads back as written, in both forms.
  const std::vector<ents::OrderKind> kinds = {
      ok::Move{.x = 1,
               .z = 2,
               .attack_move = true,
               .speed = 0.5,
               .explore = true,
               .face = 1.25,
               .scramble = false,
               .fid = 3,
               .arrive = 90,
               .raft = true,
               .cross = ents::Crossing{1, 2, 3, 4},
               .then = 44},
      ok::Attack{.target = 5, .auto_ = true, .ox = 1, .oz = 2, .leaflets = false},
      ok::Trade{.market = 1, .dest = 2, .leg = 1, .since = 3, .wait = std::nullopt},
      ok::Follow{.target = 9, .auto_ = true, .speed = 2},
      ok::Ability{.ability = data::data::types::AbilityId::bribe, .target = 4},
      ok::Smuggle{.target = 8, .home = true},
      ok::Deliver{6},
  };
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.index());
    // Each kind is checked in both the named and the unnamed form.
    for (bool named : {true, false}) round_trip(k, named);
  }
}

TEST(Orders, IdsAreRenumberedConsistently) {
  // Live ids 1000, 1007, 1000: an order, another order, and a path kept for
  // the first.
  ents::Order a(ok::Idle{});
  a.oid = 1000;
  ents::Order b(ok::Gather{3});
  b.oid = 1007;
  // The path refers to order a by its live oid of 1000.
  const ents::PathFor path = ents::path_for::Order{1000};
  Bytes saved;
  {
    codec::Scope capture(true);
    mp::Writer w;
    rec::write(w, a);
    rec::write(w, b);
    rec::write(w, path);
    saved = w.take();
  }
  // Each order is a map of oid then kind. The kind is skipped and the renumbered oid kept.
  mp::Reader peek(saved);
  std::vector<std::uint64_t> ids;
  for (int i = 0; i < 2; ++i) {
    peek.enter_map("order");
    peek.str();
    ids.push_back(peek.uint(UINT32_MAX, "u32"));
    peek.str();
    peek.skip();
    peek.leave();
  }
  peek.enter_map("path");
  EXPECT_EQ(peek.str(), "Order");
  ids.push_back(peek.uint(UINT32_MAX, "u32"));
  // Equal live ids map to equal saved numbers, so the path gets 1 like order a.
  EXPECT_EQ(ids, (std::vector<std::uint64_t>{1, 2, 1}));

  // Restoring draws fresh oids from NEXT_OID, so none can fall below its value before the read.
  const std::uint32_t before = ents::NEXT_OID.load();
  codec::Scope restore(false);
  mp::Reader r(saved);
  ents::Order ra = rec::blank<ents::Order>(), rb = rec::blank<ents::Order>();
  ents::PathFor rp;
  rec::read(r, ra);
  rec::read(r, rb);
  rec::read(r, rp);
  EXPECT_NE(ra.oid, rb.oid);
  EXPECT_GE(ra.oid, before);
  EXPECT_GE(rb.oid, before);
  // The path follows order a to its new oid, keeping the link through save and restore.
  EXPECT_EQ(std::get<ents::path_for::Order>(rp).oid, ra.oid);
  EXPECT_EQ(rb.kind, b.kind);
}

TEST(Orders, DrawDistinctIdsOnEveryThread) {
  constexpr int THREADS = 8, EACH = 2000;
  std::vector<std::vector<std::uint32_t>> drawn(THREADS);
  std::vector<std::thread> pool;
  for (int t = 0; t < THREADS; ++t) {
    pool.emplace_back([&, t] {
      // Each order draws its oid when it is constructed. Eight threads drawing at once must never
      // get the same one.
      for (int i = 0; i < EACH; ++i) drawn[t].push_back(ents::Order(ok::Idle{}).oid);
    });
  }
  for (auto& th : pool) th.join();
  std::set<std::uint32_t> all;
  for (const auto& d : drawn) all.insert(d.begin(), d.end());
  EXPECT_EQ(all.size(), static_cast<std::size_t>(THREADS * EACH));
  // 0 is never drawn as an oid.
  EXPECT_EQ(all.count(0), 0u);
}

// ---------------------------------------------------------------- crossing memo and posts

ents::Order move_with(const ents::SharedMemo& memo) {
  // Every order built here holds the same shared memo.
  return ents::Order(ok::Move{.x = 1, .z = 2, .memo = memo});
}

TEST(CrossingMemo, IsWrittenOnceAndSharedAgainAfterRestore) {
  auto memo = ents::new_crossing_memo();
  memo->map.insert({"embark:1:2:0:0", ents::Crossing{1, 2, 3, 4}});
  memo->map.insert({"ashore:2:1:5:5", std::nullopt});
  const std::vector<ents::Order> orders = {move_with(memo), move_with(memo), move_with(memo)};
  // One count for the local handle, plus one for each of the three orders.
  EXPECT_EQ(memo.use_count(), 4);  // copies share the memo
  Bytes saved;
  {
    codec::Scope capture(true);
    saved = rec::to_msgpack(orders);
  }
  const std::string h = hex(saved);
  // A repeat is written as its number with a nil map. Only the first use, 0x82 here, carries the
  // two entries.
  const std::string later = "82" + str_hex("n") + "00" + str_hex("m") + "c0";
  const std::string first = "82" + str_hex("n") + "00" + str_hex("m") + "82";
  EXPECT_EQ(h.find(first), h.rfind(first));
  std::size_t count = 0;
  for (std::size_t p = h.find(later); p != std::string::npos; p = h.find(later, p + 1)) ++count;
  EXPECT_EQ(count, 2u);

  codec::Scope restore(false);
  const auto back = rec::from_msgpack<std::vector<ents::Order>>(saved);
  const auto& m0 = std::get<ok::Move>(back[0].kind).memo;
  ASSERT_TRUE(m0);
  // Restoring builds one new memo, shared by all three orders, with the same contents as the
  // original.
  EXPECT_NE(m0, memo);
  for (const auto& o : back) EXPECT_EQ(std::get<ok::Move>(o.kind).memo, m0);
  EXPECT_EQ(m0->map, memo->map);
}

TEST(CrossingMemo, NumbersMemosAndRefusesUnknownNumbers) {
  const auto one = ents::new_crossing_memo(), two = ents::new_crossing_memo();
  {
    codec::Scope capture(true);
    mp::Writer w;
    codec::memo::write(w, two);
    codec::memo::write(w, one);
    codec::memo::write(w, two);
    // Memos are numbered by first use: two is 0 and one is 1. The second write of two is only "n"
    // 0 with nil.
    EXPECT_EQ(hex(w.bytes()), "82" + str_hex("n") + "00" + str_hex("m") + "80" + "82" + str_hex("n") + "01" +
                                  str_hex("m") + "80" + "82" + str_hex("n") + "00" + str_hex("m") + "c0");
  }
  auto ref = [](std::uint32_t n, bool with_map) {
    return [=](mp::Writer& w) {
      w.map(2);
      w.str("n");
      w.uint(n);
      w.str("m");
      if (with_map) {
        w.map(1);
        w.str("k");
        w.nil();
      } else {
        w.nil();
      }
    };
  };
  auto read_all = [](const std::vector<std::function<void(mp::Writer&)>>& refs) {
    const Bytes in = build([&](mp::Writer& w) {
      for (const auto& f : refs) f(w);
    });
    codec::Scope restore(false);
    mp::Reader r(in);
    std::vector<codec::memo::Value> out(refs.size());
    for (auto& v : out) codec::memo::read(r, v);
    return out;
  };
  EXPECT_EQ(error_of([&] { read_all({ref(0, false)}); }), "crossing memo 0 used before it is given");
  EXPECT_EQ(error_of([&] {
              // A map given first under number 5 does not make 5 usable. The later reference to 5
              // still fails.
              read_all({ref(5, true), ref(5, false)});
            }),
            "crossing memo 5 used before it is given");
  // Number 0 given with a map and then referenced gives both reads the same memo.
  const auto shared = read_all({ref(0, true), ref(0, false)});
  EXPECT_EQ(shared[0], shared[1]);
  EXPECT_TRUE(shared[0]->map.contains("k"));
  // Without a restore every read is a fresh empty memo; nil is none.
  mp::Writer w;
  ref(0, true)(w);
  w.nil();
  mp::Reader r(w.bytes());
  // none starts as a live memo, so reading nil into it shows nil clears it.
  codec::memo::Value v, none = ents::new_crossing_memo();
  codec::memo::read(r, v);
  codec::memo::read(r, none);
  ASSERT_TRUE(v);
  EXPECT_TRUE(v->map.empty());
  EXPECT_FALSE(none);
}

TEST(CrossingMemo, KeysAndLookups) {
  namespace raft = core::sim::raft;
  const auto memo = ents::new_crossing_memo();
  // Coordinates are floored to cells of three: 10.5 gives 3, 125 gives 41, -0.5 gives -1 and 5.9
  // gives 1.
  EXPECT_EQ(raft::memo_key(memo, "embark", 4, 2, 10.5, 125.0), "embark:4:2:3:41");
  EXPECT_EQ(raft::memo_key(memo, "ashore", 2, 4, -0.5, 5.9), "ashore:2:4:-1:1");
  // Without a memo there is no key.
  EXPECT_FALSE(raft::memo_key(nullptr, "embark", 4, 2, 1, 1).has_value());

  const auto key = raft::memo_key(memo, "embark", 1, 2, 0, 0);
  // The outer optional records whether a search was done. The inner one records what it found, so
  // none inside has_value means searched and nothing found.
  EXPECT_FALSE(raft::memo_get(memo, key).has_value());  // not searched yet
  raft::memo_set(memo, key, std::nullopt);              // searched, nothing found
  const auto none = raft::memo_get(memo, key);
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->has_value());
  raft::memo_set(memo, "other", ents::Crossing{1, 1, 2, 2});
  // Setting a key again replaces its value but keeps its insertion position, so key stays first in
  // the map.
  raft::memo_set(memo, key, ents::Crossing{5, 6, 7, 8});  // keeps its place
  EXPECT_EQ(memo->map.begin()->first, *key);
  EXPECT_EQ(raft::memo_get(memo, key),
            std::optional<std::optional<ents::Crossing>>(ents::Crossing{5, 6, 7, 8}));
  // A missing key or a missing memo both read as not searched.
  EXPECT_FALSE(raft::memo_get(memo, std::nullopt).has_value());
  EXPECT_FALSE(raft::memo_get(nullptr, key).has_value());
  raft::memo_set(nullptr, key, std::nullopt);  // no memo: nothing to store
}

TEST(GuardPosts, RoundTripByUnitId) {
  ents::Posts posts;
  posts.insert({7, ents::Post{10.5, 3.5}});
  posts.insert({2, ents::Post{-1, 0}});
  const Bytes b = rec::to_msgpack(posts);
  // Posts are saved as a map keyed by unit id. 7, inserted first, is written first, so insertion
  // order is kept rather than sorted by id.
  EXPECT_EQ(hex(Bytes(b.begin(), b.begin() + 2)), "8207");
  EXPECT_EQ(rec::from_msgpack<ents::Posts>(b), posts);
  EXPECT_EQ(error_of([] {
              // A post's positional form holds two numbers, and one is refused.
              rec::from_msgpack<ents::Post>(Bytes{0x91, 0xcb, 0, 0, 0, 0, 0, 0, 0, 0});
            }),
            "invalid length 1, expected struct Post with 2 elements");
  // A bare integer is refused where a Crossing record is expected.
  EXPECT_EQ(error_of([] { rec::from_msgpack<ents::Crossing>(Bytes{0x01}); }),
            "invalid type: integer `1`, expected struct Crossing");
}

}  // namespace

}  // namespace entities_test
