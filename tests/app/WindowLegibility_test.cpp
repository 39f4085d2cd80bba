// Every window and dialog of the started program, taken one after another
// as a user opens them (app/WindowTour.h): no text of a label, button,
// combo box, edit, group, tab, window title or read-out is cut, left empty
// or drawn in about the colour of what it stands on; the A/B and C/L planes
// are square; the tool windows open beside the main window, off its menu
// bar and its pages. The program's own controls are measured with the font
// and the room they draw their text in. ctest runs this at 1366x768,
// 1920x1080 and 3840x2160 (VANTOREL_TEST_SCREEN) as well as on the stand-in
// screen.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QToolButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QAbstractScrollArea>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/MainFormTestSupport.h"
#include "app/WindowTour.h"
#include "app/commands/MainFormPages.h"
#include "app/pages/CLGridPage.h"
#include "app/pages/ChartPanel.h"
#include "app/pages/TransformPage.h"
#include "base/ImageHolder.h"
#include "base/Images64Drawing.h"
#include "base/ImagesDrawing.h"
#include "controls/ControlWidget.h"
#include "controls/DisplacementGridBox.h"
#include "controls/GlyphSwitch.h"
#include "controls/LabelBox.h"
#include "controls/QelComboBox.h"
#include "controls/StyleGui.h"
#include "controls/ImageWithZoom.h"
#include "controls/ToolWindowPlacement.h"
#include "controls/ViewZoom.h"
#include "io/Images_FreeImage.h"

using namespace vantorel::test;

namespace {

// ---- what a widget's text needs and has ----

std::string Name(const QWidget& w) {
  const std::string name = w.objectName().toStdString();
  return std::string(w.metaObject()->className()) + (name.empty() ? "" : " " + name);
}

QString Plain(QString text) {
  // "&&" shows one "&", a single "&" marks the access key and shows nothing.
  text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  text.remove('&');
  text.replace(QChar(1), QChar('&'));
  return text;
}

int Advance(const QFont& font, const QString& text) { return QFontMetrics(font).horizontalAdvance(text); }

// The colour (0x00BBGGRR) a widget's text stands on: the first of it and its
// parents that paints a background of its own.
uint32_t BackgroundOf(const QWidget& w, QPalette::ColorGroup group) {
  for (const QWidget* at = &w; at; at = at->parentWidget()) {
    const QVariant published = at->property("Color");
    if (published.isValid() && at != &w && dynamic_cast<const TControlWidget*>(at)) return published.toUInt();
    if (at->autoFillBackground() || at->isWindow())
      return QColorToColor(at->palette().color(group, at->backgroundRole()));
  }
  return 0;
}

uint32_t Colour(const QWidget& w, QPalette::ColorGroup group, QPalette::ColorRole role) {
  return QColorToColor(w.palette().color(group, role));
}

class TChecker {
public:
  std::vector<std::string> Faults;

  void Text(const QWidget& w, const std::string& what, int need, int room) {
    if (need > room)
      Faults.push_back(Name(w) + ": " + what + " needs " + std::to_string(need) + " px, has " + std::to_string(room));
  }
  void Contrast(const QWidget& w, const std::string& what, uint32_t text, uint32_t background) {
    const double c = ContrastRatio(text, background);
    if (c < LegibleContrast) {
      std::ostringstream s;
      s << Name(w) << ": " << what << " in colour " << std::hex << (text & 0xFFFFFF) << " on " << (background & 0xFFFFFF)
        << std::dec << " (contrast " << c << ")";
      Faults.push_back(s.str());
    }
  }
  void Elided(const QWidget& w, const QString& text) {
    if (text.contains(QChar(0x2026))) Faults.push_back(Name(w) + ": \"" + text.toStdString() + "\" is cut short");
  }

  void Check(QWidget& w) {
    const QPalette::ColorGroup group = w.isEnabled() ? QPalette::Active : QPalette::Disabled;
    if (auto* label = qobject_cast<QLabel*>(&w)) return CheckLabel(*label, group);
    if (auto* combo = qobject_cast<QComboBox*>(&w)) return CheckCombo(*combo, group);
    if (auto* edit = qobject_cast<QLineEdit*>(&w)) return CheckEdit(*edit, group);
    if (auto* box = qobject_cast<QGroupBox*>(&w)) return CheckGroup(*box, group);
    if (auto* tabs = qobject_cast<QTabBar*>(&w)) return CheckTabs(*tabs);
    if (auto* button = qobject_cast<QAbstractButton*>(&w)) return CheckButton(*button, group);
    if (auto* box = qobject_cast<TLabelBox*>(&w)) return CheckLabelBox(*box);
    if (auto* glyph = qobject_cast<TGlyphSwitch*>(&w)) return CheckSwitch(*glyph);
  }

  void CheckTitle(const QWidget& window) {
    const QString title = window.windowTitle();
    if (title.isEmpty()) return;
    Elided(window, title);
    // What a title bar shows beside the title: the icon and three buttons.
    QFont bold = window.font();
    bold.setBold(true);
    Text(window, "title \"" + title.toStdString() + "\"", Advance(bold, title) + 120, window.frameGeometry().width());
  }

private:
  void CheckLabel(const QLabel& label, QPalette::ColorGroup group) {
    if (label.text().isEmpty() || !label.pixmap().isNull()) return;
    Elided(label, label.text());
    if (label.wordWrap()) {
      Text(label, "wrapped text \"" + label.text().toStdString() + "\" (height)", label.heightForWidth(label.width()),
           label.height());
    } else {
      // Tabs drawn as wide as the label draws them.
      const QRect expanded = label.fontMetrics().boundingRect(QRect(0, 0, 100000, 100000),
                                                              int(label.alignment()) | Qt::TextExpandTabs, label.text());
      const int frame = label.width() - label.contentsRect().width();
      const int need = std::max(label.sizeHint().width(), expanded.width() + frame + 2 * label.margin());
      Text(label, "text \"" + label.text().toStdString() + "\"", need, label.width());
      Text(label, "text \"" + label.text().toStdString() + "\" (height)", QFontMetrics(label.font()).height(),
           label.height());
    }
    // A label drawn by a style sheet is checked by its sheet's colours.
    if (label.styleSheet().isEmpty())
      Contrast(label, "text", Colour(label, group, label.foregroundRole()), BackgroundOf(label, group));
  }

