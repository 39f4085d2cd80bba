/*
 * Writes chains as a binary stream and as XML text, loads them back and checks that graph and
 * settings survive, then damages both forms and checks that a refused load leaves the target
 * untouched. BuildSample makes the six-block chain that most of this rests on. Save, Layout,
 * BasicValues and Units serve as snapshots: the bytes, the links, the parameter values of the
 * Basic units and the unit objects themselves. A refusal test takes snapshots before the load,
 * then expects a false result, one report and equal snapshots.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "pipeline/ChainTestUnits.h"
#include "pipeline/LUTEffectChain.h"
#include "pipeline/ParamsTestSupport.h"
#include "pipeline/units/LUTProcessing_Basic.h"

using namespace vantorel::test;

namespace {

// Reports are compared as whole texts, so these have to match the chain's wording exactly.
const char* const kDataInvalid = "Failed to read EffectChain from stream, data invalid";
const char* const kWrongVersion = "Failed to read EffectChain from stream, wrong version";
const char* const kCorrupt = "Failed to read EffectChain from stream, data corrupt";
const char* const kXmlInvalid = "Failed to read EffectChain from XML, data invalid";

// Equal bytes before and after a load are taken to mean that nothing changed, so the tests use
// this for comparison as well as for input.
std::string Save(TLUTEffectChain& chain) {
  std::ostringstream s;
  chain.SaveToStream(s);
  return s.str();
}

bool Load(TLUTEffectChain& chain, const std::string& bytes) {
  std::istringstream s(bytes);
  return chain.LoadFromStream(s);
}

// Null for a block of another type; BasicValues uses that to skip the blocks that are not Basic.
TBasicAdjustments* Basic(const TLUTEffectChain& chain, int32_t i) {
  return dynamic_cast<TBasicAdjustments*>(chain.GetUnit(i));
}

// Input > Basic > Volume > Basic > Curves > Mask, with input 2 of the curves
// block taken from the first Basic, the two Basic units set apart, and the
// volume block active.
void BuildSample(TLUTEffectChain& chain) {
  chain.InsertEffect(0, 0);
  for (int32_t t : {1, 6, 1, 13, 17}) chain.InsertEffect(t, 999);
  // Code 204 is input 2 of block 4, the curves block. This gives the sample a link that inserting
  // the effects would not have made, so a loader that merely rebuilt the default wiring would be
  // noticed.
  chain.ChangeByUser(204, 1);
  Basic(chain, 1)->Exposure->SetValue(0.7f);
  Basic(chain, 1)->Tint->SetValue(0.3f);
  Basic(chain, 3)->Exposure->SetValue(0.2f);
  Basic(chain, 3)->Blacks->SetValue(0.6f);
  chain.ActiveBlock = 2;
}

std::vector<float> BasicValues(const TLUTEffectChain& chain) {
  std::vector<float> v;
  // The cast below takes for granted that a Basic unit's parameters are all of the single-value
  // type.
  for (int32_t i = 0; i < chain.BlockCount(); ++i)
    if (const TBasicAdjustments* b = Basic(chain, i))
      for (int32_t k = 0; k < b->Count(); ++k)
        v.push_back(static_cast<TControlledParameterSingle*>(b->Items(k))->Value);
  return v;
}

// The pointers tell whether a load kept the unit objects or replaced them by others with equal
// settings.
std::vector<TLUTProcessingUnit*> Units(const TLUTEffectChain& chain) {
  std::vector<TLUTProcessingUnit*> v;
  for (int32_t i = 0; i < chain.Count(); ++i) v.push_back(chain.GetUnit(i));
  return v;
}

TEST(EffectChainStream, RoundTripRestoresGraphAndEveryUnitsSettings) {
  TLUTEffectChain chain(nullptr, nullptr), copy(nullptr, nullptr);
  BuildSample(chain);
  std::ostringstream out;
  const int32_t sectionBytes = chain.SaveToStream(out);
  const std::string bytes = out.str();
  EXPECT_EQ(bytes.substr(0, 4), "Chai");
  EXPECT_EQ(ReadLE32(bytes, 4), 1u);
  EXPECT_EQ(ReadLE32(bytes, 8), 6u);
  // SaveToStream returns the size of the unit sections alone. Left out are 12 bytes of magic,
  // version and count, 16 for each of the 6 blocks and 4 for the output index: 112 in all.
  EXPECT_EQ(static_cast<size_t>(sectionBytes), bytes.size() - (16 + 16 * 6));

  ReportRecorder reports;
  ASSERT_TRUE(Load(copy, bytes));
  // The streamed text is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_EQ(reports.Count(), 0u) << reports.Texts().front();
  EXPECT_EQ(Layout(copy), Layout(chain));
  EXPECT_EQ(BasicValues(copy), BasicValues(chain));
  EXPECT_EQ(Basic(copy, 1)->Exposure->Value, 0.7f);
  EXPECT_EQ(Basic(copy, 3)->Exposure->Value, 0.2f);
  EXPECT_EQ(Save(copy), bytes);
  for (int32_t i = 0; i < copy.BlockCount(); ++i)
    EXPECT_EQ(copy.Blocks[static_cast<size_t>(i)].Name, chain.Blocks[static_cast<size_t>(i)].Name);
}

TEST(EffectChainStream, ReloadKeepsTheActiveBlockAndRestoresTheSettings) {
  TLUTEffectChain chain(nullptr, nullptr);
  BuildSample(chain);
  const std::string bytes = Save(chain);
  // Changes settings and a link but no block types, so the load has to bring the stream's values
  // into a matching chain.
  Basic(chain, 1)->Exposure->SetValue(0.9f);
  Basic(chain, 3)->Tint->SetValue(0.1f);
  chain.ChangeByUser(204, 2);
  ASSERT_TRUE(Load(chain, bytes));
  EXPECT_EQ(chain.ActiveBlock, 2);
  EXPECT_EQ(Save(chain), bytes);
}

// A stream whose first blocks have the chain's types keeps those units; from
// the first other type on, every block is new.
TEST(EffectChainStream, MatchingLeadingBlocksKeepTheirUnits) {
  TLUTEffectChain chain(nullptr, nullptr), other(nullptr, nullptr);
  BuildSample(chain);
  other.InsertEffect(0, 0);
  for (int32_t t : {1, 6, 7, 13}) other.InsertEffect(t, 999);
  const auto before = Units(chain);
  // A new unit might be given the address of a freed one, so equal pointers alone prove little; a
  // flag set beforehand and still present does more.
  for (TLUTProcessingUnit* u : before) u->SetIsolate(true);  // marks the old objects
  ASSERT_TRUE(Load(chain, Save(other)));
  EXPECT_EQ(Layout(chain), Layout(other));
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(chain.GetUnit(i), before[static_cast<size_t>(i)]);
    EXPECT_EQ(chain.GetUnit(i)->Isolate, 1);
  }
  // The chain has types 0, 1, 6, 1, 13, 17 and the stream 0, 1, 6, 7, 13. They part at block 3, so
  // block 4 is new as well, although both have type 13 there.
  for (int32_t i = 3; i < 5; ++i) EXPECT_EQ(chain.GetUnit(i)->Isolate, 0) << i;
  EXPECT_EQ(chain.Count(), 5);
}

// A damaged header or block table is refused before anything changes.
struct TStreamDamage {
  // Becomes the end of the test's name, so it has to be unique among the cases and made of letters
  // and digits.
  const char* Name;
  size_t Offset;  // of the 32-bit field replaced
  uint32_t Value;
  const char* Report;
};

class EffectChainStreamRefusal : public ::testing::TestWithParam<TStreamDamage> {};

TEST_P(EffectChainStreamRefusal, LeavesTheChainAsItWas) {
  TLUTEffectChain source(nullptr, nullptr), chain(nullptr, nullptr);
  BuildSample(source);
  std::string bytes = Save(source);
  // Overwrites four bytes in place, little-endian, so the length and the other offsets stay as
  // they were.
  bytes.replace(GetParam().Offset, 4, LE32(GetParam().Value));
  // The target differs from the source in length and types, so a load that went part of the way
  // would show.
  chain.InsertEffect(0, 0);
  chain.InsertEffect(1, 999);
  chain.InsertEffect(13, 999);
  chain.ActiveBlock = 1;
  const std::string before = Save(chain);
  const auto units = Units(chain);
  ReportRecorder reports;
  EXPECT_FALSE(Load(chain, bytes));
  EXPECT_EQ(reports.Texts(), std::vector<std::string>{GetParam().Report});
  EXPECT_EQ(Save(chain), before);
  EXPECT_EQ(Units(chain), units);
  EXPECT_EQ(chain.ActiveBlock, 1);
}

// Offsets in the sample's stream of 6 blocks: type of block i at 12 + 16 i,
// its links after it, the output at 108.
INSTANTIATE_TEST_SUITE_P(Fields, EffectChainStreamRefusal,
                         ::testing::Values(TStreamDamage{"Magic", 0, 0x73616843, kCorrupt},
                                           TStreamDamage{"Version2", 4, 2, kWrongVersion},
                                           TStreamDamage{"Version0", 4, 0, kWrongVersion},
                                           TStreamDamage{"NoBlocks", 8, 0, kDataInvalid},
                                           TStreamDamage{"Blocks101", 8, 101, kDataInvalid},
                                           TStreamDamage{"HugeCount", 8, 0xFFFFFFFFu, kDataInvalid},
                                           TStreamDamage{"Type18", 12 + 16 * 2, 18, kDataInvalid},
                                           TStreamDamage{"NegativeType", 12 + 16 * 2, 0xFFFFFFFFu, kDataInvalid},
                                           TStreamDamage{"Link6", 12 + 16 * 3 + 4, 6, kDataInvalid},
                                           TStreamDamage{"LinkMinus2", 12 + 16 * 4 + 8, 0xFFFFFFFEu, kDataInvalid},
                                           TStreamDamage{"Input3Beyond", 12 + 16 * 5 + 12, 100, kDataInvalid},
                                           TStreamDamage{"Output6", 108, 6, kDataInvalid},
                                           TStreamDamage{"OutputNone", 108, 0xFFFFFFFFu, kDataInvalid}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(EffectChainStream, EveryTruncationOfHeaderAndTableIsRefusedWithoutChange) {
  TLUTEffectChain source(nullptr, nullptr), chain(nullptr, nullptr);
  BuildSample(source);
  const std::string bytes = Save(source);
  BuildSample(chain);
  chain.ChangeByUser(4, 1);
  const std::string before = Save(chain);
  const auto units = Units(chain);
  // The 16 + 16 * 6 = 112 bytes hold header, block table and output index; the lengths 0 to 111
  // each cut into them.
  for (size_t len = 0; len < 16 + 16 * 6; ++len) {
    ReportRecorder reports;
    EXPECT_FALSE(Load(chain, bytes.substr(0, len))) << len;
    ASSERT_EQ(reports.Count(), 1u) << len;
    const std::string& text = reports.Texts()[0];
    // Which report comes depends on the field the cut falls in, so three texts are accepted.
    EXPECT_TRUE(text == kCorrupt || text == kWrongVersion || text == kDataInvalid) << len << ": " << text;
    EXPECT_EQ(Save(chain), before) << len;
    EXPECT_EQ(Units(chain), units) << len;
  }
}

TEST(EffectChainText, ElementRoundTrips) {
  TLUTEffectChain chain(nullptr, nullptr), copy(nullptr, nullptr);
  BuildSample(chain);
  const std::string xml = chain.GetXML();
  EXPECT_EQ(xml.substr(0, xml.find('\n')), "<tab section=\"LUTEffectChain\" blockcount=\"6\" outputblock=\"5\">");
  // Block 4 shows the rewired link as input2="1", and -1 stands for an input without a link.
  EXPECT_NE(xml.find("\n<block4 type=\"13\" input1=\"3\" input2=\"1\" input3=\"-1\"></block4>\n"), std::string::npos);
  ReportRecorder reports;
  int changes = 0;
  copy.OnChange = [&](TControlledParameter*) { ++changes; };
  copy.UpdateLock = 1;  // the rebuilt graph is announced whatever the lock
  ASSERT_TRUE(copy.SetFromXML(xml));
  // One notification for the whole load, though six blocks were created.
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(reports.Count(), 0u) << reports.Texts().front();
  EXPECT_EQ(Layout(copy), Layout(chain));
  EXPECT_EQ(BasicValues(copy), BasicValues(chain));
  EXPECT_EQ(copy.GetXML(), xml);
  EXPECT_TRUE(copy.SetFromXML(""));
  EXPECT_EQ(copy.GetXML(), xml);
}

TEST(EffectChainText, UnknownElementIsReportedAndTheRestLoads) {
  TLUTEffectChain chain(nullptr, nullptr), copy(nullptr, nullptr);
  BuildSample(chain);
  std::string xml = chain.GetXML();
  // Placed directly after the opening line, ahead of the block elements that the load still has to
  // find.
  xml.insert(xml.find('\n') + 1, "<extra note=\"x\">1</extra>\n");
  ReportRecorder reports;
  EXPECT_TRUE(copy.SetFromXML(xml));
  EXPECT_EQ(reports.Texts(), std::vector<std::string>{"<extra note=\"x\">1</extra>"});
  EXPECT_EQ(Layout(copy), Layout(chain));
  EXPECT_EQ(BasicValues(copy), BasicValues(chain));
}

// "<block1" must not take "<block10": the elements may come in any order.
TEST(EffectChainText, BlockElementsAreFoundByTheirExactNumber) {
  TLUTEffectChain chain(nullptr, nullptr), copy(nullptr, nullptr);
  chain.InsertEffect(0, 0);
  // Thirteen blocks, so that block10, block11 and block12 share the prefix of block1.
  for (int32_t t = 1; t <= 12; ++t) chain.InsertEffect(t, 999);
  chain.ChangeByUser(211, 1);
  std::istringstream lines(chain.GetXML());
  std::vector<std::string> blocks, rest;
  for (std::string line; std::getline(lines, line);) (line.rfind("<block", 0) == 0 ? blocks : rest).push_back(line);
  ASSERT_EQ(blocks.size(), 13u);
  // After reversing, block12 comes ahead of block1, and a search by bare prefix would stop at the
  // wrong element.
  std::reverse(blocks.begin(), blocks.end());
  // rest[0] is the section's opening line and has to stay first; the other lines follow the blocks
  // in their old order.
  std::string xml = rest[0] + "\n";
  for (const auto& l : blocks) xml += l + "\n";
  for (size_t i = 1; i < rest.size(); ++i) xml += rest[i] + "\n";
  ReportRecorder reports;
  ASSERT_TRUE(copy.SetFromXML(xml));
  EXPECT_EQ(reports.Count(), 0u);
  EXPECT_EQ(Layout(copy), Layout(chain));
}

// A text whose graph does not hold is refused before anything changes.
struct TTextDamage {
  const char* Name;
  std::function<void(std::string&)> Damage;
};

void Replace(std::string& s, const std::string& from, const std::string& to) {
  const size_t at = s.find(from);
  // Fails the case when the sample's text does not contain the passage; otherwise an undamaged
  // text could be tested unnoticed. The first occurrence alone is replaced.
  ASSERT_NE(at, std::string::npos) << from;
  s.replace(at, from.size(), to);
}

class EffectChainTextRefusal : public ::testing::TestWithParam<TTextDamage> {};

TEST_P(EffectChainTextRefusal, LeavesTheChainAsItWas) {
  TLUTEffectChain source(nullptr, nullptr), chain(nullptr, nullptr);
  BuildSample(source);
  std::string xml = source.GetXML();
  GetParam().Damage(xml);
  BuildSample(chain);
  chain.ChangeByUser(4, 1);
  const std::string before = Save(chain);
  const auto units = Units(chain);
  ReportRecorder reports;
  EXPECT_FALSE(chain.SetFromXML(xml));
  EXPECT_EQ(reports.Texts(), std::vector<std::string>{kXmlInvalid});
  EXPECT_EQ(Save(chain), before);
  EXPECT_EQ(Units(chain), units);
}

// Each case alters one place in the sample's text. The last block is 5, so 6 is the first index
// out of range for a link or the output, and a count of 7 asks for a block6 element that the text
// does not have.
INSTANTIATE_TEST_SUITE_P(
    Cases, EffectChainTextRefusal,
    ::testing::Values(
        TTextDamage{"NoBlocks", [](std::string& s) { Replace(s, "blockcount=\"6\"", "blockcount=\"0\""); }},
        TTextDamage{"Blocks101", [](std::string& s) { Replace(s, "blockcount=\"6\"", "blockcount=\"101\""); }},
        TTextDamage{"HugeCount", [](std::string& s) { Replace(s, "blockcount=\"6\"", "blockcount=\"99999999999\""); }},
        TTextDamage{"NoCount", [](std::string& s) { Replace(s, "blockcount=\"6\"", ""); }},
        TTextDamage{"MoreBlocksThanElements",
                    [](std::string& s) { Replace(s, "blockcount=\"6\"", "blockcount=\"7\""); }},
        TTextDamage{"OutputBeyond", [](std::string& s) { Replace(s, "outputblock=\"5\"", "outputblock=\"6\""); }},
        TTextDamage{"MissingElement", [](std::string& s) { Replace(s, "<block3 ", "<blockX "); }},
        TTextDamage{"UnclosedElement", [](std::string& s) { Replace(s, "</block5>", ""); }},
        TTextDamage{"Type18", [](std::string& s) { Replace(s, "<block2 type=\"6\"", "<block2 type=\"18\""); }},
        TTextDamage{"TypeNotANumber", [](std::string& s) { Replace(s, "<block2 type=\"6\"", "<block2 type=\"x\""); }},
        TTextDamage{
            "LinkBeyond",
            [](std::string& s) { Replace(s, "<block1 type=\"1\" input1=\"0\"", "<block1 type=\"1\" input1=\"6\""); }},
        TTextDamage{"LinkBelowNone", [](std::string& s) { Replace(s, "input2=\"1\"", "input2=\"-2\""); }},
        TTextDamage{"MissingLink", [](std::string& s) { Replace(s, "input2=\"1\"", ""); }}),
    [](const auto& info) { return std::string(info.param.Name); });

// Numbers are read leniently: the leading number counts.
TEST(EffectChainText, TrailingTextAfterANumberIsIgnored) {
  TLUTEffectChain source(nullptr, nullptr), chain(nullptr, nullptr);
  BuildSample(source);
  std::string xml = source.GetXML();
  // 6th is read as 6, and the unknown colour attribute is passed over without a report.
  Replace(xml, "<block2 type=\"6\"", "<block2 type=\"6th\" colour=\"red\"");
  ReportRecorder reports;
  EXPECT_TRUE(chain.SetFromXML(xml));
  EXPECT_EQ(reports.Count(), 0u);
  EXPECT_EQ(Layout(chain), Layout(source));
}

// The chain is a parameter of its preset: both forms nest it, with its units,
// inside the owner's section.
TEST(EffectChainText, ChainNestsInItsOwnersSection) {
  TSectionPreset preset(nullptr, nullptr, "Preset"), copy(nullptr, nullptr, "Preset");
  // Both presets get their chain before loading, so the nested section finds a parameter to load
  // into.
  auto* chain = preset.CreateParameter<TLUTEffectChain>();
  auto* copyChain = copy.CreateParameter<TLUTEffectChain>();
  BuildSample(*chain);
  ReportRecorder reports;
  ASSERT_TRUE(copy.SetFromXML(preset.GetXML()));
  EXPECT_EQ(Layout(*copyChain), Layout(*chain));
  EXPECT_EQ(BasicValues(*copyChain), BasicValues(*chain));

  // Empties the chain filled from the XML, so that the equality below has to come from the stream.
  copyChain->Clear();
  std::ostringstream out;
  preset.SaveToStream(out);
  std::istringstream in(out.str());
  ASSERT_TRUE(copy.LoadFromStream(in));
  EXPECT_EQ(Save(*copyChain), Save(*chain));
  EXPECT_EQ(reports.Count(), 0u) << reports.Texts().front();
}

}  // namespace
