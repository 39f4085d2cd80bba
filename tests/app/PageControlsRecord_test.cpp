// What a user finds on the A/B, C/L, 2D curves, Curves, channels and mask
// pages, the hidden pages and the chart panel of the started window: every
// control's place in the tree, its name, class, caption,
// hint, visibility, controller number, tag and which handlers it carries,
// and each pop-up menu's items. The record is kept beside this test, so
// that rebuilding a page's code cannot drop, rename, reorder or unhook a
// control unnoticed. VANTOREL_WRITE_PAGE_RECORD=<file> writes the record
// found (after a deliberate change to a page); VANTOREL_PAGE_RECORD_GEOMETRY
// adds each control's geometry at a fixed window size, for comparing two
// builds by hand (fonts make it differ between machines).

#include <cxxabi.h>

#include <QAction>
#include <QApplication>
#include <QMenu>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "MainFormTestSupport.h"
#include "app/pages/ChartPanel.h"
#include "app/pages/Page.h"
#include "app/commands/MainFormPages.h"
#include "controls/DisplacementGridBox.h"
#include "controls/GlyphScrollBar.h"
#include "controls/GlyphScrollBarWithCaption.h"
#include "controls/GlyphSwitch.h"
#include "controls/Knob.h"
#include "controls/LabelBox.h"
#include "controls/QelComboBox.h"
#include "controls/QelImage.h"
#include "controls/QelRadioGroup.h"

