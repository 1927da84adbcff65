// What to ask a window manager for so that a window gets a size or a position exactly, from what
// it answers (plain C++, for FixedSize.cpp and WindowFrame.cpp). KWin 5.27 on XWayland with X11
// programs scaling themselves rounds in its own pixels: at 150 % it gives a window one pixel more
// height than asked where its frame's height falls on half a pixel (its title bar is 37 of its
// pixels, 55.5 X pixels), whatever the size hints say, and at 125 % it puts a frame asked for at
// y 702 at 701 (702 / 1.25 is 561.6 of its pixels, cut to 561); asked for one pixel more or less,
// it gives what was wanted. Only answers to the latest ask count (one made before the window
// manager saw it says nothing of it); an answer is taken for such a rounding only when it comes
// twice, to two asks of the same value, and only a pixel's difference is corrected: never a
// size or place the window manager chose.
#pragma once

#include <optional>

class PixelAnswers {
 public:
  // A size (width, height) or a position (x, y) in device pixels.
  struct Pixels {
    int horizontal = 0;
    int vertical = 0;
    bool operator==(const Pixels&) const = default;
  };

  // What to ask for now that the program wants `wanted` anew.
  Pixels Ask(Pixels wanted);

  // The window manager gave the window `got`, after it saw the latest ask or (`toLatestAsk`
  // false) before: what to ask for once more, or nothing.
  std::optional<Pixels> Answer(Pixels got, bool toLatestAsk);

 private:
  enum class Step { kSettled, kAsked, kConfirming, kCorrected, kGaveUp };

  Pixels Asked() const;

  Pixels wanted_;
  // Subtracted from the wanted value in the ask: the window manager's rounding, once learnt.
  Pixels correction_;
  Step step_ = Step::kSettled;
};
