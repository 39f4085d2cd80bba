#include "app/WindowTour.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QElapsedTimer>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include <utility>

#include "app/VantorelMainForm.h"
#include "app/commands/ChartCommands.h"
#include "app/commands/CommandTable.h"
#include "app/commands/ExtLutCommands.h"
#include "app/commands/FileCommands.h"
#include "app/commands/MainFormPages.h"
#include "app/commands/UndoCommands.h"
#include "app/dialogs/VantorelHistoryForm.h"
#include "app/pages/ChartPanel.h"
#include "app/view/AnalyzerView.h"
#include "controls/AnalyzerForm.h"
#include "controls/AnalyzerSwatches.h"
#include "controls/QelFileDialogs.h"
#include "controls/QelRadioGroup.h"
#include "controls/WindowRecord.h"
#include "platform/GuiCalls.h"
#include "windows/BatchProcessingForm.h"
#include "windows/LutManagerForm.h"

// The walk opens each window from its part's own menu item and finds it
// where the part keeps it: the window lets it through this door.
struct TWindowTourAccess {
  TVantorelMainForm& F;
  TMainFormPages* Navigation() const { return F.Navigation(); }
  TCommandTable* CommandTable() const { return F.CommandTable(); }
  TUndoCommands* UndoHistory() const { return F.UndoHistory(); }
  TFileCommands* FileOpening() const { return F.FileOpening(); }
  TExtLutCommands* ExternalLut() const { return F.ExternalLut(); }
  TAnalyzerSwatches* AnalyzerSwatchList() const { return F.AnalyzerSwatchList(); }
  TVantorelAnalyzerForm* AnalyzerForm() const { return F.AnalyzerForm(); }
  TAnalyzerView& AnalyzerHost() const { return F.AnalyzerHost(); }
  TVantorelLutManagerForm& LookManager() const { return F.LookManager(); }
  TVantorelBatchProcessingForm& BatchWindow() const { return F.BatchWindow(); }
  QWidget* ImagePanel() const { return F.ImagePanel; }
  QAction* MenuFileNew1() const { return F.MenuFileNew1; }
  TChartCommands* ColorChart() const { return F.ColorChart(); }
  TChartPanel* ChartBar() const { return F.ChartBar(); }
  TQelRadioGroup* Tools() const { return F.EditorTools.ToolQelRadioGroup; }
};

