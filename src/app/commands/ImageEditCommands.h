#pragma once
// The Image menu's destructive edits: they change the work image's pixels
// rather than the LUT, record no undo step of their own (but the bake, which
// starts a new preset), and tell the window what of the view to refresh.

#include <QObject>

#include <cstdint>

class QMenu;
class TCommandTable;
class TVantorelDocument;

class TImageEditCommands : public QObject {
  Q_OBJECT

public:
  // UseAlphaChannel: Image > "Use Alpha Channel", read when the image is
  // baked through the LUT.
  TImageEditCommands(TVantorelDocument& doc, const bool& useAlphaChannel, QObject* parent = nullptr);
  // The group's rows at the end of the Image menu, its destructive
  // processing in a sub-menu of its own.
  void AddCommands(TCommandTable& t, QMenu* image);

  void FlipVertical1Click();
  void FlipHorizontal1Click();
  void Resizeimageto501Click();
  void Filltransparentareas1Click();
  void FillAlphaChannel1Click();
  void InvertAlphaChannel1Click();
  void MedianFilter1Click();
  void MenuImageShrinkAlphaChannelSelection1Click();
  void MenuImageExpandAlphaChannelSelection1Click();
  void CreateAlphaChannelfromMask1Click();
  // The work image through the compiled LUT; the preset starts anew.
  // False when there is no image to process or no LUT (having said why).
  bool ProcessimagewithcurrentLUTandresetsettings1Click();


signals:
  // The view takes the work image's new pixels (and its new size when
  // SizeChanged).
  void ViewPixelsChanged(bool sizeChanged);
  // The view's pictures of the work image are made again.
  void ProcessingPictureStale();
  // The work image changed as a new one would: the window takes it up whole.
  void WorkImageReplaced();
  // The look went into the work image's pixels: the preset is to start
  // from its default (the window resets the preset and its pages).
  void LookBakedIn();

private:
  // A: new size; B: new pixels; C: taken up whole; D: the processing
  // picture alone.
  enum class TRefresh { A, B, C, D };
  void Refresh(TRefresh kind);

  TVantorelDocument& Doc;
  // Whether the bake carries the alpha channel through the LUT.
  const bool& UseAlphaChannel;
};
