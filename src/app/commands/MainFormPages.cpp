/*
 * Builds the main window's page dock, menus and image view, and keeps keys, layout and show modes
 * in step between them. An event filter on the whole application brings in key presses and
 * resizes; keys go to menu shortcuts first, then to the fixed view, tool and page keys. The checks
 * of the menu items hold the show mode and are copied into the image view. Work owned elsewhere is
 * asked for by signals, while LUT stages and redraws go straight to the document. A document
 * update count above zero makes several handlers leave out their redraw.
 */
#include "app/commands/MainFormPages.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScreen>
#include <QStackedWidget>
#include <QTextEdit>
#include <QUrl>

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <fstream>
#include <sstream>

#include "app/pages/ABGridLogic.h"
#include "app/pages/EditorPageSupport.h"
#include "app/pages/ToolsPanel.h"
#include "app/document/PreferencesModel.h"
#include "app/document/ProgramFlags.h"
#include "app/pages/TransformPage.h"
#include "app/pages/WindowLayout.h"
#include "app/document/VantorelDocument.h"
#include "app/pages/OnImageTools.h"
#include "controls/QelTips.h"
#include "controls/WindowFit.h"
#include "app/commands/CommandTable.h"
#include "app/dialogs/VantorelAboutForm.h"
#include "app/dialogs/VantorelLutSaveDialogs.h"
#include "platform/AtomicFileWrite.h"
#include "base/DebugLog.h"
#include "base/GetText.h"
#include "base/ImagesFFT.h"
#include "base/MiscPortable.h"
#include "base/MiscPortableGUI.h"
#include "base/Samples.h"
#include "base/ShowMessageUniversal.h"
#include "controls/DisplacementGridBox.h"
#include "app/pages/EditorPattern.h"
#include "base/Rounding.h"
#include "pipeline/Envelope2DDots.h"
#include "controls/GlyphScrollBarWithCaption.h"
#include "controls/GlyphSwitch.h"
#include "controls/ImageWithZoom.h"
#include "controls/QelColorWatch.h"
#include "controls/QelComboBox.h"
#include "controls/QelRadioGroup.h"
#include "controls/QelTips.h"
#include "controls/WindowRecord.h"
#include "io/Images_FreeImage.h"
#include "io/Images_LibRaw.h"
#include "controls/ShowSampleModal.h"
#include "lut/ImageRetouching.h"
#include "pipeline/Controllers.h"
#include "pipeline/LUTEffectChain.h"
#include "pipeline/UndoRedoList.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_ABGrid.h"
#include "pipeline/units/LUTProcessing_ModelCurves.h"
#include "pipeline/units/LUTProcessing_RGBCurves.h"
#include "platform/KeyboardLayout.h"
#include "platform/PlatformKeys.h"
#include "platform/PlatformMessages.h"
#include "platform/PlatformProcess.h"

namespace {

using TFlag = TVantorelDistributionCalculator::TFlag;

// The position in this list is the page's index throughout: the radio group's item, the sheet in
// the stack and the number compared in the switch handlers. A new order here needs the same order
// in the sheet names and those comparisons.
const char* const PageItems[PageItemCount] = {"[x21]Channels", "[x15]Volume",   "[x54]A/B", "[x34]C/L",
                                              "[x65]Curves",   "[x16]2DCurves", "[x37]Mask"};

// The page's name: the item text after its switch marker.
std::string PageName(const std::string& item) {
  // The rfind from position 0 is a starts-with test. In "[x21]Channels" the bracket closes at 4,
  // so the name starts at 5 and is "Channels"; a text without the marker comes back whole.
  const size_t close = item.find(']');
  return item.rfind("[x", 0) == 0 && close != std::string::npos ? item.substr(close + 1) : item;
}

constexpr float ZoomInFactor = 1.33333f;

// A window the window system frames: not a menu, tip or note.
bool IsFramedWindow(const QWidget* w) {
  // The frameless hint is tested apart from the type, since a window of type Qt::Tool may carry it
  // too and would otherwise pass.
  if (!w->isWindow() || (w->windowFlags() & Qt::FramelessWindowHint)) return false;
  const Qt::WindowType type = w->windowType();
  return type == Qt::Window || type == Qt::Dialog || type == Qt::Tool;
}

// The zoom-out factor is the 32-bit float nearest 0.750002, not 0.75: one
// step in and one out does not come back to exactly 100%.
constexpr float ZoomOutFactor = 0.750002f;

// Walks the menu depth first. The stop flag is shared by reference, so a match inside a submenu
// ends the loops of the outer menus as well. An entry that opens a submenu is walked into and is
// not itself offered to fn.
void ForEachAction(QMenu* menu, const std::function<bool(QAction*)>& fn, bool& stop) {
  if (!menu || stop) return;
  for (QAction* a : menu->actions()) {
    if (stop) return;
    if (a->menu())
      ForEachAction(a->menu(), fn, stop);
    else if (fn(a))
      stop = true;
  }
}

}  // namespace

// ---- plain helpers ----

int32_t NextPageItem(const std::vector<std::string>& items, int32_t current, int32_t step) {
  // Without items there is nothing to step to, and the remainder below would divide by zero.
  const int32_t n = static_cast<int32_t>(items.size());
  if (n == 0) return current;
  int32_t i = current;
  for (int32_t k = 0; k < n; ++k) {
    // The remainder of a negative number is negative in C++, so n is added before the second one.
    // With 7 items, current 0 and step -1 this gives (-1 + 7) % 7 = 6, the last page. Items with
    // an empty name are stepped over, and after n tries the current item is kept.
    i = ((i + step) % n + n) % n;
    if (!PageName(items[static_cast<size_t>(i)]).empty()) return i;
  }
  return current;
}

int KeypadShortcutKey(int key) {
  // The pad's -, 0, 1, 2 and 3 are the main keys' own; its + is the "=" key.
  return key == Qt::Key_Plus ? int(Qt::Key_Equal) : key;
}

// The index is the item of the background preference and also the tag of the pop-up's background
// items, so the three lists must keep one order. Item 5, "80% grey", is 0xCC = 204 = 0.8 * 255.
// Item 0, no selection and an unknown index all give black.
uint32_t BackgroundColorOfItem(int32_t index) {
  switch (index) {
    case 1:
      return 0x333333;
    case 2:
      return 0x666666;
    case 3:
      return 0x808080;
    case 4:
      return 0x999999;
    case 5:
      return 0xCCCCCC;
    case 6:
      return 0xFFFFFF;
    default:
      return 0;
  }
}

// Looking at the lowest byte is enough for the greys of BackgroundColorOfItem, whose three bytes
// are equal. 50% grey, 0x80 = 128, already takes black text; 40% grey, 0x66 = 102, still takes
// white.
uint32_t CaptionColorOnBackground(uint32_t background) { return (background & 0xFF) >= 128 ? 0 : 0xFFFFFF; }

// The tags are set in CreateSingleChannelItems: 1 for the clip warnings and 2 to 10 for the nine
// channel items. Tag 2, the RGB composite, has no case and falls to mode 0, as does an unknown
// tag; from tag 3 on the mode is the tag less one.
uint8_t ChannelModeOfTag(int32_t tag) {
  switch (tag) {
    case 1:
      return 1;
    case 3:
      return 2;
    case 4:
      return 3;
    case 5:
      return 4;
    case 6:
      return 5;
    case 7:
      return 6;
    case 8:
      return 7;
    case 9:
      return 8;
    case 10:
      return 9;
    default:
      return 0;
  }
}

// ---- creation ----

TMainFormPages::TMainFormPages(const TMainFormPagesSetup& setup)
    : QObject(&setup.Window),
      FWindow(setup.Window),
      FDoc(setup.Context.Doc),
      FCommands(setup.Context.Commands),
      FContext(setup.Context),
      FGrid(setup.Grid),
      FImagePanel(setup.ImagePanel),
      FFileMenu(setup.FileMenu),
      FExitItem(setup.ExitItem),
      FSignalPathMargin(setup.SignalPathMargin),
      FToolControls(setup.ToolControls),
      FNotifier(std::make_unique<TPopupNotifier>()) {
  setObjectName("MainFormPages");
  FNotifier->Owner = &FWindow;
  // The pages come before the menus, because building the menus already uses them: the image view
  // is given its pop-up menu and its first show mode there.
  CreatePages();
  CreateMenus();
  // Installed last, so that the events sent while the pages and menus are being built do not reach
  // handlers that use members not yet set.
  qApp->installEventFilter(this);
}

TMainFormPages::~TMainFormPages() {
  // The application object may be gone before this one, and then there is no filter left to
  // remove.
  if (qApp) qApp->removeEventFilter(this);
  // The pages end with this object, while the window is whole.
  delete FToolsDock;
}

