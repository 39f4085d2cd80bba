#include "pipeline/ControlledParameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

#include "ParamsTestSupport.h"
#include "support/TestSupport.h"

using vantorel::test::LE32;
using vantorel::test::LEFloat;
using vantorel::test::ReadLE32;
using vantorel::test::ReportRecorder;

namespace {

// A unit-like section: two values and a nested section with one more.
class TTestUnit : public TSectionPreset {
public:
  TTestUnit(TSectionPreset* owner, TParameterList* list, const std::string& name) : TSectionPreset(owner, list, name) {
    Exposure = CreateParameter<TControlledParameterSingle>("Exposure", 0.5f);
    Mode = CreateParameter<TControlledParameterInteger>("Mode", 3);
    Inner = CreateParameter<TSectionPreset>("Inner");
    Gain = Inner->CreateParameter<TControlledParameterSingle>("Gain", 1.0f);
  }
  TControlledParameterSingle* Exposure;
  TControlledParameterInteger* Mode;
  TSectionPreset* Inner;
  TControlledParameterSingle* Gain;
};

std::string Save(TControlledParameter& p) {
  std::ostringstream s;
  p.SaveToStream(s);
  return s.str();
}

std::string Item(const std::string& name, const std::string& payload) {
  return LE32(ParameterNameHash(name)) + LE32(static_cast<uint32_t>(payload.size())) + payload;
}

std::string SecHeader(uint32_t count) { return "^Sec" + LE32(0) + LE32(count); }

std::string FloatPayload(float v) {
  return "\xC6"
         "flt" +
         LEFloat(v);
}
std::string IntPayload(int32_t v) {
  return "\xC6"
         "int" +
         LE32(static_cast<uint32_t>(v));
}

}  // namespace

TEST(ParameterNameHash, Examples) {
  EXPECT_EQ(ParameterNameHash(""), 0u);
  EXPECT_EQ(ParameterNameHash("abc"), 0x08460060u);
  EXPECT_EQ(ParameterNameHash("Exposure"), 0x25A0C98Eu);
}

TEST(ControlledParameter, ConstructionRegistersAndCutsShortName) {
  TSectionPreset s(nullptr, nullptr, "S");
  auto* p = s.CreateParameter<TControlledParameterSingle>("AVeryLongParameterName", 0.25f);
  EXPECT_EQ(p->ShortName, "AVeryLongParame");
  EXPECT_EQ(p->List, s.Parameters());
  EXPECT_EQ(p->Owner, &s);
  EXPECT_EQ(p->Value, 0.25f);
  EXPECT_EQ(p->Default, 0.25f);
  EXPECT_EQ(s.Count(), 1);
  EXPECT_EQ(s.SectionName, "S");
  delete p;  // leaves the list on its way
  EXPECT_EQ(s.Count(), 0);
  ReportRecorder reports;
  TControlledParameterInteger loose(nullptr, nullptr, "Loose", 1);
  s.Parameters()->UnregisterParameter(&loose);
  EXPECT_TRUE(reports.Contains("TParameterList.UnregisterParameter failed to find Loose"));
}

TEST(ControlledParameter, SectionFreesItsParametersLastFirst) {
  static std::vector<std::string> freed;
  struct Counted : TControlledParameterInteger {
    Counted(TSectionPreset* o, TParameterList* l, const std::string& n) : TControlledParameterInteger(o, l, n, 0) {}
    ~Counted() override { freed.push_back(Name); }
  };
  freed.clear();
  {
    TSectionPreset s(nullptr, nullptr, "S");
    s.CreateParameter<Counted>("a");
    auto* inner = s.CreateParameter<TSectionPreset>("inner");
    inner->CreateParameter<Counted>("b");
    s.CreateParameter<Counted>("c");
  }
  EXPECT_EQ(freed, (std::vector<std::string>{"c", "b", "a"}));
}

// ---------------------------------------------------------------------------
// Change notification

TEST(ControlledParameterChange, OrderAndNoRepeatForEqualOrNaN) {
  TSectionPreset s(nullptr, nullptr, "S");
  auto* p = s.CreateParameter<TControlledParameterSingle>("V", 0.5f);
  std::vector<std::string> calls;
  p->OnChange = [&](TControlledParameter* sender) {
    EXPECT_EQ(sender, p);
    calls.push_back("change");
  };
  s.OnOwnerChange = [&](TControlledParameter* sender) {
    EXPECT_EQ(sender, &s);
    calls.push_back("owner");
  };
  p->SetValue(0.5f);
  p->SetValue(NAN);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(p->Value, 0.5f);
  p->SetValue(0.75f);
  EXPECT_EQ(calls, (std::vector<std::string>{"change", "owner"}));
  EXPECT_EQ(p->ChangeDepth, 0);
}

