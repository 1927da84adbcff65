// The text worker: one short-lived thread per press of the compute button, which digests one
// snapshot of the typed text, appends its result line and ends.
#pragma once

#include <memory>

#include "platform/core/Thread.h"
#include "workers/MainWindowOperations.h"

class TMD5Str : public TThread {
 public:
  // Created running, with FreeOnTerminate.
  TMD5Str(std::shared_ptr<HandOver> handOver, MainWindowOperations* window);

 protected:
  void Execute() override;

 private:
  MainWindowOperations* const window_;  // used only in work handed to the UI thread
};