void TMainFormPages::CreatePages() {
  // Ownership follows the widget tree: the window owns the dock, the dock the scroll area, that
  // the tools panel, and the panel the stack of pages and the compare switch. Deleting the dock in
  // the destructor therefore takes the pages with it.
  auto* dock = new QDockWidget(&FWindow);
  FToolsDock = dock;
  dock->setObjectName("ToolsDock");
  // Never shown as a title; it names the pages' tab where the user drops a
  // tool window onto them.
  dock->setWindowTitle(QString::fromStdString(Tr("Pages")));
  // No title: an empty title widget, laid out so that its size is 0 by 0;
  // a bare widget has no size at all and the dock's minimum turns negative.
  auto* noTitle = new QWidget(dock);
  (new QHBoxLayout(noTitle))->setContentsMargins(0, 0, 0, 0);
  dock->setTitleBarWidget(noTitle);
  dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
  // The panel scrolls in its column only where the window is given less
  // room than its least (a tiling desktop's tile); the column keeps it whole
  // at every size the window allows.
  auto* scroll = new QScrollArea(dock);
  scroll->setObjectName("ToolsScrollArea");
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  // The window's keys, not the area's: the page and tool keys reach the
  // window as they did.
  scroll->setFocusPolicy(Qt::NoFocus);
  ToolsPanel = new TToolsPanel(FContext, scroll, std::vector<std::string>(std::begin(PageItems), std::end(PageItems)),
                               TopPanelHeight);
  ToolsPanel->setMinimumWidth(TWindowMetrics::ToolsMinWidth);
  ToolsPanel->setMaximumWidth(TWindowMetrics::ToolsMaxWidth);
  scroll->setWidget(ToolsPanel);
  scroll->setMinimumSize(0, 0);
  scroll->setMaximumWidth(TWindowMetrics::ToolsMaxWidth);
  dock->setWidget(scroll);
  dock->setMinimumWidth(TWindowMetrics::ToolsMinWidth);
  FWindow.addDockWidget(Qt::LeftDockWidgetArea, dock);
  FWindow.setMinimumSize(MainWindowMinimumSize(false));

  PagesRadioGroup = ToolsPanel->PagesRadioGroup;
  PagesRadioGroup->SetOnSwitchChange([this](TController* s) { PagesRadioGroupSwitchChange(s); });
  PagesRadioGroup->SetOnSwitchClick([this](TController* s) { PagesRadioGroupSwitchClick(s); });
  PagesRadioGroup->OnChange = [this](TController* s) { PagesRadioGroupChange(s); };

  PageControl1 = new QStackedWidget(ToolsPanel);
  PageControl1->setObjectName("PageControl1");
  PageControl1->setGeometry(0, TopPanelHeight, 560, 600);
  const char* sheetNames[PageItemCount] = {"ChannelMixerTabSheet", "VolumeTabSheet", "ABGridTabSheet",
                                           "CLGridTabSheet",       "CurvesTabSheet", "Curves2DTabSheet",
                                           "ToolsTabSheet"};
  // A sheet's place in the stack equals its page item, which lets PagesRadioGroupChange hand the
  // item straight to setCurrentIndex. The sheets must therefore be added in item order, the A/B
  // page's own class included.
  for (int32_t i = 0; i < PageItemCount; ++i) {
    if (i == piTransform) {
      Transform = new TTransformPage(FContext, FGrid, PageControl1);
      TabSheets[static_cast<size_t>(i)] = Transform;
    } else {
      TabSheets[static_cast<size_t>(i)] = new QWidget(PageControl1);
      TabSheets[static_cast<size_t>(i)]->setObjectName(sheetNames[i]);
    }
    PageControl1->addWidget(TabSheets[static_cast<size_t>(i)]);
  }
  PageControl1->setCurrentIndex(piTransform);
  // The stack starts on the A/B page, so its first box is made the active one by hand; no page
  // change has happened yet that would do it.
  FGrid.ActiveGridBox = Transform->DisplacementGridBox1;

  CompareCheckBox = new TGlyphSwitch(ToolsPanel);
  CompareCheckBox->SetName("CompareCheckBox");
  CompareCheckBox->setObjectName("CompareCheckBox");
  CompareCheckBox->SetKind(skTumbler);
  CompareCheckBox->SetCaption("Compare");
  CompareCheckBox->setGeometry(4, 630, 80, 20);
  CompareCheckBox->OnClick = [this](TController*) { CompareCheckBoxClick(); };

  ImageWithZoom1 = new TImageWithZoom(FImagePanel);
  ImageWithZoom1->setObjectName("ImageWithZoom1");
  ImageWithZoom1->MakesNoPictures = RunAttendance() == TRunAttendance::Unseen;
  ImageWithZoom1->OnChange = [this](TImageWithZoom*) { ImageWithZoom1Change(); };
  ImageWithZoom1->OnResize = [this](TImageWithZoom*) { ImageWithZoom1Resize(); };
  // A setup without an image panel leaves the view without a parent, and then there is no
  // rectangle to fill.
  if (FImagePanel) ImageWithZoom1->setGeometry(FImagePanel->rect());
}

// Builds the table row for a menu item. TCheck::None makes it a plain command, Off and On a
// checkable one with that first state. An item whose fn is null does its work through a signal
// connected by the caller, where the new check state comes as an argument.
QAction* TMainFormPages::AddItem(QMenu* menu, const char* name, const char* caption, const QKeySequence& keys,
                                 std::function<void()> fn, TCheck check) {
  TCommand row{name, caption, {}, check != TCheck::None, check == TCheck::On, {}, std::move(fn)};
  if (!keys.isEmpty()) row.Keys = {keys};
  return FCommands.Add(menu, std::move(row));
}

void TMainFormPages::CreateMenus() {
  CreateFileMenuItems();
  CreateEditMenu();
  CreateViewMenu();
  CreateWindowMenu();
  CreateHelpMenu();
  // Comes last because it reads the checks of the before, compare and reference items and enables
  // the reference zoom items, all made by CreateViewMenu.
  UpdateShowModeMenus();
}

// "Batch processing..." stands just above "Exit".
void TMainFormPages::CreateFileMenuItems() {
  if (FFileMenu) {
    TCommand batch{"MenuFileBatchprocessing",
                   "Batch processing...",
                   {QKeySequence(Qt::CTRL | Qt::Key_B)},
                   false,
                   false,
                   {},
                   [this] { MenuFileBatchprocessingClick(); }};
    // The place is given by the object name of the exit item. Without an exit item Before stays
    // empty and no place is asked for.
    if (FExitItem) batch.Before = FExitItem->objectName().toStdString();
    MenuFileBatchprocessing = FCommands.Add(FFileMenu, std::move(batch));
  }
}

void TMainFormPages::CreateEditMenu() {
  MenuEdit = FCommands.Menu("Edit");
  SelectAll1 = AddItem(MenuEdit, "SelectAll1", "Select All", QKeySequence(Qt::CTRL | Qt::Key_A), [this] {
    // On another page that has a grid box active, Ctrl+A is left without effect, so that the A/B
    // page's points are not selected out of sight.
    if (PageIndex() == piTransform || !FGrid.ActiveGridBox) Transform->SelectAll1Click();
  });
  MenuEditInverseSelection =
      AddItem(MenuEdit, "MenuEditInverseSelection", "Inverse selection", QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_I),
              [this] { Transform->MenuEditInverseSelectionClick(); });
  Deselect1 = AddItem(MenuEdit, "Deselect1", "Deselect", QKeySequence(Qt::CTRL | Qt::Key_D),
                      [this] { Transform->Deselect1Click(); });
}

void TMainFormPages::CreateViewMenu() {
  MenuView = FCommands.Menu("View");
  CreateZoomItems();
  CreateShowModeItems();
  CreateOverlayItems();
  CreateSingleChannelItems();
  CreateImageWindowItems();
  CreateBackgroundItems();
}

void TMainFormPages::CreateZoomItems() {
  MenuImageZoomfull1 = AddItem(MenuView, "MenuImageZoomfull1", "Zoom full", QKeySequence(Qt::CTRL | Qt::Key_0), [this] {
    if (ImageWithZoom1) ImageWithZoom1->Changed();
  });
  MenuImageZoom111 = AddItem(MenuView, "MenuImageZoom111", "Zoom 1:1", QKeySequence(Qt::CTRL | Qt::Key_1), [this] {
    if (ImageWithZoom1) ImageWithZoom1->Zoom100();
  });
  MenuImageZoom1 = AddItem(MenuView, "MenuImageZoom1", "Zoom in", QKeySequence(Qt::CTRL | Qt::Key_Equal),
                           [this] { ZoomBy(ZoomInFactor, false); });
  MenuImageZoomout1 = AddItem(MenuView, "MenuImageZoomout1", "Zoom out", QKeySequence(Qt::CTRL | Qt::Key_Minus),
                              [this] { ZoomBy(ZoomOutFactor, false); });
  Zoomreferencein1 =
      AddItem(MenuView, "Zoomreferencein1", "Zoom reference in", QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_Equal),
              [this] { ZoomBy(ZoomInFactor, true); });
  Zoomreferenceout1 =
      AddItem(MenuView, "Zoomreferenceout1", "Zoom reference out", QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_Minus),
              [this] { ZoomBy(ZoomOutFactor, true); });
  Zoomreferencefull1 = AddItem(MenuView, "Zoomreferencefull1", "Zoom reference full",
                               QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_0), [this] {
                                 if (ImageWithZoom1) ImageWithZoom1->ZoomReferenceFull();
                               });
  MenuViewSyncReferenceZoom =
      AddItem(MenuView, "MenuViewSyncReferenceZoom", "Sync Reference Zoom", {}, nullptr, TCheck::Off);
  // QAction's toggled signal also comes when code calls setChecked, so a state set by the program
  // reaches the view just as a click does.
  connect(MenuViewSyncReferenceZoom, &QAction::toggled, this, [this](bool on) {
    if (ImageWithZoom1) ImageWithZoom1->SetSyncReferenceZoom(on);
  });
}

// Result, before, reference and the compare modes of the view.
void TMainFormPages::CreateShowModeItems() {
  MenuView->addSeparator();
  ShowResult1 = AddItem(
      MenuView, "ShowResult1", "Show Result", {}, [this] { ShowResult1Click(); }, TCheck::On);
  MenuViewShowBefore1 = AddItem(
      MenuView, "MenuViewShowBefore1", "Show Before", QKeySequence(Qt::Key_Backslash),
      [this] { MenuViewShowBefore1Click(); }, TCheck::Off);
  ShowReference1 = AddItem(
      MenuView, "ShowReference1", "Show Reference", QKeySequence(Qt::Key_Equal), [this] { ShowReference1Click(); },
      TCheck::Off);
  Compare1 = AddItem(
      MenuView, "Compare1", "Compare", QKeySequence(Qt::Key_C), [this] { Compare1Click(); }, TCheck::Off);
  Comparevertical1 = AddItem(
      MenuView, "Comparevertical1", "   Compare vertical", QKeySequence(Qt::Key_V), [this] { Comparevertical1Click(); },
      TCheck::Off);
  Splitcompare1 = AddItem(
      MenuView, "Splitcompare1", "   Split compare", QKeySequence(Qt::Key_X), [this] { Splitcompare1Click(); },
      TCheck::Off);
  ViewSwapBeforeAfter1 =
      AddItem(MenuView, "ViewSwapBeforeAfter1", "   Swap Before/After", QKeySequence(Qt::Key_A), nullptr, TCheck::Off);
  // Unlike toggled, QAction's triggered signal stays silent on setChecked. A swap state set by
  // code is picked up later by ImagePanelResize, which reads the check again.
  connect(ViewSwapBeforeAfter1, &QAction::triggered, this, [this](bool on) {
    if (ImageWithZoom1) ImageWithZoom1->SetCompareSwap(on);
  });
  MenuViewColorPlane = AddItem(
      MenuView, "MenuViewColorPlane", "Color plane", QKeySequence(Qt::Key_F6),
      [this] {
        // The flags are raised before PageControl1Change, so the histogram refresh it asks for
        // already finds both colour planes marked. The null sender keeps the tool selection as it
        // is.
        if (FDoc.DistributionCalculator) {
          FDoc.DistributionCalculator->Set(TVantorelDistributionCalculator::dfABPage, true);
          FDoc.DistributionCalculator->Set(TVantorelDistributionCalculator::dfCLPage, true);
        }
        PageControl1Change(nullptr);
      },
      TCheck::On);
}

// What the A/B and C/L grids and the chart draw over themselves.
void TMainFormPages::CreateOverlayItems() {
  MenuView->addSeparator();
  ColorChangeArrow1 = AddItem(MenuView, "ColorChangeArrow1", "A/B and C/L color change arrow", {}, nullptr, TCheck::On);
  connect(ColorChangeArrow1, &QAction::toggled, this, [this](bool on) {
    Transform->ShowChangeArrow = on;
    Transform->DisplacementGridBox1->update();
    Transform->DisplacementGridBox2->update();
  });
  Showstartpoints1 = AddItem(MenuView, "Showstartpoints1", "A/B and C/L Show start points", QKeySequence(Qt::Key_S),
                             nullptr, TCheck::On);
  connect(Showstartpoints1, &QAction::toggled, this, [this](bool on) { Transform->Showstartpoints1Click(on); });
  Startpointsonlyforpinnedpoints1 = AddItem(MenuView, "Startpointsonlyforpinnedpoints1",
                                            "   Start points only for pinned points", {}, nullptr, TCheck::Off);
  connect(Startpointsonlyforpinnedpoints1, &QAction::toggled, this,
          [this](bool on) { Transform->Startpointsonlyforpinnedpoints1Click(on); });
  ColorCheckerpoints1 = AddItem(
      MenuView, "ColorCheckerpoints1", "Color Chart points", {}, [this] { ColorCheckerpoints1Click(); }, TCheck::Off);
}

