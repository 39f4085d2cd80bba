// A window's own place survives its maximising, in the steps the window
// system takes to maximise it: some say the window is maximised first and
// lay it over the screen then, others lay it over the screen first, at once
// or sized and then moved, and say so last. The place kept is the one the
// window had before, to be given back when it is no longer maximised and
// kept with the settings.

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "ControlsTestSupport.h"
#include "controls/WindowRecord.h"
#include "platform/GuiCalls.h"

using namespace vantorel::test;

namespace {

std::string Text(const QRect& r) {
  return std::to_string(r.width()) + "x" + std::to_string(r.height()) + "+" + std::to_string(r.x()) + "+" +
         std::to_string(r.y());
}

TEST(WindowRecord, AWindowMaximisedInStepsKeepsItsOwnPlace) {
  EnsureWidgetApplication();
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // The window's own place, well inside the screen.
  const QRect own(screen.left() + screen.width() / 10, screen.top() + screen.height() / 10, screen.width() * 7 / 10,
                  screen.height() * 7 / 10);
  // What the window system does to a window it maximises, step by step.
  using TStep = std::function<void(QWidget&)>;
  const TStep sizedToTheScreen = [screen](QWidget& w) { w.resize(screen.size()); };
  const TStep movedToTheCorner = [screen](QWidget& w) { w.move(screen.topLeft()); };
  const TStep laidOverTheScreen = [screen](QWidget& w) { w.setGeometry(screen); };
  const TStep saidMaximised = [](QWidget& w) { w.setWindowState(w.windowState() | Qt::WindowMaximized); };
  const struct {
    const char* What;
    std::vector<TStep> Steps;
  } ways[] = {
      // (Said maximised, the window system lays it over the screen.)
      {"said maximised first", {saidMaximised}},
      {"laid over the screen at once, then said maximised", {laidOverTheScreen, saidMaximised}},
      {"sized to the screen, moved to its corner, then said maximised",
       {sizedToTheScreen, movedToTheCorner, saidMaximised}},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.What);
    QWidget window;
    TWindowRecord kept;
    kept.Corner = own.topLeft();
    kept.Inside = own.size();
    ApplyWindowRecord(window, kept);
    window.show();
    HandleGuiEventsFor(20);
    ASSERT_EQ(Text(WindowRecordOf(window).Frame()), Text(own)) << "the window was not put at its own place";
    for (const TStep& step : way.Steps) {
      step(window);
      HandleGuiEventsFor(20);
    }
    ASSERT_TRUE(window.isMaximized());
    EXPECT_EQ(Text(WindowRecordOf(window).Frame()), Text(own));
    EXPECT_TRUE(WindowRecordOf(window).Maximized);
  }
}

}  // namespace
