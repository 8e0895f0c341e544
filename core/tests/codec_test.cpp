// Codec core of the saved state: blobs and their deferral, renumbered order
// ids, interned texts and the per-thread context.

#include <cstdint>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/src/sim/entities.hpp"
#include "core/src/state/codec.hpp"
#include "data/src/data/buildings.hpp"
#include "data/src/data/units.hpp"
#include "data/src/util/record.hpp"
#include "data/tests/msgpack_bytes.hpp"
#include "data/tests/round_trip.hpp"

namespace codec_test {

namespace {

using testing_round_trip::round_trip;

namespace codec = core::state::codec;
namespace mp = data::util::msgpack;
namespace rec = data::util::record;
using Bytes = std::vector<std::uint8_t>;

using testing_bytes::error_of;

// Each case writes a one-entry map whose key is "grid", then the blob. Only the case with a
// capture scope (`defer` true), a borrowed view and at least 65536 bytes defers. 65535 bytes stay
// inline behind a msgpack bin 16 header, and a 70000-byte blob gets a bin 32 header.
TEST(StateCodec, DefersOnlyLargeBorrowedBlobsOfTheBodyDuringACapture) {
  // The three sizes sit on either side of the deferral boundary: 65535 is one byte short of it,
  // 65536 is exactly on it, and 70000 is well above it.
  const Bytes big(65536, 0xab), edge(65535, 0xcd), huge(70000, 0x11);
  struct Case {
    const char* what;
    std::optional<bool> scope;  // none: no context; else its `defer`
    bool owned;
    const Bytes* blob;
    Bytes header;  // what the body shows at the blob's place
    bool deferred;
  };
  const std::vector<Case> cases = {
      {"capture, 65535 borrowed", true, false, &edge, {0xc5, 0xff, 0xff}, false},
      {"capture, 65536 borrowed", true, false, &big, {0xc4, 0x00}, true},
      {"capture, owned", true, true, &huge, {0xc6, 0x00, 0x01, 0x11, 0x70}, false},
      {"no context", std::nullopt, false, &huge, {0xc6, 0x00, 0x01, 0x11, 0x70}, false},
      {"restore context", false, false, &huge, {0xc6, 0x00, 0x01, 0x11, 0x70}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The scope lives in the loop body, so it ends before the next case starts and that case
    // begins with its own context, or with none.
    std::optional<codec::Scope> scope;
    if (c.scope) scope.emplace(*c.scope);
    codec::Counted w;
    w.map(1);
    w.str("grid");
    // `at` is the blob's offset in the body. The test requires the WRITTEN counter to equal the
    // Counted writer's size before and after `put_blob`.
    const std::size_t at = w.size();
    EXPECT_EQ(codec::WRITTEN, at);
    codec::put_blob(w, c.owned ? codec::BlobView::owned(*c.blob) : codec::BlobView::borrowed(*c.blob));
    // Only as many bytes as the expected header are copied from the blob's offset, so the payload
    // that follows is not compared here.
    const Bytes head(w.bytes().begin() + static_cast<std::ptrdiff_t>(at),
                     w.bytes().begin() + static_cast<std::ptrdiff_t>(at + c.header.size()));
    EXPECT_EQ(head, c.header);
    EXPECT_EQ(codec::WRITTEN, w.size());
    // `take_deferred` hands over the context's list. The second call in the deferred branch
    // returns empty, which shows the list is drained and not copied.
    const auto deferred = codec::Ctx::take_deferred();
    if (c.deferred) {
      ASSERT_EQ(deferred.size(), 1u);
      EXPECT_EQ(deferred[0].offset, at);
      // A deferred blob leaves a bin 8 header of length 0 in the body at the recorded offset.
      EXPECT_EQ(w.bytes()[deferred[0].offset], 0xc4);
      // Equal data pointers show the deferred entry refers to the caller's borrowed bytes rather
      // than a copy of them.
      EXPECT_EQ(deferred[0].bytes.data(), c.blob->data());
      EXPECT_EQ(w.size(), at + 2);
      EXPECT_TRUE(codec::Ctx::take_deferred().empty());
    } else {
      EXPECT_TRUE(deferred.empty());
      // Inline means the body grew by the header plus every payload byte, for example 3 + 65535
      // for the 65535-byte case.
      EXPECT_EQ(w.size(), at + c.header.size() + c.blob->size());
    }
  }
}

// A plain mp::Writer, unlike the Counted body writer, gets even a large borrowed blob inline
// inside a capture, and nothing is deferred.
TEST(StateCodec, WritesBlobsInlineIntoATemporaryBuffer) {
  // Offsets into the body would be wrong for bytes that a buffer moves later.
  codec::Scope capture(true);
  const Bytes big(70000, 1);
  mp::Writer buffer;
  codec::put_blob(buffer, codec::BlobView::borrowed(big));
  // Five is the bin 32 header: one type byte and four length bytes ahead of the 70000 payload
  // bytes.
  EXPECT_EQ(buffer.size(), 5 + big.size());
  EXPECT_TRUE(codec::Ctx::take_deferred().empty());
}

TEST(StateCodec, ReadsBlobsAsBinOrArrays) {
  const Bytes six{1, 2, 3, 4, 5, 6};
  // Six bytes are not a whole number of 4-byte floats, so the length check rejects them.
  EXPECT_EQ(error_of([&] { codec::from_blob<float>(six); }), "a blob of numbers of the wrong length");
  EXPECT_EQ(codec::from_blob<std::uint8_t>(six), six);
  const std::vector<std::int32_t> ints{-1, 7, 1 << 30};
  const std::vector<float> floats{0.5f, -2.25f};
  const std::vector<std::uint64_t> wide{1, UINT64_MAX};

  // Each number list is written twice, once as a bin of its raw bytes and once as an array of
  // numbers, and `blob_in` must return the same vector from both forms.
  mp::Writer w;
  codec::put_blob(w, codec::BlobView::borrowed(codec::to_blob(std::span<const std::int32_t>(ints))));
  rec::Codec<std::vector<std::int32_t>>::write(w, ints);  // the same list as an array of numbers
  codec::put_blob(w, codec::BlobView::borrowed(codec::to_blob(std::span<const float>(floats))));
  rec::Codec<std::vector<float>>::write(w, floats);
  rec::Codec<std::vector<std::uint64_t>>::write(w, wide);
  w.bin(six);
  w.str("x");
  mp::Reader r(w.bytes());
  EXPECT_EQ(codec::blob_in<std::int32_t>(r), ints);
  EXPECT_EQ(codec::blob_in<std::int32_t>(r), ints);
  EXPECT_EQ(codec::blob_in<float>(r), floats);
  EXPECT_EQ(codec::blob_in<float>(r), floats);
  EXPECT_EQ(codec::blob_in<std::uint64_t>(r), wide);
  // The next value is the 6-byte bin, which is not a multiple of 4 bytes and so cannot be an int32
  // list.
  EXPECT_EQ(error_of([&] { codec::blob_in<std::int32_t>(r); }), "a blob of numbers of the wrong length");
  // The last two bytes of the stream are the fixstr "x": a one-byte header and the letter. Reading
  // them alone shows the error for a value that is neither bin nor array.
  mp::Reader r2(mp::Bytes(w.bytes().data() + w.size() - 2, 2));
  EXPECT_EQ(error_of([&] { codec::blob_in<std::uint8_t>(r2); }),
            "invalid type: string \"x\", expected a blob of numbers");
}

struct Grids {
  std::vector<std::size_t> sizes;
  std::optional<std::vector<float>> heights;
  std::optional<std::vector<std::uint8_t>> fog;
  std::vector<std::int32_t> owner;
  bool operator==(const Grids&) const = default;
};
// Each field names the codec that writes and reads it. `heights` and `fog` are optional, and the
// `heights` codec may defer a large float blob.
constexpr auto record_of(const Grids*) {
  return rec::fields("Grids", rec::field("sizes", &Grids::sizes, rec::via<codec::usize_blob>),
                     rec::field("heights", &Grids::heights, rec::via<codec::opt_f32_blob>),
                     rec::field("fog", &Grids::fog, rec::via<codec::opt_bytes>),
                     rec::field("owner", &Grids::owner, rec::via<codec::Blob<std::int32_t>>));
}

TEST(StateCodec, BlobFieldsRoundTrip) {
  Grids g{{3, 1u << 31}, std::nullopt, Bytes{9, 8}, {-5, 6}};
  round_trip(g);
  // Sizes are always owned bytes: inline even when large, in a capture too.
  codec::Scope capture(true);
  // 20000 floats give 80000 bytes, which is past the 65536 threshold, so only `heights` is
  // deferred. The 10000 sizes are owned bytes and stay inline, `fog` is absent and `owner` is
  // empty.
  Grids big{std::vector<std::size_t>(10000, 7), std::vector<float>(20000, 1.0f), std::nullopt, {}};
  codec::Counted w;
  rec::Codec<Grids>::write(w, big);
  const auto deferred = codec::Ctx::take_deferred();
  ASSERT_EQ(deferred.size(), 1u);  // the heights only
  EXPECT_EQ(deferred[0].bytes.size(), 80000u);
  EXPECT_EQ(w.bytes()[deferred[0].offset], 0xc4);
}

TEST(StateCodec, RenumbersOrderIdsOnCaptureAndRestore) {
  EXPECT_EQ(codec::oid_out(500), 500u);  // no context: unchanged
  EXPECT_EQ(codec::oid_in(500), 500u);
  {
    codec::Scope capture(true);
    // A capture numbers ids from 1 in the order they are first seen, and a repeated id gets its
    // earlier number back.
    EXPECT_EQ(codec::oid_out(500), 1u);
    EXPECT_EQ(codec::oid_out(77), 2u);
    EXPECT_EQ(codec::oid_out(500), 1u);
    mp::Writer w;
    codec::opt_oid_pair::write(w, std::pair<std::uint32_t, double>{77, 0.5});
    codec::opt_oid_pair::write(w, std::nullopt);
    // The pair is a fixarray of 2 holding id 77's new number 2 and a float64 0.5. The empty
    // optional is written as nil (0xc0).
    EXPECT_EQ(w.bytes(), (Bytes{0x92, 0x02, 0xcb, 0x3f, 0xe0, 0, 0, 0, 0, 0, 0, 0xc0}));
  }
  // This advances the global id counter and keeps the value it now holds, giving a floor that
  // every id minted during the restore must reach.
  const std::uint32_t before = core::sim::entities::NEXT_OID.fetch_add(1) + 1;
  {
    codec::Scope restore(false);
    // A restore maps each saved id to a new one: repeats of the same saved id give the same new
    // id, and different saved ids give different ones.
    const std::uint32_t a = codec::oid_in(5);
    EXPECT_EQ(codec::oid_in(5), a);
    EXPECT_GE(a, before);
    const std::uint32_t b = codec::oid_in(6);
    EXPECT_NE(a, b);
    const Bytes pair{0x92, 0x05, 0xcb, 0x3f, 0xe0, 0, 0, 0, 0, 0, 0};
    mp::Reader r(pair);
    codec::opt_oid_pair::Value v;
    // The pair's saved id 5 goes through the same restore mapping, so it reads back as `a`.
    codec::opt_oid_pair::read(r, v);
    EXPECT_EQ(v, (std::pair<std::uint32_t, double>{a, 0.5}));
  }
}

TEST(StateCodec, NestedScopesLeaveTheOuterContextIntact) {
  codec::Scope outer(true);
  EXPECT_EQ(codec::oid_out(9), 1u);
  {
    codec::Scope inner(false);
    // The inner scope numbers from 1 again and ignores the outer mapping.
    EXPECT_EQ(codec::oid_out(10), 1u);  // a fresh context
  }
  // Once the inner scope ends, the outer numbering resumes: 10 is new to it and gets 2.
  EXPECT_EQ(codec::oid_out(10), 2u);
  EXPECT_EQ(codec::oid_out(9), 1u);
  // Another thread sees no context.
  std::uint32_t other = 0;
  // The context is per thread, so a thread with no scope returns the id unchanged.
  std::thread([&] { other = codec::oid_out(9); }).join();
  EXPECT_EQ(other, 9u);
  // Using the context from within a step is a broken invariant.
  EXPECT_THROW(codec::with_ctx([](codec::Ctx&) { codec::oid_out(1); }), data::util::Fatal);
  EXPECT_EQ(codec::oid_out(9), 1u);  // and leaves it usable
}

TEST(StateCodec, InternsTexts) {
  const codec::S a = codec::intern(std::string("granary_x"));
  const codec::S b = codec::intern(std::string("granary_x"));
  // Equal data pointers show both calls share one stored copy of the text.
  EXPECT_EQ(a.data(), b.data());
  EXPECT_EQ(a, "granary_x");
  EXPECT_TRUE(codec::intern("").empty());
  // Definition ids give the definition's own id text.
  const auto& unit = data::data::units::UNIT_DEFS().begin()->second;
  EXPECT_EQ(codec::intern(std::string(unit.id)).data(), unit.id.data());
  const auto* building = data::data::buildings::BUILDING_DEFS().begin()->second;
  EXPECT_EQ(codec::intern(std::string(building->id)).data(), building->id.data());
  const std::size_t before = codec::interned_count();
  codec::intern(std::string(unit.id));
  EXPECT_EQ(codec::interned_count(), before);  // not copied into the set
  mp::Writer w;
  w.str("granary_x");
  w.bin(Bytes{'o', 'k'});
  w.bin(Bytes{'a', 0xff});
  w.uint(3);
  mp::Reader r(w.bytes());
  // A msgpack str read through StrVisitor comes back as the interned copy, with the same pointer
  // as `a`.
  EXPECT_EQ(codec::StrVisitor::read(r).data(), a.data());
  // A bin whose bytes are valid UTF-8 is accepted as text.
  EXPECT_EQ(codec::StrVisitor::read(r), "ok");
  // 'a' is valid, but 0xff at index 1 can never start a UTF-8 sequence.
  EXPECT_EQ(error_of([&] { codec::StrVisitor::read(r); }), "invalid utf-8 sequence of 1 bytes from index 1");
  EXPECT_EQ(error_of([&] { codec::StrVisitor::read(r); }), "invalid type: integer `3`, expected a string");
}

struct Named {
  codec::S name;
  std::uint32_t order = 0;
};
// `order` goes through the Oid codec, so it is renumbered whenever a capture or restore scope is
// active.
constexpr auto record_of(const Named*) {
  return rec::fields("Named", rec::field("name", &Named::name),
                     rec::field("order", &Named::order, rec::via<codec::Oid>));
}

// The list's first element is valid. The second lists its keys in the other order, and its name is
// a bin holding only 0xe2 0x82, the first two bytes of a three-byte UTF-8 sequence. The whole
// vector read fails with that text's error, not just one element.
TEST(StateCodec, ABadTextFailsTheWholeRead) {
  mp::Writer w;
  w.array(2);
  w.map(2);
  w.str("name");
  w.str("a");
  w.str("order");
  w.uint(1);
  w.map(2);
  w.str("order");
  w.uint(1);
  w.str("name");
  w.bin(Bytes{0xe2, 0x82});
  EXPECT_EQ(error_of([&] { rec::from_msgpack<std::vector<Named>>(w.bytes()); }),
            "incomplete utf-8 byte sequence from index 0");
}

}  // namespace

}  // namespace codec_test
