// The window's layout above the pages' own: the pages that follow the page
// control's size, the tools panel's width, and the pictures of the icon
// buttons.

#include <QDockWidget>
#include <QScrollArea>
#include <QStackedWidget>

#include <algorithm>
#include <iterator>
#include <utility>

#include "app/VantorelMainForm.h"
#include "app/ToolWindowDocks.h"
#include "app/ToolsColumn.h"
#include "app/pages/ChartPanel.h"
#include "app/commands/FileCommands.h"
#include "app/pages/CLGridPage.h"
#include "app/pages/ExtLutPanel.h"
#include "controls/ImageWithZoom.h"
#include "app/commands/ImageToolCommands.h"
#include "app/view/ImageViewFeed.h"
#include "app/pages/SignalPathPanel.h"
#include "app/commands/EditorCommands.h"
#include "app/pages/EditorPageSupport.h"
#include "app/pages/MaskPage.h"
#include "app/pages/TransformPage.h"
#include "app/commands/MainFormPages.h"
#include "app/pages/WindowLayout.h"
#include "controls/AnalyzerForm.h"
#include "controls/GlyphSwitch.h"
#include "controls/QelRadioGroup.h"
#include "controls/SkinIcons.h"

namespace {

// The icon buttons of the window and their pictures; a hint where the
// button had none, so that every button says what it does.
struct TControlIcon {
  // Compared with the button's object name, letter for letter; renaming a button without its row
  // here costs it the picture.
  const char* Name;
  TSkinIcon Icon;
  // Null means that this table adds no hint and the button keeps whatever it has.
  const char* Hint;
};
// The search stops at the first row with a matching name, so a second row for the same button
// would have no effect. Switches without a row keep the look they have.
constexpr TControlIcon ControlIcons[] = {
    {"ResetGridButton", TSkinIcon::Reset, nullptr},
    {"TransformResetSaturationGlyphSwitch", TSkinIcon::Reset, nullptr},
    {"TransformResetHueGlyphSwitch", TSkinIcon::Reset, nullptr},
    {"TransformResetDotLumGlyphSwitch", TSkinIcon::Reset, nullptr},
    {"TransformPopupMenuGlyphSwitch", TSkinIcon::Menu, "A/B grid menu"},
    {"AffectHighlightsCheckBox", TSkinIcon::Highlights, nullptr},
    {"AffectShadowsCheckBox", TSkinIcon::Shadows, nullptr},
    {"ChannelMixerResetGlyphSwitch", TSkinIcon::Reset, "Reset channel mixer"},
    {"ChannelMixerPopupMenuGlyphSwitch", TSkinIcon::Menu, "Channel mixer menu"},
    {"VolumeResetGlyphSwitch", TSkinIcon::Reset, "Reset volume"},
    {"VolumePopupMenuGlyphSwitch", TSkinIcon::Menu, "Volume menu"},
    {"TransformLCResetGlyphSwitch", TSkinIcon::Reset, nullptr},
    {"CLGridPopupMenuGlyphSwitch", TSkinIcon::Menu, "C/L grid menu"},
    {"CurvesSaturationLuminocityResetButton", TSkinIcon::Reset, "Reset Luminance and Saturation curves"},
    {"CurvesPopupMenuGlyphSwitch", TSkinIcon::Menu, "Curves menu"},
    {"CurvesMRGBResetGlyphSwitch", TSkinIcon::Reset, "Reset RGB curves"},
    {"MRGBCurvesPopupMenuGlyphSwitch", TSkinIcon::Menu, "RGB curves menu"},
    {"Curves2DResetGlyphSwitch", TSkinIcon::Reset, "Reset 2D curves"},
    {"Curves2DMenuGlyphSwitch", TSkinIcon::Menu, "2D curves menu"},
    {"MaskCurveResetGlyphSwitch", TSkinIcon::Reset, "Reset mask curve"},
    {"MasksPopupMenuGlyphSwitch", TSkinIcon::Menu, "Mask menu"},
    {"AnalyzerPopupMenuGlyphSwitch", TSkinIcon::Menu, "Analyzer menu"},
};

// The boxes that show no text of their own, read out by these names.
constexpr std::pair<const char*, const char*> BoxNames[] = {
    {"DisplacementGridBox1", "A/B grid (highlights)"},
    {"DisplacementGridBox2", "A/B grid (shadows)"},
    {"DisplacementGridBoxLA", "C/L grid 1"},
    {"DisplacementGridBoxLB", "C/L grid 2"},
    {"ChannelMixerDisplacementGridBox", "Channel mixer grid"},
    {"VolumeDisplacementGridBox", "Volume grid"},
    {"CurvesRBDisplacementGridBox", "2D curve red/blue"},
    {"CurvesRGDisplacementGridBox", "2D curve red/green"},
    {"CurvesGBDisplacementGridBox", "2D curve green/blue"},
};

// Names that are not found under root are passed over, which lets the same tables serve the main
// window and the analyzer window. The search covers all levels below root but not root itself.
void AssignIcons(QWidget& root) {
  for (const auto& [name, said] : BoxNames)
    if (auto* box = root.findChild<QWidget*>(name)) box->setAccessibleName(QString::fromStdString(Tr(said)));
  for (TGlyphSwitch* s : root.findChildren<TGlyphSwitch*>()) {
    const std::string name = s->objectName().toStdString();
    const auto found = std::find_if(std::begin(ControlIcons), std::end(ControlIcons),
                                    [&](const TControlIcon& c) { return name == c.Name; });
    if (found == std::end(ControlIcons)) continue;
    s->SetIconGlyph(SkinIcon(found->Icon, 14));
    // A hint is only filled in where both the hint and the tool tip are empty, so texts set
    // elsewhere win. It also makes a repeated run harmless to the hint: the second time it is no
    // longer empty.
    if (found->Hint && s->Hint.empty() && s->toolTip().isEmpty()) {
      s->Hint = Tr(found->Hint);
      s->setToolTip(QString::fromStdString(s->Hint));
    }
  }
}

}  // namespace

