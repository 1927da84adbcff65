// The asks a window makes for its size or place of window managers that answer in different
// ways.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/PixelAnswers.h"

namespace {

using Pixels = PixelAnswers::Pixels;

constexpr Pixels kWanted{878, 477};

// A window manager: the size or place it gives for an ask.
using Gives = std::function<Pixels(Pixels asked)>;

struct Case {
  std::string name;
  Gives gives;
  // Answers the window manager had made before it saw the first ask.
  std::vector<Pixels> earlier;
  Pixels shown;  // the window's size in the end
  int asks;      // how many asks that took (the first included)
};

Pixels Exact(Pixels asked) {
  return asked;
}

// KWin on XWayland at 150 %: a frame on half a pixel makes the window a pixel taller.
Pixels OnePixelTaller(Pixels asked) {
  return {asked.horizontal, asked.vertical + 1};
}

// KWin on XWayland at 125 %: a place cut to its own pixels lands a pixel higher.
Pixels OnePixelHigher(Pixels asked) {
  return {asked.horizontal, asked.vertical - 1};
}

Pixels OnePixelNarrowerAndTaller(Pixels asked) {
  return {asked.horizontal - 1, asked.vertical + 1};
}

// Makes the window its own size whatever is asked, a pixel or many away.
Gives Keeps(Pixels size) {
  return [size](Pixels) { return size; };
}

// Plays the window manager against the window's asks, its answers in order, until the window
// has nothing more to ask.
void Play(const Case& c) {
  struct Answer {
    Pixels size;
    int ask;  // the ask it answers, 0 for none
  };
  PixelAnswers answers;
  std::deque<Answer> pending;
  for (Pixels size : c.earlier) pending.push_back({size, 0});
  int asks = 1;
  pending.push_back({c.gives(answers.Ask(kWanted)), asks});
  Pixels shown{};
  while (!pending.empty() && asks < 10) {
    const Answer answer = pending.front();
    pending.pop_front();
    shown = answer.size;
    if (const std::optional<Pixels> again = answers.Answer(shown, answer.ask == asks)) {
      ++asks;
      pending.push_back({c.gives(*again), asks});
    }
  }
  EXPECT_EQ(shown, c.shown) << c.name << ": shown " << shown.horizontal << "x" << shown.vertical;
  EXPECT_EQ(asks, c.asks) << c.name;
}

TEST(PixelAnswers, GetsTheWantedSizeFromEachWindowManager) {
  const Case cases[] = {
      {"exact", Exact, {}, kWanted, 1},
      {"exact, after an answer made before the ask", Exact, {{876, 476}}, kWanted, 1},
      // As KWin on X11 rounds the size by Qt's resize increment, before it sees the hints
      // without one.
      {"exact, after answers a pixel off", Exact, {{878, 476}, {878, 476}}, kWanted, 1},
      {"a pixel taller", OnePixelTaller, {}, kWanted, 3},
      {"a pixel narrower and taller", OnePixelNarrowerAndTaller, {}, kWanted, 3},
      {"a place a pixel higher", OnePixelHigher, {}, kWanted, 3},
      {"a pixel taller, after an answer made before the ask",
       OnePixelTaller,
       {{876, 476}},
       kWanted,
       3},
      // Not a rounding: the window manager's size stays, and is asked for no more.
      {"its own size, far off", Keeps({1000, 700}), {}, {1000, 700}, 2},
      // A rounding that a smaller ask does not undo: back to the wanted size, once.
      {"a pixel taller whatever is asked", Keeps({878, 478}), {}, {878, 478}, 4},
  };
  for (const Case& c : cases) Play(c);
}

TEST(PixelAnswers, KeepsWhatItLearntWhenAskedAnew) {
  PixelAnswers answers;
  Pixels asked = answers.Ask(kWanted);
  for (int i = 0; i < 3; ++i) {
    if (auto again = answers.Answer(OnePixelTaller(asked), true)) asked = *again;
  }
  EXPECT_EQ(OnePixelTaller(asked), kWanted);
  // Qt writes its size hints again on every showing: the next ask is corrected at once.
  EXPECT_EQ(answers.Ask(kWanted), (Pixels{878, 476}));
  EXPECT_FALSE(answers.Answer(kWanted, true));
}

TEST(PixelAnswers, LeavesLaterSizesAloneOnceSettled) {
  PixelAnswers answers;
  EXPECT_EQ(answers.Ask(kWanted), kWanted);
  EXPECT_FALSE(answers.Answer(kWanted, true));
  // A size given afterwards without an ask (a window manager's own, a user's) is not argued
  // with.
  EXPECT_FALSE(answers.Answer({878, 478}, true));
  EXPECT_FALSE(answers.Answer({878, 478}, true));
}

}  // namespace
