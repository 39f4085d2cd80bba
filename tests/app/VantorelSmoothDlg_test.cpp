/*
 * Checks LUT smoothing at three levels: the amount worked out from method and iterations, the
 * function that smooths one LUT into another, and the dialog driven through its command. The
 * dialog tests fill the external LUT stage with repeatable noise, copy it, then run the command
 * while a lambda plays the user. Comparing the stage's LUT with that copy during and after the
 * dialog shows what OK and Cancel leave behind, and the undo count shows whether a step was
 * recorded.
 */
#include "app/dialogs/VantorelSmoothDlg.h"
#include "app/VantorelMainFormDialogs.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSlider>

#include <cstring>

#include "app/FormsTestSupport.h"
#include "pipeline/units/LUTProcessing_ExternalLUT.h"

using namespace vantorel::test;

namespace {

// A noisy LUT in the external LUT stage, switched on.
void LoadNoisyExternalLut(TVantorelMainForm& form, int32_t n) {
  // Held until the function returns, so the calculator stays paused while the LUT is resized and
  // refilled.
  auto pause = form.Doc.PauseCalculator();
  T3DLut& lut = form.Doc.Preset->ExternalLUT->Lut;
  lut.SetSize(n);
  // A fixed seed and wrapping 32-bit arithmetic give the same noise on every run.
  uint32_t s = 3;
  for (int32_t i = 0; i < lut.NodeCount; ++i) {
    s = s * 1664525u + 1013904223u;
    // The shift leaves 24 bits, which a float holds exactly, so noise lies in 0 to just under
    // 0.05.
    const float noise = float(s >> 8) / float(1u << 24) * 0.05f;
    // Red runs fastest and blue slowest: with n = 9, node 100 is r = 1, g = 2, b = 1, as 1 + 9 * 2
    // + 81 * 1 = 100.
    const int32_t r = i % n, g = (i / n) % n, b = i / (n * n);
    lut.R[i] = float(r) / float(n - 1) + noise;
    lut.G[i] = float(g) / float(n - 1) - noise;
    lut.B[i] = float(b) / float(n - 1) + noise * 0.5f;
    lut.W[i] = 0;
  }
  form.Doc.Preset->ExternalLUT->SetActive(true);
  form.Doc.InvalidateLutStages(0);
}

// Compares sizes first, because memcmp reads a.NodeCount floats from both LUTs. Bits must match
// exactly, without tolerance; W is not compared.
bool SameBits(const T3DLut& a, const T3DLut& b) {
  if (a.NumLevels != b.NumLevels || a.NodeCount != b.NodeCount) return false;
  const size_t bytes = size_t(a.NodeCount) * sizeof(float);
  return std::memcmp(a.R.get(), b.R.get(), bytes) == 0 && std::memcmp(a.G.get(), b.G.get(), bytes) == 0 &&
         std::memcmp(a.B.get(), b.B.get(), bytes) == 0;
}

class SmoothDlgTest : public MainFormTest {
protected:
  void TearDown() override {
    FreeSmoothDlg();
    MainFormTest::TearDown();
  }
};

}  // namespace

TEST(SmoothingAmount, FollowsTheIterationsAndTheMethodFloors) {
  for (int m = 0; m <= 4; ++m) {
    EXPECT_FLOAT_EQ(SmoothingAmount(m, 1), 0.0f) << m;
    EXPECT_FLOAT_EQ(SmoothingAmount(m, 11), 1.0f) << m;
  }
  for (int m = 5; m <= 7; ++m) EXPECT_FLOAT_EQ(SmoothingAmount(m, 1), 0.3f) << m;
  // Method 5 stays at 0.3 even at 20 iterations, while 6 and 7 rise above that floor: 19 / 10 =
  // 1.9 and 4 / 10 = 0.4.
  EXPECT_FLOAT_EQ(SmoothingAmount(5, 20), 0.3f);
  EXPECT_FLOAT_EQ(SmoothingAmount(6, 20), 1.9f);
  EXPECT_FLOAT_EQ(SmoothingAmount(7, 5), 0.4f);
}

