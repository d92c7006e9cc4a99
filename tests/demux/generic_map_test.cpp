/*
 * Exercises the containers that the demultiplexer keeps its mappings in: hash maps with pooled
 * nodes, and a growing array of pointers. Set takes the value first and the key second. StreamMap
 * refuses a key it already holds, while StreamPIDMap accepts duplicates and remembers their order.
 * The remaining tests pin down when pool blocks and array capacity grow and when they are given
 * back.
 */
#include "demux/generic_map.h"

#include <gtest/gtest.h>

#include "demux/heap_array.h"

namespace {

TEST(GenericMap, SetFindRemoveWithoutDuplicates) {
  StreamMap map;
  EXPECT_EQ(map.Set(100, 7), S_OK);
  EXPECT_EQ(map.Set(200, 7), E_FAIL);     // the key is there: the old value stays
  EXPECT_EQ(map.Set(300, 7 + 19), S_OK);  // same bucket, other key
  uint64_t v = 0;
  EXPECT_EQ(map.Find(7, &v), S_OK);
  EXPECT_EQ(v, 100u);
  EXPECT_EQ(map.Find(7 + 19, &v), S_OK);
  EXPECT_EQ(v, 300u);
  EXPECT_EQ(map.Remove(7, &v), S_OK);
  EXPECT_EQ(map.Find(7, &v), E_FAIL);
  EXPECT_EQ(map.Remove(7, &v), E_FAIL);
  // Of the two keys stored, 7 is gone and 26 remains; the failed calls changed nothing.
  EXPECT_EQ(map.Count(), 1u);
}

TEST(GenericMap, DuplicatesFindTheNewestAndPopTheOldest) {
  StreamPIDMap map;
  EXPECT_EQ(map.Set(1, 0x100), S_OK);
  EXPECT_EQ(map.Set(2, 0x100), S_OK);
  EXPECT_EQ(map.Set(3, 0x200), S_OK);
  uint64_t v = 0;
  // Values 1 and 2 share the key, and the later one wins.
  EXPECT_EQ(map.Find(0x100, &v), S_OK);
  EXPECT_EQ(v, 2u);
  EXPECT_EQ(map.RemoveValue(0x100, 1), S_OK);
  EXPECT_EQ(map.RemoveValue(0x100, 1), E_FAIL);
  // Age counts across keys: with 1 removed, 2 under 0x100 leaves before 3 under 0x200.
  EXPECT_EQ(map.PopOldest(&v), S_OK);
  EXPECT_EQ(v, 2u);
  EXPECT_EQ(map.PopOldest(&v), S_OK);
  EXPECT_EQ(v, 3u);
  EXPECT_EQ(map.PopOldest(&v), E_FAIL);
}

TEST(GenericMap, PoolKeepsOneBlockOfFreeNodes) {
  StreamMap map;
  map.Set(1, 1);
  map.Remove(1, nullptr);
  EXPECT_EQ(map.Pool().BlockCount(), 1u);  // 5 free nodes are not more than 5
  // Blocks hold 5 nodes, so 12 entries need 3 blocks, or 15 nodes.
  for (uint32_t k = 0; k < 12; ++k) map.Set(k, k);
  EXPECT_EQ(map.Pool().BlockCount(), 3u);
  map.RemoveAll();
  EXPECT_EQ(map.Pool().BlockCount(), 1u);
  EXPECT_EQ(map.Pool().FreeCount(), 5u);
  for (uint32_t k = 0; k < 5; ++k) EXPECT_EQ(map.Set(k, k), S_OK);  // the kept block serves again
  EXPECT_EQ(map.Pool().BlockCount(), 1u);
}

TEST(HeapArray, GrowsAndShrinksAndChecksIndexes) {
  CHeapArray array;
  int items[20];
  // An insert may go at most at the current count, here 0.
  EXPECT_EQ(array.Insert(1, &items[0]), E_INVALIDARG);
  for (int i = 0; i < 9; ++i) ASSERT_EQ(array.Append(&items[i]), S_OK);
  // Nine elements no longer fit in 8, so the capacity doubles to 16.
  EXPECT_EQ(array.Capacity(), 16u);
  EXPECT_EQ(array.Insert(0, &items[19]), S_OK);
  EXPECT_EQ(array.At(0), &items[19]);
  EXPECT_EQ(array.At(1), &items[0]);
  void* out = nullptr;
  // Ten elements are stored, so 9 is the last valid index.
  EXPECT_EQ(array.Remove(10, &out), E_INVALIDARG);
  for (int i = 0; i < 2; ++i) ASSERT_EQ(array.Remove(0, &out), S_OK);
  EXPECT_EQ(array.Count(), 8u);
  EXPECT_EQ(array.Capacity(), 8u);  // at most half full: halved
  EXPECT_EQ(out, &items[0]);
  while (array.Count() > 0) array.Remove(array.Count() - 1, &out);
  EXPECT_EQ(array.Capacity(), 4u);  // halved at 4 elements, then no more
}

}  // namespace
