// The plain alternative to MpscQueue, kept so that the benchmarks can set the two side by side:
// pushers append under a mutex, and the one consumer swaps the whole list out once its last
// batch is used up, so it takes the lock once per batch rather than once per node.
#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

#include "platform/handover/MpscQueue.h"

class SwapList {
 public:
  using Node = MpscQueue::Node;

  // Any thread.
  void Push(Node* node) {
    std::lock_guard lock(mutex_);
    incoming_.push_back(node);
  }

  // The one consuming thread: the oldest node, or nullptr when none is waiting.
  Node* Pop() {
    if (next_ == taken_.size()) {
      taken_.clear();
      next_ = 0;
      std::lock_guard lock(mutex_);
      taken_.swap(incoming_);
    }
    return next_ < taken_.size() ? taken_[next_++] : nullptr;
  }

 private:
  std::mutex mutex_;
  std::vector<Node*> incoming_;  // guarded by mutex_
  std::vector<Node*> taken_;     // the consumer's own
  size_t next_ = 0;
};
