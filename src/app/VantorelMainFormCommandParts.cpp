// The window's command groups: each is made here with the document and what
// else it needs, and its signals are connected to what the window refreshes.
// The handlers the command table and tests reach stay as one-line
// forwarders.

#include "app/VantorelMainForm.h"
#include "app/commands/ImageEditCommands.h"

void TVantorelMainForm::CreateCommandParts() {
  CreateUndoMenus();

  ImageEdits = new TImageEditCommands(Doc, this);
  ImageEdits->UseAlphaChannel = UseAlphaChannel;
  connect(ImageEdits, &TImageEditCommands::ViewPixelsChanged, this, &TVantorelMainForm::RefreshImageView);
  connect(ImageEdits, &TImageEditCommands::ProcessingPictureStale, this, &TVantorelMainForm::ReprocessSourceImage);
  connect(ImageEdits, &TImageEditCommands::WorkImageReplaced, this, &TVantorelMainForm::SourceImageChanged);
  connect(ImageEdits, &TImageEditCommands::LookBakedIn, this, &TVantorelMainForm::LookBakedIn);
}

// ---- the Image menu's edits ----

void TVantorelMainForm::FlipVertical1Click() { ImageEdits->FlipVertical1Click(); }
void TVantorelMainForm::FlipHorizontal1Click() { ImageEdits->FlipHorizontal1Click(); }
void TVantorelMainForm::Resizeimageto501Click() { ImageEdits->Resizeimageto501Click(); }
void TVantorelMainForm::Filltransparentareas1Click() { ImageEdits->Filltransparentareas1Click(); }
void TVantorelMainForm::FillAlphaChannel1Click() { ImageEdits->FillAlphaChannel1Click(); }
void TVantorelMainForm::InvertAlphaChannel1Click() { ImageEdits->InvertAlphaChannel1Click(); }
void TVantorelMainForm::MedianFilter1Click() { ImageEdits->MedianFilter1Click(); }
void TVantorelMainForm::MenuImageShrinkAlphaChannelSelection1Click() {
  ImageEdits->MenuImageShrinkAlphaChannelSelection1Click();
}
void TVantorelMainForm::MenuImageExpandAlphaChannelSelection1Click() {
  ImageEdits->MenuImageExpandAlphaChannelSelection1Click();
}
void TVantorelMainForm::CreateAlphaChannelfromMask1Click() { ImageEdits->CreateAlphaChannelfromMask1Click(); }
void TVantorelMainForm::ProcessimagewithcurrentLUTandresetsettings1Click() {
  ImageEdits->ProcessimagewithcurrentLUTandresetsettings1Click();
}

void TVantorelMainForm::LookBakedIn() {
  RefreshImageView(true);
  ReprocessSourceImage();
  ResetPreset(false);
  SourceImageChanged();
  PageControl1Change();
}