// The single-channel views, in the View menu and in the image pop-up menu.
void TMainFormPages::CreateSingleChannelItems() {
  MenuView->addSeparator();
  Showclipwarnings1 = AddItem(
      MenuView, "Showclipwarnings1", "Show clip warnings", QKeySequence(Qt::Key_J),
      [this] { Showclipwarnings1Click(); }, TCheck::Off);
  // The tag SingleChannelRGBClick reads. 1 is kept apart from the channel items, which start at 2.
  Showclipwarnings1->setData(1);
  const char* channelNames[9] = {"SingleChannelRGB",          "SingleChannelRed",         "SingleChannelGreen",
                                 "SingleChannelBlue",         "SingleChannelAlpha",       "SingleChannelGrayscale",
                                 "SingleChannelBlacksWhites", "SingleChannelFalseColors", "SingleChannelCMYKBlack"};
  const char* channels[9] = {"RGB Composite",   "Red",          "Green",     "Blue", "Alpha channel", "Grayscale",
                             "Blacks / Whites", "False colors", "CMYK Black"};
  const QKeySequence channelKeys[9] = {QKeySequence(Qt::CTRL | Qt::Key_2),
                                       QKeySequence(Qt::CTRL | Qt::Key_3),
                                       QKeySequence(Qt::CTRL | Qt::Key_4),
                                       QKeySequence(Qt::CTRL | Qt::Key_5),
                                       QKeySequence(Qt::CTRL | Qt::Key_6),
                                       QKeySequence(Qt::CTRL | Qt::Key_7),
                                       QKeySequence(Qt::CTRL | Qt::Key_8),
                                       QKeySequence(Qt::CTRL | Qt::Key_9),
                                       QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_9)};
  ShowSeparateChannels = MenuView->addMenu(QString::fromUtf8(Tr("Show separate channels").c_str()));
  ImagePopupMenu = new QMenu(&FWindow);
  ImagePopupMenu->setObjectName("ImagePopupMenu");
  ImageShowSeparateChannels = ImagePopupMenu->addMenu(QString::fromUtf8(Tr("Show separate channels").c_str()));
  // One pass makes a pair of items for a channel, one for the View menu and one for the image
  // pop-up. The View item carries the key, the pop-up item has none, so the two do not compete for
  // one shortcut. SingleChannelRGBClick ticks the pair together.
  for (int32_t i = 0; i < 9; ++i) {
    const size_t at = static_cast<size_t>(i);
    const TCheck check = i == 0 ? TCheck::On : TCheck::Off;
    // The handler captures the index and looks the action up when clicked, since the action does
    // not exist until AddItem has returned.
    SingleChannelItems[at] = AddItem(
        ShowSeparateChannels, channelNames[i], channels[i], channelKeys[i],
        [this, at] { SingleChannelRGBClick(SingleChannelItems[at]); }, check);
    // The prefix gives the pop-up item a name of its own in the command table, where commands are
    // looked up by name.
    ImageSingleChannelItems[at] = AddItem(
        ImageShowSeparateChannels, ("ImagePopupMenu." + std::string(channelNames[i])).c_str(), channels[i], {},
        [this, at] { SingleChannelRGBClick(ImageSingleChannelItems[at]); }, check);
    // Index 0 gets tag 2 and index 8 gets tag 10. SingleChannelRGBClick relies on the same offset
    // of 2 to find the item to tick.
    for (QAction* item : {SingleChannelItems[at], ImageSingleChannelItems[at]}) item->setData(i + 2);
  }
}

void TMainFormPages::CreateImageWindowItems() {
  MenuView->addSeparator();
  MenuImageTurnCCW = AddItem(MenuView, "MenuImageTurnCCW", "Turn CCW", QKeySequence(Qt::CTRL | Qt::Key_BracketLeft),
                             [this] { TurnCW1Click(false); });
  TurnCW1 = AddItem(MenuView, "TurnCW1", "Turn CW", QKeySequence(Qt::CTRL | Qt::Key_BracketRight),
                    [this] { TurnCW1Click(true); });
  MenuImageUseAlphaChannel =
      AddItem(MenuView, "MenuImageUseAlphaChannel", "Use Alpha Channel", {}, nullptr, TCheck::On);
  connect(MenuImageUseAlphaChannel, &QAction::toggled, this, [this](bool on) { MenuImageUseAlphaChannelClick(on); });
  MenuViewSeparateimageWindow = AddItem(
      MenuView, "MenuViewSeparateimageWindow", "Separate image window", QKeySequence(Qt::Key_F4),
      [this] { emit SeparateImageWindowWanted(); }, TCheck::Off);
  MenuLookmanager = AddItem(
      MenuView, "MenuLookmanager", "Look manager", QKeySequence(Qt::Key_F3), [this] { emit LookManagerWanted(); },
      TCheck::Off);
}

// The view's background colours, in the image pop-up menu.
void TMainFormPages::CreateBackgroundItems() {
  const char* names[7] = {"ImagePopupMenuBlack", "N20grey1", "N40grey1", "N50grey1", "N60grey1", "N80grey1", "White1"};
  const char* backgrounds[7] = {"Black", "20% grey", "40% grey", "50% grey", "60% grey", "80% grey", "White"};
  // The loop variable is both the place in the two lists and the item index stored in the
  // preference, which BackgroundColorOfItem turns into a colour.
  for (int32_t tag = 0; tag < 7; ++tag)
    BackgroundItems[static_cast<size_t>(tag)] =
        AddItem(ImagePopupMenu, names[tag], backgrounds[tag], {}, [this, tag] { BackgroundItemClick(tag); });
  if (ImageWithZoom1) ImageWithZoom1->PopupMenu = ImagePopupMenu;
}

void TMainFormPages::CreateWindowMenu() {
  MenuWindow = FCommands.Menu("Window");
  MenuWindowNextPage = AddItem(MenuWindow, "MenuWindowNextPage", "Next tab", QKeySequence(Qt::CTRL | Qt::Key_PageDown),
                               [this] { StepPage(1); });
  MenuWindowPrevPage = AddItem(MenuWindow, "MenuWindowPrevPage", "Prev. tab", QKeySequence(Qt::CTRL | Qt::Key_PageUp),
                               [this] { StepPage(-1); });
  Nextwindow1 = AddItem(MenuWindow, "Nextwindow1", "Next window", QKeySequence(Qt::CTRL | Qt::Key_Tab), [] {
    const QWidgetList top = QApplication::topLevelWidgets();
    std::vector<QWidget*> visible;
    for (QWidget* w : top)
      if (w->isVisible() && w->isWindow() && !qobject_cast<QMenu*>(w)) visible.push_back(w);
    // With fewer than two visible windows there is none to change to.
    if (visible.size() < 2) return;
    auto it = std::find(visible.begin(), visible.end(), QApplication::activeWindow());
    const size_t i = it == visible.end() ? 0 : size_t(it - visible.begin());
    // Goes one place back in the list and wraps round: with three windows, index 0 leads to (0 + 3
    // - 1) % 3 = 2. When the active window is not in the list, index 0 is assumed. The size is
    // added first because the index is unsigned and 0 - 1 would wrap to a huge number.
    QWidget* next = visible[(i + visible.size() - 1) % visible.size()];
    next->activateWindow();
    next->raise();
  });
}

void TMainFormPages::CreateHelpMenu() {
  MenuHelp = FCommands.Menu("Help");
  Visitsite1 = AddItem(MenuHelp, "Visitsite1", "Visit site...", {}, [] {
    // The language box is asked for its text after Has confirms that it is there; without it the
    // general site is opened.
    const bool ru =
        VantorelPreferences().Has("LanguageComboBox") && VantorelPreferences().ItemText("LanguageComboBox") == "RU";
    const std::string site = ru ? "https://vantorel.example/ru/" : "https://vantorel.example/";
    // The launcher may fail after it started: its word comes from a thread
    // of its own, and the box is shown on the GUI thread.
    OpenWithAssociatedProgram(site, [site](TOpenFailure why, int status) {
      // The site was captured by value, because this can run after the menu handler has returned.
      // A positive exit status is added in brackets, for example " (3)"; zero or less adds
      // nothing.
      PlainMessageBox(why == TOpenFailure::ProgramFailed
                          ? FormatMessageS(Tr("Failed to open %s: the program that opens web pages failed"), site) +
                                (status > 0 ? " (" + std::to_string(status) + ")" : std::string())
                          : FormatMessageS(Tr("Failed to open %s: there is no program to open web pages"), site));
    });
  });
  WhatsNew1 = AddItem(MenuHelp, "WhatsNew1", "What's New...", {}, [this] {
    TVantorelWhatsNewForm form(&FWindow);
    form.Memo1()->setPlainText(
        QString::fromUtf8(Tr("Vantorel Pro 1.54\r\nPages, shortcuts and the A/B grid page.").c_str()));
    RunModal(form);
  });
  About1 = AddItem(MenuHelp, "About1", "About...", {}, [this] { About1Click(); });
}

void TMainFormPages::ColorCheckerpoints1Click() {
  // Marks the distributions of both colour planes to be made anew. Nothing is drawn here, and
  // without a calculator there is nothing to mark.
  if (FDoc.DistributionCalculator) {
    FDoc.DistributionCalculator->Set(TVantorelDistributionCalculator::dfABPage, true);
    FDoc.DistributionCalculator->Set(TVantorelDistributionCalculator::dfCLPage, true);
  }
}

void TMainFormPages::MenuImageUseAlphaChannelClick(bool checked) {
  if (ImageWithZoom1) ImageWithZoom1->UseAlphaChannel = checked;
  // The view has the new setting even when updates are locked; what is left out under the lock is
  // the redraw. The processing bitmap is declared stale before the update, so that the update does
  // not work from the old one.
  if (FDoc.UpdateLockCount > 0) return;
  emit ProcessingBitmapStale();
  FDoc.UpdateImage(true, false);
}

void TMainFormPages::MenuFileBatchprocessingClick() { emit BatchProcessingWanted(); }

// ---- page selector ----

int32_t TMainFormPages::PageIndex() const { return PagesRadioGroup->ItemIndex(); }

std::string TMainFormPages::PageName(int32_t item) const {
  // An index outside the list, such as -1 for no selection, gives an empty name. The leading ::
  // below is needed because this method hides the free function of the same name.
  const std::vector<std::string>& items = PagesRadioGroup->Items();
  return item >= 0 && size_t(item) < items.size() ? ::PageName(items[size_t(item)]) : std::string();
}

