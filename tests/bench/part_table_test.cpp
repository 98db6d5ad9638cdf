#include "bench/part_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace kombalt {
namespace {

// The JSON's keys and the summary's titles are distinct, and only Paging gives characters.
TEST(PartTable, NamesAreDistinctAndOnlyPagingCountsCharacters) {
  std::set<std::string> titles, keys;
  for (const PartInfo& p : partTable()) {
    titles.insert(p.title);
    keys.insert(p.jsonName);
    EXPECT_EQ(p.charRate, p.part == PagingPart) << p.title;
    EXPECT_EQ(p.scrollRate, p.part != PagingPart) << p.title;
  }
  EXPECT_EQ(titles.size(), partTable().size());
  EXPECT_EQ(keys.size(), partTable().size());
}

}  // namespace
}  // namespace kombalt
