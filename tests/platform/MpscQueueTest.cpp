#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "platform/handover/MpscQueue.h"

namespace {

struct Item : MpscQueue::Node {
  int producer = 0;
  int sequence = 0;
};

TEST(MpscQueue, EveryPushComesOutOnceAndEachPushersInOrder) {
  constexpr int kProducers = 4, kPerProducer = 20000;
  std::vector<std::unique_ptr<Item[]>> items;
  for (int p = 0; p < kProducers; ++p) items.push_back(std::make_unique<Item[]>(kPerProducer));
  MpscQueue queue;
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&, p] {
      for (int i = 0; i < kPerProducer; ++i) {
        items[p][i].producer = p;
        items[p][i].sequence = i;
        queue.Push(&items[p][i]);
      }
    });
  }
  std::vector<int> next(kProducers, 0);
  for (int taken = 0; taken < kProducers * kPerProducer;) {
    auto* item = static_cast<Item*>(queue.Pop());
    if (item == nullptr) continue;  // empty for now, or a push half done
    ASSERT_EQ(item->sequence, next[item->producer]) << "producer " << item->producer;
    ++next[item->producer];
    ++taken;
  }
  for (auto& producer : producers) producer.join();
  EXPECT_EQ(queue.Pop(), nullptr);
  EXPECT_EQ(next, std::vector<int>(kProducers, kPerProducer));
}

TEST(MpscQueue, EmptiesAndFillsAgain) {
  MpscQueue queue;
  Item a, b;
  EXPECT_EQ(queue.Pop(), nullptr);
  for (int round = 0; round < 3; ++round) {
    queue.Push(&a);
    queue.Push(&b);
    EXPECT_EQ(queue.Pop(), &a);
    EXPECT_EQ(queue.Pop(), &b);
    EXPECT_EQ(queue.Pop(), nullptr);
  }
}

}  // namespace
