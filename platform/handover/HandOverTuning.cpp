#include "platform/handover/HandOverTuning.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

std::chrono::microseconds Microseconds(const std::string& value) {
  size_t used = 0;
  const long long count = std::stoll(value, &used);
  if (used != value.size() || count < 0) throw std::invalid_argument("not a duration: " + value);
  return std::chrono::microseconds(count);
}

}  // namespace

HandOverTuning HandOverTuning::FromEnvironment() {
  const char* text = std::getenv("SUMVANE_HAND_OVER");
  return text ? Parse(text) : HandOverTuning{};
}

HandOverTuning HandOverTuning::Parse(const char* text) {
  HandOverTuning tuning;
  std::string_view rest(text);
  while (!rest.empty()) {
    const size_t comma = rest.find(',');
    const std::string item(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    const size_t equals = item.find('=');
    const std::string key = item.substr(0, equals);
    const std::string value = equals == std::string::npos ? "" : item.substr(equals + 1);
    if (key == "queue" && (value == "lockfree" || value == "swaplist")) {
      tuning.queue = value == "lockfree" ? Queue::kLockFree : Queue::kSwapList;
    } else if (key == "spin") {
      tuning.spin = Microseconds(value);
    } else if (key == "uispin") {
      tuning.uiSpin = Microseconds(value);
    } else if (key == "slice") {
      tuning.slice = Microseconds(value);
    } else if (key == "woken" && (value == "wait" || value == "ignore")) {
      tuning.waitForWoken = value == "wait";
    } else {
      throw std::invalid_argument("SUMVANE_HAND_OVER: not understood: " + item);
    }
  }
  return tuning;
}
