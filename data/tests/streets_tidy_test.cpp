#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "data/src/map/streets.hpp"
#include "data/src/util/fatal.hpp"

namespace streets_tidy_test {

namespace st = data::map::streets;

namespace {

constexpr std::int64_t W = 10;
constexpr std::int64_t H = 10;

using P = std::pair<std::int64_t, std::int64_t>;

std::int64_t id(P p) { return p.second * W + p.first; }

struct Link {
  P a, b;
  std::int32_t owner = 1;
  bool track = false;
};

struct Result {
  st::TidiedLinks t;
  std::size_t degree(P p) const {
    const auto it = t.nodes.find(id(p));
    return it == t.nodes.end() ? 0 : it->second.size();
  }
  bool linked(P p, P q) const {
    const auto it = t.nodes.find(id(p));
    return it != t.nodes.end() && it->second.contains(id(q));
  }
  std::vector<st::Who> owners(P p, P q) const {
    const std::int64_t a = id(p), b = id(q);
    const auto it = t.owners.find(std::max(a, b) + std::min(a, b) * W * H);
    return it == t.owners.end() ? std::vector<st::Who>{} : it->second;
  }
  std::size_t links() const {
    std::size_t n = 0;
    for (const auto& [node, set] : t.nodes) n += set.size();
    return n / 2;
  }
};

Result tidy(const std::vector<Link>& links, const std::vector<P>& keep = {},
            const std::vector<P>& closed = {}) {
  std::vector<st::TidyLink> in;
  for (const Link& l : links) in.push_back({id(l.a), id(l.b), {l.owner, l.track}});
  st::KeepSet k;
  for (const P& p : keep) k.insert(id(p));
  const auto free = [&](std::int64_t x, std::int64_t y) {
    return x >= 0 && x < W && y >= 0 && y < H &&
           std::find(closed.begin(), closed.end(), P{x, y}) == closed.end();
  };
  return {st::tidy_links(W, H, free, in, k)};
}

// The four sides of the 2 x 2 block at (2, 2)..(3, 3).
constexpr P A{2, 2}, B{3, 2}, C{2, 3}, D{3, 3};
std::vector<Link> square(bool d_tracks = false) {
  return {{A, B}, {A, C}, {B, D, 1, d_tracks}, {C, D, 1, d_tracks}};
}

}  // namespace

TEST(Tidy, LinkMergesOwners) {
  st::Tidy t;
  t.width = W;
  t.stride = W * H;
  t.link(1, 2, {{4, true}});
  t.link(2, 1, {{4, false}, {5, true}});
  EXPECT_EQ(t.owners.at(t.edge_key(1, 2)), (std::vector<st::Who>{{4, false}, {5, true}}));
  t.link(1, 2, {{4, true}});  // a street owner stays one
  EXPECT_EQ(t.owners.at(t.edge_key(1, 2)), (std::vector<st::Who>{{4, false}, {5, true}}));
  EXPECT_EQ(t.street_owners(1), (std::vector<std::int32_t>{4}));
  EXPECT_FALSE(t.track_only(1));
  t.link(3, 1, {{5, true}});
  t.unlink(1, 2);
  EXPECT_TRUE(t.track_only(1));
  EXPECT_EQ(std::vector<std::int64_t>(t.nodes.at(1).begin(), t.nodes.at(1).end()),
            (std::vector<std::int64_t>{3}));
  EXPECT_FALSE(t.owners.contains(t.edge_key(1, 2)));
  EXPECT_TRUE(t.track_only(2));                           // no links left
  EXPECT_THROW(t.link(1, W * H, {}), data::util::Fatal);  // off the grid
}

TEST(Tidy, FillsGapsBetweenTouchingStreets) {
  // Two streets side by side: (2, 0)-(2, 2) and (3, 2)-(3, 4); their ends kept.
  for (const bool second_is_track : {false, true}) {
    const Result r = tidy({{{2, 0}, {2, 1}},
                           {{2, 1}, {2, 2}},
                           {{3, 2}, {3, 3}, 2, second_is_track},
                           {{3, 3}, {3, 4}, 2, second_is_track}},
                          {{2, 0}, {3, 4}});
    ASSERT_TRUE(r.linked({2, 2}, {3, 2}));
    const std::vector<st::Who> want =
        second_is_track ? std::vector<st::Who>{{2, true}} : std::vector<st::Who>{{1, false}, {2, false}};
    EXPECT_EQ(r.owners({2, 2}, {3, 2}), want);
    EXPECT_EQ(r.links(), 5U);
  }
}

TEST(Tidy, DropsTheDiagonalOfACorner) {
  const Result r = tidy({{A, B}, {B, D}, {A, D}}, {A, D});
  EXPECT_FALSE(r.linked(A, D));
  EXPECT_TRUE(r.linked(A, B));
  EXPECT_TRUE(r.linked(B, D));
}

TEST(Tidy, ThinsBlocksOneCornerAtATime) {
  struct Case {
    const char* what;
    std::vector<Link> links;
    std::vector<P> keep;
    std::vector<P> closed;
    P removed;
  };
  std::vector<Link> out_links = square();  // arms at A, B and C to kept ends
  out_links.insert(out_links.end(), {{A, {1, 2}}, {B, {3, 1}}, {C, {2, 4}}});
  std::vector<Link> dead_links = square();  // arms at C and D to kept ends
  dead_links.insert(dead_links.end(), {{C, {2, 4}}, {D, {4, 3}}});
  std::vector<Link> cut_links = square();  // arms at A and D; A's can be rejoined only round (1, 3)
  cut_links.insert(cut_links.end(), {{A, {1, 2}}, {D, {4, 3}}});
  const Case cases[] = {
      {"all else equal, the lower id", square(), {B, C}, {}, A},
      {"a corner of tracks first", square(true), {B, C}, {}, D},
      {"fewer new dead ends", dead_links, {{2, 4}, {4, 3}}, {}, D},
      {"fewer links leaving the block", out_links, {{1, 2}, {3, 1}, {2, 4}}, {}, D},
      {"A rejoined by a diagonal", cut_links, {B, C, {1, 2}, {4, 3}}, {}, A},
      {"A would cut its arm off", cut_links, {B, C, {1, 2}, {4, 3}}, {{1, 3}}, D},
  };
  for (const Case& c : cases) {
    const Result r = tidy(c.links, c.keep, c.closed);
    for (const P& p : {A, B, C, D}) {
      EXPECT_EQ(r.degree(p) == 0, p == c.removed) << c.what << " corner " << p.first << "," << p.second;
    }
    // What stays is connected: every kept arm end still has its link.
    for (const P& k : c.keep) EXPECT_GT(r.degree(k), 0U) << c.what;
  }
  // The arm of a removed corner is joined to the corner beside it.
  const Result rejoined = tidy(cut_links, {B, C, {1, 2}, {4, 3}});
  EXPECT_TRUE(rejoined.linked({1, 2}, C));
}

TEST(Tidy, JoinsDeadEndsOneStepShortOfAFarStreet) {
  // A loop of five links from the dead end (2, 5) round to (3, 4), one
  // diagonal step from it; with four links it is too close to join.
  const std::vector<Link> far = {
      {{2, 5}, {2, 6}}, {{2, 6}, {3, 7}}, {{3, 7}, {4, 6}}, {{4, 6}, {4, 5}}, {{4, 5}, {3, 4}}};
  const std::vector<Link> near = {{{2, 5}, {2, 6}}, {{2, 6}, {3, 7}}, {{3, 7}, {4, 6}}, {{4, 6}, {3, 4}}};
  const Result joined = tidy(far);
  EXPECT_TRUE(joined.linked({2, 5}, {3, 4}));
  EXPECT_EQ(joined.owners({2, 5}, {3, 4}), (std::vector<st::Who>{{1, false}}));
  EXPECT_EQ(joined.links(), 6U);
  const Result left = tidy(near);
  EXPECT_FALSE(left.linked({2, 5}, {3, 4}));
  EXPECT_EQ(left.links(), 4U);
  // Kept dead ends are never extended.
  const Result kept = tidy(far, {{2, 5}, {3, 4}});
  EXPECT_EQ(kept.links(), 5U);
  // A corner tile that is no street land blocks the diagonal, both ways.
  const Result closed = tidy(far, {}, {{3, 5}});
  EXPECT_EQ(closed.links(), 5U);
}

TEST(Tidy, BreaksFacesOfAtMostTwoTiles) {
  // A diamond of four diagonal links round (3, 3): area 2.
  const std::vector<Link> diamond = {{{3, 2}, {4, 3}}, {{4, 3}, {3, 4}}, {{3, 4}, {2, 3}}, {{2, 3}, {3, 2}}};
  const Result r = tidy(diamond);
  EXPECT_EQ(r.degree({3, 2}), 0U);  // the lowest id goes
  EXPECT_EQ(r.links(), 2U);
  const Result kept = tidy(diamond, {{3, 2}});
  EXPECT_EQ(kept.degree({3, 2}), 1U);
  EXPECT_EQ(kept.degree({2, 3}), 0U);  // the next one instead
  // A ring round the 3 x 3 tiles (1, 1)..(3, 3) less its middle: area 4 stays.
  std::vector<Link> ring;
  const std::vector<P> around = {{1, 1}, {2, 1}, {3, 1}, {3, 2}, {3, 3}, {2, 3}, {1, 3}, {1, 2}};
  for (std::size_t i = 0; i < around.size(); ++i)
    ring.push_back({around[i], around[(i + 1) % around.size()]});
  EXPECT_EQ(tidy(ring).links(), 8U);
}

TEST(Tidy, PrunesShortStubs) {
  // A street (0, 5)-(4, 5)-(8, 5) with kept ends and a stub up from (4, 5).
  struct Case {
    const char* what;
    std::vector<P> stub;
    bool stays;
  };
  const Case cases[] = {
      {"one straight step", {{4, 4}}, false},
      {"two straight steps", {{4, 4}, {4, 3}}, false},
      {"three straight steps", {{4, 4}, {4, 3}, {4, 2}}, true},
      {"one diagonal step", {{5, 4}}, false},
      {"two diagonal steps", {{5, 4}, {6, 3}}, true},
  };
  for (const Case& c : cases) {
    std::vector<Link> links = {{{0, 5}, {4, 5}}, {{4, 5}, {8, 5}}};
    P prev{4, 5};
    for (const P& p : c.stub) {
      links.push_back({prev, p});
      prev = p;
    }
    const Result r = tidy(links, {{0, 5}, {8, 5}});
    EXPECT_EQ(r.links(), c.stays ? 2 + c.stub.size() : 2U) << c.what;
  }
  // A short street alone disappears, unless its far end is kept.
  EXPECT_EQ(tidy({{{2, 2}, {3, 2}}}).links(), 0U);
  EXPECT_EQ(tidy({{{2, 2}, {3, 2}}}, {{3, 2}}).links(), 1U);
}

TEST(Tidy, EmptyInputAndUnion) {
  const Result r = tidy({});
  EXPECT_TRUE(r.t.nodes.empty());
  EXPECT_TRUE(r.t.owners.empty());
  std::vector<std::size_t> parent = {0, 1, 2, 3, 4, 5};
  st::union_(parent, 4, 5);
  st::union_(parent, 5, 2);
  st::union_(parent, 3, 1);
  st::union_(parent, 5, 3);
  const auto root = [&](std::size_t i) {
    while (parent[i] != i) i = parent[i];
    return i;
  };
  for (const std::size_t i : {1U, 2U, 3U, 4U, 5U}) EXPECT_EQ(root(i), 1U) << i;
  EXPECT_EQ(root(0), 0U);
  EXPECT_THROW(st::union_(parent, 0, 6), data::util::Fatal);
}

}  // namespace streets_tidy_test
