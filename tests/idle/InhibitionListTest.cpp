/*
 * Takes one inhibition list through its life: cookies go out per entry, come back singly or with
 * their whole holder, and First reports the oldest entry left.
 */
#include <gtest/gtest.h>

#include "idle/InhibitionList.h"

namespace orvalo::idle {
namespace {

TEST(InhibitionListTest, HoldsUntilTheHolderGivesBackOrLeaves) {
  InhibitionList list;
  EXPECT_EQ(list.First(), "");
  const uint32_t video = list.Add(":1.5", "mpv", "playing");
  const uint32_t talk = list.Add(":1.7", "impress", "presenting");
  // A holder may own several entries, so giving back one cookie leaves its others in force.
  const uint32_t second = list.Add(":1.5", "mpv", "second window");
  EXPECT_NE(video, 0u);
  EXPECT_NE(video, talk);
  EXPECT_NE(video, second);
  EXPECT_EQ(list.First(), "mpv: playing");
  // Only the holder may give a cookie back.
  EXPECT_FALSE(list.Remove(":1.7", video));
  EXPECT_TRUE(list.Remove(":1.5", video));
  // A cookie is spent once given back.
  EXPECT_FALSE(list.Remove(":1.5", video));
  EXPECT_EQ(list.First(), "impress: presenting");
  list.RemoveHolder(":1.7");
  EXPECT_FALSE(list.Holds(":1.7"));
  EXPECT_EQ(list.First(), "mpv: second window");
  list.RemoveHolder(":1.5");
  EXPECT_EQ(list.First(), "");
}

}  // namespace
}  // namespace orvalo::idle
