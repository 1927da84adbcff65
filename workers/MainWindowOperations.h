// What the workers need of the main window's controls: its texts, and its progress bar as
// DigestFile's ProgressTarget. Every call is made on the UI thread: the workers hand each one
// over with Synchronize and wait for it. All text is narrow (bytes in the locale's code page), as
// the window holds it.
#pragma once

#include <string>

#include "digest/ProgressTarget.h"
#include "workers/CheckVerdict.h"

class MainWindowOperations : public ProgressTarget {
 public:
  virtual void SetStatusText(const std::string& text) = 0;
  virtual void SetFileNameText(const std::string& text) = 0;
  // Adds `line` as the new last line of the results list.
  virtual void AppendResultLine(const std::string& line) = 0;
  virtual std::string InputText() = 0;
  // The last file of a check of checksum files is done: show what it found.
  virtual void ShowCheckVerdict(const CheckVerdict& verdict) = 0;

 protected:
  ~MainWindowOperations() = default;
};