  void CheckButton(QAbstractButton& button, QPalette::ColorGroup group) {
    const QString text = Plain(button.text());
    if (text.isEmpty()) return;
    // A tool button that shows its icon alone draws no caption (its text is
    // its name and hint).
    if (auto* tool = qobject_cast<QToolButton*>(&button);
        tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull())
      return;
    Elided(button, text);
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    option.icon = button.icon();
    option.iconSize = button.iconSize();
    QStyle::SubElement element = QStyle::SE_PushButtonContents;
    if (qobject_cast<QCheckBox*>(&button)) element = QStyle::SE_CheckBoxContents;
    if (qobject_cast<QRadioButton*>(&button)) element = QStyle::SE_RadioButtonContents;
    const QRect room = button.style()->subElementRect(element, &option, &button);
    const int icon = button.icon().isNull() ? 0 : button.iconSize().width() + 4;
    Text(button, "caption \"" + text.toStdString() + "\"", Advance(button.font(), text) + icon, room.width());
    Text(button, "caption \"" + text.toStdString() + "\" (height)", QFontMetrics(button.font()).height(),
         room.height());
    if (element == QStyle::SE_PushButtonContents)
      Contrast(button, "caption", Colour(button, group, QPalette::ButtonText), Colour(button, group, QPalette::Button));
    else
      Contrast(button, "caption", Colour(button, group, QPalette::WindowText), BackgroundOf(button, group));
  }

  void CheckCombo(const QComboBox& combo, QPalette::ColorGroup group) {
    if (combo.count() > 0 && combo.currentIndex() < 0 && combo.placeholderText().isEmpty() && !combo.isEditable())
      Faults.push_back(Name(combo) + ": shows no item");
    const QString text = combo.currentIndex() < 0 ? combo.placeholderText() : combo.currentText();
    if (text.isEmpty()) return;
    QStyleOptionComboBox option;
    option.initFrom(&combo);
    option.editable = combo.isEditable();
    option.currentText = text;
    const QRect room =
        combo.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &combo);
    Text(combo, "item \"" + text.toStdString() + "\"", Advance(combo.font(), text), room.width());
    const QPalette::ColorRole text_ = combo.isEditable() ? QPalette::Text : QPalette::ButtonText;
    const QPalette::ColorRole back = combo.isEditable() ? QPalette::Base : QPalette::Button;
    Contrast(combo, "item", Colour(combo, group, text_), Colour(combo, group, back));
  }

