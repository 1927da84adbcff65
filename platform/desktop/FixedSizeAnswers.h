// What to ask a window manager for so that a fixed-size window gets its size exactly, from the
// sizes it answers with (plain C++, for FixedSize.cpp). KWin 5.27 on XWayland at 150 % with X11
// programs scaling themselves gives a window one pixel more than it is asked for in each
// direction its frame's size falls on half a pixel (its title bar is 37 of its pixels, 55.5 X
// pixels), whatever the size hints say; asked for one pixel less, it gives the size wanted. Only
// answers to the latest ask count (one made before the window manager saw it says nothing of
// it); an answer is taken for such a rounding only when it comes twice, to two asks of the same
// size, and only a pixel's difference is corrected: never a size the window manager chose.
#pragma once

#include <optional>

class FixedSizeAnswers {
 public:
  struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
  };

  // The size to ask for (in the size hints and the configure request) now that the program
  // asks anew for `wanted`.
  Size Ask(Size wanted);

  // The window manager gave the window `got`, after it saw the latest ask or (`toLatestAsk`
  // false) before: the size to ask for once more, or nothing.
  std::optional<Size> Answer(Size got, bool toLatestAsk);

 private:
  enum class Step { kSettled, kAsked, kConfirming, kCorrected, kGaveUp };

  Size Asked() const;

  Size wanted_;
  // Subtracted from the wanted size in the ask: the window manager's rounding, once learnt.
  Size correction_;
  Step step_ = Step::kSettled;
};
