/*
 * Checks a preferences model that is addressed by control name: its defaults, its errors for a
 * wrong name or kind, and its trip to and from the registry. The registry tests point the registry
 * at a file in a temporary directory, then compare the model with direct TRegistry reads and
 * writes under one key. The two sides can differ in names: LUTSizeComboBox on the model is LUTSize
 * in the key.
 */
#include "app/document/PreferencesModel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/PlatformRegistry.h"
#include "support/TestSupport.h"

namespace {

class PreferencesModelTest : public ::testing::Test {
protected:
  void SetUp() override { previous = SetRegistryFile(dir / "registry.json"); }
  // Runs before the members are destroyed, so the registry no longer points into the temporary
  // directory when dir goes.
  void TearDown() override { SetRegistryFile(previous); }
  vantorel::test::TempDir dir;
  std::filesystem::path previous;
};

struct TDefaultCase {
  const char* Control;
  int32_t Index;
  // Text of the item at Index, checked as well so that a reordered list fails even when the index
  // stays the same.
  const char* Text;
};

TEST(PreferencesModel, DefaultsAreTheDialogsDesignTimeValues) {
  const TPreferencesModel p;
  const TDefaultCase selections[] = {
      {"LUTSizeComboBox", 5, "25"},          {"DefaultGridSizeComboBox", 8, "8C"},
      {"DefaultColorModelComboBox", 10, "HSPe"}, {"PickerAreaComboBox", 1, "3x3"},
      // A list the dialog leaves without a choice holds the item the
      // program goes by (and stores).
      {"LanguageComboBox", 0, "Auto"},       {"CurvesDegradeComboBox", 1, "10"},
      {"DefaultSaveFormatComboBox", 1, "Cube"}, {"LibrawDemosaicComboBox", 3, "3 - AHD"},
      {"LibrawHighlightsComboBox", 2, "2 - Blend"},
      {"MacPhotoshopRadioGroup", 3, "Adobe Photoshop CC 2014"}, {"LibRawColorRadioGroup", 3, "RAW - sRGB"},
      {"JPEGQualityRadioGroup", 2, "Better (95)"}, {"DefaultPickerModeComboBox", 0, "RGB 0..255"},
  };
  for (const auto& c : selections) {
    SCOPED_TRACE(c.Control);
    EXPECT_EQ(p.ItemIndex(c.Control), c.Index);
    EXPECT_EQ(p.ItemText(c.Control), c.Text);
  }
  EXPECT_TRUE(p.Checked("ConfirmExitCheckBox"));
  EXPECT_TRUE(p.Checked("AlwaysSave64CheckBox"));
  EXPECT_FALSE(p.Checked("OpenCLEnableCheckBox"));
  EXPECT_FALSE(p.Checked("ClipToWhiteCheckBox"));
  EXPECT_EQ(p.Position("LUTExtrapolationLimitTrackBar"), 5);
  EXPECT_EQ(p.Position("LutManagerThumbnailSizeTrackBar"), 300);
  EXPECT_EQ(p.Position("LibRawAHDPassesTrackBar"), 1);
  EXPECT_EQ(p.Text("LutSaveDirectory"), "");
  EXPECT_EQ(p.ExportLutSize, 64);
  EXPECT_EQ(p.Items("MacPhotoshopRadioGroup").size(), 13u);
  EXPECT_EQ(p.Items("DefaultColorModelComboBox").size(), 16u);
}

TEST(PreferencesModel, KindsAndNamesAreChecked) {
  TPreferencesModel p;
  // The control exists but is a list, so asking for its check state throws just as an unknown name
  // does.
  EXPECT_THROW(p.Checked("LUTSizeComboBox"), std::logic_error);
  EXPECT_THROW(p.ItemIndex("NoSuchComboBox"), std::logic_error);
  p.SetItemIndex("LUTSizeComboBox", 99);
  EXPECT_EQ(p.ItemIndex("LUTSizeComboBox"), -1) << "an index beyond the items is no selection";
  EXPECT_EQ(p.ItemText("LUTSizeComboBox"), "");
}

TEST_F(PreferencesModelTest, ValuesRoundTripUnderTheirSettingsNames) {
  TPreferencesModel p;
  // The four values set here differ from their defaults (10 against 5, false against true, 9
  // against 5, a path against empty), so a load that did nothing would fail below.
  p.SetItemIndex("LUTSizeComboBox", 10);
  p.SetChecked("ConfirmExitCheckBox", false);
  p.SetPosition("LUTExtrapolationLimitTrackBar", 9);
  p.SetText("LutSaveDirectory", "/tmp/luts");
  ASSERT_TRUE(p.SaveToRegistry());

  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Vantorel", false));
  // The fallbacks, -5 and true, differ from the expected values, so a value missing from the key
  // can't pass as a stored one.
  EXPECT_EQ(reg.ReadInteger("LUTSize", -5), 10);
  EXPECT_FALSE(reg.ReadBool("ConfirmExit", true));
  EXPECT_EQ(reg.ReadInteger("LUTExtrapolationLimit", -5), 9);
  EXPECT_EQ(reg.ReadString("LutSaveDirectory"), "/tmp/luts");
  // No selection is stored as the first item.
  EXPECT_EQ(reg.ReadInteger("Language", -5), 0);
  reg.CloseKey();

  TPreferencesModel q;
  ASSERT_TRUE(q.LoadFromRegistry());
  EXPECT_EQ(q.ItemText("LUTSizeComboBox"), "64");
  EXPECT_FALSE(q.Checked("ConfirmExitCheckBox"));
  EXPECT_EQ(q.Position("LUTExtrapolationLimitTrackBar"), 9);
  EXPECT_EQ(q.Text("LutSaveDirectory"), "/tmp/luts");
}

// A list choice from the settings file keeps to the list: nothing below
// "no selection" (-1), nothing past the last item.
TEST_F(PreferencesModelTest, ListChoicesBelowNoSelectionAreClamped) {
  // -2 is the first value under the limit and INT32_MIN the lowest possible, so both ends of the
  // bad range are covered.
  for (const int32_t stored : {-2, -1000, INT32_MIN}) {
    SCOPED_TRACE(stored);
    {
      TRegistry reg;
      ASSERT_TRUE(reg.OpenKey("Software\\Vantorel", true));
      reg.WriteInteger("DefaultGridSize", stored);
      reg.WriteInteger("LUTSize", stored);
      reg.WriteInteger("CurvesDegrade", stored);
      ASSERT_TRUE(reg.CloseKey());
    }
    // A new model starts at index 8 for the grid size and 5 for the LUT size, so -1 below shows
    // that the stored value was taken and clamped, not ignored.
    TPreferencesModel p;
    ASSERT_TRUE(p.LoadFromRegistry());
    EXPECT_EQ(p.ItemIndex("DefaultGridSizeComboBox"), -1);
    EXPECT_EQ(p.ItemIndex("LUTSizeComboBox"), -1);
    EXPECT_EQ(p.ItemText("LUTSizeComboBox"), "");
    // A list with an item the program goes by holds that item instead.
    EXPECT_EQ(p.ItemText("CurvesDegradeComboBox"), "10");
  }
}

TEST_F(PreferencesModelTest, MissingValuesKeepTheirStateAndIndexesAreClamped) {
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Vantorel", true));
    // Past the end of the list, so the load settles on the last item, 32C. SetItemIndex differs:
    // it turns such an index into no selection.
    reg.WriteInteger("DefaultGridSize", 500);
    ASSERT_TRUE(reg.CloseKey());
  }
  TPreferencesModel p;
  // Set before the load: the key holds the grid size alone, so the load has to leave this box as
  // it was.
  p.SetChecked("SquareABCheckBox", true);
  ASSERT_TRUE(p.LoadFromRegistry());
  EXPECT_EQ(p.ItemText("DefaultGridSizeComboBox"), "32C");
  EXPECT_TRUE(p.Checked("SquareABCheckBox"));
}

}  // namespace