  void CheckEdit(const QLineEdit& edit, QPalette::ColorGroup group) {
    // An edit inside a combo box is the combo's.
    if (qobject_cast<QComboBox*>(edit.parentWidget())) return;
    // A field the user types in scrolls its text (a long folder path shows
    // as far as the field goes); a read-only one is a read-out and shows
    // its text whole.
    const QString text = edit.echoMode() == QLineEdit::Normal && edit.isReadOnly() ? edit.text() : QString();
    if (!text.isEmpty()) {
      QStyleOptionFrame option;
      option.initFrom(&edit);
      option.lineWidth = edit.hasFrame() ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit) : 0;
      const QRect room =
          edit.style()->subElementRect(QStyle::SE_LineEditContents, &option, &edit).marginsRemoved(edit.textMargins());
      // The edit keeps two pixels free on each side of its text.
      Text(edit, "text \"" + text.toStdString() + "\"", Advance(edit.font(), text) + 4, room.width());
    }
    Contrast(edit, "text", Colour(edit, group, QPalette::Text), Colour(edit, group, QPalette::Base));
  }

  void CheckGroup(const QGroupBox& box, QPalette::ColorGroup group) {
    const QString title = Plain(box.title());
    if (title.isEmpty()) return;
    // The title starts a little in from the frame's left edge.
    Text(box, "title \"" + title.toStdString() + "\"", Advance(box.font(), title) + 16, box.width());
    Contrast(box, "title", Colour(box, group, QPalette::WindowText), BackgroundOf(box, group));
  }

  void CheckTabs(const QTabBar& tabs) {
    for (int i = 0; i < tabs.count(); ++i) {
      const QString text = Plain(tabs.tabText(i));
      Elided(tabs, text);
      Text(tabs, "tab \"" + text.toStdString() + "\"", Advance(tabs.font(), text) + 8, tabs.tabRect(i).width());
    }
  }

  // The program's label box: lines of tab-separated fields a tab stop apart.
  void CheckLabelBox(const TLabelBox& box) {
    const QString caption = QString::fromStdString(box.Caption());
    if (caption.trimmed().isEmpty()) return;
    const QStringList lines = caption.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    const QFontMetrics metrics(box.font());
    const int stop = TextLinesTabStop(metrics, box.Caption());
    for (const QString& line : lines) {
      const QStringList fields = line.split('\t');
      qsizetype previous = -1;
      for (qsizetype k = 0; k < fields.size(); ++k) {
        if (fields[k].isEmpty()) continue;
        if (previous >= 0 && metrics.horizontalAdvance(fields[previous]) > stop * int(k - previous))
          Faults.push_back(Name(box) + ": field \"" + fields[previous].toStdString() + "\" runs into the next");
        previous = k;
      }
    }
    const int widest = TextLinesWidth(metrics, box.Caption());
    Text(box, "text \"" + caption.toStdString() + "\"", widest, box.width());
    Text(box, "text \"" + caption.toStdString() + "\" (height)", int(lines.size()) * metrics.height(), box.height());
    Contrast(box, "text", box.FontColor(), box.GetColor());
  }

  // The program's switch: its caption drawn into its glyphs by the skin.
  void CheckSwitch(const TGlyphSwitch& glyph) {
    if (!glyph.IconGlyph().Image().isNull()) return;
    const bool combo = qobject_cast<const TQelComboBoxController*>(&glyph) != nullptr;
    const TStyleGui* skin = WindowSkin(&glyph);
    const int w = glyph.width(), h = glyph.height();
    QStringList captions = QString::fromStdString(glyph.Caption()).split(';');
    if (glyph.Kind() != skSelector) captions = QStringList{QString::fromStdString(glyph.Caption())};
    for (QString text : captions) {
      if (text.startsWith('#') || text == QLatin1String("X")) continue;
      text = text.left(text.indexOf('~') < 0 ? text.size() : text.indexOf('~'));
      if (text.startsWith('>') && text.size() > 3) text.remove(0, 1);
      if (text.trimmed().isEmpty()) continue;
      const TFontStyles style = skin ? skin->FontStyle : TFontStyles{};
      // The skin draws a long caption smaller, down to a size still read.
      const QFont font = ImageTextFont(SwitchCaptionHeight(text.toStdString(), w, h, combo, style), style);
      Text(glyph, "caption \"" + text.toStdString() + "\"", Advance(font, text), SwitchCaptionRoom(w, combo));
      Text(glyph, "caption \"" + text.toStdString() + "\" (height)", QFontMetrics(font).height(), h);
    }
    if (!skin || glyph.Kind() == skTumblerWithoutButton) return;
    for (uint32_t text : {skin->CaptionOffColor, skin->CaptionOnColor, skin->FontColor})
      for (uint32_t face : {skin->FaceColor, skin->FaceShadeColor}) Contrast(glyph, "caption", text, face);
  }
};

std::string TextOf(const QWidget& w) {
  if (auto* l = qobject_cast<const QLabel*>(&w)) return l->text().toStdString();
  if (auto* b = qobject_cast<const QAbstractButton*>(&w)) return b->text().toStdString();
  if (auto* b = qobject_cast<const TLabelBox*>(&w)) return b->Caption();
  if (auto* s = qobject_cast<const TGlyphSwitch*>(&w)) return s->Caption();
  return {};
}

// What a widget shows is cut by a parent it sticks out of (a scroll area's
// contents scroll instead).
void CheckInsideParents(QWidget& w, QWidget& window, std::vector<std::string>& faults) {
  QRect r = w.rect();
  QWidget* at = &w;
  while (at != &window && at->parentWidget()) {
    QWidget* parent = at->parentWidget();
    r.translate(at->pos());
    if (parent->inherits("QAbstractScrollArea") || parent->objectName() == QLatin1String("qt_scrollarea_viewport"))
      return;
    if (!parent->rect().contains(r)) {
      std::ostringstream s;
      s << Name(w) << " \"" << TextOf(w) << "\": " << r.width() << "x" << r.height() << "+" << r.x() << "+" << r.y()
        << " sticks out of " << Name(*parent) << " (" << parent->width() << "x" << parent->height() << ")";
      faults.push_back(s.str());
      return;
    }
    at = parent;
  }
}

// What a widget shows is hidden where a widget drawn after it (a later
// sibling of it or of a parent) lies over it.
// The part of a widget its text takes: a left-aligned label box's lines
// reach no further than their widest; other widgets may use all of theirs.
QRect TextRect(const QWidget& w) {
  if (auto* box = qobject_cast<const TLabelBox*>(&w); box && box->Alignment == taLeftJustify)
    return QRect(0, 0, std::min(w.width(), TextLinesWidth(QFontMetrics(box->font()), box->Caption())), w.height());
  return w.rect();
}

void CheckNotCovered(QWidget& w, QWidget& window, std::vector<std::string>& faults) {
  QWidget* at = &w;
  QRect r = TextRect(w);
  while (at != &window && at->parentWidget()) {
    QWidget* parent = at->parentWidget();
    r.translate(at->pos());
    if (parent->inherits("QAbstractScrollArea")) return;
    const QObjectList& siblings = parent->children();
    for (qsizetype i = siblings.indexOf(at) + 1; i < siblings.size(); ++i) {
      auto* later = qobject_cast<QWidget*>(siblings[i]);
      if (!later || later->isWindow() || !later->isVisibleTo(&window) || later->width() <= 0) continue;
      if (later->geometry().intersects(r)) {
        faults.push_back(Name(w) + " \"" + TextOf(w) + "\": covered by " + Name(*later) + " at " +
                         std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
                         std::to_string(r.height()));
        return;
      }
    }
    at = parent;
  }
}

