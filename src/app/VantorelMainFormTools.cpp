// The window makes the on-image tools (with both halves of the Curves page)
// and the editor pattern's commands, and wires each one's signals in its
// own step right after it is made.

#include <QAction>
#include <QWidget>

#include "app/VantorelMainForm.h"
#include "app/commands/ChartCommands.h"
#include "app/commands/CommandTable.h"
#include "app/commands/EditorCommands.h"
#include "app/commands/ExtLutCommands.h"
#include "app/commands/ImageToolCommands.h"
#include "app/commands/MainFormPages.h"
#include "app/pages/ChannelsPage.h"
#include "app/pages/MaskPage.h"
#include "app/pages/ModelCurvesPage.h"
#include "app/pages/RGBCurvesPage.h"
#include "app/view/DistributionView.h"
#include "app/view/ImageViewFeed.h"
#include "controls/ControlWidget.h"
#include "controls/GlyphSwitch.h"
#include "controls/ImageWithZoom.h"
#include "controls/QelRadioGroup.h"

// ---- the on-image tools ----

// The on-image tools are made with the Curves page: both halves of the page
// are made in its sheet, then the tools' controls on it.
void TVantorelMainForm::MakeImageTools() {
  // Pages is null if making it failed, and each part taken from it then becomes null as well. The
  // two structures below are filled by position, so a new field must be inserted at the same place
  // here as in its type.
  TMainFormPages* pages = Pages;
  const TImageToolPages parts{pages ? pages->PagesRadioGroup : nullptr,
                              pages ? pages->Transform : nullptr,
                              pages ? pages->ImageWithZoom1 : nullptr,
                              pages ? pages->ToolsPanel : nullptr,
                              pages ? pages->CompareCheckBox : nullptr,
                              pages ? pages->MenuView : nullptr,
                              ChannelsPage,
                              MaskPage,
                              Curves2DPage,
                              CLGridPage,
                              LogPanel,
                              ModelCurvesPage,
                              RGBCurvesPage};
  const TImageToolState state{EditorTools,           EditorState,     ToolState,
                              ToolControls,          CurveTools,      ActiveGridBox,
                              PickerTransformsInUse, UseAlphaChannel, EditorState.BlockEditingEnabled,
                              CurvesCommandButtons};
  // The window is the Qt parent and deletes the tools. Signals sent from within the constructor
  // reach none of the window's handlers, since WireImageTools connects them only afterwards.
  ImageTools = new TImageToolCommands(Doc, parts, state, AnalyzerHost(), Stages(), this);
  TImageToolCommands* tools = ImageTools;
  WireImageTools(*tools);

  QWidget* sheet = pages ? pages->TabSheets[piCurves] : nullptr;
  // By now the tools are made and wired in any case; only the Curves page depends on this test.
  // Without a sheet neither half is made, and halves that exist already are not made twice.
  if (!sheet || ModelCurvesPage) return;
  CurvesTabSheet = sheet;
  ModelCurvesPage = new TModelCurvesPage(PageContext(), sheet);
  ModelCurvesPage->setObjectName("ModelCurvesPage");
  WireModelCurvesPage(*ModelCurvesPage);
  RGBCurvesPage = new TRGBCurvesPage(PageContext(), sheet);
  RGBCurvesPage->setObjectName("RGBCurvesPage");
  WireRGBCurvesPage(*RGBCurvesPage);
  RGBCurvesPage->SetImageView(ImageFeed->ImageView());
  RGBCurvesPage->SetBlockEditing(EditorState.BlockEditingEnabled);
  tools->CreateCurvesTargetTools(sheet);
}

