#include "pipeline/ControlledParameterKinds.h"

#include <gtest/gtest.h>

#include <sstream>

#include "ParamsTestSupport.h"
#include "platform/PlatformMessages.h"

using vantorel::test::LE32;
using vantorel::test::ReportRecorder;

namespace {

std::string Save(TControlledParameter& p, int32_t* returned = nullptr) {
  std::ostringstream out;
  const int32_t n = p.SaveToStream(out);
  if (returned) *returned = n;
  return out.str();
}

}  // namespace

TEST(CurveParameter, StreamOfAFlatCurve) {
  TControlledParameterCurve p(nullptr, nullptr, "Master", 2);
  int32_t n = 0;
  const std::string s = Save(p, &n);
  EXPECT_EQ(n, 48);
  ASSERT_EQ(s.size(), 48u);
  EXPECT_EQ(s.substr(0, 4),
            "\xC6"
            "Crv");
  TControlledParameterCurve q(nullptr, nullptr, "Master", 0);
  std::istringstream in(s);
  ASSERT_TRUE(q.LoadFromStream(in));
  ASSERT_EQ(q.Dots->Count(), 2);
  EXPECT_EQ(q.Dots->Point(0).Y, 16384);
  EXPECT_EQ(q.Dots->Point(1).X, 16384);
}

TEST(CurveParameter, TextRoundTripAndRefusals) {
  TControlledParameterCurve p(nullptr, nullptr, "Master", 0);
  const std::string text = p.GetXML();
  EXPECT_EQ(text,
            "<curve name=\"Master\" points=\"2\">\n<pointx>0</pointx>\n<pointy>0</pointy>\n"
            "<pointx>16384</pointx>\n<pointy>32767</pointy>\n</curve>\n");
  TControlledParameterCurve q(nullptr, nullptr, "Master", 3);
  int changes = 0;
  q.Dots->OnChange = [&](TEnvelopeGraphBoxLink*) { ++changes; };
  ASSERT_TRUE(q.SetFromXML(text));
  EXPECT_EQ(q.Dots->Point(1).Y, 32767);
  EXPECT_EQ(q.Dots->Point(0).Y, 0);
  EXPECT_EQ(changes, 1);

  ScopedRecordingSink sink;
  for (const char* bad : {"<curve name=\"Master\" points=\"0\">\n</curve>\n", "<curve name=\"Master\">\n</curve>\n",
                          "<curve name=\"Master\" points=\"132\">\n</curve>\n"}) {
    TControlledParameterCurve r(nullptr, nullptr, "Master", 2);
    EXPECT_FALSE(r.SetFromXML(bad)) << bad;
    EXPECT_EQ(r.Dots->Count(), 2);
    EXPECT_EQ(r.Dots->Point(0).Y, 16384);
  }
  ASSERT_EQ(sink->Count(), 3u);
  EXPECT_EQ(sink->Texts()[0].rfind("Error parsing curve from XML: ", 0), 0u);
}

TEST(CurveParameter, WrongTagIsReportedWithPosition) {
  ReportRecorder rec;
  TControlledParameterCurve p(nullptr, nullptr, "Master", 0);
  std::istringstream in(LE32(0x12345678) + "rest");
  EXPECT_FALSE(p.LoadFromStream(in));
  EXPECT_TRUE(rec.Contains(
      "Error in TControlledParameterCurve.LoadFromStream, data corrupt at position 4 while reading Master"));
}

TEST(CurveParameter, IsolateReachesTheCurve) {
  TControlledParameterCurve p(nullptr, nullptr, "Master", 0);
  p.SetIsolate(true);
  EXPECT_EQ(p.Dots->Isolate, 1);
}

TEST(SwitchArray, StreamSizesAndCounts) {
  TControlledParameterSwitchesArray p(nullptr, nullptr, "Tabs", 7, true);
  p.SetSwitch(3, false);
  int32_t n = 0;
  const std::string s = Save(p, &n);
  EXPECT_EQ(n, 36);
  EXPECT_EQ(s.size(), 36u);
  EXPECT_EQ(s.substr(0, 4), "\xC6SwA");
  // A payload of five switches leaves five.
  std::string five = s.substr(0, 4) + LE32(5);
  for (int i = 0; i < 5; ++i) five += LE32(i == 1 ? 7 : 0);
  std::istringstream in(five);
  ASSERT_TRUE(p.LoadFromStream(in));
  ASSERT_EQ(p.Switches.size(), 5u);
  EXPECT_TRUE(p.Switches[1]);
  EXPECT_FALSE(p.Switches[0]);
  EXPECT_EQ(p.Flags.size(), 7u);
}

TEST(SwitchArray, CountsBeyondThePayloadAreRefused) {
  ReportRecorder rec;
  TControlledParameterSwitchesArray p(nullptr, nullptr, "Tabs", 3, true);
  for (int32_t count : {-1, 4, 0x7FFFFFFF}) {
    std::string s = "\xC6SwA" + LE32(static_cast<uint32_t>(count)) + LE32(1) + LE32(1) + LE32(0);
    std::istringstream in(s);
    EXPECT_FALSE(p.LoadFromStream(in)) << count;
    EXPECT_EQ(p.Switches.size(), 3u);
    EXPECT_EQ(in.tellg(), 0);
  }
  EXPECT_TRUE(rec.Contains("Failed to read CPSwitchesArray from Stream Tabs"));
}

