#pragma once
// The "Channels" tab sheet: the channel mixer unit edited as three dots on
// the chroma circle, its sliders, offsets, read-outs and matrix commands,
// and the .cha preset files.
//
// The rules that need no widget (read-out texts, the typed row, the matrix
// commands, the lattice's reset, random shape and mode switch) are plain
// functions; TChannelsPage applies them to the controls and the document
// (ChannelsPageControls.cpp).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/pages/EditorPageSupport.h"
#include "app/pages/Page.h"
#include "colour/ColorMatrices.h"

class QMenu;
class QAction;
class T2DEnvelopeDots;
class TChannelMixerAdjustments;
class TController;
class TDisplacementGridBox;
class TGlyphScrollBar;
class TGlyphSwitch;
class TLabelBox;
class TMenuView;
class TQelComboBoxController;
class TRecentFiles;


// ---- read-outs ----
// Row i of the matrix as the row read-out shows it ("Red:  \t\t  R: 100.0%  \t\tG: ...").
std::string ChannelMixerRowText(const TMixerMatrix& m, int32_t row);
// "Total: 100.0%".
std::string ChannelMixerTotalText(const TMixerMatrix& m, int32_t row);
// What the input box offers for a read-out: from "R:" on, trailing blanks
// trimmed, every pair of tabs made two blanks.
std::string ChannelMixerEntryText(const std::string& readout);
// The typed row as matrix coefficients: three numbers, read as percentages,
// or as fractions when their magnitudes add up to less than 5. False (row
// untouched) when the text holds no three numbers or a number is not finite.
bool ParseChannelMixerRow(const std::string& text, double (&row)[3]);

// ---- matrix commands ----
inline constexpr float ChannelMixerHueStep = 0.05f;  // radians
// "Hue +" / "Hue -": rotation of the output (or, Input, of the input) about
// the grey axis.
void RotateChannelMixerHue(TMixerMatrix& m, bool plus, bool input);
// "Sat +" / "Sat -".
void ChannelMixerSaturation(TMixerMatrix& m, bool plus);
// "Reset exposure": the matrix divided by its mean row sum; false (nothing
// changed) when that is 0.01 or less.
bool ResetChannelMixerExposure(TMixerMatrix& m);
// "Reset channel mixer white balance": every row made to sum to 1; Gains
// receive the channel gains taken out. False, with the matrix and the gains
// untouched, when no balance exists (mean row sum below 0.01, singular
// matrix) or a gain would not be positive.
bool ResetChannelMixerWhiteBalance(TMixerMatrix& m, float (&gains)[3]);
// "Invert matrix": false (unchanged) for a singular matrix.
bool InvertChannelMixer(TMixerMatrix& m);

// ---- the lattice ----
// The identity's three start dots.
inline constexpr int32_t ChannelMixerStartX[3] = {0, -866, 866};
inline constexpr int32_t ChannelMixerStartY[3] = {1000, -500, -500};
// Reset: 3 x 1 with the identity start dots; all dots back to them, or
// (Partial) 10% of the way back.
void ResetChannelMixerLattice(T2DEnvelopeDots& lattice, bool partial);
// Randomize: each dot at a random angle and a radius below 1300, Biased
// nudging the three apart. Returns the choice of lighten/darken (0: both
// 100, 1: lighten 100 darken 0, 2: lighten 0 darken 100).
int32_t RandomizeChannelMixerLattice(T2DEnvelopeDots& lattice, bool biased, const TUniformSource& uniform);
// The mode switch: the matrix read in the old form is written in the new,
// so the transform stays and the dots move.
void SwitchChannelMixerForm(T2DEnvelopeDots& lattice, bool lumaFlag, bool fromCamera, bool toCamera);
// The typed row written: row Row of the lattice's matrix replaced.
void SetChannelMixerRow(T2DEnvelopeDots& lattice, bool lumaFlag, bool camera, int32_t row, const double (&values)[3]);

