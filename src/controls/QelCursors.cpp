#include "controls/QelCursors.h"

#include <QPixmap>
#include <QPoint>

#include <map>

#include "platform/PlatformMessages.h"

const std::array<const char*, ProgramCursorCount> ProgramCursorNames = {
    "CUR3",           "CURZOOMIN",     "CURZOOMOUT",          "CURZOOMMARQUEE",      "CURPICKER",
    "CURPICKERPLUS",  "CURPUSHOUT",    "CURPUSHOUTHUE",       "CURPUSHOUTHOR",       "CURPUSHIN",
    "CURPUSHINHUE",   "CURPUSHINHOR",  "CURMARQUEE",          "CURHANDOPEN",         "CURHANDCLOSED",
    "CURTATSET",      "CURTATSHIFT",   "CURTATSETGREY",       "CURTATSETEXACT",      "CURTATSETCOLOR",
    "CURTATSETHUE",   "CURTATSETSAT",  "CURTATSETLUM",        "CURTATSHIFTHUE",      "CURTATSHIFTSAT",
    "CURTATSHIFTLUM", "CURALPHAMARQUEE", "CURALPHAMARQUEEPLUS", "CURALPHAMARQUEEMINUS"};

// The resources are compiled into a static library: register them before use.
static void InitCursorResources() { Q_INIT_RESOURCE(cursors); }

namespace {

// Where each picture points: the lens centre of the magnifiers, the tip of
// the eyedropper, the marquee's corner mark, the centre of the crosses and
// targets, the middle of the hand.
QPoint HotSpot(int number) {
  switch (number) {
    case 2:
    case 3:
      return {12, 12};
    case 4:
    case 13:
    case 27:
    case 28:
    case 29:
      return {3, 3};
    case 5:
    case 6:
      return {0, 31};
    case 14:
    case 15:
      return {16, 18};
    default:
      return {16, 16};
  }
}

std::map<int, QCursor>& Table() {
  static std::map<int, QCursor> table;
  return table;
}

}  // namespace

int LoadCursors() {
  int loaded = 0;
  try {
    InitCursorResources();
    // Cursor 2 first: without it the resources are missing altogether.
    const int order[] = {2, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                         21, 22, 23, 24, 25, 26, 27, 28, 29};
    for (int number : order) {
      const QPixmap picture(QStringLiteral(":/cursors/") + QString::fromLatin1(ProgramCursorNames[number - 1]));
      if (picture.isNull()) {
        if (number == 2) PlainMessageBox("Error loading cursor from resource!");
        continue;
      }
      const QPoint hot = HotSpot(number);
      Table()[number] = QCursor(picture, hot.x(), hot.y());
      ++loaded;
    }
  } catch (...) {
    PlainMessageBox("Exception in reading cursors");
  }
  return loaded;
}

bool ProgramCursorLoaded(int number) { return Table().count(number) != 0; }

QCursor ProgramCursor(int number) {
  const auto it = Table().find(number);
  return it == Table().end() ? QCursor(Qt::ArrowCursor) : it->second;
}
