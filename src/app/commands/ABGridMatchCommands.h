#pragma once
// The A/B grid commands "Equalize Hue", "Equalize A/B" and "Match A/B to
// Reference" of the Transform page's pop-up menu, and what they and the
// colour match dialog share: the input stages of the current preset as a
// LUT on profile RGB, and the work image through them. The commands edit
// the document alone; the document's own signals tell the window of the
// recorded step and the new image.

#include <QObject>

#include <string>

#include "base/ImageHolder.h"
#include "base/Images.h"
#include "app/document/InputStages.h"
#include "lut/Lib3DLUT.h"

class QAction;
class QMenu;
class TCommandTable;
class T2DEnvelopeDots;
class TEnvelopeDots;
class TVantorelDocument;

// The work image as 8 bits through InputStagesLut; false when there is no
// work image or no stage.
bool WorkImageAfterInputStages(TVantorelDocument& doc, TImage32& image);

class TABGridMatchCommands : public QObject {
  Q_OBJECT

public:
  // Reference is the window's reference image, read when "Match A/B to
  // Reference" runs.
  TABGridMatchCommands(TVantorelDocument& doc, const TImage64Holder& reference, QObject* parent = nullptr);

  // The three rows, made items of Menu before Before (at the end when null).
  void Register(TCommandTable& table, QMenu* menu, QAction* before);

  void EqualizeHue1Click();
  void EqualizeAB1Click();
  void MatchABtoreference1Click();

private:
  bool HasWorkImage() const;
  // The highlights lattice laid out anew, circular or rectangular, at the
  // matching grid size.
  T2DEnvelopeDots& ReLaidGrid(bool circular);
  // The end of every command's edit: the grid repaired, its page switched on.
  void GridCommandDone(T2DEnvelopeDots& grid);
  // Applies the two curves to a rectangular grid.
  void ApplyABCurves(const TEnvelopeDots& a, const TEnvelopeDots& b);
  // The step recorded and the image recomputed.
  void Finish(const std::string& caption);

  TVantorelDocument& FDoc;
  const TImage64Holder& FReference;
};
