#include <gtest/gtest.h>
#include "app/MainFormTestSupport.h"
#include "app/MaskPage.h"
#include "app/VolumePage.h"
#include "app/VantorelMainFormPages.h"
using namespace vantorel::test;
TEST_F(MainFormTest, ZzDefaultSnapshotIsTheDocument) {
  auto form = StartedForm();
  const std::string a = form->DefaultPresetStream;
  auto check = [&](const char* what) {
    const std::string b = form->PresetSnapshot(true);
    std::fprintf(stderr, "%s: %s\n", what, a == b ? "same" : "DIFFERENT");
  };
  form->TVantorelDocument::LoadPresetFromStream(a, "x", false);
  check("doc load");
  form->DrawSignalPath(); check("signal path");
  form->RefreshChannelsPage(); check("channels");
  form->VolumePage->UpdateReadout(); check("volume");
  form->MaskPage->ApplyLayout(); check("mask layout");
  form->MaskPage->DrawHSLMaskImage(); check("mask image");
  form->UpdateExtLutInfo(); check("extlut");
  form->BindCLGridPage(); check("cl");
  form->UpdateImage(true, false); check("update");
  form->PageControl1Change(); check("pagecontrol");
  form->ClearIsolation(); check("isolation");
  CloseAndWait(*form);
}
