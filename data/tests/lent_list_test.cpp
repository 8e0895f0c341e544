#include <cstdint>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "data/src/util/lent_list.hpp"

namespace lent_list_test {

using data::util::LentList;

// A list on recycled storage must never show what the storage held before,
// and storage must go back to the pool once, whichever list ends up owning
// it: stale ids would leak one turn's answer into the next.
TEST(LentList, RecycledStorageStartsEmptyAndIsLentOnce) {
  const std::uint32_t* first_storage = nullptr;
  {
    LentList<std::uint32_t> a;
    for (std::uint32_t i = 0; i < 100; ++i) a.push_back(i);
    first_storage = a->data();
  }
  LentList<std::uint32_t> b;
  EXPECT_TRUE(b.empty());
  EXPECT_GE(b->capacity(), 100u);  // the storage of `a`, handed on
  EXPECT_EQ(b->data(), first_storage);
  b.push_back(7);

  // Moved, the storage has one owner: the moved-from list gives nothing back.
  LentList<std::uint32_t> c = std::move(b);
  EXPECT_EQ(c, (std::vector<std::uint32_t>{7}));
  EXPECT_EQ(b->capacity(), 0u);  // NOLINT: checking the moved-from state
  LentList<std::uint32_t> d;
  EXPECT_NE(d->data(), c->data());
  d.push_back(1);
  d = std::move(c);  // d's own storage goes back to the pool
  EXPECT_EQ(d, (std::vector<std::uint32_t>{7}));
  LentList<std::uint32_t> e;
  EXPECT_TRUE(e.empty());
  EXPECT_NE(e->data(), d->data());
}

}  // namespace lent_list_test
