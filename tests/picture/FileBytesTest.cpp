// The memory a picture file is read into, kept from one read to the next: it grows
// for a larger file and shrinks once the large one is no longer among the last few.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "platform/fs/FileBytes.h"

namespace orvalo {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

TEST(FileBytesTest, KeepsWhatTheLastFewReadsNeededAndNoMore) {
  struct Case {
    const char* name;
    std::vector<std::size_t> reserved;
    std::size_t capacity;  // after the last reservation
  };
  const Case cases[] = {
      {"a larger file grows it", {2 * kMiB, 5 * kMiB}, 5 * kMiB},
      {"smaller files after a large one keep it while it is among the last four",
       {64 * kMiB, kMiB, kMiB, kMiB},
       64 * kMiB},
      {"the fourth smaller file lets it go", {64 * kMiB, kMiB, kMiB, kMiB, kMiB}, kMiB},
      {"it shrinks to the largest of the last four",
       {64 * kMiB, 3 * kMiB, kMiB, 2 * kMiB, kMiB},
       3 * kMiB},
      {"files of a similar size keep the memory",
       {10 * kMiB, 6 * kMiB, 6 * kMiB, 6 * kMiB, 6 * kMiB},
       10 * kMiB},
      {"small files never shrink it below a megabyte's slack",
       {kMiB, 1000, 1000, 1000, 1000, 1000},
       kMiB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileBytes bytes;
    for (const std::size_t size : c.reserved) {
      bytes.Reserve(size);
      ASSERT_NE(bytes.Data(), nullptr);
      ASSERT_GE(bytes.Capacity(), size);
    }
    EXPECT_EQ(bytes.Capacity(), c.capacity);
  }
}

TEST(FileBytesTest, TheMemoryIsKeptWhileItFits) {
  FileBytes bytes(4 * kMiB);
  const std::uint8_t* held = bytes.Data();
  for (int i = 0; i < 10; ++i) {
    bytes.Reserve(3 * kMiB);
    EXPECT_EQ(bytes.Data(), held);
  }
}

}  // namespace
}  // namespace orvalo
