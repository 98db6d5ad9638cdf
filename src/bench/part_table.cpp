#include "bench/part_table.h"

#include <iterator>
#include <string_view>
#include <vector>

#include "bench/full_scroll_part.h"
#include "bench/paging_part.h"
#include "bench/side_by_side_part.h"
#include "bench/stacked_scroll_part.h"

namespace kombalt {
namespace {

constexpr PartInfo kParts[] = {
    {PagingPart, "paging", "paging", {MenuPaging}, 1, true, false, runPagingPart},
    {FullScrollPart,
     "full-screen scroll",
     "full_scroll",
     {MenuScroll},
     1,
     false,
     true,
     runFullScrollPart},
    {StackedPart,
     "stacked scroll",
     "stacked_scroll",
     {MenuStacked, MenuScroll},
     2,
     false,
     true,
     runStackedScrollPart},
    {SideBySidePart,
     "side-by-side scroll",
     "side_by_side_scroll",
     {MenuSideBySide, MenuScroll},
     2,
     false,
     true,
     runSideBySidePart},
};

// Every part has its row, in the order of the enumeration, named and with a function.
constexpr bool complete() {
  for (int i = 0; i < int(std::size(kParts)); ++i) {
    const PartInfo& p = kParts[i];
    if (p.part != i || !p.title || !p.jsonName || p.menuItems < 1 || p.menuItems > 2) return false;
    if (std::string_view(p.title).empty() || std::string_view(p.jsonName).empty()) return false;
  }
  return true;
}
static_assert(std::size(kParts) == kPartCount, "a timed part without its row");
static_assert(complete(), "a row out of order, unnamed or without its function");

// The program's rows, and after them the one a test may add.
std::vector<PartInfo>& rows() {
  static std::vector<PartInfo> r(std::begin(kParts), std::end(kParts));
  return r;
}

}  // namespace

std::span<const PartInfo> partTable() {
  return rows();
}

const PartInfo& partInfo(Part p) {
  return rows()[size_t(p)];
}

bool addPart(const PartInfo& row) {
  std::vector<PartInfo>& r = rows();
  if (r.size() == size_t(kMaxParts) || row.part != int(r.size())) return false;
  r.push_back(row);
  return true;
}

std::string titleColumn(const PartInfo& p) {
  std::string title(p.title);
  if (title.size() >= size_t(kTitleColumns)) title.resize(kTitleColumns - 1);
  return title + std::string(kTitleColumns - title.size(), ' ');
}

}  // namespace kombalt