void TMainFormPages::SelectPage(int32_t item) {
  // The page shown already fires no change: chosen again, it still shows
  // whole.
  if (item == piMask && item == PageIndex()) emit WholeToolsPageWanted();
  PagesRadioGroup->SetItemIndex(item);
}

bool TMainFormPages::PageSwitch(int32_t item) const { return PagesRadioGroup->GetButtonState(item); }

void TMainFormPages::SetPageSwitch(int32_t item, bool on) { PagesRadioGroup->SetButtonState(item, on); }

void TMainFormPages::PagesRadioGroupChange(TController* sender) {
  try {
    // Drags end before anything moves, while the page they began on is still in front.
    emit PointerDragsEnd();
    const int32_t item = PageIndex();
    if (item == piMask) emit WholeToolsPageWanted();
    // The stack turns for a preset of mode 1 and an item within the list. In other cases the
    // selector changes while the sheet in front stays, so PageIndex and the visible sheet may
    // differ.
    if (FDoc.Preset && FDoc.Preset->Mode == 1 && item >= 0 && item < PageItemCount) PageControl1->setCurrentIndex(item);
    if (item == piTransform) FGrid.ActiveGridBox = Transform->DisplacementGridBox1;
    if (item == piCLGrid) emit CLGridPageShown();
    ShowReplaceToolsForPage();
    // A null sender marks a call made by the program. The tool selection is then kept and the page
    // synchronisation below is left to the caller.
    if (sender) emit ToolSelectionStale();
    emit ToolSelectorChanged();
    if (sender) PageControl1Change(sender);
    emit ColorDropTargetReset();
  } catch (const std::exception&) {
    ShowMessageLogged("Exception in PagesRadioGroupChange");
  }
}

void TMainFormPages::ShowReplaceToolsForPage() {
  // The tool type choice belongs to the A/B page, while the brush colour is shared with the curves
  // page. The brush control is optional in the setup, hence the null test.
  const int32_t item = PageIndex();
  Transform->ABGridTATTypeRadioGroup->setVisible(item == piTransform);
  if (QWidget* brush = FToolControls.BrushColor) brush->setVisible(item == piTransform || item == piCurves);
}

void TMainFormPages::PagesRadioGroupSwitchChange(TController* sender) {
  // The sender may be the small switch control or the button that carries it, so both are
  // compared. An unknown sender leaves k at -1 and nothing is changed.
  int32_t k = -1;
  for (int32_t i = 0; i < PageItemCount; ++i)
    if (sender == PagesRadioGroup->GetSwitchControl(i) || sender == PagesRadioGroup->SwitchButton(i)) k = i;
  if (k < 0) return;
  {
    // The calculator stays paused while stages and flags change together, so that it does not work
    // on a half-changed state. The pause ends with this block, ahead of the UpdateImage call
    // below.
    auto pause = FDoc.PauseCalculator();
    auto raise = [&](TFlag f) {
      if (FDoc.DistributionCalculator) FDoc.DistributionCalculator->Set(f, true);
    };
    // The page number decides how much is made anew. Channels and Volume (0, 1) invalidate from
    // stage 0, as does Mask (6). A/B and C/L (2, 3) mark the distributions of the later pages, and
    // A/B also marks C/L. The two curves pages (4, 5) match no branch here.
    if (k == 0 || k == 1) {
      FDoc.InvalidateLutStages(0);
      FDoc.InvalidateLutStages(999);
    } else if (k == 2 || k == 3) {
      raise(TVantorelDistributionCalculator::dfRGBCurves);
      raise(TVantorelDistributionCalculator::dfModelCurves);
      raise(TVantorelDistributionCalculator::dfCurves2D);
      raise(TVantorelDistributionCalculator::dfToolsPageMaskCurves);
      raise(TVantorelDistributionCalculator::dfToolsPage);
      if (k == 2) raise(TVantorelDistributionCalculator::dfCLPage);
      FDoc.InvalidateLutStages(999);
    } else if (k == 6) {
      FDoc.InvalidateLutStages(0);
    }
    TVantorelPreset* p = FDoc.Preset.get();
    // The common curves switch is copied to both curve units here, whichever page's switch has
    // changed, so the units follow CurvesEnabled after any switch change in a mode 1 preset.
    if (p && p->Mode == 1 && p->CurvesEnabled) {
      if (p->ModelCurves) p->ModelCurves->Enabled->SetValue(p->CurvesEnabled->Value);
      if (p->RGBCurves) p->RGBCurves->Enabled->SetValue(p->CurvesEnabled->Value);
    }
  }
  // A command that switched the unit itself records its own step.
  if (FDoc.UpdateLockCount > 0 || (sender && sender->FollowingParameter())) return;
  // The switch already has its new state, so PageSwitch tells what was done. Turning on item 4,
  // "[x65]Curves", is recorded as "Turn on Curves tab" in the untranslated text.
  const std::string name = ::PageName(PagesRadioGroup->Items()[static_cast<size_t>(k)]);
  FDoc.AddUndoStep((PageSwitch(k) ? Tr("Turn on ") : Tr("Turn off ")) + name + Tr(" tab"), false);
  emit SignalPathStale();
  FDoc.UpdateImage(true, false);
}

void TMainFormPages::PagesRadioGroupSwitchClick(TController* sender) {
  // A plain click is left to the switch itself; with Ctrl held the click resets the page's tool.
  if (!KeyStateDown(VK_CONTROL)) return;
  int32_t k = -1;
  for (int32_t i = 0; i < PageItemCount; ++i)
    if (sender == PagesRadioGroup->GetSwitchControl(i) || sender == PagesRadioGroup->SwitchButton(i)) k = i;
  if (k < 0) return;
  // The A/B page is at hand and is reset directly. The tools of the other pages live elsewhere, so
  // they are told by signal which page to reset.
  if (k == piTransform)
    Transform->ResetGridButtonClick();
  else
    emit PageToolResetWanted(k);
  // After a reset the switch ends up off, whatever state the click itself has given it.
  SetPageSwitch(k, false);
}

void TMainFormPages::PageControl1Change(TController* sender) {
  try {
    if (!FDoc.DistributionCalculator) return;
    DebugLog("PageControl1Change start");
    // The radio groups are set from the lattice here, not by the user. The raised count marks
    // their change as a synchronisation while their handlers run.
    ++FDoc.UpdateLockCount;
    const T2DEnvelopeDots& l = *Transform->DisplacementGridBox1->Lattice();
    Transform->ABGridShapeRadioGroup->SetItemIndex(l.Circular ? 1 : 0);
    Transform->GridSizeRadioGroup->SetItemIndex(ABGridItemOfLattice(l.Cols, l.Circular));
    --FDoc.UpdateLockCount;
    // Zero means that no caller further out holds the lock, and the refresh may go out. Inside
    // someone else's lock the count is still above zero: the groups are synchronised but the
    // signals are left out.
    if (FDoc.UpdateLockCount == 0) {
      if (sender) emit ToolSelectionStale();
      emit CurrentHistogramStale();
      DebugLog("PageControl1Change Finish");
    } else {
      DebugLog("PageControl1Change cancel");
    }
  } catch (const std::exception&) {
    ShowMessageLogged("Exception in PageControl1Change");
  }
}

// Registers a pop-up whose shortcuts RunShortCut searches. An item below zero makes the menu
// answer from any page, another value from that page alone. Menus are searched in the order they
// were added, so an earlier one wins a shared key.
void TMainFormPages::AddShortcutMenu(int32_t item, QMenu* menu) { FShortcutMenus.emplace_back(item, menu); }

void TMainFormPages::StepPage(int32_t step) { SelectPage(NextPageItem(PagesRadioGroup->Items(), PageIndex(), step)); }

// ---- keys ----

bool TMainFormPages::EditBoxFocused() {
  // The test goes by the widget's class, so a read-only text box with the focus counts as an edit
  // box too and holds back the single-letter keys.
  QWidget* w = QApplication::focusWidget();
  return w && (qobject_cast<QLineEdit*>(w) || qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
               qobject_cast<QAbstractSpinBox*>(w));
}

bool TMainFormPages::KeyPressed(const TKeyPress& press) {
  // Tries one reading of the key: menu shortcuts first, then the fixed keys. The return value says
  // whether the key was answered, consumed says whether the widget must not see it. A key that is
  // Taken but not Consumed ends the search, yet goes on to the focused widget.
  const auto answered = [this](const TKeyPress& p, bool& consumed) {
    if (IsShortCut(p)) return consumed = true;
    const TKeyAnswer answer = FormKeyDown(p);
    consumed = answer == TKeyAnswer::Consumed;
    return answer != TKeyAnswer::None;
  };
  bool consumed = false;
  if (answered(press, consumed)) return consumed;
  // What is typed into an edit box is text: the "." of a Russian layout goes
  // into it, never as the "/" of the US layout beside it.
  if (EditBoxFocused()) return false;
  // Reached when the key as typed has no meaning here. The press is then read as other keyboard
  // layouts would name it, so that letter shortcuts work under a non-Latin layout; the first
  // reading that is answered ends the search.
  for (const TKeyPress& other : PressInOtherGroups(press))
    if (answered(other, consumed)) return consumed;
  return false;
}

TMainFormPages::TKeyAnswer TMainFormPages::FormKeyDown(const TKeyPress& press) {
  try {
    // One press can go by several names. The first name that is taken ends the loop, so one press
    // does not set off two commands.
    for (const QKeyCombination& name : KeysOfPress(press)) {
      bool consumed = false;
      if (NamedKeyDown(name.key(), name.keyboardModifiers(), consumed))
        return consumed ? TKeyAnswer::Consumed : TKeyAnswer::Taken;
    }
  } catch (const std::exception&) {
    ShowMessageLogged("Vantorel Pro: Exception in FormKeyDown");
  }
  return TKeyAnswer::None;
}

bool TMainFormPages::NamedKeyDown(int key, Qt::KeyboardModifiers keys, bool& consumed) {
  // View keys work even while an edit box has the focus, and so do the Ctrl+Shift modes below. The
  // tool and page keys come after the edit box test, because single letters and digits are text
  // there.
  if (ViewKeyDown(key, keys, consumed)) return true;
  bool taken = false;
  if (keys.testFlag(Qt::ControlModifier) && keys.testFlag(Qt::ShiftModifier)) {
    taken = HiddenModeKeyDown(key);
    // The call stands to the left of || on purpose: written the other way round, a key already
    // taken would keep it from running. The same holds for the tool and page keys below.
    if (ExperimentalMode) taken = ExperimentalKeyDown(key) || taken;
  }
  if (EditBoxFocused()) return taken;
  taken = ToolAndPageKeyDown(key, keys) || taken;
  if (key == Qt::Key_Space) {
    // The flag is set before the signals go out, so that receivers who look at it see the new
    // state. FormKeyUp clears it again. Space is not consumed, so the focused widget still gets
    // it.
    SpaceHeld = true;
    emit ToolCursorsStale();
    emit ChartOverlayStale();
    taken = true;
  }
  if (key == Qt::Key_Alt) {
    emit ToolCursorsStale();
    taken = true;
  }
  return taken;
}

