#include "platform/desktop/PixelAnswers.h"

#include <cstdlib>

namespace {

// A rounding is a pixel; more is a size or place the window manager chose, not argued with.
bool ARounding(int difference) {
  return std::abs(difference) <= 1;
}

}  // namespace

PixelAnswers::Pixels PixelAnswers::Asked() const {
  return {wanted_.horizontal - correction_.horizontal, wanted_.vertical - correction_.vertical};
}

PixelAnswers::Pixels PixelAnswers::Ask(Pixels wanted) {
  wanted_ = wanted;
  if (step_ != Step::kGaveUp) step_ = Step::kAsked;
  return Asked();
}

std::optional<PixelAnswers::Pixels> PixelAnswers::Answer(Pixels got, bool toLatestAsk) {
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
      const Pixels difference{got.horizontal - Asked().horizontal, got.vertical - Asked().vertical};
      if (correction_ == Pixels{} && ARounding(difference.horizontal) &&
          ARounding(difference.vertical)) {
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
  if (correction_ == Pixels{}) return std::nullopt;
  correction_ = {};
  return Asked();
}