TEST(ControlledParameterChange, HandlerWritingBackDoesNotNotifyAgain) {
  TSectionPreset s(nullptr, nullptr, "S");
  auto* p = s.CreateParameter<TControlledParameterInteger>("I", 0);
  int changes = 0, owners = 0;
  p->OnChange = [&](TControlledParameter*) {
    ++changes;
    p->SetValue(42);
  };
  s.OnOwnerChange = [&](TControlledParameter*) { ++owners; };
  p->SetValue(7);
  EXPECT_EQ(p->Value, 42);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(owners, 1);
  EXPECT_TRUE(p->GetBoolean());
  p->OnChange = nullptr;
  p->SetBoolean(false);
  EXPECT_EQ(p->Value, 0);
}

TEST(ControlledParameterChange, SetParametersOwnerChangeReachesEveryParameter) {
  TTestUnit u(nullptr, nullptr, "U");
  int calls = 0;
  u.SetParametersOwnerChange([&](TControlledParameter*) { ++calls; });
  for (int i = 0; i < u.Count(); ++i) EXPECT_TRUE(static_cast<bool>(u.Items(i)->OnOwnerChange));
  EXPECT_FALSE(static_cast<bool>(u.Gain->OnOwnerChange));  // the nested section's own items are not touched
}

// ---------------------------------------------------------------------------
// "^Sec" block

TEST(SectionStream, EmptySectionAndOneFloatHaveTheExactBytes) {
  TSectionPreset empty(nullptr, nullptr, "E");
  std::ostringstream s;
  EXPECT_EQ(empty.SaveToStream(s), 12);
  EXPECT_EQ(s.str(), std::string("^Sec") + std::string(8, '\0'));

  TSectionPreset one(nullptr, nullptr, "One");
  one.CreateParameter<TControlledParameterSingle>("Exposure", 0.5f);
  std::ostringstream t;
  EXPECT_EQ(one.SaveToStream(t), 28);
  const std::string bytes = t.str();
  ASSERT_EQ(bytes.size(), 28u);
  EXPECT_EQ(bytes.substr(0, 12), SecHeader(1));
  EXPECT_EQ(ReadLE32(bytes, 12), 0x25A0C98Eu);
  EXPECT_EQ(ReadLE32(bytes, 16), 8u);
  EXPECT_EQ(bytes.substr(20), std::string("\xC6\x66\x6C\x74\x00\x00\x00\x3F", 8));
}

TEST(SectionStream, NestedSectionItemSizeIsTheInnerBlock) {
  TTestUnit u(nullptr, nullptr, "U");
  const std::string bytes = Save(u);
  // Exposure (8+8), Mode (8+8), then Inner: hash, size, inner block of 12+16.
  ASSERT_EQ(bytes.size(), 12u + 16 + 16 + 8 + 28);
  EXPECT_EQ(ReadLE32(bytes, 44), ParameterNameHash("Inner"));
  EXPECT_EQ(ReadLE32(bytes, 48), 28u);
  EXPECT_EQ(bytes.substr(52, 4), "^Sec");
}

TEST(SectionStream, EveryKindRoundTrips) {
  TTestUnit a(nullptr, nullptr, "U");
  a.Exposure->SetValue(0.123f);
  a.Mode->SetValue(-17);
  a.Gain->SetValue(2.5f);
  const std::string bytes = Save(a);
  TTestUnit b(nullptr, nullptr, "U");
  std::istringstream in(bytes + "NEXT");
  ASSERT_TRUE(b.LoadFromStream(in));
  EXPECT_EQ(b.Exposure->Value, 0.123f);
  EXPECT_EQ(b.Mode->Value, -17);
  EXPECT_EQ(b.Gain->Value, 2.5f);
  EXPECT_EQ(static_cast<size_t>(in.tellg()), bytes.size());
  EXPECT_EQ(Save(b), bytes);
}

TEST(SectionStream, UnknownItemAndMissingItemLoadTheRest) {
  ReportRecorder reports;
  const std::string block = SecHeader(3) + Item("Exposure", FloatPayload(0.9f)) +
                            Item("NoSuchThing", FloatPayload(0.1f) + "morebytes") + Item("Mode", IntPayload(11));
  TTestUnit u(nullptr, nullptr, "U");
  u.Gain->SetValue(4.0f);
  std::istringstream in(block + "NEXT");
  EXPECT_TRUE(u.LoadFromStream(in));
  EXPECT_EQ(u.Exposure->Value, 0.9f);
  EXPECT_EQ(u.Mode->Value, 11);
  EXPECT_EQ(u.Gain->Value, 4.0f);  // not in the block: kept
  EXPECT_TRUE(reports.Contains("Section missing! 1 U after Exposure"));
  EXPECT_EQ(static_cast<size_t>(in.tellg()), block.size());
}