bool TMainFormPages::ViewKeyDown(int key, Qt::KeyboardModifiers keys, bool& consumed) {
  // Ctrl with "=" or "-" is normally answered earlier by the View menu's shortcuts. These branches
  // serve the presses that got past them, such as those made in an edit box, where IsShortCut
  // steps aside.
  const bool ctrl = keys.testFlag(Qt::ControlModifier);
  if (ctrl && (key == Qt::Key_Equal || key == Qt::Key_Plus)) {
    ZoomBy(ZoomInFactor, false);
    return true;
  }
  if (ctrl && key == Qt::Key_Minus) {
    ZoomBy(ZoomOutFactor, false);
    return true;
  }
  if (key == Qt::Key_Slash) {
    emit MaskPreviewKeyPressed();
    // The one key of this method that is also consumed, so the focused widget does not get it
    // after the mask preview was asked for.
    consumed = true;
    return true;
  }
  if (key == Qt::Key_Shift) {
    // Shift changes what the tools do, so the cursors are renewed. The key is not consumed, since
    // widgets need to see the modifier too.
    emit ToolCursorsStale();
    return true;
  }
  return false;
}

bool TMainFormPages::HiddenModeKeyDown(int key) {
  // A mode switches only on the second counted press, so that a stray
  // combination does nothing visible.
  auto counted = [&] { return ++HiddenKeyCounter > 1; };
  // The counter is shared by the keys below. A first Q makes it 1 and does nothing more; a second
  // makes it 2, switches the mode and sets it back to 0. W counts as well, so W followed by Q also
  // switches. The result says that the key was taken, even when it only counted.
  switch (key) {
    case Qt::Key_W:
      ++HiddenKeyCounter;
      UpdateCaptionNow();
      return true;
    case Qt::Key_Q:
      if (counted()) {
        ExperimentalMode = true;
        HiddenKeyCounter = 0;
        FDoc.UpdateLockCount = 0;
        ShowExperimentalControls();
      }
      UpdateCaptionNow();
      return true;
    case Qt::Key_F:
      if (counted()) {
        ExperimentalMode = true;
        HiddenKeyCounter = 0;
        FDoc.UpdateImage(true, false);
      }
      UpdateCaptionNow();
      return true;
    case Qt::Key_N:
      // ToggleBlockDiagramMode sets the counter back itself, so it is not done here as in the
      // other cases.
      if (counted()) ToggleBlockDiagramMode();
      return true;
    case Qt::Key_H:
      if (counted()) {
        ExperimentalModeH = !ExperimentalModeH;
        HiddenKeyCounter = 0;
      }
      return true;
    case Qt::Key_G:
      if (counted()) {
        ExperimentalModeG = !ExperimentalModeG;
        HiddenKeyCounter = 0;
      }
      UpdateCaptionNow();
      FDoc.UpdateImage(true, false);
      return true;
    default:
      return false;
  }
}

void TMainFormPages::ToggleBlockDiagramMode() {
  BlockDiagramMode = !BlockDiagramMode;
  HiddenKeyCounter = 0;
  {
    // The pause lasts for this small block only. The stages are invalidated from the first one
    // while the calculator is held, and the image is updated after it has been let go.
    auto pause = FDoc.PauseCalculator();
    FDoc.InvalidateLutStages(0);
  }
  UpdateCaptionNow();
  emit SignalPathStale();
  FDoc.UpdateImage(true, false);
  // The window keeps this layout when the mode is switched off again.
  emit BlockDiagramLayoutWanted();
}

bool TMainFormPages::ExperimentalKeyDown(int key) {
  // Reached with Ctrl+Shift held and ExperimentalMode on. Any other letter returns false, which
  // leaves the result of the hidden mode keys as it was.
  switch (key) {
    case Qt::Key_U:
      ShowImageSpectrum();
      return true;
    case Qt::Key_T:
      RetouchWorkImage();
      UpdateCaptionNow();
      return true;
    case Qt::Key_B:
      ChartMeasurementExport();
      return true;
    case Qt::Key_C:
      Diagnostics();
      return true;
    default:
      return false;
  }
}

bool TMainFormPages::ToolAndPageKeyDown(int key, Qt::KeyboardModifiers keys) {
  const bool ctrl = keys.testFlag(Qt::ControlModifier), shift = keys.testFlag(Qt::ShiftModifier),
             alt = keys.testFlag(Qt::AltModifier);
  // The tool, page and switch keys are commands of the window's table.
  static const char* const toolKeys = "QWERTYUI";
  // Qt's codes for the letters run in alphabetical order, so a letter's distance from 'A' gives
  // its key: W is 22 after A and becomes Qt::Key_A + 22. Shift is allowed here, Ctrl and Alt are
  // not.
  if (!ctrl && !alt)
    for (int tool = 0; tool < 8; ++tool)
      if (key == Qt::Key_A + (toolKeys[tool] - 'A')) {
        const std::string name = std::string("ToolKey") + toolKeys[tool];
        // The Shift variant is run when the command table has one, for example "ToolKeyWShift". A
        // tool without it answers Shift and its letter as it does the plain letter.
        FCommands.Run(shift && FCommands.Find(name + "Shift") ? name + "Shift" : name);
        return true;
      }
  const bool shiftOnly = shift && !ctrl && !alt;
  const bool none = !shift && !ctrl && !alt;
  if (key < Qt::Key_1 || key > Qt::Key_9) return false;
  const int digit = key - Qt::Key_0;
  std::string name;
  // Shift+3 runs "PageSwitchKey3" and a plain 3 runs "PageKey3". Shift with 8 or 9 goes to the two
  // switches that are not pages. A plain 8 or 9, or a digit with Ctrl or Alt, leaves the name
  // empty, and the key counts as not taken.
  if (shiftOnly && digit <= 7)
    name = "PageSwitchKey" + std::to_string(digit);
  else if (shiftOnly)
    name = digit == 8 ? "ExternalLUTSwitchKey" : "MasterSwitchKey";
  else if (none && digit <= 7)
    name = "PageKey" + std::to_string(digit);
  if (name.empty()) return false;
  FCommands.Run(name);
  return true;
}

void TMainFormPages::FormKeyUp(int key) {
  // Space is the one key whose release matters here. The flag goes down before the signals, so the
  // cursors are chosen for the new state.
  if (key != Qt::Key_Space) return;
  SpaceHeld = false;
  emit ChartOverlayStale();
  emit ToolCursorsStale();
}

QAction* TMainFormPages::FindShortcut(QMenu* menu, const QKeySequence& sequence) const {
  QAction* found = nullptr;
  bool stop = false;
  ForEachAction(
      menu,
      [&](QAction* a) {
        // A disabled item is passed over, so an enabled one further on with the same key can still
        // answer. The first match in menu order wins; a null menu gives null.
        if (a->isEnabled() && a->shortcuts().contains(sequence)) {
          found = a;
          return true;
        }
        return false;
      },
      stop);
  return found;
}

bool TMainFormPages::IsShortCut(const TKeyPress& press) {
  // Typing in the main window's edit boxes must not set off menu commands. Tool windows call
  // RunShortCut directly, because a key gets that far after their own controls have declined it.
  if (EditBoxFocused()) return false;
  return RunShortCut(press);
}

bool TMainFormPages::RunShortCut(const TKeyPress& press) {
  const int key = press.Key;
  // A modifier pressed alone is the start of a combination and names no command yet.
  if (key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta) return false;
  const bool keypad = press.Modifiers.testFlag(Qt::KeypadModifier);
  // An item whose rule follows the document (an image loaded since a menu
  // was last opened) answers its key as the menu would show it.
  FCommands.UpdateEnabled();
  // The names the press goes by, the most specific first ("Ctrl+Shift+9"
  // for the "(" it typed): the first that an item answers is the one.
  const std::vector<QKeyCombination> pressed =
      keypad ? std::vector<QKeyCombination>{QKeyCombination(
                   press.Modifiers & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier), Qt::Key(KeypadShortcutKey(key)))}
             : KeysOfPress(press);
  for (const QKeyCombination& combination : pressed) {
    // The search goes from the nearest to the widest: the A/B page's pop-up when that page is in
    // front, the registered pop-ups, then the menu bar. Once an action is found the later searches
    // are skipped. For Ctrl and the pad's +, the sequence has become Ctrl+= and finds "Zoom in".
    const QKeySequence sequence(combination);
    QAction* action = nullptr;
    // The pop-up of the page in front, and the external LUT's, answer their
    // own keys ("[" and "]" step through the LUT folder from any page).
    if (PageIndex() == piTransform) action = FindShortcut(Transform->TransformPopupMenu, sequence);
    // The action test inside the loop keeps the first match; the item test leaves out menus that
    // belong to a page not in front.
    for (const auto& [item, menu] : FShortcutMenus)
      if (!action && menu && (item < 0 || item == PageIndex())) action = FindShortcut(menu, sequence);
    if (!action)
      for (QAction* top : FWindow.menuBar()->actions())
        if (!action && top->menu()) action = FindShortcut(top->menu(), sequence);
    if (action) {
      action->trigger();
      return true;
    }
  }
  return false;
}

bool TMainFormPages::IsToolWindowOf(const QWidget& w) const {
  // The analyzer, the history and the look manager: tool windows the main
  // window owns (tips and notes have no frame and take no keys).
  return w.isWindow() && w.windowType() == Qt::Tool && w.parentWidget() == &FWindow && IsFramedWindow(&w);
}

bool TMainFormPages::ToolWindowKeyPress(QWidget& window, QKeyEvent& key) {
  // A key reaches the tool window itself only when none of its controls
  // took it (an edit box keeps its typing). The window has its say first
  // (its own keys: the look manager's arrows); a key it leaves too is the
  // main window's command key, answered as if the main window had the
  // focus.
  FInFilter = true;
  // The event is marked accepted before it is sent, because a QWidget that does not handle a key
  // calls ignore on it. What is read afterwards therefore tells whether the window took the key.
  // The raised FInFilter lets this second delivery pass through the filter untouched.
  key.accept();
  QApplication::sendEvent(&window, &key);
  const bool taken = key.isAccepted();
  bool consumed = false;
  try {
    if (!taken) {
      const TKeyPress press = KeyPressOf(key);
      consumed = RunShortCut(press);
      if (!consumed)
        for (const TKeyPress& other : PressInOtherGroups(press))
          if ((consumed = RunShortCut(other))) break;
    }
  } catch (const std::exception&) {
    ShowMessageLogged("Vantorel Pro: Exception in FormKeyDown");
  }
  FInFilter = false;
  key.setAccepted(taken || consumed);
  // True in each case: the window has already had the event through sendEvent, and letting it go
  // on would deliver it twice.
  return true;
}

