#include "workers/PendingFileList.h"

void PendingFileList::Append(std::vector<std::string> paths) {
  std::lock_guard lock(mutex_);
  if (discarded_) return;
  appended_ += paths.size();
  for (auto& path : paths) paths_.push_back(std::move(path));
}

uint64_t PendingFileList::Appended() const {
  std::lock_guard lock(mutex_);
  return appended_;
}

size_t PendingFileList::Count() const {
  std::lock_guard lock(mutex_);
  return paths_.size();
}

std::string PendingFileList::Front() const {
  std::lock_guard lock(mutex_);
  return paths_.empty() ? std::string() : paths_.front();
}

void PendingFileList::DeleteFront() {
  std::lock_guard lock(mutex_);
  if (!paths_.empty()) paths_.pop_front();
}

void PendingFileList::Discard() {
  std::lock_guard lock(mutex_);
  discarded_ = true;
  paths_.clear();
  paths_.shrink_to_fit();
}