namespace {

TWindowTourAccess Parts(TVantorelMainForm& form) { return {form}; }

using TOpen = std::function<void(TVantorelMainForm&)>;
using TFind = std::function<QWidget*(TVantorelMainForm&)>;

// A stop: a window that stays open until Close, or a dialog that runs its
// own loop (Find is empty) and is visited while that loop runs.
struct TStop {
  std::string Name;
  TOpen Open;
  TFind Find;
  TOpen Close;
};

void Trigger(QAction* item) {
  if (item && item->isEnabled()) item->trigger();
}

void Command(TVantorelMainForm& form, const char* name) {
  if (Parts(form).CommandTable()) Trigger(Parts(form).CommandTable()->Item(name));
}

// A window's pages, each shown in turn; the window itself when it has none.
void VisitPages(const std::string& name, QWidget& window, const TWindowVisit& visit) {
  QTabWidget* pages = nullptr;
  for (QTabWidget* t : window.findChildren<QTabWidget*>())
    if (t->isVisible() && t->tabBar()->isVisible()) pages = t;
  if (!pages) {
    visit(name, window);
    return;
  }
  const int before = pages->currentIndex();
  for (int i = 0; i < pages->count(); ++i) {
    pages->setCurrentIndex(i);
    HandleGuiEventsFor(50);
    std::string page = pages->tabText(i).toLower().toStdString();
    for (char& c : page)
      if (c == ' ' || c == '/') c = '-';
    visit(name + "-" + page, window);
  }
  pages->setCurrentIndex(before);
}

// The file dialogs answer with Name in the tour's folder: the export's
// option dialog is what the stop is about.
class TSaveAnswer {
public:
  explicit TSaveAnswer(std::filesystem::path name)
      : FPrevious(SetFileDialogRoutine([name](const TFileDialogRequest& r) {
          TFileDialogAnswer a;
          a.Accepted = true;
          a.Names = {name.string()};
          a.FilterIndex = r.FilterIndex;
          return a;
        })) {}
  ~TSaveAnswer() { SetFileDialogRoutine(FPrevious); }
  TSaveAnswer(const TSaveAnswer&) = delete;
  TSaveAnswer& operator=(const TSaveAnswer&) = delete;

private:
  TFileDialogRoutine FPrevious;
};

const char* const PageNames[] = {"channels", "volume", "ab", "cl", "curves", "2dcurves", "mask"};

TStop WindowStop(std::string name, QAction* (*item)(TVantorelMainForm&), QWidget* (*find)(TVantorelMainForm&)) {
  return {std::move(name), [item](TVantorelMainForm& f) { Trigger(item(f)); }, find,
          [item](TVantorelMainForm& f) { Trigger(item(f)); }};
}

// Each page of the main window.
void AddPageStops(std::vector<TStop>& stops) {
  for (int32_t page = 0; page < int32_t(std::size(PageNames)); ++page)
    stops.push_back({std::string("page-") + PageNames[page],
                     [page](TVantorelMainForm& f) {
                       if (Parts(f).Navigation()) Parts(f).Navigation()->SelectPage(page);
                     },
                     [](TVantorelMainForm& f) { return static_cast<QWidget*>(&f); },
                     {}});
}

// The tool windows one by one, then together with the picture in its own
// window, and the batch window.
void AddWindowStops(std::vector<TStop>& stops) {
  stops.push_back({"analyzer",
                   [](TVantorelMainForm& f) {
                     // Every panel on, as a user who tries them all.
                     TAnalyzerView& a = Parts(f).AnalyzerHost();
                     for (int p = 0; p < AnalyzerPanelCount; ++p) a.SetViewPanel(static_cast<TAnalyzerPanel>(p), true);
                     a.SyncAnalyzerPanelSwitches();
                     Trigger(a.ViewAnalyzerwindow);
                   },
                   [](TVantorelMainForm& f) { return static_cast<QWidget*>(Parts(f).AnalyzerForm()); },
                   [](TVantorelMainForm& f) {
                     // Back to the page it opens with.
                     TAnalyzerView& a = Parts(f).AnalyzerHost();
                     for (int p = 0; p < AnalyzerPanelCount; ++p)
                       a.SetViewPanel(static_cast<TAnalyzerPanel>(p), static_cast<TAnalyzerPanel>(p) == TAnalyzerPanel::Averages);
                     a.SyncAnalyzerPanelSwitches();
                     Trigger(a.ViewAnalyzerwindow);
                   }});
  stops.push_back(WindowStop(
      "history", [](TVantorelMainForm& f) { return Parts(f).UndoHistory()->MenuWindowHistory; },
      [](TVantorelMainForm& f) { return static_cast<QWidget*>(Parts(f).UndoHistory()->HistoryForm); }));
  stops.push_back(WindowStop(
      "look-manager", [](TVantorelMainForm& f) { return Parts(f).Navigation()->MenuLookmanager; },
      [](TVantorelMainForm& f) { return static_cast<QWidget*>(&Parts(f).LookManager()); }));
  stops.push_back(WindowStop(
      "image-window", [](TVantorelMainForm& f) { return Parts(f).Navigation()->MenuViewSeparateimageWindow; },
      [](TVantorelMainForm& f) { return Parts(f).ImagePanel() ? Parts(f).ImagePanel()->window() : nullptr; }));
  // The analyzer as it first opens, the history and the look manager
  // together, then the picture in its own window with them.
  const auto toolItems = [](TVantorelMainForm& f) {
    return std::vector<QAction*>{Parts(f).AnalyzerHost().ViewAnalyzerwindow, Parts(f).UndoHistory()->MenuWindowHistory,
                                 Parts(f).Navigation()->MenuLookmanager};
  };
  stops.push_back({"tool-windows",
                   [toolItems](TVantorelMainForm& f) {
                     for (QAction* item : toolItems(f)) Trigger(item);
                   },
                   [](TVantorelMainForm& f) { return static_cast<QWidget*>(&f); }, {}});
  stops.push_back({"tool-windows-and-image-window",
                   [](TVantorelMainForm& f) { Trigger(Parts(f).Navigation()->MenuViewSeparateimageWindow); },
                   [](TVantorelMainForm& f) { return static_cast<QWidget*>(&f); },
                   [toolItems](TVantorelMainForm& f) {
                     Trigger(Parts(f).Navigation()->MenuViewSeparateimageWindow);
                     for (QAction* item : toolItems(f)) Trigger(item);
                   }});
  stops.push_back({"batch", [](TVantorelMainForm& f) { Trigger(Parts(f).Navigation()->MenuFileBatchprocessing); },
                   [](TVantorelMainForm& f) { return static_cast<QWidget*>(&Parts(f).BatchWindow()); },
                   [](TVantorelMainForm& f) { Parts(f).BatchWindow().close(); }});
}

// The dialogs, each from its command.
void AddDialogStops(std::vector<TStop>& stops, const TWindowTourFiles& files) {
  stops.push_back({"preferences", [](TVantorelMainForm& f) { f.MenuFilePreferencesClick(); }, {}, {}});
  stops.push_back({"color-matrix", [](TVantorelMainForm& f) { Command(f, "Createcolorspacetransformmatrix1"); }, {}, {}});
  stops.push_back({"color-match",
                   [files](TVantorelMainForm& f) {
                     if (!files.Reference.empty())
                       Parts(f).FileOpening()->LoadReferencePicture(files.Reference.string());
                     Command(f, "MenuEditAutoMatchcolorstoReference1");
                   },
                   {},
                   {}});
  stops.push_back({"gradient-match",
                   [](TVantorelMainForm& f) {
                     // A gradient of the picture and one of the reference, as
                     // swatches a user picks.
                     if (Parts(f).AnalyzerSwatchList() && Parts(f).AnalyzerSwatchList()->SwatchCount() == 0) {
                       for (uint32_t c : {0x402010u, 0x806040u, 0xC0A080u})
                         Parts(f).AnalyzerSwatchList()->AddColorSwatch("L", c);
                       for (uint32_t c : {0x203040u, 0x506080u, 0x90A0C0u})
                         Parts(f).AnalyzerSwatchList()->AddColorSwatch("G", c);
                     }
                     Command(f, "MenuEditAutoMatchcolorgradienttoReference");
                   },
                   {}, {}});
  for (const char* kind : {"png", "icc", "dcp"})
    stops.push_back({std::string("export-") + kind,
                     [files, kind](TVantorelMainForm& f) {
                       TSaveAnswer answer(files.Folder / (std::string("tour.") + kind));
                       Command(f, "Export3DLUTFile1");
                     },
                     {}, {}});
  stops.push_back({"smoothing",
                   [](TVantorelMainForm& f) {
                     // The grade compiled into the external LUT gives it
                     // something to smooth.
                     if (!Parts(f).ExternalLut()) return;
                     Parts(f).ExternalLut()->CompileLUTandloaditasexternalLUT1andResetClick(false);
                     Parts(f).ExternalLut()->SmoothExtLUT1Click();
                   },
                   {}, {}});
  stops.push_back({"whats-new", [](TVantorelMainForm& f) { Trigger(Parts(f).Navigation()->WhatsNew1); }, {}, {}});
  stops.push_back({"about", [](TVantorelMainForm& f) { Trigger(Parts(f).Navigation()->About1); }, {}, {}});
  // Without a window system nobody could answer a box: none shows there.
  if (!NoWindowSystem())
    stops.push_back({"confirmation", [](TVantorelMainForm& f) { Trigger(Parts(f).MenuFileNew1()); }, {}, {}});
}

// The chart tool on the photo's chart: found (Shift + Reset) and matched,
// the panel showing its figures; its colours added to the swatches ("+"),
// which opens the analyzer; then the main window as the walk left it.
void AddChartStops(std::vector<TStop>& stops) {
  stops.push_back({"chart",
                   [](TVantorelMainForm& f) {
                     if (Parts(f).Navigation()) Parts(f).Navigation()->SelectPage(2);
                     if (Parts(f).Tools()) Parts(f).Tools()->SetItemIndex(ChartToolItem);
                     HandleGuiEventsFor(100);
                     if (Parts(f).ColorChart()) Parts(f).ColorChart()->ColorCheckerGridEditResetGlyphSwitchClick(true);
                     HandleGuiEventsFor(100);
                     if (Parts(f).ChartBar()) Parts(f).ChartBar()->ColorCheckerMatchGlyphSwitch->click();
                   },
                   [](TVantorelMainForm& f) { return static_cast<QWidget*>(&f); }, {}});
  stops.push_back({"chart-swatches",
                   [](TVantorelMainForm& f) {
                     if (Parts(f).AnalyzerSwatchList()) Parts(f).AnalyzerSwatchList()->Clear();
                     if (Parts(f).ChartBar()) Parts(f).ChartBar()->ColorCheckerGridEditAddWatchGlyphSwitch->click();
                   },
                   [](TVantorelMainForm& f) { return static_cast<QWidget*>(&f); },
                   [](TVantorelMainForm& f) {
                     Trigger(Parts(f).AnalyzerHost().ViewAnalyzerwindow);
                     if (Parts(f).Tools()) Parts(f).Tools()->SetItemIndex(0);
                   }});
  stops.push_back({"main-window-after",
                   [](TVantorelMainForm& f) {
                     if (Parts(f).Navigation()) Parts(f).Navigation()->SelectPage(2);
                   },
                   [](TVantorelMainForm& f) { return static_cast<QWidget*>(&f); },
                   {}});
}

std::vector<TStop> Stops(const TWindowTourFiles& files) {
  std::vector<TStop> stops;
  AddPageStops(stops);
  AddWindowStops(stops);
  AddDialogStops(stops, files);
  AddChartStops(stops);
  return stops;
}

// Runs Open and visits every dialog or box that runs its own loop meanwhile
// (the stop's dialog, or a box a window shows as it opens: that one as
// "<stop>-box"), then cancels it. True when one showed.
bool OpenVisitingDialogs(TVantorelMainForm& form, const TStop& stop, const TWindowVisit& visit) {
  int shown = 0;
  QWidget* const before = QApplication::activeModalWidget();
  auto* poll = new QTimer(&form);
  QElapsedTimer clock;
  clock.start();
  QObject::connect(poll, &QTimer::timeout, poll, [&, poll] {
    QWidget* dialog = QApplication::activeModalWidget();
    if (dialog && dialog != before && dialog->isVisible()) {
      poll->stop();
      HandleGuiEventsFor(300);
      VisitPages(stop.Find || shown > 0 ? stop.Name + "-box" : stop.Name, *dialog, visit);
      ++shown;
      if (auto* d = qobject_cast<QDialog*>(dialog))
        d->reject();
      else
        dialog->close();
      poll->start(20);
    } else if (clock.elapsed() > 10000) {
      poll->stop();
    }
  });
  poll->start(20);
  stop.Open(form);
  poll->stop();
  poll->deleteLater();
  return shown > 0;
}

}  // namespace