bool ShowsText(const QWidget& w) {
  if (auto* l = qobject_cast<const QLabel*>(&w)) return !l->text().isEmpty();
  if (auto* b = qobject_cast<const QAbstractButton*>(&w)) return !b->text().isEmpty();
  if (auto* b = qobject_cast<const TLabelBox*>(&w)) return !QString::fromStdString(b->Caption()).trimmed().isEmpty();
  if (auto* s = qobject_cast<const TGlyphSwitch*>(&w)) return !s->Caption().empty() && s->IconGlyph().Image().isNull();
  return qobject_cast<const QComboBox*>(&w) || qobject_cast<const QLineEdit*>(&w) ||
         qobject_cast<const QGroupBox*>(&w);
}

// A dock behind another's tab is laid out of its window's sight: what it
// holds shows when its tab is chosen.
bool BehindATab(const QWidget& w) {
  for (const QWidget* at = &w; at && !at->isWindow(); at = at->parentWidget())
    if (auto* dock = qobject_cast<const QDockWidget*>(at); dock && !dock->isFloating() && dock->parentWidget() &&
                                                         !dock->parentWidget()->rect().intersects(dock->geometry()))
      return true;
  return false;
}

std::vector<std::string> LegibilityFaults(QWidget& window) {
  TChecker checker;
  checker.CheckTitle(window);
  std::vector<std::string> cut;
  for (QWidget* w : window.findChildren<QWidget*>()) {
    // (A window of its own among the children, a tool window taken out of
    // the main window, is looked at as its own stop.)
    if (w->isWindow() || w->window() != &window || !w->isVisibleTo(&window) || BehindATab(*w)) continue;
    // A text on a control squeezed to nothing shows nowhere.
    if (w->width() <= 0 || w->height() <= 0) {
      if (ShowsText(*w)) checker.Faults.push_back(Name(*w) + " \"" + TextOf(*w) + "\": has no room at all");
      continue;
    }
    checker.Check(*w);
    if (ShowsText(*w)) {
      CheckInsideParents(*w, window, cut);
      CheckNotCovered(*w, window, cut);
    }
  }
  checker.Faults.insert(checker.Faults.end(), cut.begin(), cut.end());
  return checker.Faults;
}

void ExpectSquare(const QWidget* box, const std::string& where, std::vector<std::string>& faults) {
  if (!box || !box->isVisible()) return;
  if (std::abs(box->width() - box->height()) > 1)
    faults.push_back(where + ": " + Name(*box) + " is " + std::to_string(box->width()) + " x " +
                     std::to_string(box->height()));
}

QRect OnScreen(const QWidget& w) { return {w.mapToGlobal(QPoint(0, 0)), w.size()}; }

// A tool window stands clear of the main window's menu bar, its other
// panels and tool windows (but those it shares a place with as tabs), the
// picture shown and the chart panel over it, and on the screen.
void ExpectBesideTheMainWindow(TVantorelMainForm& form, const QDockWidget& tool, const std::string& where,
                               std::vector<std::string>& faults) {
  const QRect frame = tool.isFloating() ? tool.frameGeometry() : OnScreen(tool);
  const QList<QDockWidget*> tabs = form.tabifiedDockWidgets(const_cast<QDockWidget*>(&tool));
  std::vector<std::pair<std::string, QRect>> kept;
  if (form.menuBar()) kept.push_back({"menu bar", OnScreen(*form.menuBar())});
  for (QDockWidget* dock : form.findChildren<QDockWidget*>(Qt::FindDirectChildrenOnly))
    if (dock != &tool && dock->isVisible() && !tabs.contains(dock))
      kept.push_back({"panel " + dock->objectName().toStdString(), dock->isFloating() ? dock->frameGeometry() : OnScreen(*dock)});
  if (const TImageWithZoom* view = Parts(form).Navigation()->ImageWithZoom1; view && view->isVisible())
    kept.push_back({"picture", view->PictureShownRect().translated(view->mapToGlobal(QPoint(0, 0)))});
  if (const QWidget* chart = Parts(form).ChartBar(); chart && chart->isVisible()) kept.push_back({"chart panel", OnScreen(*chart)});
  for (const auto& [what, r] : kept)
    if (frame.intersects(r)) faults.push_back(where + ": lies over the main window's " + what);
  const QScreen* screen = form.screen();
  if (screen && !screen->availableGeometry().united(form.frameGeometry()).contains(frame))
    faults.push_back(where + ": does not fit the screen");
}

bool InScrollArea(const QWidget& w) {
  for (const QWidget* at = w.parentWidget(); at && !at->isWindow(); at = at->parentWidget())
    if (qobject_cast<const QAbstractScrollArea*>(at)) return true;
  return false;
}

// A window lies on the free area of the screen it opens on, and every
// button of it that no scroll area holds (OK, Cancel, Close) shows whole:
// inside the window, on the screen. The stand-in screen, smaller than the
// main window, has no such area.
void ExpectWithinTheScreen(const TVantorelMainForm& form, const QWidget& window, const std::string& where,
                           std::vector<std::string>& faults) {
  const QScreen* screen = window.screen() ? window.screen() : form.screen();
  if (!screen || !screen->availableGeometry().contains(form.frameGeometry())) return;
  const QRect free = screen->availableGeometry();
  if (!free.contains(window.frameGeometry()))
    faults.push_back(where + ": the window (" + std::to_string(window.frameGeometry().width()) + "x" +
                     std::to_string(window.frameGeometry().height()) + ") does not fit the screen's free area (" +
                     std::to_string(free.width()) + "x" + std::to_string(free.height()) + ")");
  const QRect inside(window.mapToGlobal(QPoint(0, 0)), window.size());
  for (const QAbstractButton* b : window.findChildren<QAbstractButton*>()) {
    if (!b->isVisibleTo(&window) || b->window() != &window || InScrollArea(*b) || BehindATab(*b)) continue;
    const QRect r(b->mapToGlobal(QPoint(0, 0)), b->size());
    if (!inside.contains(r) || !free.contains(r))
      faults.push_back(where + ": " + Name(*b) + " \"" + Plain(b->text()).toStdString() + "\" is off the window or the screen");
  }
}

