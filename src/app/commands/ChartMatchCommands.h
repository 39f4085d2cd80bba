#pragma once
// The chart panel's "Match", the profile LUT it installs as the external
// LUT, and the Curves page's commands that take curves from images
// ("Import curves from file...", "Grade"). They edit the document and the
// pages they are handed; what the window must refresh or redo they say by
// their signals.

#include <QObject>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/ImageHolder.h"
#include "base/Images.h"
#include "base/Images128.h"

class QWidget;
class TChartPanel;
class TGlyphSwitch;
class TRGBCurvesPage;
class TTessellonTable;
class TTransformPage;
class TVantorelDocument;
class T3DLUTWithStatistics;
struct TColorPairs;

class TChartMatchCommands : public QObject {
  Q_OBJECT

public:
  // The pages the commands read and set; any may be null.
  struct TPages {
    TChartPanel* Chart = nullptr;
    TTransformPage* Transform = nullptr;
    TRGBCurvesPage* RGBCurves = nullptr;
    TGlyphSwitch* ImportInverted = nullptr;
  };
  // A new LUT of the current preset at the given size; nullptr when it
  // cannot be made.
  using TLutCompiler = std::function<std::unique_ptr<T3DLUTWithStatistics>(int32_t size)>;

  // ChartTable, Reference and WorkFileName are the window's, read when a
  // command runs; Window owns the file dialogs and is disabled while a
  // profile LUT is built.
  TChartMatchCommands(TVantorelDocument& doc, const TTessellonTable& chartTable, const TImage64Holder& reference,
                      const std::string& workFileName, QWidget* window);

  void SetPages(const TPages& pages) { FPages = pages; }
  void SetLutCompiler(TLutCompiler compile) { FCompile = std::move(compile); }

  // "Match" on pairs already sampled (ChartSampled: from the chart, else
  // from the swatches); false when the pairs were unusable and nothing ran.
  bool Match(TColorPairs& pairs, bool chartSampled, bool shift, bool alt, bool ctrl);
  // The sampling before a match failed.
  void SamplingFailed();
  // True when a profile LUT was installed as the external LUT.
  bool MakeMatchingLUT(TImage128& src, TImage128& dst, const std::vector<bool>& neutral, bool shift);

  void MenuEditImportcurvesfromfileClick();
  bool ExtractCurves(const std::filesystem::path& fileName);
  // Curves toward a picture from outside (the clipboard), masked as the
  // loaded image is; true when the curves changed.
  bool ExtractCurvesImg(TImage32& image);
  void CurvesGradeGlyphSwitchClick();

signals:
  // "Matching: N%".
  void MatchingProgress(int32_t percent);
  // A page's unit was switched on by a command.
  void PageSwitchedOn(int32_t item);
  // The channel mixer's grid was set by a fit.
  void ChannelMixerChanged();
  // New RGB curves: the editor shows them.
  void RGBCurvesExtracted();
  // The mask stage must be recomputed (the curves read through it).
  void MaskStageStale();
  // The work file's name changed (an image was loaded for its curves).
  void CaptionChanged();
  // The external LUT was replaced by a profile LUT built in Milliseconds.
  void ProfileLutBuilt(int64_t milliseconds);
  // The external LUT may have changed.
  void ExternalLutChanged();
  // The preset's units changed under the pages.
  void PagesChanged();
  // The linearization needs the preset reset to its default (the pages
  // follow), and afterwards the kept snapshot back under its own name.
  void PresetResetWanted();
  void PresetRestoreWanted(const std::string& bytes, const std::string& name);

private:
  friend class TDocumentChartMatch;
  friend class TDocumentCurveGrading;
  std::unique_ptr<T3DLUTWithStatistics> CompileLut(int32_t size);

  TVantorelDocument& FDoc;
  const TTessellonTable& FChartTable;
  const TImage64Holder& FReference;
  const std::string& FWorkFileName;
  QWidget* FWindow = nullptr;
  TPages FPages;
  TLutCompiler FCompile;
};
