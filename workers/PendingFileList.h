// The files dropped and not yet done, in drop order: paths as raw bytes, duplicates kept. The UI
// thread appends at the end; the file worker reads and removes only the front, which stays in
// the list until its result line is out. One lock guards every access and is held only for the
// access itself, never across a digest or a wait for the UI thread.
//
// Shared by the main window and the file worker; Discard empties it for good at shutdown, so a
// worker still holding it finds nothing instead of a freed object.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

class PendingFileList {
 public:
  void Append(std::vector<std::string> paths);
  size_t Count() const;
  // How many entries were ever appended: the number the next appended entry gets, entries being
  // numbered from 0 in the order they came (so the file worker's n-th entry is number n - 1).
  uint64_t Appended() const;
  // The front entry, or "" when there is none.
  std::string Front() const;
  // Up to `count` entries behind the front one, in order (for the read-ahead).
  std::vector<std::string> Behind(size_t count) const;
  void DeleteFront();
  // Empties the list; later appends are ignored.
  void Discard();

 private:
  mutable std::mutex mutex_;
  std::deque<std::string> paths_;
  uint64_t appended_ = 0;
  bool discarded_ = false;
};
