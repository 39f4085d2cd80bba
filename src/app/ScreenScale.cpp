#include "app/ScreenScale.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/DebugLog.h"

namespace {

// Text drawn at the size the desktop's fonts are meant to be.
constexpr double PlainDpi = 96;

// Qt's variables through which a user or a desktop session sets the scale
// of every Qt program.
constexpr const char* ScaleVariables[] = {"QT_SCALE_FACTOR",    "QT_SCREEN_SCALE_FACTORS", "QT_ENABLE_HIGHDPI_SCALING",
                                          "QT_USE_PHYSICAL_DPI", "QT_FONT_DPI",             "QT_AUTO_SCREEN_SCALE_FACTOR"};
constexpr const char* ChosenVariable = "QT_SCREEN_SCALE_FACTORS";

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

}  // namespace

bool ScaleChosenOutside(const std::function<std::string(const char*)>& variable) {
  return std::any_of(std::begin(ScaleVariables), std::end(ScaleVariables),
                     [&](const char* name) { return !variable(name).empty(); });
}

std::string ScreenScaleFactors(const std::string& platform, const std::vector<TScreenFacts>& screens) {
  // Only X11 (and the headless stand-in for it) may leave a screen without
  // a scale: a Wayland compositor always states one, 1 included.
  if (platform != "xcb" && platform != "offscreen") return {};
  std::string factors;
  bool any = false;
  for (const TScreenFacts& s : screens) {
    const bool desktopScales = s.PixelRatio > 1.001 || s.LogicalDpi > PlainDpi + 0.5;
    const int32_t k = desktopScales ? 1 : ScaleForScreenSize(s.Pixels);
    any = any || k > 1;
    if (!factors.empty()) factors += ';';
    factors += std::to_string(k);
  }
  return any ? factors : std::string();
}

std::string ChooseScreenScale(int argc, char** argv) {
  if (ScaleChosenOutside(Variable)) return {};
  std::vector<TScreenFacts> screens;
  std::string platform;
  {
    // The probe may take its own options (-platform, -display) out of the
    // list it is given: the program's application object gets them all.
    std::vector<std::string> copies(argv, argv + std::max(argc, 0));
    std::vector<char*> arguments;
    for (std::string& a : copies) arguments.push_back(a.data());
    arguments.push_back(nullptr);
    int count = static_cast<int>(copies.size());
    const QGuiApplication probe(count, arguments.data());
    platform = QGuiApplication::platformName().toStdString();
    for (const QScreen* s : QGuiApplication::screens())
      screens.push_back({s->geometry().size() * s->devicePixelRatio(), s->logicalDotsPerInch() * s->devicePixelRatio(),
                         s->devicePixelRatio()});
  }
  const std::string factors = ScreenScaleFactors(platform, screens);
  if (!factors.empty()) {
    setenv(ChosenVariable, factors.c_str(), 1);
    DebugLog("Screen scale " + factors + " (the desktop gives none)");
  }
  return factors;
}

void ForgetChosenScreenScale(const std::string& chosen) {
  if (!chosen.empty() && Variable(ChosenVariable) == chosen) unsetenv(ChosenVariable);
}

void LogScreenScales() {
  for (const QScreen* s : QGuiApplication::screens())
    DebugLog("Screen " + s->name().toStdString() + " " + std::to_string(s->geometry().width()) + "x" +
             std::to_string(s->geometry().height()) + " at scale " + QString::number(s->devicePixelRatio()).toStdString());
}