// The filter of the .cha dialogs.
inline constexpr const char* ChannelMixerPresetFilter = "Photoshop Channel Mixer Preset (*.cha)|*.cha|*.*|*.*";

// ---- the page ----

// What the window hands the Channels page when it builds it.
struct TChannelsPageSetup {
  // The File menu the .cha items join, before its item FileMenuAnchor (null:
  // at the end); no .cha items without a File menu.
  QMenu* FileMenu = nullptr;
  QAction* FileMenuAnchor = nullptr;
  // "Recent channel mixer presets"; null when the window keeps none.
  TRecentFiles* RecentPresets = nullptr;
};

class TChannelsPage : public TPage {
  Q_OBJECT

public:
  TChannelsPage(const TPageContext& context, const TChannelsPageSetup& setup, QWidget* parent);
  ~TChannelsPage() override;

  const TBindingTable& Bindings() const override { return FRows; }
  // Binds the rows to Unit, a channel mixer block of the effect chain.
  void BindUnit(TChannelMixerAdjustments* unit);

  TDisplacementGridBox* ChannelMixerDisplacementGridBox = nullptr;
  // The sliders, switches and read-outs under the grid.
  QWidget* ChannelMixerToolsPanel = nullptr;
  TGlyphScrollBar* ChannelMixerLightenGlyphScrollBar = nullptr;
  TGlyphScrollBar* ChannelMixerDarkenGlyphScrollBar = nullptr;
  TGlyphScrollBar* ChannelMixerGammaGlyphScrollBar = nullptr;
  TGlyphScrollBar* ChannelMixerSaturationLimitGlyphScrollBar = nullptr;
  TLabelBox* ChannelMixerRedOffsetLabelBox = nullptr;
  TLabelBox* ChannelMixerGreenOffsetLabelBox = nullptr;
  TLabelBox* ChannelMixerBlueOffsetLabelBox = nullptr;
  TGlyphSwitch* ChannelMixerAutoGammaGlyphSwitch = nullptr;
  // The working space's curve name, in the Gamma slider's place while Auto
  // takes the gamma from the image.
  TLabelBox* ChannelMixerAutoGammaLabel = nullptr;
  QWidget* ChannelMixerGammaHeaderLabel = nullptr;
  TQelComboBoxController* ChannelMixerLumaModeComboBox = nullptr;
  TQelComboBoxController* ChannelMixerModeComboBox = nullptr;
  TGlyphSwitch* ChannelMixerClipProtectGlyphSwitch = nullptr;
  TGlyphSwitch* ChannelMixerClipMaskGlyphSwitch = nullptr;
  TLabelBox* ChannelMixerRedLabelBox = nullptr;
  TLabelBox* ChannelMixerGreenLabelBox = nullptr;
  TLabelBox* ChannelMixerBlueLabelBox = nullptr;
  TLabelBox* ChannelMixerTotalRLabelBox = nullptr;
  TLabelBox* ChannelMixerTotalGLabelBox = nullptr;
  TLabelBox* ChannelMixerTotalBLabelBox = nullptr;
  TGlyphSwitch* ChannelMixerHueMinusGlyphSwitch = nullptr;
  TGlyphSwitch* ChannelMixerHuePlusGlyphSwitch = nullptr;
  TGlyphSwitch* ChannelMixerSatMinusGlyphSwitch = nullptr;
  TGlyphSwitch* ChannelMixerSatPlusGlyphSwitch = nullptr;
  TGlyphSwitch* ChannelMixerResetGlyphSwitch = nullptr;
  TGlyphSwitch* ChannelMixerPopupMenuGlyphSwitch = nullptr;
  TGlyphSwitch* ChannelMixerRandomizeButton = nullptr;
  QMenu* ChannelMixerPopupMenu = nullptr;
  QAction* ResetExposure1 = nullptr;
  QAction* ResetWhiteBalance1 = nullptr;
  QAction* InvertMatrix1 = nullptr;
  QAction* RandomizeMatrix1 = nullptr;
  // The main menu's .cha items.
  QAction* LoadChannelMixerSettings1 = nullptr;
  QAction* SaveChannelMixerSettings1 = nullptr;
  QMenu* RecentChannelMixerPresets1 = nullptr;
  std::shared_ptr<TMenuView> RecentChannelMixerPresetsView;