void TVantorelMainForm::LayOutPages() {
  if (!Pages) return;
  // The sheets take the page control's size after it was told its own.
  const int32_t width = Pages->PageControl1->width();
  CLGridTabSheetResize();
  if (QWidget* sheet = Pages->TabSheets[piMask]; sheet && MaskPage) {
    MaskPage->setGeometry(0, 0, width, TMaskPage::ContentHeight);
    // The grand master group under the mask's own controls, or at the top
    // when it shows alone.
    if (auto* master = sheet->findChild<QWidget*>("GrandMasterPanel", Qt::FindDirectChildrenOnly))
      master->setGeometry(0, MaskPage->isHidden() ? 0 : TMaskPage::ContentHeight + 4, width, master->height());
  }
}

// Visibility has to be set before the layout, because LayOutPages places the master group by
// whether the mask page is hidden.
void TVantorelMainForm::ShowToolsPanels(bool mask, bool master) {
  if (!MaskPage || !MasterPage) return;
  MaskPage->setVisible(mask);
  MasterPage->setVisible(master);
  LayOutPages();
}

// Each helper is made only if it is not there yet, so a later call can add the one that could not
// be made before. The tools column needs the dock, its scroll area and the tools panel; while it
// is missing, the width methods below do nothing or use a fallback.
void TVantorelMainForm::CreateWindowGeometry() {
  auto* tools = findChild<QDockWidget*>("ToolsDock", Qt::FindDirectChildrenOnly);
  auto* scroll = tools ? qobject_cast<QScrollArea*>(tools->widget()) : nullptr;
  if (scroll && Pages && Pages->ToolsPanel && !FToolsColumn)
    FToolsColumn = new TToolsColumn(*this, *tools, *scroll, *Pages->ToolsPanel, [this](int32_t shared, int32_t height) {
      return FittedToolsWidth(shared, height, Pages->TopPanelHeight, Pages->BottomPanelHeight, SignalPathMargin);
    });
  // The image panel, the view and the chart panel are passed as functions, so they are looked up
  // at each use and may be made later. The docks are looked up now: CreateExtLutDock has to run
  // earlier for its dock to be found.
  if (!FToolWindowDocks)
    FToolWindowDocks = new TToolWindowDocks({*this, [this] { return ImagePanel; },
                                             [this] { return Pages ? Pages->ImageWithZoom1 : nullptr; },
                                             [this]() -> QWidget* { return ChartPanel; }, tools,
                                             findChild<QDockWidget*>("ExternalLutDock", Qt::FindDirectChildrenOnly),
                                             {"AnalyzerDock", "HistoryDock", "LookManagerDock"}});
}

void TVantorelMainForm::SaveWindowPlaces(TRegistry& registry) const {
  if (FToolWindowDocks) FToolWindowDocks->SaveWindows(registry);
}

// False also stands for the case that the docks helper has not been made.
bool TVantorelMainForm::RestoreWindowPlaces(TRegistry& registry) {
  return FToolWindowDocks && FToolWindowDocks->RestoreWindows(registry);
}

void TVantorelMainForm::RestoreDockPlaces(const TRegistry& registry) {
  if (FToolWindowDocks) FToolWindowDocks->RestoreDocks(registry);
}

bool TVantorelMainForm::ToolWindowWasOpen(const QString& dockName, bool fallback) const {
  return FToolWindowDocks ? FToolWindowDocks->WasOpen(dockName, fallback) : fallback;
}

