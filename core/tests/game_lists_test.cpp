// Saved forms of the Game's small lists: queued commands, hits in flight,
// bomb drops, help calls, informers and leaflet campaigns.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/src/sim/commands.hpp"
#include "core/src/sim/game_lists.hpp"
#include "core/src/state/codec/game_lists.hpp"
#include "data/src/util/record.hpp"
#include "data/tests/msgpack_bytes.hpp"

namespace game_lists_test {

namespace {

namespace codec = core::state::codec;
namespace game = core::sim::game;
namespace cmd = core::sim::commands::cmd;
namespace mp = data::util::msgpack;
namespace rec = data::util::record;
using testing_bytes::build;
using testing_bytes::Bytes;
using testing_bytes::hex;

// hex() output has no spaces, so the expected strings can be written in groups and stripped here.
std::string spaced_hex(std::string s) {
  std::erase(s, ' ');
  return s;
}

// Returns the DecodeError message, or "read" when decoding succeeds; the decoded value is thrown
// away.
template <class T>
std::string read_error(const Bytes& b) {
  try {
    (void)rec::from_msgpack<T>(b);
  } catch (const data::util::DecodeError& e) {
    return e.what();
  }
  return "read";
}

// Writes the list through the codec's own serializer into a Counted writer and takes the bytes.
Bytes hits_bytes(const std::vector<game::PendingHit>& hits) {
  codec::Counted w;
  codec::pending_hits::serialize(hits, w);
  return w.take();
}
// Reads through the same field reader that the game record uses, so these tests cover that path.
std::vector<game::PendingHit> hits_from(const Bytes& b) {
  mp::Reader r(b);
  std::vector<game::PendingHit> hits;
  codec::pending_hits::Field::read(r, hits);  // as the game record reads it
  return hits;
}
Bytes commands_bytes(const std::vector<game::PendingCommand>& q) {
  codec::Counted w;
  codec::pending_commands::Field::write(w, q);  // as the game record writes it
  return w.take();
}
// Reads the commands with the codec's deserializer.
std::vector<game::PendingCommand> commands_from(const Bytes& b) {
  mp::Reader r(b);
  return codec::pending_commands::deserialize(r);
}

TEST(GameListsSave, SmallRecordsHaveTheirExactBytesAndReadBack) {
  const game::BombDrop drop{
      .tick = 120, .bomber = 57, .owner = 1, .target = 300, .damage = 12.5, .atk = 4, .x = 10.25, .z = 20.5};
  const game::HelpCall call{.from = 0, .x = 10.5, .z = 7.5, .tick = 900};
  const game::Informer quiet{.host = 300, .by = 2, .turned = false};
  const game::Informer turned{.host = 300, .by = 2, .turned = true};
  const game::Leaflets leaflets{.city = 42, .by = 3, .until = 950};
  struct Case {
    const char* what;
    Bytes bytes;
    std::function<bool(const Bytes&)> reads_back;
    const char* want;
    std::size_t size;
  };
  // Given a value, this returns a predicate that decodes bytes as the value's own type and
  // compares the result with the value.
  const auto back = [](const auto& v) {
    return [v](const Bytes& b) { return rec::from_msgpack<std::decay_t<decltype(v)>>(b) == v; };
  };
  // The named form writes keys with their values, and the positional form (second argument false)
  // writes values only. The quiet informer is shorter than the turned one in both forms, 13
  // against 21 bytes and 5 against 6.
  const std::vector<Case> cases = {
      {"bomb drop", rec::to_msgpack(drop), back(drop),
       "88 a4 74 69 63 6b cb 40 5e 00 00 00 00 00 00 a6 62 6f 6d 62 65 72 39 a5 6f 77 6e 65 72 01 a6 74 61 "
       "72 67 65 74 "
       "cd 01 2c a6 64 61 6d 61 67 65 cb 40 29 00 00 00 00 00 00 a3 61 74 6b cb 40 10 00 00 00 00 00 00 a1 "
       "78 cb 40 24 "
       "80 00 00 00 00 00 a1 7a cb 40 34 80 00 00 00 00 00",
       91},
      {"help call", rec::to_msgpack(call), back(call),
       "84 a4 66 72 6f 6d 00 a1 78 cb 40 25 00 00 00 00 00 00 a1 7a cb 40 1e 00 00 00 00 00 00 a4 74 69 63 "
       "6b cb 40 8c "
       "20 00 00 00 00 00",
       43},
      {"informer", rec::to_msgpack(quiet), back(quiet), "82 a4 68 6f 73 74 cd 01 2c a2 62 79 02", 13},
      {"turned informer", rec::to_msgpack(turned), back(turned),
       "83 a4 68 6f 73 74 cd 01 2c a2 62 79 02 a6 74 75 72 6e 65 64 c3", 21},
      {"leaflets", rec::to_msgpack(leaflets), back(leaflets),
       "83 a4 63 69 74 79 2a a2 62 79 03 a5 75 6e 74 69 6c cb 40 8d b0 00 00 00 00 00", 26},
      // The positional form, which the reader also takes.
      {"positional informer", rec::to_msgpack(quiet, false), back(quiet), "92 cd 01 2c 02", 5},
      {"positional turned informer", rec::to_msgpack(turned, false), back(turned), "93 cd 01 2c 02 c3", 6},
      {"positional leaflets", rec::to_msgpack(leaflets, false), back(leaflets),
       "93 2a 03 cb 40 8d b0 00 00 00 00 00", 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(hex(c.bytes), spaced_hex(c.want));
    EXPECT_EQ(c.bytes.size(), c.size);
    EXPECT_TRUE(c.reads_back(c.bytes));
  }
  // A negative slot is one byte; lists keep their order, an empty one is 0x90.
  const std::vector<game::BombDrop> drops = {drop, {.tick = 120, .owner = -1}};
  const Bytes list = rec::to_msgpack(drops);
  EXPECT_EQ(list[0], 0x92);
  // One header byte plus the first drop's 91 bytes reach the second record, and seven bytes
  // starting 23 bytes into it are compared.
  EXPECT_EQ(hex(Bytes(list.begin() + 1 + 91 + 23, list.begin() + 1 + 91 + 30)), "a56f776e6572ff");
  EXPECT_EQ(rec::from_msgpack<std::vector<game::BombDrop>>(list), drops);
  EXPECT_EQ(hex(rec::to_msgpack(std::vector<game::Leaflets>{})), "90");
}

TEST(GameListsSave, SmallRecordsReadLenientFormsAndRefuseBadOnes) {
  using game::BombDrop, game::HelpCall, game::Informer, game::Leaflets;
  // Builds a msgpack map from writer callbacks, one callback per key and value pair.
  const auto map = [](std::initializer_list<std::function<void(mp::Writer&)>> entries) {
    return build([&](mp::Writer& w) {
      w.map(entries.size());
      for (const auto& e : entries) e(w);
    });
  };
  // Writes an integral key as an unsigned number and any other key as a string, then writes the
  // value.
  const auto kv = [](auto key, std::function<void(mp::Writer&)> value) {
    return [key, value](mp::Writer& w) {
      if constexpr (std::is_integral_v<decltype(key)>) {
        w.uint(key);
      } else {
        w.str(key);
      }
      value(w);
    };
  };
  const auto u = [](std::uint64_t v) { return [v](mp::Writer& w) { w.uint(v); }; };
  const auto i = [](std::int64_t v) { return [v](mp::Writer& w) { w.sint(v); }; };
  const auto f = [](double v) { return [v](mp::Writer& w) { w.f64(v); }; };
  const auto nil = [](mp::Writer& w) { w.nil(); };
  // A leaflets map in which only the city value varies.
  const auto leaflets = [&](std::function<void(mp::Writer&)> city) {
    return map({kv("city", city), kv("by", u(3)), kv("until", f(950))});
  };

  // What reads, and as what.
  EXPECT_EQ(rec::from_msgpack<Leaflets>(Bytes{0xc4, 0x03, 0x2a, 0x03, 0x05}), (Leaflets{42, 3, 5.0}));
  // A map may mix numbered keys with named ones, list fields in any order and give integers for
  // decimals. Key 0 is from. Key 4, past the four fields, is skipped along with its map value, and
  // so is the unknown "junk".
  EXPECT_EQ(
      rec::from_msgpack<HelpCall>(map({kv(0u, i(-1)), kv(4u, [](mp::Writer& w) { w.map(0); }),
                                       kv("junk", nil), kv("tick", u(7)), kv("z", f(2)), kv("x", i(1))})),
      (HelpCall{-1, 1, 2, 7}));
  // A two-element array leaves turned false.
  EXPECT_EQ(rec::from_msgpack<Informer>(Bytes{0x92, 0x05, 0x01}), (Informer{5, 1, false}));
  EXPECT_EQ(rec::from_msgpack<Informer>(map(
                {kv("host", u(5)), kv("by", u(1)), kv("turned", [](mp::Writer& w) { w.boolean(false); })})),
            (Informer{5, 1, false}));
  // An empty bin reads as an empty list.
  EXPECT_EQ(rec::from_msgpack<std::vector<BombDrop>>(Bytes{0xc4, 0x00}), std::vector<BombDrop>{});

  struct Case {
    const char* what;
    std::string got;
    std::string want;
  };
  // The error names the first field missing in field order, so with until and city present it is
  // by. Key 0 after city counts as a duplicate. Short arrays report "invalid length" with the
  // struct's count, and long ones "array had incorrect length". Ids must be integers within u32
  // and slots within i32.
  const std::vector<Case> cases = {
      {"empty drop", read_error<BombDrop>(map({})), "missing field `tick`"},
      {"empty call", read_error<HelpCall>(map({})), "missing field `from`"},
      {"empty informer", read_error<Informer>(map({})), "missing field `host`"},
      {"empty leaflets", read_error<Leaflets>(map({})), "missing field `city`"},
      {"first missing in field order", read_error<Leaflets>(map({kv("until", f(1)), kv("city", u(1))})),
       "missing field `by`"},
      {"city twice", read_error<Leaflets>(map({kv("city", u(1)), kv("by", u(3)), kv("city", u(2))})),
       "duplicate field `city`"},
      {"named then numbered twice", read_error<Leaflets>(map({kv("city", u(1)), kv(0u, u(2))})),
       "duplicate field `city`"},
      {"short call", read_error<HelpCall>(Bytes{0x93, 0x00, 0x01, 0x02}),
       "invalid length 3, expected struct HelpCall with 4 elements"},
      {"short informer", read_error<Informer>(Bytes{0x91, 0x05}),
       "invalid length 1, expected struct Informer with 3 elements"},
      {"long drop", read_error<BombDrop>(Bytes{0x99, 1, 2, 3, 4, 5, 6, 7, 8, 9}),
       "array had incorrect length, expected 8"},
      {"short bin", read_error<Leaflets>(Bytes{0xc4, 0x02, 0x2a, 0x03}),
       "invalid length 2, expected struct Leaflets with 3 elements"},
      {"informer bin", read_error<Informer>(Bytes{0xc4, 0x03, 0x05, 0x01, 0x01}),
       "invalid type: integer `1`, expected a boolean"},
      {"float id",
       read_error<BombDrop>(Bytes{0x98, 0x00, 0xcb, 0x40, 0x08, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6}),
       "invalid type: floating point `3.0`, expected u32"},
      {"id past u32", read_error<Leaflets>(leaflets(u(std::uint64_t{1} << 32))),
       "invalid value: integer `4294967296`, expected u32"},
      {"negative id", read_error<Leaflets>(leaflets(i(-1))), "invalid value: integer `-1`, expected u32"},
      {"slot past i32", read_error<Informer>(Bytes{0x92, 0x00, 0xce, 0x80, 0, 0, 0}),
       "invalid value: integer `2147483648`, expected i32"},
      {"nil key", read_error<Leaflets>(Bytes{0x81, 0xc0, 0x00}),
       "invalid type: unit value, expected field identifier"},
      {"negative key", read_error<Leaflets>(Bytes{0x81, 0xff, 0x00}),
       "invalid type: integer `-1`, expected field identifier"},
      {"nil record", read_error<Informer>(Bytes{0xc0}), "invalid type: unit value, expected struct Informer"},
      {"text record", read_error<HelpCall>(Bytes{0xa1, 0x78}),
       "invalid type: string \"x\", expected struct HelpCall"},
      {"list as bin", read_error<std::vector<BombDrop>>(Bytes{0xc4, 0x01, 0x05}),
       "invalid type: integer `5`, expected struct BombDrop"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

// A hit with every field set, including owner -2 and an attacker id past 16 bits, used as the
// reference in both hit tests.
game::PendingHit full_hit() {
  return {.tick = 121,
          .attacker = 70000,
          .owner = -2,
          .unit_type = codec::intern("archer"),
          .building_type = std::nullopt,
          .target = 9,
          .damage = 3.5,
          .atk = 6,
          .splash = 2,
          .x = 1.25,
          .z = -4,
          .air = true,
          .aim = std::pair{1.5, 2.0}};
}

TEST(GameListsSave, PendingHitsKeepAllThirteenKeys) {
  game::PendingHit bare{.tick = 121};
  // A hit with only its tick set; its start, some middle bytes and its end are pinned below.
  const Bytes one = hits_bytes({bare});
  EXPECT_EQ(hex(Bytes(one.begin(), one.begin() + 26)),
            "918da47469636bcb405e400000000000a861747461636b657200");
  const std::string h = hex(one);
  EXPECT_NE(h.find("a9756e69745f74797065c0ad6275696c64696e675f74797065c0"), std::string::npos);
  EXPECT_EQ(h.substr(h.size() - 20), "a3616972c0a361696dc0");

  const std::vector<game::PendingHit> hits = {
      full_hit(), bare, {.tick = 3, .building_type = codec::intern("tower")}};
  const Bytes b = hits_bytes(hits);
  // Reading back gives equal hits, and writing them again gives identical bytes.
  EXPECT_EQ(hits_from(b), hits);
  EXPECT_EQ(hits_bytes(hits_from(b)), b);
  EXPECT_NE(hex(b).find("a3616972c3a361696d92cb3ff8000000000000cb4000000000000000"), std::string::npos);
  EXPECT_EQ(hex(hits_bytes({})), "90");
  // An id text read back is the definition's own.
  EXPECT_EQ(hits_from(b)[0].unit_type->data(), codec::intern("archer").data());
}

TEST(GameListsSave, PendingHitsRefuseWhatIsMalformed) {
  using game::PendingHit;
  // The positional form of a full hit, cut or extended.
  const auto positional = [](std::size_t n) {
    return build([&](mp::Writer& w) {
      const Bytes all = rec::to_msgpack(full_hit(), false);
      mp::Reader r(all);
      r.enter_array("");
      w.array(n);
      for (std::size_t k = 0; k < n; ++k) {
        if (k < 13) {
          const std::size_t from = r.pos();
          r.skip();
          w.raw(mp::Bytes(all.data() + from, r.pos() - from));
        } else {
          w.nil();
        }
      }
    });
  };
  // With 11 elements the trailing optional fields, air and aim, are absent; 13 elements give the
  // full hit.
  PendingHit eleven = full_hit();
  eleven.air.reset();
  eleven.aim.reset();
  EXPECT_EQ(rec::from_msgpack<PendingHit>(positional(11)), eleven);
  EXPECT_EQ(rec::from_msgpack<PendingHit>(positional(13)), full_hit());
  // Only the nine plain values are required in a map.
  const Bytes nine = build([](mp::Writer& w) {
    w.map(9);
    for (const char* k : {"z", "x", "splash", "atk", "damage", "target", "owner", "attacker", "tick"}) {
      w.str(k);
      w.uint(1);
    }
  });
  EXPECT_EQ(rec::from_msgpack<PendingHit>(nine),
            (PendingHit{1, 1, 1, std::nullopt, std::nullopt, 1, 1, 1, 1, 1, 1, std::nullopt, std::nullopt}));

  // Overwrites the first byte of the key's first appearance with '_'. The key keeps its length, so
  // the map stays well formed and the field reads as missing.
  const auto without = [](const char* key) {
    Bytes b = rec::to_msgpack(full_hit());
    // Renaming a key to an unknown one of the same length leaves it out.
    const std::string k = key;
    const auto at = std::search(b.begin(), b.end(), k.begin(), k.end());
    *at = '_';
    return b;
  };
  // Writes 13 positional elements. The optional unit_type, building_type and air at 3, 4 and 11
  // are nil, the rest are 1, and the last is the caller's aim.
  const auto aim_of = [](std::function<void(mp::Writer&)> aim) {
    return build([&](mp::Writer& w) {
      w.array(13);
      for (int k = 0; k < 12; ++k) k == 3 || k == 4 || k == 11 ? w.nil() : w.uint(1);
      aim(w);
    });
  };
  struct Case {
    const char* what;
    std::string got;
    std::string want;
  };
  // Ten elements are fewer than the eleven required and fourteen are more than thirteen; the two
  // kinds of wrong length give different messages.
  const std::vector<Case> cases = {
      {"no tick", read_error<PendingHit>(without("tick")), "missing field `tick`"},
      {"no splash", read_error<PendingHit>(without("splash")), "missing field `splash`"},
      {"ten elements", read_error<PendingHit>(positional(10)),
       "invalid length 10, expected struct Hit with 13 elements"},
      {"three elements", read_error<PendingHit>(positional(3)),
       "invalid length 3, expected struct Hit with 13 elements"},
      {"fourteen elements", read_error<PendingHit>(positional(14)),
       "array had incorrect length, expected 13"},
      {"aim of three", read_error<PendingHit>(aim_of([](mp::Writer& w) {
         w.array(3);
         for (int k = 0; k < 3; ++k) w.uint(1);
       })),
       "array had incorrect length, expected 2"},
      {"aim of one", read_error<PendingHit>(aim_of([](mp::Writer& w) {
         w.array(1);
         w.uint(1);
       })),
       "invalid length 1, expected a tuple of size 2"},
      {"bad text", read_error<PendingHit>(build([](mp::Writer& w) {
         w.map(1);
         w.str("unit_type");
         w.bin(Bytes{0xff});
       })),
       "invalid utf-8 sequence of 1 bytes from index 0"},
      {"hit as bin", read_error<std::vector<PendingHit>>(Bytes{0x91, 0xc4, 0x04, 1, 2, 3, 4}),
       "invalid type: integer `4`, expected a string"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  // The aim may be given as bytes: the first two are taken.
  const PendingHit bytes_aim = rec::from_msgpack<PendingHit>(aim_of([](mp::Writer& w) {
    w.bin(Bytes{4, 5, 6});
  }));
  EXPECT_EQ(bytes_aim.aim, (std::pair{4.0, 5.0}));
}

TEST(GameListsSave, PendingCommandsAreJsonTextsAndUnreadableOnesAreDropped) {
  const core::sim::commands::Command stop = cmd::Stop{.ids = {5}};
  // Each queued command is written as a two-key map of the player slot and the command as JSON
  // text.
  const Bytes b = commands_bytes({{stop, 1}});
  EXPECT_EQ(hex(b), "91" + spaced_hex("82 a6 706c61796572 01 a3 636d64 b6") +
                        hex(Bytes{'{', '"', 'c', '"', ':', '"', 's', 't', 'o', 'p', '"',
                                  ',', '"', 'i', 'd', 's', '"', ':', '[', '5', ']', '}'}));
  // One byte for the list header and 36 for the record.
  EXPECT_EQ(b.size(), 1u + 36u);
  EXPECT_EQ(hex(commands_bytes({})), "90");

  // x of 0.1 and a tiny z must survive the trip through JSON text exactly.
  const core::sim::commands::Command move = cmd::Move{.ids = {3, 4}, .x = 0.1, .z = -2.5e-300, .queue = true};
  const std::vector<game::PendingCommand> queue = {{move, -1}, {stop, 7}};
  const Bytes q = commands_bytes(queue);
  EXPECT_EQ(commands_from(q), queue);
  // Index 2 skips the list and map headers, and 7 skips the player key, which lands on the slot
  // byte.
  EXPECT_EQ(q[2 + 7], 0xff);  // slot -1 after 92 82 a6 "player"

  // Saved texts as another build might have left them.
  const auto saved = [](std::vector<codec::pending_commands::Pending> p) { return rec::to_msgpack(p); };
  const std::string stop_text = R"({"c":"stop","ids":[5]})";
  // A text that fails to parse is dropped and the list goes on. Entry 2 is cut off, 3 names an
  // unknown command, 5 has trailing text, and 6 has null where a number is needed. Trailing
  // whitespace (4) and any key order (7) are accepted.
  const auto got = commands_from(saved({{1, stop_text},
                                        {2, "{"},
                                        {3, R"({"c":"nosuch","ids":[5]})"},
                                        {4, stop_text + " \t\r\n"},
                                        {5, stop_text + " x"},
                                        {6, R"({"c":"move","ids":[3],"x":null,"z":1})"},
                                        {7, R"({"ids":[9],"c":"stop"})"}}));
  const std::vector<game::PendingCommand> want = {{stop, 1}, {stop, 4}, {cmd::Stop{.ids = {9}}, 7}};
  EXPECT_EQ(got, want);
  // A command holding a non-finite number is saved with null there, and lost.
  const core::sim::commands::Command nan_move = cmd::Move{.ids = {3}, .x = std::nan(""), .z = 1};
  // NaN is written as null, so reading that text fails and the command is dropped.
  EXPECT_TRUE(commands_from(commands_bytes({{nan_move, 0}})).empty());

  using codec::pending_commands::Pending;
  struct Case {
    const char* what;
    Bytes bytes;
    std::string want;
  };
  // Unlike an unreadable text, a malformed record throws DecodeError and fails the whole list.
  const std::vector<Case> cases = {
      {"no player", build([](mp::Writer& w) {
         w.array(1);
         w.map(1);
         w.str("cmd");
         w.str("{}");
       }),
       "missing field `player`"},
      {"slot twice", build([](mp::Writer& w) {
         w.array(1);
         w.map(2);
         w.str("player");
         w.uint(1);
         w.uint(0);
         w.uint(2);
       }),
       "duplicate field `player`"},
      {"one element", Bytes{0x91, 0x91, 0x01}, "invalid length 1, expected struct Pending with 2 elements"},
      {"three elements", Bytes{0x91, 0x93, 0x01, 0xa0, 0xc0}, "array had incorrect length, expected 2"},
      {"slot past i32", Bytes{0x91, 0x92, 0xce, 0x80, 0, 0, 0, 0xa0},
       "invalid value: integer `2147483648`, expected i32"},
      {"text as number", Bytes{0x91, 0x92, 0x01, 0x02}, "invalid type: integer `2`, expected a string"},
      {"record as bin", Bytes{0x91, 0xc4, 0x02, 0x01, 0x02}, "invalid type: integer `2`, expected a string"},
      // A bad record after an unreadable text still fails the whole list.
      {"after a dropped text", Bytes{0x92, 0x92, 0x01, 0xa1, '{', 0x91, 0x01},
       "invalid length 1, expected struct Pending with 2 elements"},
  };
  for (const auto& c : cases) {
    // Stays "read" when commands_from throws nothing.
    std::string got_error = "read";
    try {
      commands_from(c.bytes);
    } catch (const data::util::DecodeError& e) {
      got_error = e.what();
    }
    EXPECT_EQ(got_error, c.want) << c.what;
  }
  // Keys in any order, by position, as bytes, with extra ones.
  const Bytes odd = build([&](mp::Writer& w) {
    w.array(1);
    w.map(3);
    w.bin(Bytes{'c', 'm', 'd'});
    w.bin(Bytes(stop_text.begin(), stop_text.end()));
    w.str("extra");
    w.array(0);
    w.uint(0);
    w.sint(-3);
  });
  EXPECT_EQ(commands_from(odd), (std::vector<game::PendingCommand>{{stop, -3}}));
}

}  // namespace

}  // namespace game_lists_test
