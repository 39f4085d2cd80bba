#pragma once
// The "Volume" tab sheet: the volume unit's direction dot (two in the
// shadows/highlights mode), its sliders, the read-out of the dot as an RGB
// split and its typed entry; the chroma-circle background shared with the
// channel mixer's box; and the "Save Tab preset to file..." command of the
// five pages that offer it.
//
// The rules that need no widget are plain functions; TVolumePage applies them
// (VolumePageControls.cpp).

#include <QPointer>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "app/pages/EditorPageSupport.h"
#include "app/pages/Page.h"
#include "platform/TBitmap.h"

class QHBoxLayout;
class QMenu;
class QAction;
class T2DEnvelopeDots;
struct TDotPoint;
class TController;
class TDisplacementGridBox;
class TGlyphScrollBar;
class TGlyphSwitch;
class TLabelBox;
class TLUTProcessingUnit;
class TQelComboBoxController;
class TVantorelPreset;
class TVolumeAdjustments;

// The brightness scale of the read-out and the typed entry: Z / 128 is the
// log base 1.1 of the channel sum, both ways.
inline constexpr double VolumeBrightnessScale = 128.0;

// "Red:   33%\t\tGreen: 33%\t\tBlue:  33%" for a dot.
std::string VolumeReadoutText(const TDotPoint& dot);
// What the input box offers: from "R:" on (the whole text when absent),
// trailing blanks trimmed.
std::string VolumeEntryText(const std::string& readout);
// Typed percentages to the dot's X, Y and Z; false (dot untouched) when the
// text holds no three finite numbers or their sum is not positive.
bool VolumeEntryToDot(const std::string& text, TDotPoint& dot);

// Modes of the volume unit.
enum TVolumeMode : int32_t { vmSingle = 0, vmShadowsHighlights = 1, vmDarkest = 2, vmLightest = 3 };
// The lattice for a mode: two columns, dot 1 enabled unless Single, labelled
// "Highlights" and "Shadows" (translated, at most 20 characters) only in
// Shadows-Highlights.
void ApplyVolumeMode(T2DEnvelopeDots& lattice, int32_t mode);
// Reset: dot 0 (and dot 1 when there are two) back to the start, pinned;
// dot 0 enabled, dot 1 enabled unless Single.
void ResetVolumeLattice(T2DEnvelopeDots& lattice, int32_t mode);

class TVolumePage : public TPage {
  Q_OBJECT

public:
  TVolumePage(const TPageContext& context, QWidget* parent);
  ~TVolumePage() override;

  const TBindingTable& Bindings() const override { return FRows; }
  // Binds the rows to Unit, a volume block of the effect chain.
  void BindUnit(TVolumeAdjustments* unit);

  TDisplacementGridBox* VolumeDisplacementGridBox = nullptr;
  // The sliders, selectors and read-out under the grid.
  QWidget* VolumeToolsPanel = nullptr;
  TGlyphScrollBar* VolumeLightenGlyphScrollBar = nullptr;
  TGlyphScrollBar* VolumeDarkenGlyphScrollBar = nullptr;
  TGlyphScrollBar* VolumeGammaGlyphScrollBar = nullptr;
  TGlyphScrollBar* VolumeChangeLimitGlyphScrollBar = nullptr;
  TQelComboBoxController* VolumeLumaModeComboBox = nullptr;
  TQelComboBoxController* VolumeModeComboBox = nullptr;
  TLabelBox* VolumeLabelBox = nullptr;
  TGlyphSwitch* VolumeCheckBox = nullptr;
  TGlyphSwitch* VolumeResetGlyphSwitch = nullptr;
  TGlyphSwitch* VolumePopupMenuGlyphSwitch = nullptr;
  QMenu* VolumePopupMenu = nullptr;
  QAction* ResetVolume1 = nullptr;
  QAction* MakeLuminanceCurve1 = nullptr;
  QAction* mnuVolumeSavePagePresetToFile = nullptr;
  void mnuVolumeSavePagePresetToFileClick();
  // The background both mixer boxes show.
  std::unique_ptr<TBitmap> VolumeBackground;

  TVolumeAdjustments* Unit() const;
  T2DEnvelopeDots* Lattice() const;
  int32_t Mode() const;

  // ---- handlers ----
  void VolumeDisplacementGridBoxChange(TController* sender);
  void VolumeDisplacementGridBoxChangeEnd();
  void VolumeDisplacementGridBoxMouseDown();
  void VolumeDisplacementGridBoxMouseUp();
  void VolumeSliderChange(TController* sender);
  void VolumeSliderChangeEnd(TController* sender);
  void VolumeLumaModeComboBoxChange();
  void VolumeLumaModeComboBoxClick();
  void VolumeModeComboBoxChange();
  void VolumeCheckBoxClick();
  void VolumeResetGlyphSwitchClick();
  void VolumeLabelBoxDblClick();
  void VolumePopupMenuGlyphSwitchClick();
  // The channel mixer's box, which shows the same circle (null: none).
  void SetMixerBox(TDisplacementGridBox* mixer);
  // Paints the chroma circle at the volume box's size into this box and
  // the channel mixer's.
  void DrawVolumeBackground();
  // The read-out from the current dot, without recomputing.
  void UpdateReadout();
  // A command button the window makes for the page: last in the row of the
  // selectors and the menu button, as wide as its caption.
  void PlaceCommandButton(TGlyphSwitch* button);

signals:
  // "Make Luminance curve": the Curves page makes it.
  void MakeLuminanceCurveRequested();

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void CreateControls();
  void CreateBindings();
  void Connect();
  void UnitChanged();
  int32_t StageOf(const TController* sender) const;

  QPointer<TDisplacementGridBox> FMixerBox;
  TBindingTable FRows;
  // The selectors' row, which ends in the menu button.
  QHBoxLayout* FModeRow = nullptr;
};

