#include "platform/desktop/FixedSizeAnswers.h"

#include <cstdlib>

namespace {

// A rounding is a pixel; more is a size the window manager chose, which is not argued with.
bool ARounding(int difference) {
  return std::abs(difference) <= 1;
}

}  // namespace

FixedSizeAnswers::Size FixedSizeAnswers::Asked() const {
  return {wanted_.width - correction_.width, wanted_.height - correction_.height};
}

FixedSizeAnswers::Size FixedSizeAnswers::Ask(Size wanted) {
  wanted_ = wanted;
  if (step_ != Step::kGaveUp) step_ = Step::kAsked;
  return Asked();
}

std::optional<FixedSizeAnswers::Size> FixedSizeAnswers::Answer(Size got, bool toLatestAsk) {
  if (!toLatestAsk) return std::nullopt;
  if (got == wanted_) {
    if (step_ != Step::kGaveUp) step_ = Step::kSettled;
    return std::nullopt;
  }
  switch (step_) {
    case Step::kAsked:
      // Perhaps the window manager's answer to something else that crossed the ask: asked
      // once more, the next answer is its answer to this size.
      step_ = Step::kConfirming;
      return Asked();
    case Step::kConfirming: {
      const Size difference{got.width - Asked().width, got.height - Asked().height};
      if (correction_ == Size{} && ARounding(difference.width) && ARounding(difference.height)) {
        correction_ = difference;
        step_ = Step::kCorrected;
        return Asked();
      }
      break;
    }
    case Step::kCorrected:
      break;
    case Step::kSettled:
    case Step::kGaveUp:
      // A size given later (the user's, the window manager's own) or after giving up.
      return std::nullopt;
  }
  // The correction did not give the wanted size: back to asking for that size, and no more.
  step_ = Step::kGaveUp;
  if (correction_ == Size{}) return std::nullopt;
  correction_ = {};
  return Asked();
}