bool TMainFormPages::eventFilter(QObject* watched, QEvent* event) {
  // The layout follows every size change: the window's, the splitter's, and
  // the image panel's in its separate window.
  if (event->type() == QEvent::Resize) {
    // The three sizes are followed apart because they can change apart. Laying out the tools panel
    // gives the page stack a new geometry, which comes back here as a resize of its own.
    if (watched == ToolsPanel)
      FormResize();
    else if (watched == PageControl1)
      PageControl1Resize();
    else if (watched == FImagePanel)
      ImagePanelResize();
  }
  // Showing or hiding the bar changes the room left for the image although the panel keeps its
  // size, so no resize of the panel would report it.
  if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && FImagePanelBar &&
      watched == FImagePanelBar.data())
    ImagePanelResize();
  // The program's other windows (tool windows, dialogs) keep their whole
  // frame on a screen when they show; the main window has its placement.
  // Without a window system there is no screen to keep them on.
  if (event->type() == QEvent::Show && !NoWindowSystem())
    if (auto* w = qobject_cast<QWidget*>(watched); w && w != &FWindow && IsFramedWindow(w))
      KeepWindowOnScreenOnceShown(*w);
  // The press is only observed; it still reaches the switch, which handles the left button itself.
  if (watched == CompareCheckBox && event->type() == QEvent::MouseButtonPress)
    CompareCheckBoxMouseDown(static_cast<QMouseEvent*>(event)->button());
  const QEvent::Type type = event->type();
  // The flag keeps out key events that are sent while one is being handled, which would otherwise
  // be answered a second time.
  if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && !FInFilter) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (type == QEvent::KeyPress && widget && IsToolWindowOf(*widget))
      return ToolWindowKeyPress(*widget, *static_cast<QKeyEvent*>(event));
    // Each key reaches the filter once per receiver up the parent chain;
    // the window looks at it where it was first sent. The picture in its
    // own window takes the keys the main window would.
    QWidget* focus = QApplication::focusWidget();
    QWidget* keyWindow = widget ? widget->window() : nullptr;
    // The image panel counts as the main window's even after it has moved to a window of its own,
    // since its window is looked up at the time of the press.
    const bool ours = keyWindow && (keyWindow == &FWindow || (FImagePanel && keyWindow == FImagePanel->window()));
    if (ours && (widget == focus || (!focus && widget == keyWindow))) {
      auto* k = static_cast<QKeyEvent*>(event);
      FInFilter = true;
      bool consumed = false;
      if (type == QEvent::KeyPress) {
        consumed = KeyPressed(KeyPressOf(*k));
      } else if (!k->isAutoRepeat()) {
        FormKeyUp(k->key());
      }
      FInFilter = false;
      // Returning true ends the delivery. A key that was taken but not consumed falls through and
      // reaches the widget as usual.
      if (consumed) return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

// ---- show modes ----

void TMainFormPages::UpdateShowModeMenus() {
  if (ImageWithZoom1) {
    // The checks of the menu items are the source and the view is the copy, so code that changes a
    // mode sets the checks first and then calls this.
    ImageWithZoom1->SetShowBefore(MenuViewShowBefore1->isChecked());
    ImageWithZoom1->Compare = Compare1->isChecked();
    ImageWithZoom1->SetShowReference(ShowReference1->isChecked());
    ImageWithZoom1->update();
  }
  emit ImageStateLabelStale();
  const bool reference = ShowReference1->isChecked();
  // The zoom items for the reference can be used while the reference item is ticked. FindShortcut
  // passes disabled items over, so their keys rest too.
  for (QAction* a : {Zoomreferencein1, Zoomreferenceout1, Zoomreferencefull1}) a->setEnabled(reference);
}

void TMainFormPages::ShowResult1Click() {
  // A click on a ticked item takes its tick away, so it is put back here. Show Result ends when
  // another view is chosen, not by a second click.
  ShowResult1->setChecked(true);
  MenuViewShowBefore1->setChecked(false);
  ShowReference1->setChecked(false);
  UpdateShowModeMenus();
  emit ShownImageChanged(false);
}

void TMainFormPages::MenuViewShowBefore1Click() {
  // The item toggles its own check before the handler runs.
  const bool before = MenuViewShowBefore1->isChecked();
  // Outside compare, before, reference and result exclude one another, and unticking before goes
  // back to the result. In compare two pictures are on view, so the other ticks are left alone.
  if (!Compare1->isChecked()) {
    if (before) {
      ShowReference1->setChecked(false);
      ShowResult1->setChecked(false);
    } else {
      ShowResult1->setChecked(true);
    }
  }
  UpdateShowModeMenus();
  emit ShownImageChanged(false);
}

void TMainFormPages::ShowReference1Click() {
  const bool reference = ShowReference1->isChecked();
  // The same rule as for before: alone on view, the reference pushes the other two out, and
  // unticking it brings the result back.
  if (!Compare1->isChecked()) {
    if (reference) {
      MenuViewShowBefore1->setChecked(false);
      ShowResult1->setChecked(false);
    } else {
      ShowResult1->setChecked(true);
    }
  }
  UpdateShowModeMenus();
  if (ImageWithZoom1 && !Splitcompare1->isChecked()) ImageWithZoom1->Refresh();
  emit ShownImageChanged(true);
}

void TMainFormPages::CompareCheckBoxClick() {
  // The switch is the source here and the menu item follows it. Callers that start from the menu
  // item must set the switch first, or this line would undo their tick.
  Compare1->setChecked(CompareCheckBox->State());
  // Leaving compare with the reference ticked would leave the reference alone on view, so the view
  // goes back to the result.
  if (!Compare1->isChecked() && ShowReference1->isChecked()) {
    ShowReference1->setChecked(false);
    ShowResult1Click();
  }
  UpdateShowModeMenus();
  // The panel is laid out after the checks are settled, because it reads the compare and split
  // states to arrange the panes.
  ImagePanelResize();
  ImageWithZoom1Change();
}

void TMainFormPages::CompareCheckBoxMouseDown(Qt::MouseButton button) {
  // A right click flips the direction of the compare without switching compare on or off.
  if (button != Qt::RightButton) return;
  CompareVertical = !CompareVertical;
  Comparevertical1->setChecked(CompareVertical);
  ImagePanelResize();
}

void TMainFormPages::Compare1Click() {
  if (ModalFormActive()) return;
  // The switch takes the item's state silently and its click handler is then called directly, so
  // the steps run once. The switch has to be set first, as the handler copies its state back into
  // the item.
  CompareCheckBox->SetStateSilent(Compare1->isChecked());
  CompareCheckBoxClick();
}

void TMainFormPages::Comparevertical1Click() {
  if (ModalFormActive()) return;
  Compare1->setChecked(true);
  CompareCheckBox->SetStateSilent(true);
  // The direction is flipped in the field and the item's tick is set from it, since the right
  // click on the compare switch changes the same field. Choosing this item also switches compare
  // on.
  CompareVertical = !CompareVertical;
  Comparevertical1->setChecked(CompareVertical);
  UpdateShowModeMenus();
  ImagePanelResize();
  if (ImageWithZoom1) ImageWithZoom1->Refresh();
}

void TMainFormPages::Splitcompare1Click() {
  if (ModalFormActive()) return;
  // Split needs compare: ImagePanelResize joins the two checks. Unticking split therefore leaves
  // compare on, in its unsplit form.
  Compare1->setChecked(true);
  Compare1Click();
  ImageWithZoom1Change();
  ImagePanelResize();
  FDoc.UpdateImage(true, false);
}

void TMainFormPages::SingleChannelRGBClick(QAction* sender) {
  if (!sender) {
    ShowMessageLogged("SingleChannelRGBClick error = sender=nil");
    return;
  }
  const int32_t tag = sender->data().toInt();
  emit ViewChannelsChosen(ChannelModeOfTag(tag));
  // The clip warnings are a view mode of their own, so choosing a channel takes their tick away.
  Showclipwarnings1->setChecked(tag == 1);
  UpdateCaptionNow();
  if (tag != 1) {
    // Keeps the nine pairs exclusive by hand: index i is ticked when i + 2 equals the tag, so tag
    // 4 ticks index 2, Green, in both menus. For the clip warnings, tag 1, the channel ticks stay
    // as they were.
    for (size_t i = 0; i < SingleChannelItems.size(); ++i) {
      SingleChannelItems[i]->setChecked(int32_t(i) + 2 == tag);
      ImageSingleChannelItems[i]->setChecked(int32_t(i) + 2 == tag);
    }
  }
  if (ImageWithZoom1) {
    ImageWithZoom1->Refresh();
    ImageWithZoom1->MakeVisiblePartReference();
    ImageWithZoom1->MakeReferenceBitmapsCMS();
    ImageWithZoom1->update();
  }
  FDoc.UpdateImage(false, false);
}

void TMainFormPages::Showclipwarnings1Click() {
  UpdateCaptionNow();
  // Switching the warnings off goes to the RGB composite, the first channel item, and not to the
  // channel seen before they were switched on.
  SingleChannelRGBClick(Showclipwarnings1->isChecked() ? Showclipwarnings1 : SingleChannelItems[0]);
}

void TMainFormPages::TurnCW1Click(bool clockwise) {
  // The reference is turned when it is alone on view. In compare, or with the result or before on
  // view, the working image is turned and the reference stays.
  const bool turnWork = Compare1->isChecked() || !ShowReference1->isChecked();
  if (turnWork) {
    if (clockwise)
      FDoc.SourceImage.RotateCW();
    else
      FDoc.SourceImage.RotateCCW();
    emit WorkImageEdited();
  } else if (ImageWithZoom1) {
    if (clockwise)
      TImage64::RotateCW(ImageWithZoom1->ReferenceImage);
    else
      TImage64::RotateCCW(ImageWithZoom1->ReferenceImage);
    ImageWithZoom1->MakeVisiblePartReference();
    RefreshReferenceView();
  }
  if (ImageWithZoom1) {
    // Turning swaps width and height, so the zoom is worked out again before the view is drawn.
    ImageWithZoom1->ZoomBy(true, true);
    ImageWithZoom1->update();
  }
  emit ProcessingBitmapStale();
  FDoc.UpdateImage(true, false);
}

void TMainFormPages::RefreshReferenceView() {
  if (!ImageWithZoom1) return;
  // The zoom comes first, then the bitmap, then its colour-managed copies.
  ImageWithZoom1->ZoomBy(true, false);
  ImageWithZoom1->MakeReferenceBitmap();
  ImageWithZoom1->MakeReferenceBitmapsCMS();
}

void TMainFormPages::ZoomBy(float factor, bool reference) {
  if (!ImageWithZoom1) return;
  if (reference)
    ImageWithZoom1->ZoomReferenceAt(-1, -1, factor);
  else
    ImageWithZoom1->ZoomAt(-1, -1, factor);
}

// ---- layout ----

void TMainFormPages::FormResize() {
  DebugLog("FormResize start");
  const TToolsPanelLayout l = ToolsPanelLayout(ToolsPanel->size(), TopPanelHeight, BottomPanelHeight);
  PagesRadioGroup->setGeometry(l.PageSelector);
  // The A/B page's lower tools stand above the pages in the block-diagram
  // layout and under the A/B panel otherwise.
  if (QWidget* lower = Transform->LowerToolsPanel) {
    // An empty TopTools rectangle means the ordinary layout, where the lower tools live on the A/B
    // page. Otherwise they move to the tools panel, and this method places them. On the A/B page
    // PageControl1Resize does that.
    QWidget* home = l.TopTools.isEmpty() ? static_cast<QWidget*>(Transform) : ToolsPanel;
    if (lower->parentWidget() != home) {
      lower->setParent(home);
      // setParent hides a widget, so it has to be shown again after the move. Reparenting is done
      // only when the home really changes.
      lower->show();
    }
    if (home == ToolsPanel) lower->setGeometry(l.TopTools);
  }
  PageControl1->setGeometry(l.PageControl);
  CompareCheckBox->setGeometry(l.Compare);
  emit ToolsPanelLaidOut(l, ToolsPanel);
  // Before the program is ready the controls are placed but no image work is started.
  if (!AppReady) {
    DebugLog("FormResize cancel");
    return;
  }
  ImagePanelResize();
  FDoc.UpdateImage(true, false);
  DebugLog("FormResize End");
}

void TMainFormPages::PageControl1Resize() {
  const QSize page = PageControl1->size();
  const TABPageLayout ab = ABPageLayout(page, FSignalPathMargin);
  Transform->ABPanel->setGeometry(ab.ABPanel);
  // Leaves the lower tools alone while FormResize has them on the tools panel; here they are
  // placed, and hidden when the layout has no room for them.
  if (QWidget* lower = Transform->LowerToolsPanel; lower && lower->parentWidget() == Transform) {
    lower->setGeometry(ab.LowerTools);
    lower->setVisible(!ab.LowerTools.isEmpty());
  }
  Transform->ABGridTabSheetResize();
  emit PagesResized();
  // Every page's boxes have a new size: their distributions are drawn anew
  // when the page shows.
  if (TVantorelDistributionCalculator* d = FDoc.DistributionCalculator.get())
    for (const TFlag f : {TVantorelDistributionCalculator::dfToolsPageMaskCurves,
                          TVantorelDistributionCalculator::dfToolsPage, TVantorelDistributionCalculator::dfABPage,
                          TVantorelDistributionCalculator::dfCLPage, TVantorelDistributionCalculator::dfCurves2D,
                          TVantorelDistributionCalculator::dfModelCurves, TVantorelDistributionCalculator::dfRGBCurves})
      d->Set(f, true);
  PageControl1Change(nullptr);
  emit SignalPathStale();
}

void TMainFormPages::ImagePanelResize() {
  DebugLog("ImagePanelResize start");
  if (ImageWithZoom1) {
    ImageWithZoom1->Compare = CompareCheckBox->State();
    // Split is drawn within compare only. The item may stay ticked while compare is off and takes
    // effect again when compare returns.
    ImageWithZoom1->SplitCompare = Splitcompare1->isChecked() && Compare1->isChecked();
    ImageWithZoom1->SetCompareSwap(ViewSwapBeforeAfter1->isChecked());
    // ImageViewRect also puts the panel's bar in its place, so this line lays out both.
    if (FImagePanel) ImageWithZoom1->setGeometry(ImageViewRect());
    ImageWithZoom1->CompareVertical = CompareVertical;
    // The panes depend on the modes and the geometry set above, and the visible part of the
    // reference depends on the panes.
    ImageWithZoom1->ArrangePanes();
    ImageWithZoom1->MakeVisiblePartReference();
  }
  emit ProcessingBitmapStale();
  FDoc.ProcessImageStart();
  // The chart's dots follow the view.
  emit ChartOverlayStale();
  DebugLog("ImagePanelResize finish");
}

void TMainFormPages::ImagePanelBarResized() {
  if (!ImageWithZoom1 || !FImagePanel) return;
  // ImageViewRect places the bar itself, so a resize caused by that can come straight back here.
  // The comparison ends the round once the image already has the right rectangle.
  if (ImageViewRect() != ImageWithZoom1->geometry()) ImagePanelResize();
}

void TMainFormPages::ImageWithZoom1Resize() {
  DebugLog("ImageWithZoomResize start");
  // The result tells whether this call has stopped the renderer. If it has, the renderer is made
  // again in either branch; under an update lock the image process is not started after that.
  const bool blocked = FDoc.RendererBlock();
  if (ImageWithZoom1) ImageWithZoom1->MakeVisiblePartReference();
  if (FDoc.UpdateLockCount == 0) {
    if (blocked) FDoc.RendererCreate();
    FDoc.ProcessImageStart();
  } else if (blocked) {
    FDoc.RendererCreate();
  }
  DebugLog("ImageWithZoomResize finish");
}

void TMainFormPages::ImageWithZoom1Change() {
  if (FDoc.UpdateLockCount > 0) return;
  // Two separate try blocks, so that a failure in renewing the bitmap does not keep the image
  // process from starting. The message number tells which step failed.
  try {
    emit ProcessingBitmapStale();
  } catch (const std::exception&) {
    ShowMessageLogged("Vantorel Pro: Exception in ImageWithZoom1Change 1");
  }
  try {
    FDoc.ProcessImageStart();
  } catch (const std::exception&) {
    ShowMessageLogged("Vantorel Pro: Exception in ImageWithZoom1Change 2");
  }
  // A new zoom or scroll: the chart's dots follow the picture.
  emit ChartOverlayStale();
}

// ---- settings, notes and commands ----

void TMainFormPages::ApplySettings() {
  try {
    const uint32_t color = BackgroundColorOfItem(VantorelPreferences().ItemIndex("BackgroundColorComboBox"));
    // An unchanged colour ends here, which makes it cheap to call this after any change of the
    // preferences.
    if (!ImageWithZoom1 || color == ImageWithZoom1->BackgroundColor()) return;
    ImageWithZoom1->SetBackgroundColor(color);
    ImageWithZoom1->TextColor = CaptionColorOnBackground(color);
    // Under an update lock the view keeps the new colours and the redraw is left out.
    if (FDoc.UpdateLockCount > 0) return;
    emit ProcessingBitmapStale();
    ImageWithZoom1Resize();
    FDoc.UpdateImage(true, false);
  } catch (const std::exception&) {
    ShowMessageLogged("Exception in ApplySettings");
  }
}

void TMainFormPages::BackgroundItemClick(int32_t tag) {
  // The choice goes through the preference and is read back by ApplySettings, so the pop-up and
  // the preferences cannot show different colours.
  VantorelPreferences().SetItemIndex("BackgroundColorComboBox", tag);
  ApplySettings();
}

void TMainFormPages::ShowNotification(const std::string& text) {
  if (VantorelPreferences().Checked("DisablePopupNotifiersCheckBox")) return;
  const QRect frame = FWindow.frameGeometry();
  const QScreen* screen = FWindow.screen();
  // A width is assumed when the window has no screen to ask.
  const int desktopWidth = screen ? screen->availableGeometry().width() : 1920;
  FNotifier->Popup(frame.center().x(), frame.bottom() - 100, text, desktopWidth, 600);
}

void TMainFormPages::ShowExperimentalControls() { emit ExperimentalControlsWanted(); }

void TMainFormPages::ShowImageSpectrum() {
  TImage64 copy{};
  const TImage64* image = &FDoc.SourceImage.Image64;
  // The spectrum is taken from a 16-bit image. An 8-bit one is converted into a local copy, and
  // the pointer is turned to it; the return for a missing image comes before anything has been
  // allocated.
  if (!FDoc.SourceImage.Is16()) {
    if (!FDoc.SourceImage.Image32.Data) return;
    TImage64::CopyFromImage32(copy, FDoc.SourceImage.Image32);
    image = &copy;
  }
  TSample32 spectrum{};
  if (image->Data && TSample32::Alloc(spectrum, 512)) {
    CalcImage32FFT(*image, spectrum, 256);
    const int32_t w = image->Width;
    // The range shown follows the image width. For 1000 pixels the rate is 16000, and the display
    // runs from 8000 / 256 = 31, by integer division, up to 8000, half the rate.
    spectrum.SampleRate = 16 * w;
    ShowSampleModalSpectrum(spectrum, &FWindow, 8 * w / 256, 8 * w, 0);
    TSample32::Dispose(spectrum);
  }
  // Called even when the image was 16-bit and the copy was not used; it started out zeroed.
  TImage64::Dispose(copy);
}

void TMainFormPages::RetouchWorkImage() {
  // A 16-bit image is worked on in place. An 8-bit one goes through a 16-bit copy and back, and
  // the copy is freed here. Without an image the method leaves before the signal, so no edit is
  // reported.
  if (FDoc.SourceImage.Is16()) {
    RetouchProcess(FDoc.SourceImage.Image64, 5000, 2000, 300, 0);
  } else if (FDoc.SourceImage.Image32.Data) {
    TImage64 copy{};
    TImage64::CopyFromImage32(copy, FDoc.SourceImage.Image32);
    RetouchProcess(copy, 5000, 2000, 300, 0);
    TImage64::CopyToImage32(copy, FDoc.SourceImage.Image32);
    TImage64::Dispose(copy);
  } else {
    return;
  }
  emit WorkImageEdited();
}

std::filesystem::path TMainFormPages::MeasurementsFile() {
  return std::filesystem::path(GetAppDataFolderW()) / "Vantorel" / "CheckerMeasurements.txt";
}

void TMainFormPages::SetChart(TChartCommands* chart) { FChart = chart; }

void TMainFormPages::SetImagePanelBar(QWidget* bar) {
  // The panel is laid out at once, because a new bar, or none, changes the room left for the
  // image.
  FImagePanelBar = bar;
  ImagePanelResize();
}

QRect TMainFormPages::ImageViewRect() {
  QRect view = FImagePanel ? FImagePanel->rect() : QRect();
  QWidget* bar = FImagePanelBar.data();
  // The bar takes room when it sits in this panel and is not hidden. isHidden is asked and not
  // isVisible, since a bar whose window has not been shown yet is not visible but still needs its
  // place.
  if (!bar || bar->parentWidget() != FImagePanel || bar->isHidden()) return view;
  // At most half the panel: the image stays in sight on a small screen.
  const int wanted = bar->heightForWidth(view.width());
  // heightForWidth gives -1 for a widget whose height does not depend on its width, and the size
  // hint is used then. In a panel 300 high, a bar that wants 180 gets 150.
  const int height = std::min(wanted > 0 ? wanted : bar->sizeHint().height(), view.height() / 2);
  bar->setGeometry(view.left(), view.top(), view.width(), height);
  bar->raise();
  // QRect's setTop moves the upper edge and leaves the lower one, so the view shrinks by the bar's
  // height.
  view.setTop(view.top() + height);
  return view;
}

std::filesystem::path TMainFormPages::ChartMeasurementExport() {
  std::vector<TChartMeasurement> patches;
  double exposure = 0;
  // An empty path tells the caller that nothing was written, be it for want of a chart, of
  // measurements or, further on, of a writable file.
  if (!FChart || !FChart->ChartMeasurements(patches, exposure)) return {};
  return AppendChartMeasurements(patches, exposure);
}

std::filesystem::path TMainFormPages::AppendChartMeasurements(const std::vector<TChartMeasurement>& patches,
                                                              double exposure) {
  const std::filesystem::path file = MeasurementsFile();
  int32_t lines = 0;
  // The old content is kept whole, because the file is later written anew in one piece with the
  // new rows at the end. A missing file leaves this empty and the line count at 0.
  std::string before;
  {
    std::ifstream in(file, std::ios::binary);
    if (in) {
      std::ostringstream all;
      all << in.rdbuf();
      before = all.str();
      for (char c : before)
        if (c == '\n') ++lines;
      // A last line without a line break counts too: "a", a break and "b" hold one break but make
      // two lines. The count must be right, since the formulas in the new rows name row numbers.
      if (!before.empty() && before.back() != '\n') ++lines;
    }
  }
  const std::string text = ChartMeasurementText(patches, exposure, lines);
  if (QClipboard* clip = QApplication::clipboard()) clip->setText(QString::fromStdString(text));
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  // Closes an unfinished last line, so that the first new row does not run on from it.
  if (!before.empty() && before.back() != '\n') before += "\n";
  // The folder's error code is not looked at: if the folder could not be made, the write fails and
  // is reported here. The clipboard already has the new rows by then.
  if (!WriteFileAtomically(file, before + text)) {
    ShowMessageLogged("Can't write " + file.string());
    return {};
  }
  SystemMessageBox("Vantorel Pro", Tr("Measurements appended to ") + file.string() + "\n\n" + text);
  return file;
}

std::string DiagnosticsGreyLevels() {
  // Takes greys from 0 to 120 in steps of 4, 31 lines, from sRGB to Lab and back, to show how well
  // the dark tones survive the round trip.
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  cmsHTRANSFORM toLab = cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_PERCEPTUAL, 0);
  cmsHTRANSFORM fromLab = cmsCreateTransform(lab, TYPE_Lab_DBL, srgb, TYPE_RGB_DBL, INTENT_PERCEPTUAL, 0);
  std::string lines;
  // A transform that could not be made is null. No lines are added then, and the text comes back
  // empty.
  if (toLab && fromLab)
    for (int v = 0; v <= 120; v += 4) {
      const double rgb[3] = {v / 255.0, v / 255.0, v / 255.0};
      cmsCIELab l{};
      cmsDoTransform(toLab, rgb, &l, 1);
      double back[3] = {0, 0, 0};
      cmsDoTransform(fromLab, &l, back, 1);
      // The green value stands for the grey that came back, as the three channels went in equal.
      lines += "RGB: " + std::to_string(v) + " -> L: " + FloatToStrDec2(float(l.L)) +
               " -> RGB: " + FloatToStrDec2(float(back[1] * 255)) + "\n";
    }
  if (toLab) cmsDeleteTransform(toLab);
  if (fromLab) cmsDeleteTransform(fromLab);
  cmsCloseProfile(srgb);
  cmsCloseProfile(lab);
  return lines;
}

