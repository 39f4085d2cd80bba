#pragma once
// The curve files of the Curves page: the master/RGB curves loaded from and
// saved to other programs' curve files, the single curves of the
// saturation/luminance box, and files dropped on the page. Every file is
// read into copies of the curves; the page's curves change only after a
// complete read, so a refused file leaves curves and undo list as they were.

#include <QObject>

#include <filesystem>
#include <string>
#include <vector>

class QWidget;
class TModelCurvesPage;
class TRGBCurvesPage;
class TVantorelDocument;

class TCurveFileCommands : public QObject {
  Q_OBJECT

public:
  // DialogParent: the file dialogs' owner.
  TCurveFileCommands(TVantorelDocument& doc, QWidget* dialogParent);
  // The Curves page's halves, once made.
  void SetPages(TRGBCurvesPage* rgb, TModelCurvesPage* model);

  // Curve files into the page's curves: true when the file was read whole.
  bool LoadPhotoshopCurves(const std::string& fileName);
  bool LoadCaptureOneCurves(const std::string& fileName);
  // The open-by-type road's curve files (Kind: the upper-case extension
  // without its dot); true when the curves were loaded.
  bool LoadCurveFileByKind(const std::filesystem::path& fileName, const std::string& kind);
  void LoadRGBCurvesMenuItemClick();
  void SaveRGBCurvesMenuItemClick();
  void Loadsinglecurve1Click();
  void Savesinglecurve1Click();
  // Files dropped on the Curves page.
  void CurvesFileDrop(const std::vector<std::string>& names);
  // Curves the window extracted from a dropped picture: shown, recomputed
  // and recorded.
  void TakeExtractedCurves();

signals:
  // Loaded curves switch the Curves page on.
  void CurvesSwitchedOn();
  // A file that is not a curve file of this road goes the open-by-type way
  // (ResolveLast: as a dropped file).
  void OpenFileWanted(const std::string& fileName, bool resolveLast);
  // A picture dropped on the page: the window extracts curves from it.
  void CurvesPictureDropped(const std::string& fileName);

private:
  void SwitchLoadedCurvesOn(bool luminance);
  void Repaint();
  // Stale stages after the curves changed, then a recomputation.
  void Recompute();

  TVantorelDocument& Doc;
  QWidget* FDialogParent = nullptr;
  TRGBCurvesPage* FRGBPage = nullptr;
  TModelCurvesPage* FModelPage = nullptr;
};