TEST(SectionStream, WrongValueTagFailsAndTheReaderStaysOnItems) {
  ReportRecorder reports;
  // Mode carries a float tag; Exposure before it loads, Gain after it does not.
  const std::string block = SecHeader(2) + Item("Exposure", FloatPayload(0.2f)) + Item("Mode", FloatPayload(1.0f));
  TTestUnit u(nullptr, nullptr, "U");
  std::istringstream in(block + "NEXT");
  EXPECT_FALSE(u.LoadFromStream(in));
  EXPECT_EQ(u.Exposure->Value, 0.2f);
  EXPECT_EQ(u.Mode->Value, 3);
  EXPECT_TRUE(reports.Contains("Failed to read CPInteger from Stream Mode"));
  EXPECT_TRUE(reports.Contains("Error in TSectionPreset loading, Failed to read Mode"));
  std::string next(4, '\0');
  in.read(next.data(), 4);
  EXPECT_EQ(next, "NEXT");

  // An item that holds more bytes than its value: the next item still starts right.
  const std::string padded = SecHeader(2) + Item("Exposure", FloatPayload(0.3f) + "xxxx") + Item("Mode", IntPayload(5));
  std::istringstream in2(padded);
  EXPECT_TRUE(u.LoadFromStream(in2));
  EXPECT_EQ(u.Exposure->Value, 0.3f);
  EXPECT_EQ(u.Mode->Value, 5);
}

TEST(SectionStream, NotASectionBlockReportsThePosition) {
  ReportRecorder reports;
  TTestUnit u(nullptr, nullptr, "U");
  std::istringstream in("^SeX" + LE32(0) + LE32(0));
  EXPECT_FALSE(u.LoadFromStream(in));
  EXPECT_TRUE(reports.Contains("Error in TSectionPreset.LoadFromStream, data corrupt at position 4 while reading U"));
  EXPECT_EQ(in.tellg(), 4);
}

TEST(SectionStream, EveryTruncationIsRefusedWithoutChange) {
  ReportRecorder reports;
  TTestUnit a(nullptr, nullptr, "U");
  a.Exposure->SetValue(0.9f);
  a.Mode->SetValue(99);
  a.Gain->SetValue(7.0f);
  const std::string full = Save(a);
  for (size_t len = 0; len < full.size(); ++len) {
    TTestUnit b(nullptr, nullptr, "U");
    int notified = 0;
    b.SetParametersOwnerChange([&](TControlledParameter*) { ++notified; });
    b.Exposure->OnChange = [&](TControlledParameter*) { ++notified; };
    std::istringstream in(full.substr(0, len));
    EXPECT_FALSE(b.LoadFromStream(in)) << len;
    EXPECT_EQ(b.Exposure->Value, 0.5f) << len;
    EXPECT_EQ(b.Mode->Value, 3) << len;
    EXPECT_EQ(b.Gain->Value, 1.0f) << len;
    EXPECT_EQ(notified, 0) << len;
    EXPECT_EQ(in.tellg(), 0) << len;
  }
}

TEST(SectionStream, DuplicateHashesReportAndTakeTheLater) {
  ReportRecorder reports;
  TSectionPreset s(nullptr, nullptr, "S");
  s.CreateParameter<TControlledParameterSingle>("Twin", 0.0f);
  s.CreateParameter<TControlledParameterSingle>("Twin", 0.0f);
  EXPECT_EQ(s.FindParameterByNameHash(ParameterNameHash("Twin")), 1);
  EXPECT_TRUE(reports.Contains("TSectionPreset.FindParameterByNameHash error - duplicate hashes found"));
  EXPECT_EQ(s.FindParameterByNameHash(12345), -1);
}

TEST(SectionStream, ScalarKindsAloneCheckTheirTag) {
  ReportRecorder reports;
  TControlledParameterSingle f(nullptr, nullptr, "F", 0.5f);
  f.SetIsolate(true);  // the scalar kinds load whatever Isolate says
  std::istringstream good(FloatPayload(0.25f));
  EXPECT_TRUE(f.LoadFromStream(good));
  EXPECT_EQ(f.Value, 0.25f);
  std::istringstream wrong(IntPayload(1));
  EXPECT_FALSE(f.LoadFromStream(wrong));
  EXPECT_EQ(f.Value, 0.25f);
  EXPECT_TRUE(reports.Contains("Failed to read CPFloat from Stream F"));
  std::istringstream cut(FloatPayload(0.75f).substr(0, 6));
  EXPECT_FALSE(f.LoadFromStream(cut));
  EXPECT_EQ(f.Value, 0.25f);
}

