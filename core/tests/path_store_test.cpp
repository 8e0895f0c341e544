// Recycled route storage: a dropped route is gone, and a fresh one is empty
// whatever storage it came in.

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/src/sim/path_store.hpp"

namespace path_store_test {

namespace {

namespace path_store = core::sim::path_store;

void drop_and_take_again() {
  path_store::Path a = std::vector<double>(64, 1.5);
  const double* storage = a->data();
  path_store::drop(a);
  EXPECT_FALSE(a.has_value());

  path_store::Path b;
  std::vector<double>& route = path_store::fresh(b);
  ASSERT_TRUE(b.has_value());
  EXPECT_TRUE(route.empty());
  EXPECT_EQ(route.data(), storage);  // the dropped route's storage, emptied
  EXPECT_GE(route.capacity(), 64u);

  // A route already there is emptied in place and given room when short of it.
  route.assign({1, 2, 3});
  std::vector<double>& again = path_store::fresh(b, 200);
  EXPECT_EQ(&again, &*b);
  EXPECT_TRUE(again.empty());
  EXPECT_GE(again.capacity(), 200u);

  path_store::Path none;
  path_store::drop(none);
  EXPECT_FALSE(none.has_value());
}

// A long route takes spare storage long enough for it, a short one the
// shortest, and storage too short for a unit's new route is kept for later.
void routes_take_storage_with_room() {
  path_store::Path shorter = std::vector<double>(10, 1.0), longer = std::vector<double>(300, 1.0);
  const double* short_storage = shorter->data();
  const double* long_storage = longer->data();
  path_store::drop(shorter);
  path_store::drop(longer);
  path_store::Path a, b;
  EXPECT_EQ(path_store::fresh(a, 200).data(), long_storage);
  EXPECT_EQ(path_store::fresh(b).data(), short_storage);

  const double* outgrown = b->data();
  EXPECT_GE(path_store::fresh(b, 100).capacity(), 100u);
  path_store::Path c;
  EXPECT_EQ(path_store::fresh(c).data(), outgrown);
}

// On a thread of its own: the spare storage is per thread, and this one's
// holds nothing left by other tests.
TEST(PathStore, DroppedRoutesAreGoneAndFreshRoutesStartEmptyInRecycledStorage) {
  std::thread(drop_and_take_again).join();
}

TEST(PathStore, RoutesTakeSpareStorageWithRoomForThem) { std::thread(routes_take_storage_with_room).join(); }

}  // namespace

}  // namespace path_store_test