void TMainFormPages::Diagnostics() {
  SystemMessageBox("Vantorel Pro", DiagnosticsGreyLevels());
  if (FDoc.ControllersArray) SystemMessageBox("Vantorel Pro", FDoc.ControllersArray->ListControllers());
}

std::string TMainFormPages::AboutText() const {
  std::string text = "Vantorel Pro " + ProgramVersionText + "\n\n";
  // The libraries are linked with the program: their versions are the ones
  // that run, not the ones it was built against.
  text += "LibRaw " + LibRawVersionText() + " - raw image decoding\n";
  text += Tr("LibRaw capabilities: ") + LibRawCapabilitiesText() + "\n";
  text += "FreeImage " + FreeImageVersionText() + " - image files\n";
  const int cms = cmsGetEncodedCMMversion();
  // The encoded number is the version times 1000: 2160 gives 2160 / 1000 = 2 and 160 / 10 = 16,
  // written "2.16".
  text += "Little CMS " + std::to_string(cms / 1000) + "." + std::to_string(cms % 1000 / 10) +
          " - colour management\n\n";
  const TUndoRedoList* list = FDoc.ActiveUndoList;
  const int64_t steps = list ? list->Count() : 0;
  int64_t bytes = 0;
  if (list)
    for (int32_t i = 0; i < list->Count(); ++i) bytes += int64_t(list->Data(i).size());
  // At least 1, so that the average can be divided before the first calculation has been timed; it
  // then shows 0 when the total is 0.
  const int32_t count = std::max<int32_t>(1, FDoc.CalcTimeCount);
  const int32_t blocks = FDoc.Preset && FDoc.Preset->Chain ? FDoc.Preset->Chain->BlockCount() : 0;
  text += Tr("Memory usage: ") + std::to_string(GetProcessMemoryUsage() / 1048576) + " Mb, ";
  text += Tr("History size: ") + std::to_string(steps) + Tr(" steps, ") + std::to_string(bytes / 1024) + " kb\n";
  text += Tr("Average 3DLUT calc time: ") + FloatToStrDec2(float(FDoc.CalcTimeTotal) / float(count)) + " ms [" +
          std::to_string(blocks) + "]\n";
  const int32_t matchings = std::max<int32_t>(1, FDoc.MatchingTimeCount);
  text +=
      Tr("Average Matching calc time: ") + FloatToStrDec2(float(FDoc.MatchingTimeTotal) / float(matchings)) + " ms\n";
  // The stored time is divided by 1000 to be shown in seconds.
  text += Tr("Last Color Chart matching time: ") + FloatToStrDec2(float(FDoc.LastProfilingResult) / 1000.0f) + " s\n";
  return text;
}