class WindowLegibilityTest : public MainFormTest {
protected:
  void SetUp() override {
    MainFormTest::SetUp();
    InstallProgramSkin();
  }
  void TearDown() override {
    UninstallProgramSkin();
    MainFormTest::TearDown();
  }
  std::filesystem::path Picture(const char* name, uint16_t warmth) {
    const std::filesystem::path file = dir / name;
    constexpr int w = 96, h = 64;
    TImage64Holder image(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        image->Data[y * w + x] = {uint16_t(8000 + x * 600 + warmth), uint16_t(12000 + y * 700),
                                  uint16_t(40000 - x * 300), 65535};
    EXPECT_TRUE(SaveImage64ToFile(image.I, file, TICCProfileBlob{}));
    return file;
  }
};

std::string Lines(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& l : lines) all += "\n  " + l;
  return all;
}

TEST_F(WindowLegibilityTest, EveryWindowAndDialogShowsItsTextsWholeAndLegible) {
  const TWindowTourFiles files{Picture("photo.png", 0), Picture("reference.png", 9000), dir.Path()};
  auto form = StartedForm();
  std::vector<std::string> faults;
  std::set<std::string> visited;
  const std::vector<std::string> missed = TakeWindowTour(*form, files, [&](const std::string& name, QWidget& window) {
    visited.insert(name);
    for (const std::string& f : LegibilityFaults(window)) faults.push_back(name + ": " + f);
    if (name == "page-ab" && Parts(*form).Navigation() && Parts(*form).Navigation()->Transform) {
      ExpectSquare(Parts(*form).Navigation()->Transform->DisplacementGridBox1, name, faults);
      ExpectSquare(Parts(*form).Navigation()->Transform->DisplacementGridBox2, name, faults);
    }
    if (name == "page-cl" && Parts(*form).CLGridEditor()) {
      ExpectSquare(Parts(*form).CLGridEditor()->DisplacementGridBoxLA, name, faults);
      ExpectSquare(Parts(*form).CLGridEditor()->DisplacementGridBoxLB, name, faults);
    }
    if (const auto* dock = qobject_cast<const QDockWidget*>(window.parentWidget()); dock && dock->parentWidget() == form.get())
      ExpectBesideTheMainWindow(*form, *dock, name, faults);
    ExpectWithinTheScreen(*form, window, name, faults);
  });
  EXPECT_TRUE(missed.empty()) << "windows that did not show:" << Lines(missed);
  // Every stop was visited (the dialogs with pages once per page).
  for (const std::string& stop : WindowTourNames()) {
    const bool seen = std::any_of(visited.begin(), visited.end(), [&](const std::string& v) { return v.rfind(stop, 0) == 0; });
    EXPECT_TRUE(seen) << stop;
  }
  EXPECT_TRUE(faults.empty()) << faults.size() << " faults:" << Lines(faults);
  form->Doc.DocumentUnchanged = true;
  CloseAndWait(*form);
}

// A confirmation with a short question under a longer title keeps the
// title whole in its title bar.
TEST_F(WindowLegibilityTest, AMessageBoxIsWideEnoughForItsTitle) {
  QMessageBox box(QMessageBox::Question, QStringLiteral("Confirmation"), QStringLiteral("Start new LUT?"),
                  QMessageBox::Ok | QMessageBox::Cancel);
  box.show();
  QApplication::processEvents();
  TChecker checker;
  checker.CheckTitle(box);
  EXPECT_TRUE(checker.Faults.empty()) << Lines(checker.Faults);
  box.hide();
}

// The skin's palette keeps the text of disabled controls legible on every
// face they may stand on, in every style.
TEST(SkinPalette, DisabledTextStaysLegibleInEveryStyle) {
  for (TStyleType style : {stBlack, stWhite, stGray, stBlue}) {
    const QPalette p = SkinPalette(style);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Disabled})
      for (auto [text, back] : {std::pair{QPalette::WindowText, QPalette::Window}, {QPalette::ButtonText, QPalette::Button},
                                {QPalette::Text, QPalette::Base}}) {
        const double c = ContrastRatio(QColorToColor(p.color(group, text)), QColorToColor(p.color(group, back)));
        EXPECT_GE(c, LegibleContrast) << "style " << int(style) << " group " << int(group) << " role " << int(text);
      }
  }
}