  TChannelMixerAdjustments* Unit() const;
  T2DEnvelopeDots* Lattice() const;
  bool CameraMode() const;
  bool LumaFlag() const;

  // ---- handlers ----
  void ChannelMixerDisplacementGridBoxChange(TController* sender);
  void ChannelMixerDisplacementGridBoxChangeEnd();
  void ChannelMixerSliderChange(TController* sender);
  void ChannelMixerSliderChangeEnd(TController* sender);
  void ChannelMixerOffsetChange(TController* sender);
  void ChannelMixerOffsetChangeEnd(TController* sender);
  void ChannelMixerAutoGammaGlyphSwitchChange();
  // Shows the name of the image's working colour space (its transfer curve).
  void UpdateAutoGammaLabel();
  void ChannelMixerAutoGammaGlyphSwitchClick();
  void ChannelMixerLumaModeComboBoxChange();
  void ChannelMixerModeComboBoxChange();
  void ChannelMixerClipSwitchClick(TController* sender);
  void ChannelMixerClipSwitchChange();
  void ChannelMixerHueGlyphSwitchClick(bool plus);
  void ChannelMixerSatGlyphSwitchClick(bool plus);
  void ChannelMixerResetExposureGlyphSwitchClick();
  void ChannelMixerResetWhiteBalanceClick();
  void ChannelMixerInvertMatrixClick();
  void ChannelMixerInverseButtonClick() { ChannelMixerInvertMatrixClick(); }
  void Resetchannelmixerwhitebalance1Click() { ChannelMixerResetWhiteBalanceClick(); }
  void ChannelMixerRandomizeButtonClick();
  void ChannelMixerResetGlyphSwitchClick();
  void ChannelMixerPopupMenuGlyphSwitchClick();
  // The row read-outs' double-click; Sender's Tag picks the row.
  void ChannelMixerRedLabelBoxDblClick(TController* sender);
  // Reads a .cha file into the dots (the recent list's menu refilled);
  // false, with nothing touched, when it cannot be read.
  bool LoadChannelMixerPreset(const std::filesystem::path& fileName);
  void LoadChannelMixerSettings1Click();
  void SaveChannelMixerSettings1Click();
  void FillRecentMenu();
  // The controls read the unit again: the mode the dots are in, the gamma
  // controls and the read-outs.
  void Refresh();

  // The generator of the random commands (the program's by default).
  TUniformSource Uniform;
  // The matrix mode the dots were last written in.
  int32_t LastMode = 0;

signals:
  // The grid box took another size: the circle behind it is drawn again.
  void GridBoxResized();
  // The effect chain's stages changed how they read.
  void SignalPathChanged();
  // The channel gains the mixer's white balance took out, for the white
  // balance of the A/B page.
  void WhiteBalanceTaken(float red, float green, float blue);

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void CreateControls();
  void CreateGridBox();
  void CreateSliders();
  void CreateLabelBoxes();
  void CreateGammaControls();
  void CreateSwitches();
  void CreateToolsPanel();
  void CreateMenus();
  void Connect();
  void ReadMatrix(TMixerMatrix& m) const;
  // Writes M into the dots (Repair: dots beyond the plane pulled in along
  // their angle), refreshes, recomputes from the input stage and records
  // Caption (nothing when empty).
  void WriteMatrix(const TMixerMatrix& m, const std::string& caption, bool repair = false);
  void UnitChanged();
  void PageSwitchOn();
  void CreateBindings();
  int32_t StageOf(const TController* sender) const;

  TChannelsPageSetup FSetup;
  TBindingTable FRows;
  int32_t FLumaModeShown = 1;
};