TEST(SectionStream, BaseKindReportsAbstractCalls) {
  ReportRecorder reports;
  struct Bare : TControlledParameter {
    using TControlledParameter::TControlledParameter;
    std::string GetXML() const override { return {}; }
    bool SetFromXML(const std::string&) override { return true; }
    bool HoldsValue(const TParameterValue&) const override { return false; }
    TParameterValue CaptureValue(const TParameterValue*) const override { return {}; }
    void ApplyValue(const TParameterValue&) override {}
  } bare(nullptr, nullptr, "Bare");
  std::ostringstream out;
  EXPECT_EQ(bare.SaveToStream(out), 0);
  std::istringstream in("x");
  EXPECT_FALSE(bare.LoadFromStream(in));
  EXPECT_TRUE(reports.Contains("Abstract TControlledParameter.SaveToStream call, ClassName=TControlledParameter"));
  EXPECT_TRUE(reports.Contains("Abstract TControlledParameter.LoadFromStream Bare"));
}

// ---------------------------------------------------------------------------
// Text form

TEST(SectionText, BasicExposureGivesThreeLinesAndReadsBack) {
  TSectionPreset basic(nullptr, nullptr, "Basic");
  auto* e = basic.CreateParameter<TControlledParameterSingle>("Exposure", 0.5f);
  const std::string xml = basic.GetXML();
  EXPECT_EQ(xml, "<tab section=\"Basic\">\n<Exposure>0.500000</Exposure>\n</tab>\n");
  e->SetValue(0.1f);
  ReportRecorder reports;
  EXPECT_TRUE(basic.SetFromXML(xml));
  EXPECT_EQ(e->Value, 0.5f);
  EXPECT_EQ(reports.Count(), 0u);
}

TEST(SectionText, NestedSectionsRoundTrip) {
  TTestUnit a(nullptr, nullptr, "U");
  a.Exposure->SetValue(0.25f);
  a.Mode->SetValue(-4);
  a.Gain->SetValue(1.75f);
  TTestUnit b(nullptr, nullptr, "U");
  ReportRecorder reports;
  EXPECT_TRUE(b.SetFromXML(a.GetXML()));
  EXPECT_EQ(b.Exposure->Value, 0.25f);
  EXPECT_EQ(b.Mode->Value, -4);
  EXPECT_EQ(b.Gain->Value, 1.75f);
  EXPECT_EQ(reports.Count(), 0u);
}

TEST(SectionText, MissingElementKeepsTheValueAndStrayElementIsReported) {
  TTestUnit u(nullptr, nullptr, "U");
  u.Exposure->SetValue(0.8f);
  ReportRecorder reports;
  const std::string older = "<tab section=\"U\">\n<Mode>9</Mode>\n<Unknown>1</Unknown>\n</tab>\n";
  EXPECT_TRUE(u.SetFromXML(older));
  EXPECT_EQ(u.Exposure->Value, 0.8f);  // an older preset without the element: unchanged
  EXPECT_EQ(u.Mode->Value, 9);
  EXPECT_EQ(u.Gain->Value, 1.0f);
  EXPECT_TRUE(reports.Contains("<Unknown>1</Unknown>"));
  EXPECT_TRUE(u.SetFromXML(""));
}

TEST(SectionText, SetFromXMLFiresOnChangeEvenWhenUnchanged) {
  TControlledParameterSingle p(nullptr, nullptr, "P", 0.5f);
  int calls = 0;
  p.OnChange = [&](TControlledParameter*) { ++calls; };
  EXPECT_TRUE(p.SetFromXML("<P>0.500000</P>"));
  EXPECT_EQ(calls, 1);
}

TEST(SectionText, GetXMLPartLeadsToTheTarget) {
  TSectionPreset preset(nullptr, nullptr, "Preset");
  auto* chain = preset.CreateParameter<TSectionPreset>("Chain");
  preset.CreateParameter<TControlledParameterInteger>("Version", 2);
  auto* unit = chain->CreateParameter<TTestUnit>("Unit1");
  chain->CreateParameter<TTestUnit>("Unit2");
  const std::string part = preset.GetXMLPart(unit);
  EXPECT_EQ(part, "<tab section=\"Preset\">\n<tab section=\"Chain\">\n" + unit->GetXML() + "</tab>\n</tab>\n");
}

TEST(SectionText, LoadFromFileReadsTheText) {
  vantorel::test::TempDir dir;
  TSectionPreset basic(nullptr, nullptr, "Basic");
  auto* e = basic.CreateParameter<TControlledParameterSingle>("Exposure", 0.5f);
  vantorel::test::WriteFileBytes(dir / "p.lux", "<tab section=\"Basic\">\n<Exposure>0.625000</Exposure>\n</tab>\n");
  EXPECT_TRUE(basic.LoadFromFile(dir / "p.lux"));
  EXPECT_EQ(e->Value, 0.625f);
  EXPECT_FALSE(basic.LoadFromFile(dir / "missing.lux"));
}
