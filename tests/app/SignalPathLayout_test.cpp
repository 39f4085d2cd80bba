#include "app/pages/SignalPathLayout.h"

#include <gtest/gtest.h>

#include <string>

namespace {

int CountLabel(const TSignalPathLayout& l, const std::string& label) {
  int n = 0;
  for (const TSignalPathBlock& b : l.Blocks) n += b.Label == label;
  return n;
}

}  // namespace

TEST(SignalPathLayout, ExtLutOffDrawsNoExtLutAnywhere) {
  for (int position = 0; position <= 5; ++position) {
    TSignalPathInputs in;
    in.ExtLutPosition = position;
    in.ExtLutOn = false;
    const TSignalPathLayout off = LayoutFixedSignalPath(in);
    EXPECT_EQ(CountLabel(off, "ExtLUT"), 0) << position;
    EXPECT_EQ(CountLabel(off, "Ext\nMask"), 0) << position;
    in.ExtLutOn = true;
    const TSignalPathLayout on = LayoutFixedSignalPath(in);
    EXPECT_EQ(CountLabel(on, "ExtLUT") + CountLabel(on, "Ext\nMask"), 1) << position;
  }
}

TEST(SignalPathLayout, ToImageInputPutsAPlainMaskFirstAndShiftsTheRest) {
  TSignalPathInputs in;
  in.MaskDestination = 8;  // To Image Output: the mask comes last
  const TSignalPathLayout output = LayoutFixedSignalPath(in);
  in.MaskDestination = 7;  // To Image Input
  const TSignalPathLayout input = LayoutFixedSignalPath(in);
  const TSignalPathBlock* mask = input.Find("Mask");
  ASSERT_NE(mask, nullptr);
  EXPECT_EQ(mask->Col, 0);
  EXPECT_EQ(mask->Row, 1);
  EXPECT_FALSE(mask->Tall);
  for (const char* label : {"WB", "CM", "Volume", "A/B", "C/L", "Curves", "2DCur"}) {
    const TSignalPathBlock* a = input.Find(label);
    const TSignalPathBlock* b = output.Find(label);
    ASSERT_NE(a, nullptr) << label;
    ASSERT_NE(b, nullptr) << label;
    // One grid column is 45 pixels.
    EXPECT_EQ(a->Col, b->Col + 1) << label;
  }
  // The other destinations draw the tall mask fed by three links.
  in.MaskDestination = 0;
  const TSignalPathLayout all = LayoutFixedSignalPath(in);
  ASSERT_NE(all.Find("Mask"), nullptr);
  EXPECT_TRUE(all.Find("Mask")->Tall);
  int into = 0;
  for (const TSignalPathLink& l : all.Links) into += l.ToCol == all.Find("Mask")->Col;
  EXPECT_GE(into, 3);
}

TEST(SignalPathLayout, MaskedAltForcesAllAndDrawsExtLutOnRowTwo) {
  TSignalPathInputs in;
  in.ExtLutPosition = 5;
  in.ExtLutOn = true;
  in.MaskDestination = 7;  // ignored under "Masked alt."
  const TSignalPathLayout alt = LayoutFixedSignalPath(in);
  TSignalPathInputs all = in;
  all.ExtLutPosition = 3;
  all.ExtLutOn = false;
  all.MaskDestination = 0;
  const TSignalPathLayout plain = LayoutFixedSignalPath(all);
  const TSignalPathBlock* ext = alt.Find("ExtLUT");
  ASSERT_NE(ext, nullptr);
  EXPECT_EQ(ext->Row, 2);
  EXPECT_EQ(ext->Col, 0);
  ASSERT_NE(alt.Find("Mask"), nullptr);
  EXPECT_EQ(alt.Find("Mask")->Col, plain.Find("Mask")->Col);
  EXPECT_TRUE(alt.Find("Mask")->Tall);
  // The mask's second input comes from the Ext. LUT on row 2.
  bool fromExt = false;
  for (const TSignalPathLink& l : alt.Links)
    fromExt = fromExt || (l.FromCol == 0 && l.FromRow == 2 && l.ToRow == 2 && l.ToCol == alt.Find("Mask")->Col);
  EXPECT_TRUE(fromExt);
}

TEST(SignalPathLayout, BlocksLightWithTheirSwitches) {
  TSignalPathInputs in;
  in.Channels = true;
  in.Curves = true;
  in.AnyCurve = false;
  in.InputLog = true;
  in.ExtLutOn = true;
  in.ExtLutPosition = 2;  // Middle: black, untranslated
  const TSignalPathLayout l = LayoutFixedSignalPath(in, [](const std::string& s) { return "T:" + s; });
  ASSERT_NE(l.Find("T:CM"), nullptr);
  EXPECT_TRUE(l.Find("T:CM")->Bright);
  EXPECT_FALSE(l.Find("T:Volume")->Bright);
  // The Curves page switch alone lights nothing without a curve on.
  EXPECT_FALSE(l.Find("T:Curves")->Bright);
  EXPECT_TRUE(l.Find("T:LogDec")->Bright);
  EXPECT_EQ(l.Find("T:LogDec")->Col, 0);
  EXPECT_EQ(l.Find("T:WB")->Col, 1);
  ASSERT_NE(l.Find("ExtLUT"), nullptr);
  EXPECT_EQ(l.Find("ExtLUT")->Fill, 0x000000u);
  EXPECT_EQ(l.Find("T:A/B")->Border, 0xC0A090u);
  EXPECT_EQ(l.Find("T:WB")->Border, 0x90A0C0u);
  // The Ext. LUT in the middle sits between Volume and A/B.
  EXPECT_EQ(l.Find("ExtLUT")->Col, l.Find("T:Volume")->Col + 1);
  EXPECT_EQ(l.Find("T:A/B")->Col, l.Find("ExtLUT")->Col + 1);
}