bool TVantorelMainForm::ImageWindowWasOpen(bool fallback) const {
  return FToolWindowDocks ? FToolWindowDocks->ImageWindowWasOpen(fallback) : fallback;
}

// Without the docks helper the widget's own visibility decides.
bool TVantorelMainForm::ToolWindowOpen(const QWidget& window) const {
  return FToolWindowDocks ? FToolWindowDocks->IsOpen(window) : window.isVisible();
}

void TVantorelMainForm::SetToolsWidth(int32_t width) {
  if (FToolsColumn) FToolsColumn->Choose(width);
}

void TVantorelMainForm::FollowWindowWithTools() {
  if (FToolsColumn) FToolsColumn->Follow();
}

bool TVantorelMainForm::ToolsWidthChosen() const { return FToolsColumn && FToolsColumn->Chosen(); }

// The column's figure comes first, then the panel's present width, and the default only when there
// is no panel either.
int32_t TVantorelMainForm::ToolsWidth() const {
  if (FToolsColumn) return FToolsColumn->Width();
  return Pages && Pages->ToolsPanel ? Pages->ToolsPanel->width() : TWindowMetrics::ToolsDefaultWidth;
}

void TVantorelMainForm::AssignControlIcons() {
  AssignIcons(*this);
  if (AnalyzerWindow) AssignIcons(*AnalyzerWindow);
  // The grid shape: a square lattice or a circle with its spokes.
  if (Pages && Pages->Transform)
    if (TQelRadioGroup* shape = Pages->Transform->ABGridShapeRadioGroup) {
      const TSkinIcon icons[2] = {TSkinIcon::GridSquare, TSkinIcon::GridCircle};
      // Both limits are needed: the array has two icons, and the group may have fewer buttons.
      // With one button only the square is set, on button 0.
      for (int32_t i = 0; i < 2 && i < shape->ButtonCount(); ++i)
        if (TGlyphSwitch* button = shape->SwitchButton(i)) button->SetIconGlyph(SkinIcon(icons[i], 14));
    }
}

// May run at every layout, so a control is moved to the panel only if it is not there already. Qt
// hides a widget when its parent changes, which is why each move below is followed by something
// that settles its visibility again.
void TVantorelMainForm::PlaceToolsPanelControls(const TToolsPanelLayout& l, QWidget* panel) {
  bool pathMoved = false;
  if (QWidget* path = SignalPath ? SignalPath->PictureWidget() : nullptr) {
    if (path->parentWidget() != panel) {
      path->setParent(panel);
      path->show();
    }
    // An unchanged rectangle leaves pathMoved false and saves the redraw at the end. That redraw
    // waits until the other controls have been placed.
    if (path->geometry() != l.SignalPath) {
      path->setGeometry(l.SignalPath);
      pathMoved = true;
    }
  }
  if (QWidget* add = SignalPath ? SignalPath->AddEffectSwitch() : nullptr) {
    if (add->parentWidget() != panel) add->setParent(panel);
    add->setGeometry(l.AddEffect);
    // An empty rectangle is the layout's way to say there is no room for the switch. This call
    // also brings the switch back after a change of parent.
    add->setVisible(!l.AddEffect.isEmpty());
  }
  if (QWidget* brush = ToolControls.BrushColor) {
    if (brush->parentWidget() != panel) {
      brush->setParent(panel);
      // A new parent hides a control: it shows again as the page wants.
      if (Pages) Pages->ShowReplaceToolsForPage();
    }
    brush->setGeometry(l.Brush);
  }
  if (QWidget* picker = ToolControls.PickerColorWatch) picker->setGeometry(l.Picker);
  editorpage::PlaceOnShelves(MainButtons, {l.ImageButtons});
  if (TQelRadioGroup* tools = EditorTools.ToolQelRadioGroup)
    tools->SetBounds(l.Tools.x(), l.Tools.y(), l.Tools.width(), l.Tools.height());
  // The picture is drawn at the control's size.
  if (pathMoved && SignalPath) SignalPath->Draw();
}

void TVantorelMainForm::CLGridTabSheetResize() {
  // The checks are made here as well as in LayOutPages, since this method can also be called by
  // itself.
  if (!Pages || !Pages->TabSheets[piCLGrid] || !CLGridPage) return;
  // The sheet takes the page control's size after it was told its own.
  CLGridPage->PlaceControls(Pages->PageControl1->size());
}

void TVantorelMainForm::CreateFileDropTargets() {
  // The pointers are copied as they stand now, so the panels have to be made before this call to
  // become drop targets. Files is used unchecked, which puts MakeFileCommands earlier still.
  Files->CreateFileDropTargets({ImagePanel, CurvesTabSheet, ExtLutPanel, EditorTools.BeforeImage});
  Files->AcceptWindowDrops(this);
}
