#include "workers/PendingFileList.h"

#include <algorithm>
#include <cstddef>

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

std::vector<std::string> PendingFileList::Behind(size_t count) const {
  std::lock_guard lock(mutex_);
  const size_t from = std::min<size_t>(1, paths_.size());
  const size_t to = std::min(paths_.size(), from + count);
  return {paths_.begin() + static_cast<std::ptrdiff_t>(from),
          paths_.begin() + static_cast<std::ptrdiff_t>(to)};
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
