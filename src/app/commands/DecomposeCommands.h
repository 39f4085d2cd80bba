#pragma once
// The External LUT menu's decomposition commands: curves, channel mixer and
// A/B grid taken out of the external LUT, which is compensated so that the
// whole transform stays the same. They work on the document and tell the
// window by signals what it must show anew.

#include <QObject>

#include <string>

class T3DLut;
class TVantorelDocument;

class TDecomposeCommands : public QObject {
  Q_OBJECT

public:
  explicit TDecomposeCommands(TVantorelDocument& doc, QObject* parent = nullptr);

  // "Extract RGB Curves from Ext. LUT": by the mean with Shift held.
  void ExtractcurvefromExtLUT1Click();
  // False when no curves were extracted (an empty external LUT, a position
  // the extraction cannot work from), having said why.
  bool ExtractCurvesFromExtLut(bool byMean);
  void ExtractchannelmixerfromExtLUT1Click();
  void ExtractABgridfromExtLUT1Click(bool search);
  void ExtractRGBCurvesABgridfromExtLUT1Click();
  // Fits the A/B grid to Lut (Search: over the colour models, shapes and
  // balances too); the mean Delta E94 that is left.
  double OptimizeABApproximation(T3DLut& lut, bool search);

signals:
  // The pages show the units' switches and values anew.
  void PagesStale();
  // The external LUT changed: its read-out and the signal path.
  void ExtLutChanged();
  // The preset is to start from its default (the window resets it with its
  // pages).
  void PresetResetWanted();
  // A snapshot named Name was read into the document: the pages bind and
  // show it.
  void PresetReplaced(const std::string& name);

private:
  TVantorelDocument& Doc;
};
