// A first-in, first-out queue of nodes that many threads push and one thread pops, with no lock:
// a push is one atomic exchange and one store, so a thread handing work over never waits for
// another to leave a critical section. The nodes belong to the pushers (the queue allocates
// nothing); once popped, a node is no longer touched by the queue.
// (D. Vyukov's intrusive MPSC queue.)
#pragma once

#include <atomic>

class MpscQueue {
 public:
  struct Node {
    std::atomic<Node*> next{nullptr};
  };

  MpscQueue() : tail_(&stub_), head_(&stub_) {}
  MpscQueue(const MpscQueue&) = delete;
  MpscQueue& operator=(const MpscQueue&) = delete;

  // Any thread.
  void Push(Node* node) {
    node->next.store(nullptr, std::memory_order_relaxed);
    Node* previous = tail_.exchange(node, std::memory_order_acq_rel);
    previous->next.store(node, std::memory_order_release);
  }

  // The one consuming thread. Returns the oldest node, or nullptr when the queue is empty, or
  // for a moment while a push is half done (the node then comes on a later call).
  Node* Pop() {
    Node* head = head_;
    Node* next = head->next.load(std::memory_order_acquire);
    if (head == &stub_) {
      if (next == nullptr) return nullptr;
      head_ = head = next;
      next = next->next.load(std::memory_order_acquire);
    }
    if (next != nullptr) {
      head_ = next;
      return head;
    }
    if (head != tail_.load(std::memory_order_acquire)) return nullptr;  // a push is half done
    Push(&stub_);
    next = head->next.load(std::memory_order_acquire);
    if (next == nullptr) return nullptr;
    head_ = next;
    return head;
  }

 private:
  alignas(64) std::atomic<Node*> tail_;  // pushers' end, on a cache line of its own
  alignas(64) Node* head_;               // the consumer's end
  Node stub_;
};