TEST(SwitchArray, TextSetsExistingSwitchesOnly) {
  TControlledParameterSwitchesArray p(nullptr, nullptr, "Tabs", 12, false);
  p.SetSwitch(11, true);
  const std::string text = p.GetXML();
  EXPECT_NE(text.find("<switcharray name=\"Tabs\" numswitches=\"12\">\n<parameter0>0</parameter0>\n"),
            std::string::npos);
  TControlledParameterSwitchesArray q(nullptr, nullptr, "Tabs", 12, true);
  ASSERT_TRUE(q.SetFromXML(text));
  EXPECT_FALSE(q.Switches[1]);  // "<parameter1" is not confused with "<parameter11"
  EXPECT_TRUE(q.Switches[11]);
}

TEST(IntegerArray, CreationStreamAndText) {
  ReportRecorder rec;
  TControlledParameterIntegerArray p(nullptr, nullptr, "Ranges", 3, 2);
  EXPECT_EQ(p.Values, (TDynamicIntegerArray{0, 500, 1000}));
  int changes = 0;
  p.OnChange = [&](TControlledParameter*) { ++changes; };
  p.SetValue(1, 450);
  EXPECT_EQ(changes, 1);
  int32_t n = 0;
  const std::string s = Save(p, &n);
  EXPECT_EQ(n, 20);
  TControlledParameterIntegerArray q(nullptr, nullptr, "Ranges", 2, 2);
  std::istringstream in(s);
  ASSERT_TRUE(q.LoadFromStream(in));
  EXPECT_EQ(q.Values, (TDynamicIntegerArray{0, 450, 1000}));
  ASSERT_TRUE(
      q.SetFromXML("<integers name=\"Ranges\" count=\"2\">\n<value0>7</value0>\n<value1>8</value1>\n</integers>\n"));
  EXPECT_EQ(q.Values, (TDynamicIntegerArray{7, 8}));
  const std::string roundTrip = p.GetXML();
  ASSERT_TRUE(q.SetFromXML(roundTrip));
  EXPECT_EQ(q.Values, p.Values);
  EXPECT_FALSE(q.SetFromXML("<integers name=\"Ranges\" count=\"1\">\n<value0>7</value0>\n</integers>\n"));
  EXPECT_TRUE(rec.Contains("Error in TControlledParameterIntegerArray.SetFromXML, ElementsCount=1"));
  EXPECT_FALSE(q.SetFromXML("<integers name=\"Ranges\" count=\"2000000000\">\n</integers>\n"));
  EXPECT_EQ(q.Values.size(), 3u);
  TControlledParameterIntegerArray few(nullptr, nullptr, "Few", 1, 2);
  EXPECT_TRUE(rec.Contains("Error in TControlledParameterSingleArray, MinParameters>NumParameters"));
}

TEST(IntegerArray, TruncatedPayloadsAreRefused) {
  ReportRecorder rec;
  TControlledParameterIntegerArray p(nullptr, nullptr, "Ranges", 3, 2);
  const std::string s = Save(p);
  TControlledParameterIntegerArray q(nullptr, nullptr, "Ranges", 4, 2);
  for (size_t len = 0; len < s.size(); ++len) {
    std::istringstream in(s.substr(0, len));
    EXPECT_FALSE(q.LoadFromStream(in)) << len;
    EXPECT_EQ(q.Values.size(), 4u);
  }
}

TEST(ColorWheel, StreamAndTextRoundTrip) {
  TControlledParameterColorWheel p(nullptr, nullptr, "Lift");
  p.Point.X = 10;
  p.Point.Y = -20;
  p.Point.Brightness = 30;
  int32_t n = 0;
  const std::string s = Save(p, &n);
  EXPECT_EQ(n, 20);
  EXPECT_EQ(s, "\xC6Whl" + LE32(1) + LE32(10) + LE32(static_cast<uint32_t>(-20)) + LE32(30));
  TControlledParameterColorWheel q(nullptr, nullptr, "Lift");
  std::istringstream in(s);
  ASSERT_TRUE(q.LoadFromStream(in));
  EXPECT_EQ(q.Point.Y, -20);
  TControlledParameterColorWheel t(nullptr, nullptr, "Lift");
  ASSERT_TRUE(t.SetFromXML(p.GetXML()));
  EXPECT_EQ(t.Point.X, 10);
  EXPECT_EQ(t.Point.Brightness, 30);
  t.Point.Brightness = 5;
  ASSERT_TRUE(t.SetFromXML("<colorwheel name=\"Lift\">\n<x>1</x>\n<y>2</y>\n</colorwheel>\n"));
  EXPECT_EQ(t.Point.Brightness, 5);
  EXPECT_THROW(t.SetFromXML("<colorwheel name=\"Lift\">\n<x>1.5</x>\n</colorwheel>\n"), std::exception);
  EXPECT_EQ(t.Point.X, 1);
}

TEST(ColorWheel, NewerVersionIsReportedAndRead) {
  ReportRecorder rec;
  TCWDotPoint p;
  std::istringstream in(LE32(2) + LE32(4) + LE32(5) + LE32(6));
  ASSERT_TRUE(LoadCWDotPoint(in, p));
  EXPECT_EQ(p.Brightness, 6);
  EXPECT_TRUE(rec.Contains("Error loading TCWDotPoint, incompatible version"));
}