// What the tools want from other parts of the window reaches them through these signals. The
// lambdas read the window's pointers when a signal arrives, so they follow a pointer that is set
// or cleared after the connection. The window is the context of each connection, which therefore
// ends with either side.
void TVantorelMainForm::WireImageTools(TImageToolCommands& tools) {
  connect(&tools, &TImageToolCommands::PageSwitchWanted, this, &TVantorelMainForm::ApplyPageSwitch);
  connect(&tools, &TImageToolCommands::ABGridBoxForLightnessWanted, this, [this](bool notify, double l) {
    if (Pages) Pages->SelectABGridBoxByLightness(notify, l);
  });
  connect(&tools, &TImageToolCommands::ColorDropTargetSet, this, [this](QWidget* control) {
    if (EditorCommands) EditorCommands->SetColorDropTarget(control);
  });
  connect(&tools, &TImageToolCommands::ControlChangeEnded, this, &TVantorelMainForm::ScaleBPlusKnobChangeEnd);
  // The request comes from the program and not from a grid box, so there is no sender to name.
  connect(&tools, &TImageToolCommands::ChannelMixerStale, this,
          [this]() { ChannelsPage->ChannelMixerDisplacementGridBoxChange(nullptr); });
  connect(&tools, &TImageToolCommands::MaskStageStale, this, &TVantorelMainForm::InvalidateMaskStage);
  connect(&tools, &TImageToolCommands::MaskHistogramsStale, this, [this]() {
    if (Distributions) Distributions->UpdateMaskHistograms();
  });
  connect(&tools, &TImageToolCommands::MaskImageStale, this, [this]() { MaskPage->DrawHSLMaskImage(); });
  connect(&tools, &TImageToolCommands::ABDistributionStale, this, [this](bool r) {
    if (Distributions) Distributions->DrawABDistribution(r);
  });
  connect(&tools, &TImageToolCommands::CurvesHistogramsStale, this, [this] {
    if (Distributions) Distributions->UpdateModelCurvesHistograms();
    if (Distributions) Distributions->UpdateRGBCurvesHistograms();
  });
  connect(&tools, &TImageToolCommands::ToolCursorsStale, this, &TVantorelMainForm::UpdateToolCursors);
  connect(&tools, &TImageToolCommands::ToolForPageWanted, this, &TVantorelMainForm::SelectToolForPage);
  connect(&tools, &TImageToolCommands::ActivationWanted, this, [this] { activateWindow(); });
  // The traffic runs both ways: a changed selector goes from the tools to the editor here, and the
  // editor's ToolSelectorsParked comes back to the tools in WireEditorCommands.
  connect(&tools, &TImageToolCommands::ToolSelectorChanged, this, [this](TController* s) {
    if (EditorCommands) EditorCommands->ToolQelRadioGroupChange(s);
  });
  connect(&tools, &TImageToolCommands::ABToolSelectorChanged, this,
          [this](TController* s) { EditorCommands->ABGridTATTypeRadioGroupChange(s); });
  connect(&tools, &TImageToolCommands::WhiteBalancePickerClicked, this,
          [this](TController* s) { EditorCommands->WhiteBalancePickerGlyphSwitchClick(s); });
  // A press, its moves and the release travel as three signals to the matching Image1 handlers.
  // The view, the keys and the position go along each time, the button only with the press and the
  // release.
  connect(&tools, &TImageToolCommands::ImageMousePressed, this,
          [this](TImageWithZoom* s, Qt::MouseButton b, Qt::KeyboardModifiers keys, QPointF at) {
            EditorCommands->Image1MouseDown(s, b, keys, at);
          });
  connect(&tools, &TImageToolCommands::ImageMouseMoved, this,
          [this](TImageWithZoom* s, Qt::KeyboardModifiers keys, QPointF at) {
            EditorCommands->Image1MouseMove(s, keys, at);
          });
  connect(&tools, &TImageToolCommands::ImageMouseReleased, this,
          [this](TImageWithZoom* s, Qt::MouseButton b, Qt::KeyboardModifiers keys, QPointF at) {
            EditorCommands->Image1MouseUp(s, b, keys, at);
          });
  connect(&tools, &TImageToolCommands::ImageSelectionMade, this,
          [this](TImageWithZoom* s) { EditorCommands->ImageWithZoom1Selection(s); });
}