// Where a floating tool window goes: beside the main window where the
// screen has room, in the first free place of that room from its top.
// What the window system reports of a window the program placed is told
// from what the user does to it. The separate image window placed over the
// picture's place before the window system had framed it moved its inside
// in by the title bar's height; that was once taken for the user's move,
// and the main window gave the picture's place to the tools under it.
TEST(ToolWindowPlacement, TheWindowSystemsAnswerToAPlacementIsNotTheUsersMove) {
  // Placed before the window system framed it: its frame's corner is, for
  // now, its inside's.
  const QRect inside(635, 54, 459, 656);
  const struct {
    const char* What;
    QRect Inside;
    QPoint Frame;
    bool Framed;
    bool Spontaneous;
    bool Users;
  } cases[] = {
      {"framed: the inside moves in by the borders, the frame stays", QRect(636, 74, 459, 656), QPoint(635, 54), true,
       true, false},
      {"framed around the inside where it was asked", QRect(635, 54, 459, 656), QPoint(634, 34), true, true, false},
      {"not yet framed, where it was asked", inside, inside.topLeft(), false, true, false},
      {"moved a few pixels by the user: inside and frame together", QRect(640, 58, 459, 656), QPoint(640, 58), true,
       true, true},
      {"dragged by its title: inside and frame move", QRect(435, 254, 459, 656), QPoint(434, 234), true, true, true},
      {"moved by a window without a frame of the system's", QRect(900, 600, 459, 656), QPoint(900, 600), true, false,
       true},
      {"sized by the user through the window system", QRect(635, 54, 700, 656), QPoint(635, 54), true, true, true},
      {"grown by its own content", QRect(635, 54, 459, 800), QPoint(635, 54), true, false, false},
  };
  for (const auto& c : cases) {
    TWindowPlacing placing;
    StartPlacing(placing, inside, inside.topLeft());
    EXPECT_EQ(PlacingChangedByUser(placing, c.Inside, c.Frame, c.Framed, c.Spontaneous), c.Users) << c.What;
  }
  // However late the answer comes, it is the answer; once the window system
  // has framed the window at the corner asked for, a redraw of its frame
  // (another title's height) is still its doing, and the user's move of a
  // few pixels is the user's.
  TWindowPlacing placing;
  StartPlacing(placing, inside, inside.topLeft());
  EXPECT_FALSE(PlacingChangedByUser(placing, inside, inside.topLeft(), false, true));
  EXPECT_FALSE(PlacingChangedByUser(placing, QRect(636, 74, 459, 656), QPoint(635, 54), true, true));
  EXPECT_FALSE(PlacingChangedByUser(placing, QRect(636, 80, 459, 650), QPoint(635, 54), true, false));
  EXPECT_TRUE(PlacingChangedByUser(placing, QRect(639, 83, 459, 650), QPoint(638, 57), true, true));
}

// Placed over the picture's place, then again over the larger place the
// main window maximised leaves, before a busy window system had answered
// the first: its answer to the first comes late, and then its answer to the
// second. Neither is the user's, however the late answer's move and size
// come apart; a move of the user's after them is.
TEST(ToolWindowPlacement, ALateAnswerToAnEarlierPlacementIsNotTheUsersMove) {
  // Each placed before the window system framed it: its frame's corner is,
  // for now, its inside's.
  const QRect first(635, 54, 469, 669), second(567, 58, 608, 705);
  // Framed there: the inside moves in by the borders, the frame stays.
  const auto framed = [](const QRect& inside) { return inside.translated(1, 20); };
  enum TFirst { AnsweredBefore, LateSizedFirst, LateMovedFirst };
  const struct {
    const char* What;
    TFirst First;
  } cases[] = {{"the first answered before the second was asked", AnsweredBefore},
               {"the first answered after: sized where the window believes it stands, then moved", LateSizedFirst},
               {"the first answered after: moved, then sized", LateMovedFirst}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TWindowPlacing placing;
    StartPlacing(placing, first, first.topLeft());
    if (c.First == AnsweredBefore) {
      EXPECT_FALSE(PlacingChangedByUser(placing, framed(first), first.topLeft(), true, true));
    }
    StartPlacing(placing, second, second.topLeft());
    if (c.First == LateSizedFirst) {
      EXPECT_FALSE(PlacingChangedByUser(placing, QRect(second.topLeft(), first.size()), second.topLeft(), true, true));
    } else if (c.First == LateMovedFirst) {
      EXPECT_FALSE(PlacingChangedByUser(placing, QRect(framed(first).topLeft(), second.size()), first.topLeft(),
                                        true, true));
    }
    if (c.First != AnsweredBefore) {
      EXPECT_FALSE(PlacingChangedByUser(placing, framed(first), first.topLeft(), true, true));
    }
    EXPECT_FALSE(PlacingChangedByUser(placing, framed(second), second.topLeft(), true, true));
    // Answered: a move to the earlier corner keeps the window's size and is
    // the user's.
    EXPECT_TRUE(PlacingChangedByUser(placing, QRect(framed(first).topLeft(), second.size()), first.topLeft(), true,
                                     true));
  }
}

// A busy window system may answer an earlier placement after it answered
// the last: seen under openbox, the image window placed over the picture's
// place as a maximised main window started, then over the larger place the
// maximised window leaves, went back to the first place with the first size
// once it had stood at the second. That is not the user's move (the user
// moves a window at its size): the program places the window again, a few
// times at most for one ask.
TEST(ToolWindowPlacement, AnEarlierPlacementAnsweredAfterTheLastIsPlacedAgain) {
  const QRect first(678, 113, 954, 903), second(695, 58, 1034, 1017);
  const auto frameOf = [](const QRect& inside) { return inside.topLeft() - QPoint(1, 20); };
  TWindowPlacing placing;
  StartPlacing(placing, first, frameOf(first));
  StartPlacing(placing, first, frameOf(first));
  StartPlacing(placing, second, frameOf(second));
  // The second answered, its size first.
  EXPECT_FALSE(PlacingChangedByUser(placing, QRect(first.topLeft(), second.size()), frameOf(first), true, true));
  EXPECT_FALSE(PlacingChangedByUser(placing, second, frameOf(second), true, true));
  EXPECT_TRUE(placing.Answered);
  EXPECT_FALSE(placing.AskAgain);
  // Asked the same again, then the first answered late: its size where the
  // window stands, then its place.
  StartPlacing(placing, second, frameOf(second));
  EXPECT_FALSE(PlacingChangedByUser(placing, QRect(second.topLeft(), first.size()), frameOf(second), true, true));
  EXPECT_TRUE(placing.AskAgain);
  EXPECT_FALSE(PlacingChangedByUser(placing, first, frameOf(first), true, true));
  EXPECT_TRUE(placing.AskAgain);
  // Placed again at the second place, each time the window system puts it
  // back: no more than a few times for that place.
  int askedAgain = 0;
  for (int turn = 0; turn < 10 && placing.AskAgain; ++turn) {
    ++askedAgain;
    StartPlacing(placing, second, frameOf(second));
    EXPECT_FALSE(PlacingChangedByUser(placing, first, frameOf(first), true, true));
  }
  EXPECT_GE(askedAgain, 1);
  EXPECT_LE(askedAgain, 3);
  // A new place is a new ask: placed again there too, when put back.
  const QRect third(600, 100, 900, 800);
  StartPlacing(placing, third, frameOf(third));
  EXPECT_FALSE(PlacingChangedByUser(placing, first, frameOf(first), true, true));
  EXPECT_TRUE(placing.AskAgain);
  // The user's move and size after the answer stay the user's.
  StartPlacing(placing, third, frameOf(third));
  EXPECT_FALSE(PlacingChangedByUser(placing, third, frameOf(third), true, true));
  EXPECT_TRUE(PlacingChangedByUser(placing, third.translated(30, 12), frameOf(third) + QPoint(30, 12), true, true));
  EXPECT_TRUE(PlacingChangedByUser(placing, QRect(third.topLeft(), QSize(700, 640)), frameOf(third), true, true));
}