TEST(ApplySmoothingTo, LeavesTheSavedLutAndProtectsNeutrals) {
  T3DLut saved, work;
  const int n = 9;
  saved.SetSize(n);
  uint32_t s = 11;
  for (int32_t i = 0; i < saved.NodeCount; ++i) {
    s = s * 1664525u + 1013904223u;
    const float noise = float(s >> 8) / float(1u << 24) * 0.1f;
    saved.R[i] = float(i % n) / (n - 1) + noise;
    saved.G[i] = float((i / n) % n) / (n - 1);
    saved.B[i] = float(i / (n * n)) / (n - 1) - noise;
    saved.W[i] = 0;
  }
  T3DLut copy;
  copy.CopyFrom(&saved);
  TSmoothingSettings settings;
  settings.Method = 0;
  settings.Iterations = 5;
  ApplySmoothingTo(saved, work, settings);
  EXPECT_TRUE(SameBits(saved, copy));
  EXPECT_FALSE(SameBits(work, saved));
  // With neutrals protected, the grey axis keeps the saved values.
  settings.ProtectNeutrals = true;
  ApplySmoothingTo(saved, work, settings);
  // The centre node, where all three indices are 4: 4 + 9 * (4 + 9 * 4) = 364.
  const int32_t mid = (n / 2) + n * ((n / 2) + n * (n / 2));
  EXPECT_FLOAT_EQ(work.G[mid], saved.G[mid]);
}

TEST_F(SmoothDlgTest, OkWithoutShowEffectKeepsTheLutAndRecordsTheStep) {
  auto form = StartedForm();
  LoadNoisyExternalLut(*form, 9);
  T3DLut before;
  before.CopyFrom(&form->Doc.Preset->ExternalLUT->Lut);
  const int32_t steps = form->Doc.ActiveUndoList->Count();
  bool changedWhileOpen = false;
  ScopedModalRunner runner([&](QDialog& d) {
    auto& dlg = dynamic_cast<TVantorelSmoothDlg&>(d);
    dlg.FormShow();
    dlg.SmoothIterationsScrollBar->setValue(6);
    changedWhileOpen = !SameBits(form->Doc.Preset->ExternalLUT->Lut, before);
    // The stage holds a copy, never the dialog's own LUT.
    EXPECT_NE(form->Doc.Preset->ExternalLUT->Lut.R.get(), dlg.WorkLut->R.get());
    // Clicked only after the smoothed LUT was seen in the stage; this turns the effect off, so OK
    // must leave the original values there.
    dlg.ShowEffectCheckBox->click();
    dlg.MatchOKButton->click();
    return dlg.result();
  });
  EXPECT_TRUE(SmoothExternalLutCommand(*form));
  EXPECT_TRUE(changedWhileOpen);
  EXPECT_TRUE(SameBits(form->Doc.Preset->ExternalLUT->Lut, before));
  // Undo captions count from zero, so the new step sits at the old count; the assertion guards
  // that index.
  ASSERT_EQ(form->Doc.ActiveUndoList->Count(), steps + 1);
  EXPECT_EQ(form->Doc.ActiveUndoList->Caption(steps), "Smooth Ext. LUT");
  // The dialog's LUTs are gone once it closed; the stage still has its own.
  EXPECT_EQ(VantorelSmoothDlg(form->Doc).SavedLut, nullptr);
  EXPECT_EQ(VantorelSmoothDlg(form->Doc).WorkLut, nullptr);
  EXPECT_EQ(form->Doc.Preset->ExternalLUT->Lut.NumLevels, 9);
  form->Doc.UpdateImage(true, true);
  CloseAndWait(*form);
}

TEST_F(SmoothDlgTest, CancelPutsTheLutBackBitForBit) {
  auto form = StartedForm();
  LoadNoisyExternalLut(*form, 9);
  T3DLut before;
  before.CopyFrom(&form->Doc.Preset->ExternalLUT->Lut);
  const int32_t steps = form->Doc.ActiveUndoList->Count();
  ScopedModalRunner runner([&](QDialog& d) {
    auto& dlg = dynamic_cast<TVantorelSmoothDlg&>(d);
    dlg.FormShow();
    dlg.LutSmoothingMethodComboBox->setCurrentIndex(7);
    dlg.ProtectBlacksGlyphSwitch->click();
    // Proves there is a change for Cancel to take back.
    EXPECT_FALSE(SameBits(form->Doc.Preset->ExternalLUT->Lut, before));
    dlg.MatchCancelButton->click();
    return dlg.result();
  });
  EXPECT_FALSE(SmoothExternalLutCommand(*form));
  EXPECT_TRUE(SameBits(form->Doc.Preset->ExternalLUT->Lut, before));
  EXPECT_EQ(form->Doc.ActiveUndoList->Count(), steps);
  CloseAndWait(*form);
}
