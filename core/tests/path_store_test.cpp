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

// On a thread of its own: the spare storage is per thread, and this one's
// holds nothing left by other tests.
TEST(PathStore, DroppedRoutesAreGoneAndFreshRoutesStartEmptyInRecycledStorage) {
  std::thread(drop_and_take_again).join();
}

}  // namespace

}  // namespace path_store_test
