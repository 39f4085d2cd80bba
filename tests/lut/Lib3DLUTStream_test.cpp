/*
 * Writes and reads the binary LUT blocks: 3DLB with three planes, the single-channel block and
 * VRBl. Blocks come either from the save methods or from the Put helpers, which lay out older or
 * invalid headers byte by byte. After each load the tests look at the result, the LUT and, where
 * blocks follow one another, the stream position. The common rule is that a refused block leaves
 * the LUT as it was, and an accepted one is consumed exactly to its end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

#include "LutTestSupport.h"
#include "lut/Lib3DLUT.h"
#include "platform/PlatformMessages.h"

namespace {

std::string Settings100() {
  std::string s(100, '\0');
  // The values wrap at 256, and index 73 gives 512, a zero byte, so settings handled as
  // zero-terminated text would be cut short.
  for (int i = 0; i < 100; ++i) s[i] = char(i * 7 + 1);
  return s;
}

std::string SaveBlock(T3DLut& lut, bool storeSettings) {
  std::stringstream out;
  lut.SaveToStream(out, storeSettings);
  return out.str();
}

void PutI32(std::string& s, int32_t v) {
  // Lowest byte first: 20 becomes 14 00 00 00 in hexadecimal. The unsigned cast keeps the shift
  // well defined for negative numbers.
  for (int k = 0; k < 4; ++k) s.push_back(char((uint32_t(v) >> (8 * k)) & 0xFF));
}
void PutF32(std::string& s, float v) {
  uint32_t u;
  // Copies the bits instead of converting the number, so 0.5 is stored as 0x3F000000.
  std::memcpy(&u, &v, 4);
  PutI32(s, int32_t(u));
}

// Compares bits, not values, so 0 and -0 count as different. Two LUTs without planes are not the
// same here, because a missing R gives false.
bool SamePlanes(const T3DLut& a, const T3DLut& b) {
  if (a.NodeCount != b.NodeCount || !a.R || !b.R) return false;
  return std::memcmp(a.R.get(), b.R.get(), size_t(a.NodeCount) * 4) == 0 &&
         std::memcmp(a.G.get(), b.G.get(), size_t(a.NodeCount) * 4) == 0 &&
         std::memcmp(a.B.get(), b.B.get(), size_t(a.NodeCount) * 4) == 0;
}

class Block3DLB : public ::testing::Test {
protected:
  void SetUp() override {
    luttest::MakeTwisted(Source, 33);
    Source.Name = "Grade \xC3\xA9t\xC3\xA9";
    Source.Settings = std::make_unique<std::stringstream>(Settings100());
    // Saved last, since the block has to contain the name and the settings assigned above.
    Bytes = SaveBlock(Source, true);
  }
  T3DLut Source;
  std::string Bytes;
};

TEST_F(Block3DLB, RoundTripsByteExactWithSettings) {
  // Seven 4-byte header fields, the name length, 9 UTF-16 units for the name, three floats for
  // each of the 35937 nodes, then the LPRS tag with its length and the 100 settings bytes: 431402
  // in all.
  EXPECT_EQ(Bytes.size(), size_t(4 * 7 + 4 + 2 * 9 + 33 * 33 * 33 * 12 + 8 + 100));
  T3DLut back;
  int notified = 0;
  back.OnChange = [&](TLut&) { ++notified; };
  std::stringstream in(Bytes);
  bool changed = false;
  ASSERT_TRUE(back.LoadFromStream(in, changed));
  EXPECT_TRUE(changed);
  // One load gives one notification, although three planes, the name and the settings are
  // replaced.
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(in.tellg(), std::streampos(Bytes.size()));
  EXPECT_TRUE(SamePlanes(back, Source));
  EXPECT_EQ(back.Name, Source.Name);
  ASSERT_TRUE(back.Settings);
  EXPECT_EQ(back.Settings->str(), Settings100());
  EXPECT_EQ(SaveBlock(back, true), Bytes);

  // Reading the same block again: unchanged; altering plane B only: changed.
  std::stringstream again(Bytes);
  ASSERT_TRUE(back.LoadFromStream(again, changed));
  // The flag was true from the first load, so the reader has to clear it itself.
  EXPECT_FALSE(changed);
  back.B[100] += 0.25f;
  std::stringstream third(Bytes);
  ASSERT_TRUE(back.LoadFromStream(third, changed));
  EXPECT_TRUE(changed);
}

// Whether a read changed the LUT is a matter of size and bits: a smaller
// block whose nodes equal the first nodes of the larger LUT is a change, and
// an empty block read over an empty LUT is none.
TEST_F(Block3DLB, ChangedFollowsSizeAndBits) {
  T3DLut small;
  small.SetSize(2);
  for (int32_t i = 0; i < 8; ++i) {
    small.R[i] = Source.R[i];
    small.G[i] = Source.G[i];
    small.B[i] = Source.B[i];
  }
  T3DLut target;
  bool changed = false;
  std::stringstream big(Bytes);
  ASSERT_TRUE(target.LoadFromStream(big, changed));
  std::stringstream smaller(SaveBlock(small, false));
  ASSERT_TRUE(target.LoadFromStream(smaller, changed));
  EXPECT_TRUE(changed);
  EXPECT_EQ(target.NLRH, 2);

  T3DLut none, empty;
  const std::string emptyBlock = SaveBlock(none, false);
  std::stringstream first(emptyBlock);
  ASSERT_TRUE(empty.LoadFromStream(first, changed));
  // Loading the small block left the flag true, so this also shows that it is cleared.
  EXPECT_FALSE(changed);
  std::stringstream over(emptyBlock);
  ASSERT_TRUE(target.LoadFromStream(over, changed));
  EXPECT_TRUE(changed);
  EXPECT_FALSE(target.R);
}

TEST_F(Block3DLB, WithoutSettingsWritesEmptyLPRS) {
  const std::string bytes = SaveBlock(Source, false);
  // The tag and a length are still written; only the 100 bytes themselves are left out.
  EXPECT_EQ(bytes.size(), Bytes.size() - 100);
  EXPECT_EQ(bytes.substr(bytes.size() - 8, 4), "LPRS");
  T3DLut back;
  std::stringstream in(bytes);
  bool changed;
  ASSERT_TRUE(back.LoadFromStream(in, changed));
  EXPECT_FALSE(back.Settings);
}

// Every truncation of the block is refused and leaves the current LUT as it
// was, and the stream at the block's start.
TEST_F(Block3DLB, EveryTruncationIsRefusedWithoutChangingTheLut) {
  ScopedRecordingSink sink;
  T3DLut current;
  luttest::MakeIdentity(current, 5);
  current.Name = "keep";
  current.Settings = std::make_unique<std::stringstream>(std::string("old"));
  T3DLut reference;
  luttest::MakeIdentity(reference, 5);
  // The lengths run from nothing up to one byte short of the whole, so cuts inside the header, the
  // name, the planes and the LPRS tail all occur.
  for (size_t len = 0; len < Bytes.size(); ++len) {
    luttest::TViewStream in(Bytes, len);
    bool changed = true;
    ASSERT_FALSE(current.LoadFromStream(in, changed)) << len;
    ASSERT_TRUE(SamePlanes(current, reference)) << len;
    ASSERT_EQ(current.Name, "keep");
    ASSERT_EQ(current.Settings->str(), "old");
    ASSERT_EQ(in.tellg(), std::streampos(0)) << len;
  }
  // Exactly one message for each refused load, the one of length 0 included.
  EXPECT_EQ(sink->Count(), Bytes.size());
}

TEST_F(Block3DLB, HostileHeadersAreRefused) {
  ScopedRecordingSink sink;
  struct Case {
    const char* What;
    int32_t NumLevels, Version, NR, NG, NB;
  } cases[] = {
      {"huge levels", 100000, 3, 100000, 100000, 100000},
      {"one level", 1, 3, 1, 1, 1},
      {"negative axis", 0, 3, -5, 10, 10},
      {"levels disagree", 17, 3, 33, 33, 33},
      {"unknown version", 33, 9, 33, 33, 33},
  };
  for (const auto& c : cases) {
    std::string s = "3DLB";
    PutI32(s, 20);
    PutI32(s, c.NumLevels);
    PutI32(s, c.Version);
    PutI32(s, c.NR);
    PutI32(s, c.NG);
    PutI32(s, c.NB);
    PutI32(s, 0);
    // Filler behind the header. The one-level case needs just 12 bytes of nodes, so it is not
    // refused for being cut short.
    s.append(4096, '\0');
    T3DLut lut;
    luttest::MakeIdentity(lut, 3);
    std::stringstream in(s);
    bool changed;
    EXPECT_FALSE(lut.LoadFromStream(in, changed)) << c.What;
    EXPECT_EQ(lut.NumLevels, 3) << c.What;
    // The text is the same for all five headers, so it does not tell which check refused the
    // block.
    EXPECT_EQ(sink->Texts().back(), "Exception in T3DLut.LoadFromStream 1") << c.What;
  }
}

TEST(Block3DLBVersions, VersionOneLeavesTheFollowingBytes) {
  const int n = 3;
  std::string s = "3DLB";
  // For 3 levels this is 27 * 12 + 4 = 328. This header has neither a version nor axis sizes: the
  // level count is followed directly by the name length.
  PutI32(s, n * n * n * 12 + 4);
  PutI32(s, n);
  PutI32(s, 4);  // name of 4 units
  for (char16_t c : std::u16string(u"old1")) {
    s.push_back(char(c & 0xFF));
    s.push_back(char(c >> 8));
  }
  // The three channels are stored node by node, not plane by plane, so the last float of the block
  // is blue of node 26.
  for (int i = 0; i < n * n * n; ++i) {
    PutF32(s, i * 0.01f);
    PutF32(s, i * 0.02f);
    PutF32(s, i * 0.03f);
  }
  const size_t blockEnd = s.size();
  // Looks like a settings tag, but a version-one block ends with its nodes, so the reader must
  // neither consume it nor create settings.
  s += "LPRSxxxx";  // belongs to whatever follows
  T3DLut lut;
  std::stringstream in(s);
  bool changed;
  ASSERT_TRUE(lut.LoadFromStream(in, changed));
  EXPECT_EQ(in.tellg(), std::streampos(blockEnd));
  EXPECT_EQ(lut.NumLevels, 3);
  EXPECT_EQ(lut.Name, "old1");
  EXPECT_EQ(lut.B[26], 26 * 0.03f);
  EXPECT_FALSE(lut.Settings);
}

TEST(Block3DLBVersions, VersionTwoWithoutSettingsTagStopsBeforeNextBlock) {
  const int n = 2;
  std::string s = "3DLB";
  PutI32(s, 0);
  PutI32(s, n);
  PutI32(s, 2);
  PutI32(s, 0);  // empty name
  for (int i = 0; i < 8 * 3; ++i) PutF32(s, 0.5f);
  const size_t blockEnd = s.size();
  // Where the settings tag could stand, another block begins. A reader that looks ahead for LPRS
  // has to return to this point, or the next load would start in the middle.
  s += "3DLA";
  s.append(16, '\0');
  T3DLut lut;
  std::stringstream in(s);
  bool changed;
  ASSERT_TRUE(lut.LoadFromStream(in, changed));
  EXPECT_EQ(in.tellg(), std::streampos(blockEnd));
  EXPECT_EQ(lut.G[7], 0.5f);
}

TEST(Block3DLBVersions, WrongMagicKeepsLutAndPosition) {
  ScopedRecordingSink sink;
  T3DLut mask, lut;
  ASSERT_TRUE(mask.SetSize3(4, 3, 2));
  std::stringstream block;
  mask.SaveToStreamSingleChannel(block);
  luttest::MakeIdentity(lut, 4);
  bool changed = false;
  EXPECT_FALSE(lut.LoadFromStream(block, changed));
  EXPECT_EQ(sink->Texts().back(), "Error loading T3DLUT from stream!");
  // Back at the start, the stream can be offered to the reader for the other kind of block.
  EXPECT_EQ(block.tellg(), std::streampos(0));
  EXPECT_EQ(lut.NumLevels, 4);
}

TEST(Block3DLBVersions, EmptyLutRoundTrips) {
  T3DLut empty, back;
  luttest::MakeIdentity(back, 3);
  std::stringstream s;
  empty.SaveToStream(s, true);
  bool changed;
  ASSERT_TRUE(back.LoadFromStream(s, changed));
  // Loading an empty block succeeds and removes the planes the LUT had before.
  EXPECT_FALSE(back.R);
  EXPECT_EQ(back.NumLevels, 0);
}

TEST(Block3DLA, AllZeroFreeShapeMaskIsCompact) {
  T3DLut mask;
  ASSERT_TRUE(mask.SetSize3(144, 10, 16));
  mask.Name = "m";
  std::stringstream s;
  mask.SaveToStreamSingleChannel(s);
  // 38 bytes in all, where the 144 * 10 * 16 = 23040 nodes would take 92160 bytes as floats. The
  // reader has to supply the zeros itself, which the loop below checks.
  EXPECT_EQ(s.str().size(), size_t(4 * 7 + 4 + 2 + 4));
  T3DLut back;
  luttest::MakeIdentity(back, 5);
  bool changed = false;
  ASSERT_TRUE(back.LoadFromStreamSingleChannel(s, changed));
  EXPECT_TRUE(changed);
  EXPECT_EQ(back.NumLevels, 0);
  EXPECT_EQ(back.HueWraps, 1);
  EXPECT_EQ(back.NLRH, 144);
  for (int i = 0; i < back.NodeCount; ++i) ASSERT_EQ(back.R[i], 0.0f);
  EXPECT_EQ(back.Name, "m");
}

TEST(Block3DLA, PlaneRoundTripsAndKeepOnLoadSkips) {
  T3DLut mask;
  ASSERT_TRUE(mask.SetSize3(6, 4, 3));
  // Multiples of 1/8 are exact in binary, and the nonzero values force the plane to be written
  // out.
  for (int i = 0; i < mask.NodeCount; ++i) mask.R[i] = i * 0.125f;
  std::stringstream s;
  mask.SaveToStreamSingleChannel(s);
  T3DLut zero;
  ASSERT_TRUE(zero.SetSize3(6, 4, 3));
  zero.SaveToStreamSingleChannel(s);
  s << "tail";

  T3DLut back;
  bool changed;
  ASSERT_TRUE(back.LoadFromStreamSingleChannel(s, changed));
  for (int i = 0; i < mask.NodeCount; ++i) ASSERT_EQ(back.R[i], mask.R[i]);

  T3DLut kept;
  luttest::MakeIdentity(kept, 3);
  // With KeepOnLoad set, a load reports success and moves past the block but takes over neither
  // size nor name.
  kept.KeepOnLoad = 1;
  kept.Name = "kept";
  s.seekg(0);
  // Skips a block with a written plane and then a compact one. Reading "tail" afterwards proves
  // that both were passed to the exact byte.
  ASSERT_TRUE(kept.LoadFromStreamSingleChannel(s, changed));
  ASSERT_TRUE(kept.LoadFromStreamSingleChannel(s, changed));
  EXPECT_EQ(kept.NumLevels, 3);
  EXPECT_EQ(kept.Name, "kept");
  std::string rest;
  s >> rest;
  EXPECT_EQ(rest, "tail");
}

TEST(Block3DLA, TruncationsRefused) {
  ScopedRecordingSink sink;
  T3DLut mask;
  ASSERT_TRUE(mask.SetSize(5));
  // One nonzero node makes the block carry its full plane of 125 floats, so the cuts also fall
  // inside node data.
  mask.R[3] = 1;
  std::stringstream s;
  mask.SaveToStreamSingleChannel(s);
  const std::string bytes = s.str();
  for (size_t len = 0; len < bytes.size(); ++len) {
    T3DLut lut;
    luttest::MakeIdentity(lut, 3);
    std::stringstream in(bytes.substr(0, len));
    bool changed;
    ASSERT_FALSE(lut.LoadFromStreamSingleChannel(in, changed)) << len;
    ASSERT_EQ(lut.NumLevels, 3);
  }
}

std::string VRBlBlock(int32_t version, bool wide, int32_t n, int sample) {
  std::string s = "VRBl";
  PutI32(s, version);
  PutI32(s, wide ? 1 : 0);
  PutI32(s, n);
  PutI32(s, n);
  PutI32(s, n);
  // A fixed field of 64 bytes: the first holds the length 3, the text follows and zeros fill the
  // rest.
  std::string name(64, '\0');
  name[0] = 3;
  name.replace(1, 3, "abc");
  s += name;
  for (int i = 0; i < n * n * n * 3; ++i) {
    if (wide) {
      s.push_back(char(sample & 0xFF));
      s.push_back(char(sample >> 8));
    } else {
      s.push_back(char(sample));
    }
  }
  return s;
}

TEST(BlockVRBl, FullScaleSamplesGiveOne) {
  struct Case {
    bool Wide;
    int Sample;
  } cases[] = {{true, 65535}, {false, 255}};
  // The divisor has to be the largest sample, 65535 or 255; with 65536 or 256 the result would
  // stay just below 1.
  for (const auto& c : cases) {
    T3DLut lut;
    std::stringstream in(VRBlBlock(1, c.Wide, 4, c.Sample));
    ASSERT_TRUE(lut.LoadFromLCBStream(in));
    EXPECT_EQ(lut.NumLevels, 4);
    EXPECT_EQ(lut.HueWraps, 1);
    EXPECT_EQ(lut.Name, "abc");
    for (int i = 0; i < lut.NodeCount; ++i) ASSERT_EQ(lut.G[i], 1.0f);
  }
}

TEST(BlockVRBl, NewerVersionAndBadInputsRefused) {
  ScopedRecordingSink sink;
  T3DLut lut;
  luttest::MakeIdentity(lut, 3);
  std::stringstream v2(VRBlBlock(2, true, 4, 1));
  EXPECT_FALSE(lut.LoadFromLCBStream(v2));
  EXPECT_EQ(sink->Texts().back(), "This file was created with a newer version of the software. Please update.");
  const std::string good = VRBlBlock(0, false, 4, 9);
  // The same LUT goes through every cut, so the check for 3 levels at the end covers all of them.
  for (size_t len = 0; len < good.size(); ++len) {
    std::stringstream in(good.substr(0, len));
    ASSERT_FALSE(lut.LoadFromLCBStream(in));
  }
  std::string unequal = VRBlBlock(0, false, 4, 9);
  // The tag, version, width flag and first two axes fill bytes 0 to 19, so this changes the lowest
  // byte of the third axis and makes the block 4 x 4 x 5.
  unequal[20] = 5;  // NLBL 5
  std::stringstream in(unequal);
  EXPECT_FALSE(lut.LoadFromLCBStream(in));
  EXPECT_EQ(lut.NumLevels, 3);
  EXPECT_EQ(sink->Count(), 1u);  // only the version refusal speaks
}

}  // namespace