TEST(ToolWindowPlacement, BesideTheMainWindowInTheFirstFreePlace) {
  const QRect screen(0, 0, 1920, 1080);
  const QSize least(300, 200);
  // Room on the right, else on the left; none beside a maximised window or
  // beside one that leaves less than the least on both sides.
  EXPECT_EQ(ToolWindowArea(screen, QRect(0, 0, 1200, 1080), least), QRect(1200, 0, 720, 1080));
  EXPECT_EQ(ToolWindowArea(screen, QRect(700, 0, 1220, 1080), least), QRect(0, 0, 700, 1080));
  EXPECT_TRUE(ToolWindowArea(screen, screen, least).isEmpty());
  EXPECT_TRUE(ToolWindowArea(screen, QRect(200, 0, 1600, 1080), least).isEmpty());
  const QRect area(1200, 0, 720, 1080);
  const struct {
    const char* What;
    std::vector<QRect> Taken;
    QSize Wanted;
    bool Right;
    QRect Placed;
  } cases[] = {
      {"alone, at the top left", {}, QSize(400, 300), false, QRect(1200, 0, 400, 300)},
      {"alone, at the right edge", {}, QSize(400, 300), true, QRect(1520, 0, 400, 300)},
      {"under another", {QRect(1200, 0, 500, 350)}, QSize(400, 300), false, QRect(1200, 350, 400, 300)},
      {"in the gap between two", {QRect(1200, 0, 500, 100), QRect(1200, 400, 500, 100)}, QSize(400, 250), false,
       QRect(1200, 100, 400, 250)},
      {"smaller than wanted, not below its least", {QRect(1200, 0, 500, 850)}, QSize(400, 300), false,
       QRect(1200, 850, 400, 230)},
      {"wider than the area: as wide as it", {}, QSize(900, 300), false, QRect(1200, 0, 720, 300)},
      {"never below its least", {}, QSize(100, 100), false, QRect(1200, 0, 300, 200)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FreePlaceInArea(area, c.Taken, c.Wanted, QSize(300, 200), c.Right), c.Placed) << c.What;
  // No gap holds its least: no place.
  EXPECT_TRUE(FreePlaceInArea(area, {QRect(1200, 0, 720, 950)}, QSize(400, 300), least, false).isEmpty());
  EXPECT_TRUE(FreePlaceInArea(QRect(0, 0, 200, 1080), {}, QSize(400, 300), least, false).isEmpty());
}

// The photo fitted into its view: the area it shows.
TEST(ToolWindowPlacement, ThePhotoShowsWholeInItsView) {
  EXPECT_EQ(ShownPictureArea(QSize(460, 680), QSize(1600, 900)), int64_t(460) * 258);
  EXPECT_EQ(ShownPictureArea(QSize(460, 200), QSize(1600, 900)), int64_t(355) * 200);
  EXPECT_EQ(ShownPictureArea(QSize(460, 680), QSize()), int64_t(460) * 680);
  EXPECT_EQ(ShownPictureArea(QSize(0, 680), QSize(1600, 900)), 0);
  // Huge photos do not overflow.
  EXPECT_EQ(ShownPictureArea(QSize(3000, 2000), QSize(2000000000, 1000000000)), int64_t(3000) * 1500);
}

// Where a tool window docks: where the photo keeps the larger part of its
// view, over the pages where no place keeps it half its area.
TEST(ToolWindowPlacement, AToolWindowDocksWhereThePictureLosesLeast) {
  // The main window of 1217x700 a window manager opens on 1366x768: the
  // pages take 576 pixels, the Ext. LUT column 184.
  TDockRoom room;
  room.Workspace = QSize(637, 675);
  room.ColumnWidth = 184;
  room.ColumnPanelHeight = 200;
  room.Edge = 4;
  const auto fixed = [](QSize size) { return [size](const QSize&) { return size; }; };
  const struct {
    const char* What;
    QSize Photo;
    std::vector<QSize> InColumn, InBand;
    QSize Wants;
    TDockPlace Place;
    bool Tabbed;
  } cases[] = {
      // A wide photo leaves a tall view's band free: the band costs nothing.
      {"a wide photo, the analyzer", QSize(1600, 900), {}, {}, QSize(449, 230), TDockPlace::Band, false},
      // A tall photo fills the view's height: a narrow column costs less.
      {"a tall photo, a narrow window", QSize(900, 1600), {}, {}, QSize(220, 360), TDockPlace::Column, false},
      // Beside the one in the band where the width holds it, else its tab.
      {"a second one beside", QSize(1600, 900), {}, {QSize(200, 230)}, QSize(220, 300), TDockPlace::Band, false},
      {"a second one as a tab", QSize(1600, 900), {}, {QSize(449, 230)}, QSize(220, 300), TDockPlace::Band, true},
      // A window too large for any place that keeps half the photo.
      {"too large for the window", QSize(1600, 900), {}, {}, QSize(600, 600), TDockPlace::OverPages, false},
  };
  for (const auto& c : cases) {
    TDockRoom r = room;
    r.Photo = c.Photo;
    r.InColumn = c.InColumn;
    r.InBand = c.InBand;
    const TDockChoice choice = ChooseDockPlace(r, fixed(c.Wants));
    EXPECT_EQ(int(choice.Place), int(c.Place)) << c.What;
    EXPECT_EQ(choice.Tabbed, c.Tabbed) << c.What;
    if (choice.Place != TDockPlace::OverPages) {
      EXPECT_EQ(choice.Size, c.Wants) << c.What;
      // What it chose keeps the photo at least half the area it shows alone.
      TDockRoom after = r;
      (choice.Place == TDockPlace::Band ? after.InBand : after.InColumn).push_back(choice.Size);
      TDockRoom alone = r;
      alone.InBand.clear();
      alone.InColumn.clear();
      EXPECT_GE(2 * ShownPictureArea(DockRoomView(after), r.Photo), ShownPictureArea(DockRoomView(alone), r.Photo))
          << c.What;
    }
  }
  // The picture in a window of its own: the tool windows share the
  // column, one under another, then as tabs of the last; none over the
  // pages, whatever it asks.
  {
    TDockRoom alone = room;
    alone.PictureElsewhere = true;
    const struct {
      const char* What;
      std::vector<QSize> InColumn;
      QSize Wants;
      bool Tabbed;
    } elsewhere[] = {
        {"the first, under the column's panel", {}, QSize(300, 200), false},
        {"a second under it", {QSize(300, 200)}, QSize(300, 200), false},
        {"a third that finds no height left, as a tab", {QSize(300, 200), QSize(300, 260)}, QSize(300, 200), true},
        {"one too large for the column, still in it", {}, QSize(600, 900), false},
    };
    for (const auto& c : elsewhere) {
      TDockRoom r = alone;
      r.InColumn = c.InColumn;
      const TDockChoice choice = ChooseDockPlace(r, fixed(c.Wants));
      EXPECT_EQ(int(choice.Place), int(TDockPlace::Column)) << c.What;
      EXPECT_EQ(choice.Tabbed, c.Tabbed) << c.What;
    }
    // The column may take up to half the room's width.
    QSize most;
    ChooseDockPlace(alone, [&most](const QSize& m) {
      if (most.isEmpty()) most = m;
      return QSize(100, 100);
    });
    EXPECT_EQ(most.width(), 637 / 2);
  }
  // The room the place offers: a band at most half the window's height.
  QSize asked;
  room.Photo = QSize(1600, 900);
  ChooseDockPlace(room, [&asked](const QSize& most) {
    if (asked.isEmpty()) asked = most;
    return QSize(300, 200);
  });
  EXPECT_EQ(asked, QSize(637 - 184 - 4, 675 / BandHeightDivisor));
}

TEST(PreviewDialogPlacement, ADialogThatPreviewsOnThePictureHidesTheLeastOfIt) {
  // The main window's picture stands right of its tools, as at 1366x768.
  const QRect screen(0, 0, 1366, 768);
  const QRect photo(566, 212, 610, 381);
  const struct {
    const char* What;
    QRect Work, Frame, Placed;
  } cases[] = {
      // Room beside a smaller main window: there, at the window's top.
      {"beside the window", QRect(0, 0, 900, 768), QRect(300, 250, 386, 180), QRect(900, 0, 386, 180)},
      // No room beside: over the tools, its right edge at the picture's left.
      {"over the tools", screen, QRect(490, 250, 386, 180), QRect(180, 250, 386, 180)},
      // Wider than the tools: on the screen's left edge, over the least of the picture.
      {"wider than the tools", screen, QRect(353, 80, 660, 535), QRect(0, 80, 660, 535)},
  };
  for (const auto& c : cases) {
    const QRect placed = PreviewDialogFrame(screen, c.Work, photo, c.Frame);
    EXPECT_EQ(placed, c.Placed) << c.What;
    EXPECT_TRUE(screen.contains(placed)) << c.What;
  }
  // A picture on the screen's left: the dialog goes to its right.
  EXPECT_EQ(PreviewDialogFrame(screen, screen, QRect(0, 100, 700, 500), QRect(400, 200, 386, 180)),
            QRect(700, 200, 386, 180));
  // A picture filling the screen but for a band under it too small for the
  // dialog: against the screen's bottom, hiding as little as it can.
  const QRect full(0, 0, 1366, 700);
  EXPECT_EQ(PreviewDialogFrame(screen, screen, full, QRect(490, 250, 386, 180)), QRect(490, 588, 386, 180));
  // Nothing shown: where it stands.
  EXPECT_EQ(PreviewDialogFrame(screen, screen, QRect(), QRect(490, 250, 386, 180)), QRect(490, 250, 386, 180));
}

}  // namespace
