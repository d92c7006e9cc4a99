#include "tables/store/sorted_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct Item {
  SortedListNode link;
  int id;
};

using ItemList = SortedList<Item>;

Item* NewItem(int64_t key, int id) {
  auto* item = static_cast<Item*>(std::calloc(1, sizeof(Item)));
  item->link.key = key;
  item->id = id;
  return item;
}

// The ring read forwards must be the model in order, read backwards its reverse, and every
// node's neighbours must point back at it.
void ExpectRing(const ItemList& list, const std::vector<std::pair<int64_t, int>>& model) {
  if (model.empty()) {
    EXPECT_EQ(list.head, nullptr);
    return;
  }
  ASSERT_NE(list.head, nullptr);
  const SortedListNode* node = list.head;
  for (size_t i = 0; i < model.size(); ++i) {
    EXPECT_EQ(node->key, model[i].first) << "position " << i;
    EXPECT_EQ(ItemList::FromLink(const_cast<SortedListNode*>(node))->id, model[i].second) << "position " << i;
    EXPECT_EQ(node->next->prev, node);
    EXPECT_EQ(node->prev->next, node);
    node = node->next;
  }
  EXPECT_EQ(node, list.head) << "ring longer than the model";
  node = list.head->prev;
  for (size_t i = model.size(); i-- > 0;) {
    EXPECT_EQ(node->key, model[i].first);
    node = node->prev;
  }
}

struct Sequence {
  const char* name;
  // "+k" inserts key k (k may be negative; ids count up from 0); "-i" removes the node with id i.
  std::vector<std::string> ops;
};

class SortedListSequence : public ::testing::TestWithParam<Sequence> {};

TEST_P(SortedListSequence, KeepsRingAscendingAndStable) {
  ItemList list;
  std::vector<Item*> byId;
  std::vector<std::pair<int64_t, int>> model;  // an ordinary stable sorted vector
  for (const std::string& op : GetParam().ops) {
    if (op[0] == '+') {
      int64_t key = std::stoll(op.substr(1));
      int id = int(byId.size());
      byId.push_back(NewItem(key, id));
      list.Insert(byId.back());
      auto at = std::upper_bound(model.begin(), model.end(), key,
                                 [](int64_t k, const auto& entry) { return k < entry.first; });
      model.insert(at, {key, id});
    } else {
      int id = std::stoi(op.substr(1));
      list.Remove(byId[id]);
      std::free(byId[id]);
      model.erase(std::find_if(model.begin(), model.end(), [&](const auto& e) { return e.second == id; }));
    }
    SCOPED_TRACE(op);
    ExpectRing(list, model);
  }
  FreeCircularList(list);
  EXPECT_TRUE(list.Empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SortedListSequence,
    ::testing::Values(Sequence{"OneNodeRing", {"+7"}}, Sequence{"SmallerKeyBecomesHead", {"+7", "+3", "+1"}},
                      Sequence{"EqualKeysKeepInsertionOrder", {"+5", "+5", "+2", "+5", "+9", "+5"}},
                      Sequence{"NegativeKeysSortFirst",
                               {"+1", "+0", "+-9223372036854775807", "+9223372036854775807", "+-1"}},
                      Sequence{"RemoveOnlyNode", {"+4", "-0", "+8"}},
                      Sequence{"RemoveHeadPromotesSuccessor", {"+1", "+2", "+3", "-0", "-1"}},
                      Sequence{"RemoveMiddleAndLast", {"+1", "+2", "+3", "+4", "-2", "-3", "+0", "+9"}},
                      Sequence{"Mixed", {"+5", "+5", "+1", "-1", "+5", "-0", "+3", "+6", "-2", "+5", "+1"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SortedList, TopBitKeySortsBeforeNonNegative) {
  ItemList list;
  list.Insert(NewItem(5, 0));
  list.Insert(NewItem(int64_t(0x8000000000000001ull), 1));
  EXPECT_EQ(list.First()->id, 1);
  FreeCircularList(list);
}

TEST(SortedList, WalkVisitsEachOnceAndSurvivesRemovalOfTakenAndCursorNodes) {
  ItemList list;
  Item* items[5];
  for (int i = 0; i < 5; ++i) list.Insert(items[i] = NewItem(i, i));

  // Shared cursor: removing the node just taken, and the node the cursor points at.
  std::vector<int> seen;
  list.StartWalk();
  while (Item* item = list.TakeNext()) {
    seen.push_back(item->id);
    if (item->id == 0) {  // the head
      list.Remove(item);
      std::free(item);
    } else if (item->id == 2) {  // cursor now at 3: remove it, the walk goes on with 4
      list.Remove(items[3]);
      std::free(items[3]);
    }
  }
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 4}));
  EXPECT_EQ(list.cursor, nullptr);

  // Removing the last node while the cursor is on it ends the walk.
  list.StartWalk();
  list.TakeNext();  // 1
  list.TakeNext();  // 2, cursor on 4
  list.Remove(items[4]);
  std::free(items[4]);
  EXPECT_EQ(list.TakeNext(), nullptr);

  // A local walk nests inside a walk of the same list without disturbing it.
  seen.clear();
  list.StartWalk();
  while (Item* outer = list.TakeNext()) {
    ItemList::Walk inner(list);
    while (Item* item = inner.TakeNext()) seen.push_back(outer->id * 10 + item->id);
  }
  EXPECT_EQ(seen, (std::vector<int>{11, 12, 21, 22}));
  FreeCircularList(list);
}

}  // namespace
