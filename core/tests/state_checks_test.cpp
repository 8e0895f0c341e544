// A restore checks each entity once: crafted saves, each breaking one field
// of one entity, are refused with a text naming the entity and the field;
// and the container refuses hostile lengths and bytes after the body.

#include <gtest/gtest.h>
#include <zstd.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "core/src/sim/entities.hpp"
#include "core/src/state/codec.hpp"
#include "core/src/state/mod.hpp"
#include "core/tests/state_fixture.hpp"

namespace state_checks_test {

namespace {

namespace st = core::state;
namespace game = core::sim::game;
namespace ents = core::sim::entities;
using state_fixture::error_text;
using Bytes = std::vector<std::uint8_t>;

// The first unit, building and node of a world, by their lists.
ents::Unit& first_unit(game::Game& g) { return g.um(g.units.front()); }
// The id comes from the front of the world's list, and the expected texts in the cases name that
// same id, read from a separate probe match.
ents::Building& first_building(game::Game& g) { return g.bm(g.buildings.front()); }
ents::ResourceNode& first_node(game::Game& g) { return g.nm(g.nodes.front()); }

// The body of a small match after `edit` changed its world.
Bytes edited_body(const std::function<void(game::Game&)>& edit) {
  // Each call builds a fresh match, so one case's edit never carries into the next. The edit runs
  // after setup and before the body is encoded.
  auto m = state_fixture::make(state_fixture::settings());
  edit(m.game);
  // This is the encoded body without header or frame, so `st::decode` sees the edited fields
  // directly.
  return state_fixture::body_of(m);
}

TEST(StateChecks, CraftedEntitiesAreRefusedNamingEntityAndField) {
  // The probe is built from the same settings as every edited match. The expected ids and counts
  // are read from it, so the cases depend on `make` giving the same ids each time.
  const auto probe = state_fixture::make(state_fixture::settings());
  const std::string unit = "unit " + std::to_string(probe.game.units.front());
  const std::string building = "building " + std::to_string(probe.game.buildings.front());
  const std::string node = "node " + std::to_string(probe.game.nodes.front());
  // An id five past `next_id` is held by no entity in the match. It is the same number as `none`
  // below, so the edits and the expected texts agree.
  const std::string free_id = std::to_string(probe.game.next_id + 5);
  // A group id above `next_group_id` names no group.
  const std::string group = std::to_string(probe.game.next_group_id + 3);
  // The last unit is a real unit. It serves as a passenger that passes the check, as a unit to
  // kill, and as an id that is no building.
  const std::uint32_t other_unit = probe.game.units.back();
  // `decode` puts this prefix before every check text. The loop adds it only to cases that expect
  // an error.
  const std::string unread = "the saved game could not be read: ";

  struct Case {
    const char* name;
    std::function<void(game::Game&)> edit;
    std::string error;
  };
  const std::uint32_t none = probe.game.next_id + 5;
  // Each case breaks one field of one entity. An empty error means the edited save must still
  // load.
  const Case cases[] = {
      {"seats", [](game::Game& g) { g.seats = 5000; }, "seats: 5000 seats for 4 players"},
      {"unit owner", [](game::Game& g) { first_unit(g).owner = 7; },
       unit + ": owner 7 is no player (4 players)"},
      {"unit owner none", [](game::Game& g) { first_unit(g).owner = -1; },
       unit + ": owner -1 is no player (4 players)"},
      {"building owner none", [](game::Game& g) { first_building(g).owner = -1; },
       building + ": owner -1 is no player (4 players)"},
      {"node owner below -1", [](game::Game& g) { first_node(g).owner = -2; },
       node + ": owner -2 is no player (4 players)"},
      {"unit typ", [](game::Game& g) { first_unit(g).typ = core::state::codec::intern("hoplite"); },
       unit + ": typ \"hoplite\" is not its def \"citizen\""},
      {"unit position", [](game::Game& g) { first_unit(g).x = 1.0 / 0.0; },
       unit + ": x Infinity is not a finite number"},
      {"unit hp", [](game::Game& g) { first_unit(g).hp = 0.0 / 0.0; },
       unit + ": hp NaN is not a finite number"},
      {"unit anim", [](game::Game& g) { first_unit(g).anim = 9; }, unit + ": anim 9 is no animation code"},
      {"unit rebel", [](game::Game& g) { first_unit(g).rebel = 40; },
       unit + ": rebel 40 is no player (4 players)"},
      {"unit target", [&](game::Game& g) { first_unit(g).target_id = none; },
       unit + ": target_id names " + free_id + ", which is no entity"},
      // Dead entities leave the store at the end of their tick; a unit
      // still aiming at one lets go at its next update.
      {"unit target since removed",
       [&](game::Game& g) {
         // Killing and then cleaning up takes the unit out of the store before the edit. This
         // leaves the same dangling id that the end of a tick would.
         g.kill_unit(other_unit, -1);
         g.cleanup_dead();
         first_unit(g).target_id = other_unit;
         // The order aims at the removed unit too. Like `target_id`, it is accepted with no error.
         first_unit(g).order = ents::Order(ents::order_kind::Attack{.target = other_unit});
       },
       ""},
      {"unit work place", [&](game::Game& g) { first_unit(g).work_id = none; },
       unit + ": work_id names " + free_id + ", which is no entity"},
      {"unit leader", [&](game::Game& g) { first_unit(g).led_by = none; },
       unit + ": led_by names " + free_id + ", which is no unit"},
      {"unit leader a building", [](game::Game& g) { first_unit(g).led_by = g.buildings.front(); },
       unit + ": led_by names " + std::to_string(probe.game.buildings.front()) + ", which is no unit"},
      {"unit passengers",
       [&](game::Game& g) {
         // The first passenger is a real unit, so the check passes it and names only the second
         // id.
         first_unit(g).aboard = {other_unit, none};
       },
       unit + ": aboard names " + free_id + ", which is no unit"},
      {"unit group", [](game::Game& g) { first_unit(g).group = g.next_group_id + 3; },
       unit + ": group names " + group + ", which is no group"},
      {"unit order target",
       [&](game::Game& g) { first_unit(g).order = ents::Order(ents::order_kind::Attack{.target = none}); },
       unit + ": order target names " + free_id + ", which is no entity"},
      {"building owner", [](game::Game& g) { first_building(g).owner = 4; },
       building + ": owner 4 is no player (4 players)"},
      {"building typ", [](game::Game& g) { first_building(g).typ = core::state::codec::intern("farm"); },
       building + ": typ \"farm\" is not its def \"city\""},
      {"building size", [](game::Game& g) { first_building(g).size = 3e10; },
       building + ": size 30000000000 is not its definition's 4"},
      {"building footprint", [](game::Game& g) { first_building(g).tx = -1; },
       building + ": tx -1 puts the footprint off the map"},
      {"building workers", [&](game::Game& g) { first_building(g).workers.push_back(none); },
       building + ": workers names " + free_id + ", which is no unit"},
      {"building capture_by", [](game::Game& g) { first_building(g).capture_by = 12; },
       building + ": capture_by 12 is no player (4 players)"},
      {"building queue",
       [](game::Game& g) {
         // The interned name belongs to no unit def, so the queue entry is refused even though its
         // line is set.
         first_building(g).queue.emplace_back(
             ents::queue_item::Unit{.line = "infantry", .unit = core::state::codec::intern("nope")});
       },
       building + ": queue holds \"nope\", which is no unit type"},
      {"unit production",
       [](game::Game& g) {
         // The same probe for a unit's production list, with a technology name that no technology
         // has.
         first_unit(g).prod.emplace_back(ents::queue_item::Tech{.tech = core::state::codec::intern("nope")});
       },
       unit + ": prod holds \"nope\", which is no technology"},
      {"node owner", [](game::Game& g) { first_node(g).owner = 99; },
       node + ": owner 99 is no player (4 players)"},
      {"node size", [](game::Game& g) { first_node(g).size = 0.5; },
       node + ": size 0.5 is no footprint of the map"},
      {"node footprint", [](game::Game& g) { first_node(g).tz = 1e6; },
       node + ": tz 1000000 puts the footprint off the map"},
      {"node building", [&](game::Game& g) { first_node(g).building_id = other_unit; },
       node + ": building_id names " + std::to_string(other_unit) + ", which is no building"},
  };
  // Decoding the edited body runs the entity checks. The prefix is added only when the case
  // expects a refusal.
  for (const Case& c : cases) {
    EXPECT_EQ(error_text(st::decode(edited_body(c.edit))), c.error.empty() ? "" : unread + c.error) << c.name;
  }
  // The unedited body decodes cleanly. Without this, the refusals above could come from the
  // fixture rather than from the edits.
  EXPECT_EQ(error_text(st::decode(edited_body([](game::Game&) {}))), "");
}

// Writes the raw bytes of `v` at offset `at`, in host byte order. The caller keeps `at +
// sizeof(T)` within the buffer.
template <class T>
void put(Bytes& b, std::size_t at, T v) {
  std::memcpy(b.data() + at, &v, sizeof(T));
}

// A container of `frame` whose header declares `declared` body bytes.
Bytes with_frame(std::uint64_t declared, const Bytes& frame) {
  // Only the label matters here: its length sets where the fixed header ends.
  st::RawState raw;
  raw.label = "0.1.0";
  // The packed output is cut back to the header alone, dropping whatever frame `pack_level` wrote,
  // so the chosen frame can follow it.
  Bytes out = raw.pack_level(1);
  out.resize(st::FIXED_HEADER + raw.label.size());
  // Offset 24 holds the declared body length as a 64-bit value. It is overwritten so the header
  // can disagree with the frame.
  put<std::uint64_t>(out, 24, declared);
  out.insert(out.end(), frame.begin(), frame.end());
  return out;
}

// One zstd frame (with its checksum) of `bytes`.
Bytes frame_of(const Bytes& bytes, bool checksum = true) {
  // The checksum flag decides whether the frame carries a content checksum. The last case shows a
  // frame without one still loads.
  ZSTD_CCtx* z = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(z, ZSTD_c_checksumFlag, checksum ? 1 : 0);
  // `ZSTD_compressBound` is the largest size compression can produce, so the single
  // `ZSTD_compress2` call fits, and the buffer is then cut to the real size.
  Bytes out(ZSTD_compressBound(bytes.size()));
  const std::size_t n = ZSTD_compress2(z, out.data(), out.size(), bytes.data(), bytes.size());
  ZSTD_freeCCtx(z);
  EXPECT_FALSE(ZSTD_isError(n));
  out.resize(n);
  return out;
}

TEST(StateChecks, ContainerRefusesHostileLengthsAndTrailingBytes) {
  const Bytes body = state_fixture::body_of(state_fixture::make(state_fixture::settings()));
  const std::string damaged = "the saved game is damaged: ";
  const std::string cut = "the saved game is cut short";
  // 64 KiB of zeros shrink to a small frame, so huge declared lengths can be paired with very few
  // bytes.
  const Bytes zeros(1 << 16, 0);
  // Two bodies back to back: the decoder reads the first and reports the second's length as extra.
  Bytes twice = body;
  twice.insert(twice.end(), body.begin(), body.end());
  Bytes one_more = body;
  // 0xC0 is msgpack nil, a single valid byte left over after the body.
  one_more.push_back(0xC0);
  struct Case {
    const char* name;
    Bytes bytes;
    std::string error;
  };
  const Bytes zeros_frame = frame_of(zeros);
  // The largest length the ratio check lets through. For example, a 30-byte frame allows 30720
  // declared bytes.
  const std::uint64_t most = zeros_frame.size() * st::MAX_RATIO;
  // The 1 GiB cap is checked before the ratio: 4 GiB and 1 GiB + 1 get the cap's text, while
  // exactly 1 GiB gets the ratio's.
  const Case cases[] = {
      // A small frame of zeros behind a header declaring 4 GiB, or 1 GiB:
      // refused on the length, before anything is inflated.
      {"bomb of 4 GiB", with_frame(std::uint64_t{4} << 30, zeros_frame),
       damaged + "implausible length (over 1 GiB)"},
      {"1 GiB + 1", with_frame((std::uint64_t{1} << 30) + 1, zeros_frame),
       damaged + "implausible length (over 1 GiB)"},
      {"bomb of 1 GiB", with_frame(std::uint64_t{1} << 30, zeros_frame),
       damaged + "implausible length (over 1024 times the frame)"},
      {"past 1024 times the frame", with_frame(most + 1, zeros_frame),
       damaged + "implausible length (over 1024 times the frame)"},
      // Passes the length checks; decompression stops where the output
      // passes the declared length, or where the frame ends.
      {"1024 times the frame", with_frame(most, zeros_frame), cut},
      {"frame past its length", with_frame(1000, zeros_frame), cut},
      {"body twice", with_frame(twice.size(), frame_of(twice)),
       damaged + "extra bytes after the body: " + std::to_string(body.size())},
      {"a byte after the body", with_frame(one_more.size(), frame_of(one_more)),
       damaged + "extra bytes after the body: 1"},
      {"frame without its checksum", with_frame(body.size(), frame_of(body, false)), ""},
      {"the body as written", with_frame(body.size(), frame_of(body)), ""},
  };
  // `restore` reads the header, checks the declared length, inflates the frame and decodes the
  // body. An empty text means it gave a match.
  for (const Case& c : cases) EXPECT_EQ(error_text(st::restore(c.bytes)), c.error) << c.name;
}

}  // namespace

}  // namespace state_checks_test