// The master page's controls need a parent but no place on the screen. The holder is hidden
// explicitly, because a child made before its window is shown would otherwise appear with it.
// Binding the preset's controls comes last, after the master page and the tools have made theirs.
void TVantorelMainForm::CreateMasterAndToolControls() {
  auto* hidden = new QWidget(this);
  hidden->setObjectName("HiddenPages");
  hidden->hide();
  CreateMasterPage(hidden);
  if (ImageTools) ImageTools->CreateToolControls(*Commands);
  if (EditorCommands) EditorCommands->BindPresetControls();
}

// ---- the editor pattern ----

void TVantorelMainForm::MakeEditorCommands() {
  const TEditorCommands::TPages pages{ChannelsPage, VolumePage,  ModelCurvesPage, RGBCurvesPage,
                                      Curves2DPage, CLGridPage,  MaskPage,        MasterPage,
                                      LogPanel,     ExtLutPanel, SignalPath};
  TEditorCommands::TSelectorControls selector;
  if (Pages) {
    selector.PageSelector = Pages->PagesRadioGroup;
    selector.Transform = Pages->Transform;
    selector.ToolsPanel = Pages->ToolsPanel;
    selector.UseAlphaChannelItem = Pages->MenuImageUseAlphaChannel;
  }
  // Commands is dereferenced here, so CreateFileMenu must have run. Both belong to step 1.3, where
  // a failure in the menu keeps this line from being reached. The window is the parent and deletes
  // the editor.
  EditorCommands =
      new TEditorCommands(Doc, *Commands, ToolState, GridPageState(), ReferenceImage, pages, selector, this);
  WireEditorCommands(*EditorCommands);
}

// ImageTools and Chart are made in a later step than the editor, so a signal may come before they
// exist, and their handlers test the pointer before using it.
void TVantorelMainForm::WireEditorCommands(TEditorCommands& editor) {
  connect(&editor, &TEditorCommands::ChartOverlayControlsStale, this, &TVantorelMainForm::UpdateChartOverlayControls);
  connect(&editor, &TEditorCommands::ToolSelectorsParked, this, [this]() {
    if (ImageTools) ImageTools->ParkToolSelectors();
  });
  connect(&editor, &TEditorCommands::ABGridBoxForLightnessWanted, this, [this](bool notify, double l) {
    if (Pages) Pages->SelectABGridBoxByLightness(notify, l);
  });
  // WireAnalyzer connects the analyzer's colour sources to the same three slots, so a change to
  // one of them affects both senders.
  connect(&editor, &TEditorCommands::ColorSourcePressed, this, &TVantorelMainForm::PressColorSource);
  connect(&editor, &TEditorCommands::ColorSourceMoved, this, &TVantorelMainForm::MoveColorSource);
  connect(&editor, &TEditorCommands::ColorSourceReleased, this, &TVantorelMainForm::ReleaseColorSource);
  connect(&editor, &TEditorCommands::PickerStale, this, &TVantorelMainForm::UpdatePickerReadout);
  connect(&editor, &TEditorCommands::ProcessingBitmapStale, this, &TVantorelMainForm::GetProcessingBitmap);
  connect(&editor, &TEditorCommands::MaskImageStale, this, [this]() { MaskPage->DrawHSLMaskImage(); });
  connect(&editor, &TEditorCommands::ExternalLutSwitchToggled, this, [this]() { ExtLut->ExternalLUTGlyphSwitchClick(); });
  // The wish starts at TMainFormPages::ExperimentalControlsWanted, which WirePages answers with
  // ShowExperimentalControls. This signal then brings in the chart's controls and the 3DL import
  // item, each only if it has been made.
  connect(&editor, &TEditorCommands::ExperimentalControlsShown, this, [this] {
    if (Chart) Chart->ShowExperimentalChartControls();
    if (Import3DLFileexperimental1) Import3DLFileexperimental1->setVisible(true);
  });
  connect(&editor, &TEditorCommands::SignalPathStale, this, &TVantorelMainForm::DrawSignalPath);
  // WirePages sets Pages to null when the pages are destroyed, so a toggle that comes while the
  // window ends is dropped.
  connect(&editor, &TEditorCommands::PageSwitchToggled, this, [this](int32_t item, bool on) {
    if (Pages) Pages->SetPageSwitch(item, on);
  });
}