void TMainFormPages::About1Click() {
  // The text is made before the counters go back to zero, so the average shown covers the
  // calculations since this box was last opened. The matching times are not reset.
  const std::string text = AboutText();
  FDoc.CalcTimeTotal = 0;
  FDoc.CalcTimeCount = 0;
  // Made at the first use and kept, with the window as its parent; later calls renew the text.
  if (!AboutForm) AboutForm = new TVantorelAboutForm(&FWindow);
  AboutForm->setWindowTitle("Vantorel Pro");
  AboutForm->AboutLabel->setText(QString::fromUtf8(text.c_str()));
  RunModal(*AboutForm);
}

void TMainFormPages::UpdateCaptionNow() { emit CaptionStale(); }

// ---- the other editors' grid boxes ----

void TMainFormPages::SnapshotOtherGridBoxes() {
  for (TDisplacementGridBox* b : OtherGridBoxes()) b->SnapshotDots();
}

void TMainFormPages::DropManualFocusExcept(TDisplacementGridBox* box) {
  for (TDisplacementGridBox* b : OtherGridBoxes())
    if (b != box && b->ManualFocus()) b->SetManualFocus(false);
}

void TMainFormPages::DeselectOtherGridBoxes() {
  for (TDisplacementGridBox* b : OtherGridBoxes()) {
    // The dots are changed in the lattice, so the box has to be told to repaint.
    b->Lattice()->DeselectAll();
    b->update();
  }
}

void TMainFormPages::ShowStartPointsOnOtherGridBoxes(bool show) {
  for (TDisplacementGridBox* b : OtherGridBoxes()) b->SetShowStartDotsPos(show);
}

std::vector<TDisplacementGridBox*> TMainFormPages::OtherGridBoxes() const {
  // The boxes are looked up in the sheets at each call, so boxes that other editors add later are
  // found without registering. The A/B page is left out, because it looks after its own two.
  std::vector<TDisplacementGridBox*> boxes;
  for (QWidget* sheet : TabSheets)
    if (sheet && sheet != Transform)
      for (TDisplacementGridBox* b : sheet->findChildren<TDisplacementGridBox*>()) boxes.push_back(b);
  return boxes;
}

// ---- chart measurements ----

std::string ChartMeasurementText(const std::vector<TChartMeasurement>& patches, double exposure, int32_t linesBefore) {
  std::string text;
  int32_t line = 0;
  for (const TChartMeasurement& p : patches) {
    // Makes one tab-separated row for a patch. The exposure stands in the third column of the
    // first row, and the formulas of the block point there. With 10 lines before it, the second
    // row holds "=C11*$G$2": row 11 is the block's first, and 2 is the patch's number.
    ++line;
    text += FloatToStrDec5(float(p.Reference)) + "\t=C" + std::to_string(linesBefore + 1) + "*$G$" +
            std::to_string(line) + "\t" + (line == 1 ? FloatToStrDec4(float(exposure)) : std::string()) + "\t" +
            p.SampledText + "\t" + p.ReferenceText + "\t" + FloatToStrDec5(float(p.SampledLinear)) + "\n";
  }
  // Done on the finished text, so the dots inside the sampled and reference texts become commas as
  // well as the decimal points.
  std::replace(text.begin(), text.end(), '.', ',');
  return text;
}

// ---- the image view's key routing to the A/B page's grid boxes ----
// The box a colour's lightness belongs to becomes the current one, and a key
// pressed on the image view moves the current box's dot nearest the picked
// colour.

void TMainFormPages::SelectABGridBoxByLightness(bool notify, double lightness) {
  if (!Transform || PageIndex() != piTransform) return;
  // The second box is the shadows grid. It is chosen when the double grid setting, the threshold
  // and this lightness together say so; otherwise the first box is.
  TDisplacementGridBox* box = ColorInShadowsGrid(Transform->DoubleOn(), Transform->Threshold(), lightness)
                                  ? Transform->DisplacementGridBox2
                                  : Transform->DisplacementGridBox1;
  FGrid.ActiveGridBox = box;
  if (notify) box->SetManualFocus(true);
}

bool TMainFormPages::ImageViewKeyDown(int key, Qt::KeyboardModifiers keys) {
  // Shift alone is left to the caller, as it only modifies the keys that follow. False means that
  // the image view should handle the key itself.
  if (PageIndex() != piTransform || !FGrid.ActiveGridBox || key == Qt::Key_Shift) return false;
  T2DEnvelopeDots& l = *FGrid.ActiveGridBox->Lattice();
  l.DeselectAll();
  int32_t col = -1, row = -1;
  // The lattice counts in tenths of the picker's units, so a picked value of 12.34 is looked up at
  // 123. Col and row stay at -1 unless a dot is found.
  l.NearestIndexAt(RoundHalfEven<int32_t>(FGrid.Editor.PickerA * 10), RoundHalfEven<int32_t>(FGrid.Editor.PickerB * 10),
                   col, row);
  l.EditCol = col;
  l.EditRow = row;
  // The box's keys move the selected dots: the current one is the selection.
  if (col >= 0 && row >= 0 && col < l.Cols && row < l.Rows) l.Dots[col][row].Selected = 1;
  QKeyEvent press(QEvent::KeyPress, key, keys);
  // sendEvent delivers at once and returns when the box is done, so the event may live on the
  // stack. The key counts as handled here whether or not the box had a use for it.
  QCoreApplication::sendEvent(FGrid.ActiveGridBox, &press);
  return true;
}