std::vector<std::string> WindowTourNames() {
  std::vector<std::string> names;
  for (const TStop& s : Stops({})) names.push_back(s.Name);
  return names;
}

std::vector<std::string> TakeWindowTour(TVantorelMainForm& form, const TWindowTourFiles& files,
                                        const TWindowVisit& visit) {
  std::vector<std::string> missed;
  if (!files.Photo.empty() && Parts(form).FileOpening())
    Parts(form).FileOpening()->LoadPicture(files.Photo.string(), true, true, false);
  HandleGuiEventsFor(300);
  for (const TStop& stop : Stops(files)) {
    const bool dialog = OpenVisitingDialogs(form, stop, visit);
    if (!stop.Find) {
      if (!dialog) missed.push_back(stop.Name);
      HandleGuiEventsFor(100);
      continue;
    }
    // A window manager maps, frames and places a new window a while after
    // it shows; the program may place it again once its frame is drawn.
    HandleGuiEventsFor(NoWindowSystem() ? 400 : 1500);
    QWidget* window = stop.Find(form);
    if (window && window->isVisible())
      VisitPages(stop.Name, *window, visit);
    else
      missed.push_back(stop.Name);
    if (stop.Close) stop.Close(form);
    HandleGuiEventsFor(100);
  }
  return missed;
}