namespace vantorel::test {
namespace {

std::string ExactClass(const QObject& o) {
  const char* mangled = typeid(o).name();
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> plain(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  return status == 0 && plain ? plain.get() : mangled;
}

std::string Joined(const std::vector<std::string>& items) {
  std::string s;
  for (const std::string& i : items) s += (s.empty() ? "" : ";") + i;
  return s;
}

// The caption as the control's kind keeps it.
std::string CaptionOf(QWidget& w) {
  if (auto* c = dynamic_cast<TQelComboBoxController*>(&w)) return c->Caption();
  if (auto* s = dynamic_cast<TGlyphSwitch*>(&w)) return s->Caption();
  if (auto* b = dynamic_cast<TGlyphScrollBarWithCaption*>(&w)) return b->Caption();
  if (auto* r = dynamic_cast<TQelRadioGroup*>(&w)) return r->Caption() + "[" + Joined(r->Items()) + "]";
  if (auto* l = dynamic_cast<TLabelBox*>(&w)) return l->Caption();
  if (auto* c = dynamic_cast<TController*>(&w)) return c->Text;
  return "";
}

// Which handlers are hooked: Click, change Start, Change, change End, Paint.
std::string HandlersOf(QWidget& w) {
  std::string h;
  const auto mark = [&h](bool set, char letter) {
    if (set) h += letter;
  };
  if (auto* c = dynamic_cast<TControlWidget*>(&w)) mark(bool(c->OnClick), 'C');
  if (auto* b = dynamic_cast<TDisplacementGridBox*>(&w)) {
    mark(bool(b->OnChangeStart), 'S');
    mark(bool(b->OnChange), 'G');
    mark(bool(b->OnChangeEnd), 'E');
    mark(bool(b->OnPaint), 'P');
  } else if (auto* k = dynamic_cast<TKnob*>(&w)) {
    mark(bool(k->OnChange), 'G');
    mark(bool(k->OnChangeEnd), 'E');
  } else if (auto* b = dynamic_cast<TGlyphScrollBarWithCaption*>(&w)) {
    mark(bool(b->OnChange), 'G');
    mark(bool(b->OnChangeEnd), 'E');
  } else if (auto* b = dynamic_cast<TGlyphScrollBar*>(&w)) {
    mark(bool(b->OnChangeStart), 'S');
    mark(bool(b->OnChange), 'G');
    mark(bool(b->OnChangeEnd), 'E');
  } else if (auto* c = dynamic_cast<TQelComboBoxController*>(&w)) {
    mark(bool(c->OnChange), 'G');
  } else if (auto* s = dynamic_cast<TGlyphSwitch*>(&w)) {
    mark(bool(s->OnChange), 'G');
  } else if (auto* r = dynamic_cast<TQelRadioGroup*>(&w)) {
    mark(bool(r->OnChange), 'G');
  } else if (auto* l = dynamic_cast<TLabelBox*>(&w)) {
    mark(bool(l->OnChange), 'G');
    mark(bool(l->OnChangeEnd), 'E');
  } else if (auto* i = dynamic_cast<TQelImage*>(&w)) {
    mark(bool(i->OnPaint), 'P');
  }
  return h;
}

void RecordWidget(QWidget& w, int depth, bool geometry, std::ostringstream& out) {
  out << std::string(size_t(depth) * 2, ' ') << w.objectName().toStdString() << " | " << ExactClass(w);
  if (auto* c = dynamic_cast<TControlWidget*>(&w)) {
    out << " | name=" << c->Name << " | caption=" << CaptionOf(w) << " | hint=" << c->Hint
        << " | number=" << c->ControllerNumber << " | tag=" << c->Tag << " | on=" << HandlersOf(w);
  } else if (const std::string h = HandlersOf(w); !h.empty()) {
    out << " | on=" << h;
  }
  if (!w.toolTip().isEmpty()) out << " | tip=" << w.toolTip().toStdString();
  if (w.isHidden()) out << " | hidden";
  if (geometry) {
    const QRect g = w.geometry();
    out << " @" << g.x() << "," << g.y() << "," << g.width() << "," << g.height();
  }
  out << "\n";
  if (auto* menu = qobject_cast<QMenu*>(&w)) {
    for (QAction* a : menu->actions())
      out << std::string(size_t(depth + 1) * 2, ' ') << "item " << a->text().toStdString() << " | "
          << a->shortcut().toString().toStdString() << (a->isSeparator() ? " | separator" : "") << "\n";
  }
  for (QObject* child : w.children())
    if (auto* cw = qobject_cast<QWidget*>(child)) RecordWidget(*cw, depth + 1, geometry, out);
}

class PageControlsRecordTest : public MainFormTest {};

TEST_F(PageControlsRecordTest, PagesKeepTheirControlsNamesCaptionsHintsAndHandlers) {
  auto form = StartedForm();
  const bool geometry = std::getenv("VANTOREL_PAGE_RECORD_GEOMETRY") != nullptr;
  if (geometry) {
    form->resize(1400, 900);
    QApplication::processEvents();
  }
  std::ostringstream found;
  for (const int page :
       {int(piTransform), int(piCLGrid), int(piCurves2D), int(piCurves), int(piChannels), int(piMask)}) {
    QWidget* sheet = Parts(*form).Navigation()->TabSheets[size_t(page)];
    ASSERT_NE(sheet, nullptr) << "page " << page;
    if (geometry) {
      // A hidden sheet is never laid out: show each page as its user would.
      Parts(*form).Navigation()->SelectPage(page);
      QApplication::processEvents();
    }
    RecordWidget(*sheet, 0, geometry, found);
  }
  auto* hidden = form->findChild<QWidget*>("HiddenPages", Qt::FindDirectChildrenOnly);
  ASSERT_NE(hidden, nullptr);
  RecordWidget(*hidden, 0, geometry, found);
  ASSERT_NE(Parts(*form).ChartBar(), nullptr);
  RecordWidget(*Parts(*form).ChartBar(), 0, geometry, found);
  // The panel hands its grid box to the image view's parent.
  RecordWidget(*Parts(*form).ChartBar()->ColorCheckerDisplacementGridBox, 0, geometry, found);
  CloseAndWait(*form);

  if (const char* out = std::getenv("VANTOREL_WRITE_PAGE_RECORD")) {
    std::ofstream(out, std::ios::binary) << found.str();
    GTEST_SKIP() << "record written to " << out;
  }
  const std::string path = std::string(VANTOREL_TESTS_DIR) + "/app/PageControls.record";
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "missing " << path;
  std::ostringstream kept;
  kept << in.rdbuf();
  // Line by line, so that a failure names the first control that differs.
  std::istringstream a(kept.str()), b(found.str());
  std::string expected, actual;
  int line = 0;
  while (true) {
    const bool moreExpected = bool(std::getline(a, expected));
    const bool moreActual = bool(std::getline(b, actual));
    ++line;
    if (!moreExpected && !moreActual) break;
    ASSERT_EQ(moreExpected ? expected : "<end>", moreActual ? actual : "<end>") << "line " << line;
  }
}

}  // namespace
}  // namespace vantorel::test
