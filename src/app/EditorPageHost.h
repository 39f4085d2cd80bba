#pragma once
// What every editor page asks of the window, answered by the window: the
// part of a page's host that the pages share. A page's own host derives
// from this with the rest of its interface.

#include <cstdint>
#include <string>

#include "app/VantorelMainForm.h"
#include "app/pages/EditorPageSupport.h"
#include "app/VantorelMainFormPages.h"

class TDisplacementGridBox;

template <class Host>
class TFormEditorPageHost : public Host {
public:
  explicit TFormEditorPageHost(TVantorelMainForm& form) : F(form) {}

  void SetPageSwitch(int32_t item, bool on) override {
    if (F.Pages) F.Pages->SetPageSwitch(item, on);
    F.SetPageSwitch(item, on);
  }
  void ImageChanged() override { F.ImageChanged(); }
  void ShowNotification(const std::string& text) override { F.ShowNotification(text); }
  void ForgetGridBox(TDisplacementGridBox* box) override {
    if (F.ActiveGridBox == box) F.ActiveGridBox = nullptr;
  }

protected:
  TVantorelMainForm& F;
};

// A page preset saved with the window answering for the page.
bool SavePagePreset(TVantorelMainForm& form, TPagePresetKind kind, const std::filesystem::path& fileName);
bool SavePagePresetToFile(TVantorelMainForm& form, TPagePresetKind kind);
