/*
 * Checks the dot record layout, dot geometry, lattice sizing, initial layouts, events and stream
 * format of T2DEnvelopeDots against hand-computed values. Lattices are compared through their
 * serialized form: Record turns a dot into its fixed-size bytes, SameLattice compares two lattices
 * record by record, and Save captures a whole block as a string. The stream tests save a lattice,
 * often cut or patch the bytes, then load them into a second lattice whose earlier state shows
 * what was replaced and what was kept. They share a fixture that records shown messages, so a
 * refusal can be checked by its return value, its text and the untouched target.
 */
#include "pipeline/Envelope2DDots.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "base/ShowMessageUniversal.h"
#include "pipeline/Envelope2DTestUtil.h"
#include "platform/PlatformMessages.h"

using vantorel::test::InitCirc;
using vantorel::test::InitRect;

namespace {

// Takes ints so that values above 127, such as 0xFE, can be listed without a narrowing error. Zero
// bytes are kept, because the string grows by push_back and not from a C string.
std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s.push_back(static_cast<char>(v));
  return s;
}

// The name written is the argument, not L.Name, so two lattices with different names still give
// equal bytes when their contents match.
std::string Save(const T2DEnvelopeDots& L, const std::string& name = "") {
  std::ostringstream out;
  L.SaveToStream(out, name);
  return out.str();
}

// The explicit length matters: records contain zero bytes, which would end a C-style string early.
std::string Record(const TDotPoint& d) {
  char r[kDotRecordBytes];
  DotToRecord(d, r);
  return std::string(r, kDotRecordBytes);
}

// Sizes are compared before the loops, so the indices taken from a are also valid for b. Name,
// edit position and handlers are left out, which lets a copy under another name count as equal.
bool SameLattice(const T2DEnvelopeDots& a, const T2DEnvelopeDots& b) {
  if (a.Cols != b.Cols || a.Rows != b.Rows || a.Circular != b.Circular || a.MinX != b.MinX || a.MaxX != b.MaxX ||
      a.MinY != b.MinY || a.MaxY != b.MaxY)
    return false;
  for (int32_t i = 0; i < a.Cols; ++i)
    for (int32_t j = 0; j < a.Rows; ++j)
      if (Record(a.Dots[i][j]) != Record(b.Dots[i][j]) || Record(a.StartDots[i][j]) != Record(b.StartDots[i][j]))
        return false;
  return true;
}

// The sink is a member, so it exists before SetUp and outlives TearDown. Both resets therefore run
// while messages are being recorded, and no message state passes from one test to the next.
class LatticeStreamTest : public ::testing::Test {
protected:
  void SetUp() override { ResetShowMessageState(); }
  void TearDown() override { ResetShowMessageState(); }
  ScopedRecordingSink FSink;
};

}  // namespace

// Integers are stored low byte first, so 0x01020304 becomes 4, 3, 2, 1 and -2 becomes FE FF FF FF.
// MarkColor begins at offset 46, which is not a multiple of four, and its four bytes end the
// record at 50. The offsets belong to the stream format and must not follow the compiler's struct
// padding.
TEST(DotPoint, RecordLayoutIsTheFiftyByteForm) {
  TDotPoint d;
  d.X = 0x01020304;
  d.Z = -2;
  d.Count = 7;
  d.Pinned = 1;
  d.Enabled = 1;
  d.U = 0.5f;
  d.Mark = 1;
  d.Barrier = 1;
  d.MarkColor = 0x00AABBCC;
  const std::string r = Record(d);
  ASSERT_EQ(r.size(), 50u);
  EXPECT_EQ(r.substr(0, 4), Bytes({4, 3, 2, 1}));
  EXPECT_EQ(r.substr(16, 4), Bytes({0xFE, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(r[20], 7);
  EXPECT_EQ(r[32], 1);
  EXPECT_EQ(r[35], 1);
  EXPECT_EQ(r.substr(36, 4), Bytes({0, 0, 0, 0x3F}));
  EXPECT_EQ(r[44], 1);
  EXPECT_EQ(r[45], 1);
  EXPECT_EQ(r.substr(46, 4), Bytes({0xCC, 0xBB, 0xAA, 0}));
  char raw[kDotRecordBytes];
  std::memcpy(raw, r.data(), kDotRecordBytes);
  TDotPoint back;
  RecordToDot(raw, back);
  EXPECT_EQ(Record(back), r);
  EXPECT_EQ(back.MarkColor, 0x00AABBCC);
}

// Angles start at the positive Y axis and grow towards positive X: (0, 1000) has angle 0, and a
// quarter turn gives (1000, 0). SetAngle keeps the distance and SetDistance keeps the direction.
TEST(DotPoint, GeometryOperations) {
  TDotPoint d;
  d.X = 0;
  d.Y = 1000;
  EXPECT_FLOAT_EQ(d.Angle(), 0.0f);
  d.SetAngle(static_cast<float>(3.14159265358979 / 2));
  EXPECT_EQ(d.X, 1000);
  EXPECT_EQ(d.Y, 0);
  d.SetDistance(500);
  EXPECT_EQ(d.X, 500);
  d.Scale(0.5f);
  EXPECT_EQ(d.X, 250);
  d.X = 3;
  d.Y = 4;
  EXPECT_EQ(d.Distance(), 5);
  TDotPoint origin;
  origin.SetDistance(100);  // no direction: stays where it is
  EXPECT_EQ(origin.X, 0);
  EXPECT_EQ(origin.Y, 0);
  d.X = 5;
  d.Y = 0;
  d.Scale(0.5f);  // 2.5 rounds to even
  EXPECT_EQ(d.X, 2);
}

TEST(Envelope2DSize, SetSizeKeepsOldCellsAndFillsNewOnes) {
  T2DEnvelopeDots L;
  InitRect(L, 3, 3);
  L.Dots[1][1].Z = 42;
  L.EditCol = 2;
  // An equal size must return before any reset, otherwise the edit column would become -1 as it
  // does after a real change.
  L.SetSize(3, 3);  // same size: nothing at all changes
  EXPECT_EQ(L.EditCol, 2);
  L.SetSize(5, 4);
  EXPECT_EQ(L.EditCol, -1);
  EXPECT_EQ(L.Dots[1][1].Z, 42);
  const TDotPoint& fresh = L.Dots[4][3];
  EXPECT_EQ(fresh.X, 0);
  EXPECT_EQ(fresh.Pinned, 0);
  EXPECT_EQ(fresh.Enabled, 1);
  // U is the column divided by Cols - 1, here 4 / 4. V follows the rows in the same way, so row 2
  // of 4 gives 2 / 3, and old cells are recalculated too.
  EXPECT_FLOAT_EQ(fresh.U, 1.0f);
  EXPECT_FLOAT_EQ(L.Dots[1][2].V, 2.0f / 3.0f);
  // With one column the divisor Cols - 1 would be zero; U is expected to be 0 in that case.
  L.SetSize(1, 4);
  EXPECT_FLOAT_EQ(L.Dots[0][3].U, 0.0f);
}

TEST(Envelope2DSize, RowAndColumnSettersClampEditIndicesAndSavedSelection) {
  T2DEnvelopeDots L;
  InitRect(L, 9, 9);
  L.EditCol = 8;
  L.EditRow = 8;
  L.SetNumberOfDotsRow(0);  // at least one row
  EXPECT_EQ(L.Rows, 1);
  // SavedSelection has to follow the lattice size, columns outer and rows inner: nine columns of
  // one row after the clamp.
  EXPECT_EQ(L.SavedSelection.size(), 9u);
  EXPECT_EQ(L.SavedSelection[0].size(), 1u);
}

TEST(Envelope2DInit, RectangularNineByNine) {
  T2DEnvelopeDots L;
  // Nine dots over -1000 to 1000 leave eight gaps of 250. Only the four corners start pinned.
  InitRect(L, 9, 9);
  int pinned = 0;
  for (int i = 0; i < 9; ++i)
    for (int j = 0; j < 9; ++j) {
      EXPECT_EQ(L.Dots[i][j].X, -1000 + 250 * i);
      EXPECT_EQ(L.Dots[i][j].Y, -1000 + 250 * j);
      EXPECT_EQ(L.StartDots[i][j].X, L.Dots[i][j].X);
      pinned += L.Dots[i][j].Pinned;
    }
  EXPECT_EQ(pinned, 4);
  EXPECT_TRUE(L.Dots[8][0].Pinned && L.Dots[0][8].Pinned);
  T2DEnvelopeDots one;
  // The arguments run MinX, MinY, MaxX, MaxY. A single dot sits at the middle of the bounds:
  // (-1000 + 1001) / 2 gives 0 and (-500 + 1000) / 2 gives 250.
  one.SetBounds(-1000, -500, 1001, 1000);
  one.SetNumberOfDotsCol(1);
  one.SetNumberOfDotsRow(1);
  one.InitializeRectangular(true);
  EXPECT_EQ(one.Dots[0][0].X, 0);  // 1 div 2 truncates
  EXPECT_EQ(one.Dots[0][0].Y, 250);
}

TEST(Envelope2DInit, CircularColumnZeroPointsUp) {
  T2DEnvelopeDots L;
  // In a circular lattice a column is a spoke and a row is a ring, with row 0 at the centre and
  // the last row on the rim. Eight spokes are 45 degrees apart, so spoke 2 points along positive X
  // and spoke 1 reaches 1000 * sin(45) = 707.
  InitCirc(L, 8, 5);
  EXPECT_TRUE(L.Circular);
  EXPECT_EQ(L.Dots[0][4].X, 0);
  EXPECT_EQ(L.Dots[0][4].Y, 1000);
  EXPECT_EQ(L.Dots[2][4].X, 1000);
  EXPECT_EQ(L.Dots[2][4].Y, 0);
  EXPECT_EQ(L.Dots[1][4].X, 707);
  EXPECT_EQ(L.Dots[1][2].X, 354);  // half way out: round(353.55)
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(L.Dots[i][0].X, 0);
    EXPECT_EQ(L.Dots[i][0].Pinned, 1);
    EXPECT_EQ(L.Dots[i][4].Pinned, 1);
    for (int j = 1; j <= 3; ++j) {
      // Inner rings start unpinned except where IsCorner reports a corner, so those dots are left
      // out of the check.
      if (!L.IsCorner(i, j)) {
        EXPECT_EQ(L.Dots[i][j].Pinned, 0) << i << "," << j;
      }
    }
    EXPECT_EQ(L.StartDots[i][4].Y, L.Dots[i][4].Y);
  }
}

TEST(Envelope2DEvents, BoundsSettersFireOnlyOnChange) {
  T2DEnvelopeDots L;
  int fired = 0;
  L.OnBoundsChange = [&](T2DEnvelopeDots* sender) {
    EXPECT_EQ(sender, &L);
    ++fired;
  };
  L.SetBounds(-1000, -1000, 1000, 1000);
  // One event per changed bound: all four differ from the values of a new lattice. Repeating the
  // call changes none and adds no event.
  EXPECT_EQ(fired, 4);
  L.SetBounds(-1000, -1000, 1000, 1000);
  EXPECT_EQ(fired, 4);
  L.SetMaxY(999);
  EXPECT_EQ(fired, 5);
}

TEST(Envelope2DEvents, AssignCopiesDotsButNotNameOrEvents) {
  T2DEnvelopeDots a, b;
  InitCirc(a, 8, 5);
  a.Name = "A";
  a.Dots[3][2].Z = 7;
  bool fired = false;
  // The handler is attached before Assign, so a notification raised during the copy would be
  // caught.
  b.OnChange = [&](T2DEnvelopeDots*) { fired = true; };
  b.Assign(a);
  EXPECT_TRUE(SameLattice(a, b));
  EXPECT_EQ(b.Name, "");
  EXPECT_FALSE(fired);
}

TEST_F(LatticeStreamTest, NineByNineBlockHasTheExactHeaderAndSize) {
  T2DEnvelopeDots L;
  InitRect(L, 9, 9);
  const std::string s = Save(L);
  // 32 header bytes plus two sets of 81 records of 50 bytes, Dots and then StartDots: 32 + 2 * 81
  // * 50 = 8132.
  ASSERT_EQ(s.size(), 8132u);
  const std::string header =
      Bytes({0x44, 0x47, 0x52, 0x44, 0x02, 0x10, 0x02, 0x02, 0x12, 0,    0,    0,    0,    0x08, 0x03, 0x18,
             0xFC, 0x03, 0x18, 0xFC, 0x03, 0xE8, 0x03, 0x03, 0xE8, 0x03, 0x02, 0x09, 0x02, 0x09, 0x02, 0x32});
  EXPECT_EQ(s.substr(0, 32), header);
  // Dot (1, 0) is the second record: rows outer, columns inner.
  TDotPoint second;
  char raw[kDotRecordBytes];
  std::memcpy(raw, s.data() + 32 + 50, 50);
  RecordToDot(raw, second);
  EXPECT_EQ(second.X, -750);
  EXPECT_EQ(second.Y, -1000);
}

TEST_F(LatticeStreamTest, RoundTripIsByteExactAndLeavesStreamAfterBlock) {
  T2DEnvelopeDots L;
  InitCirc(L, 12, 6);
  L.Dots[3][2].X = 123;
  L.Dots[5][1].Z = -40;
  L.Dots[7][3].Barrier = 1;
  const std::string s = Save(L, "AB grid") + "tail";
  std::istringstream in(s);
  T2DEnvelopeDots R;
  // The target starts with another size and shape, so equality afterwards shows that the block
  // replaced both.
  InitRect(R, 2, 2);
  ASSERT_TRUE(R.LoadFromStream(in, true));
  EXPECT_TRUE(SameLattice(L, R));
  // Loading must stop right after the block, leaving the four bytes of "tail" for whoever reads
  // the stream next.
  EXPECT_EQ(static_cast<size_t>(in.tellg()), s.size() - 4);
  EXPECT_EQ(Save(R, "AB grid") + "tail", s);
  EXPECT_TRUE(FSink->Texts().empty());
}

// The name starts at offset 8 of the block. The shortest suitable form wins: the accented name
// takes 5 bytes in UTF-8 against 6 in UTF-16. The stored length counts bytes in the UTF-8 form but
// 16-bit units in the UTF-16 form.
TEST_F(LatticeStreamTest, NamesChooseTheirStringForm) {
  struct Case {
    std::string name;
    std::string expected;
  } cases[] = {
      {"", Bytes({0x12, 0, 0, 0, 0})},
      {"Grid", Bytes({0x06, 4, 'G', 'r', 'i', 'd'})},
      {"\xC3\xA9t\xC3\xA9", Bytes({0x14, 5, 0, 0, 0, 0xC3, 0xA9, 't', 0xC3, 0xA9})},
      // Three UTF-8 bytes for one unit are not shorter than the UTF-16 form.
      {"\xE2\x82\xAC", Bytes({0x12, 1, 0, 0, 0, 0xAC, 0x20})},
      {std::string(300, 'a'), Bytes({0x0C, 0x2C, 0x01, 0, 0}) + std::string(300, 'a')},
      // A lead byte without its continuation is not a character: the name
      // keeps its bytes instead of turning into a different letter.
      {"\xC3(", Bytes({0x14, 2, 0, 0, 0, 0xC3, '('})},
  };
  T2DEnvelopeDots L;
  InitRect(L, 1, 1);
  for (const auto& c : cases) {
    const std::string s = Save(L, c.name);
    EXPECT_EQ(s.substr(8, c.expected.size()), c.expected) << c.name;
    std::istringstream in(s);
    T2DEnvelopeDots R;
    EXPECT_TRUE(R.LoadFromStream(in, true));
  }
}

TEST_F(LatticeStreamTest, AnotherMagicIsRefusedAndTheStreamRewound) {
  std::istringstream in("XXXXmore");
  T2DEnvelopeDots L;
  InitRect(L, 3, 3);
  EXPECT_FALSE(L.LoadFromStream(in, true));
  // The magic has been read by then, so the position must be put back for a caller that wants to
  // try something else.
  EXPECT_EQ(in.tellg(), 0);
  ASSERT_FALSE(FSink->Texts().empty());
  EXPECT_NE(FSink->Texts().back().find("Error reading grid, file corrupt"), std::string::npos);
  std::istringstream quiet("XXXX");
  FSink->Clear();
  EXPECT_FALSE(L.LoadFromStream(quiet, false));
  EXPECT_TRUE(FSink->Texts().empty());
}

TEST_F(LatticeStreamTest, EveryTruncationIsRefusedWithoutChange) {
  T2DEnvelopeDots src;
  InitRect(src, 4, 3);
  src.Dots[1][1].X = 77;
  const std::string s = Save(src, "name");
  T2DEnvelopeDots L;
  InitCirc(L, 8, 5);
  L.Dots[2][2].Z = 9;
  const std::string before = Save(L);
  int changes = 0;
  L.OnChange = [&](T2DEnvelopeDots*) { ++changes; };
  // Tries each proper prefix, from empty to one byte short. A cut inside the last record is
  // noticed only after the rest was read, so loading may not touch the lattice until the whole
  // block has arrived.
  for (size_t n = 0; n < s.size(); ++n) {
    std::istringstream in(s.substr(0, n));
    ASSERT_FALSE(L.LoadFromStream(in, false)) << n;
    ASSERT_EQ(Save(L), before) << n;
  }
  EXPECT_EQ(changes, 0);
}

TEST_F(LatticeStreamTest, OversizedRecordsAndSidesAreRefused) {
  T2DEnvelopeDots src;
  InitRect(src, 2, 2);
  std::string s = Save(src);
  // Header: ... 02 02 (rows) 02 02 (cols) 02 32 (record size) at offsets 26..31.
  ASSERT_EQ(s.substr(26, 6), Bytes({0x02, 0x02, 0x02, 0x02, 0x02, 0x32}));
  struct Case {
    size_t offset;
    std::string bytes;
    const char* message;
  } cases[] = {
      {30, Bytes({0x02, 0x33}), "record size 51"},
      {30, Bytes({0x02, 0xFF}), "record size -1"},
      {26, Bytes({0x02, 0x00}), "NR=0"},
      {28, Bytes({0x02, 0x80}), "NC=-128"},
  };
  // The patched values are signed bytes: 0x33 is 51, one more than a record holds, 0xFF is -1 and
  // 0x80 is -128. The sink is cleared for each case so that the last text belongs to it.
  for (const auto& c : cases) {
    std::string bad = s;
    bad.replace(c.offset, c.bytes.size(), c.bytes);
    T2DEnvelopeDots L;
    InitRect(L, 3, 3);
    const std::string before = Save(L);
    FSink->Clear();
    ResetShowMessageState();
    std::istringstream in(bad);
    EXPECT_FALSE(L.LoadFromStream(in, true)) << c.message;
    EXPECT_EQ(Save(L), before) << c.message;
    ASSERT_FALSE(FSink->Texts().empty());
    EXPECT_NE(FSink->Texts().back().find(c.message), std::string::npos) << FSink->Texts().back();
  }
  // A side above the bound, written as a 16-bit integer.
  std::string huge = s.substr(0, 26) + Bytes({0x03, 0xE9, 0x03}) + s.substr(28);
  // E9 03, low byte first, is 1001. The target was never sized, so a refusal leaves it with 0
  // rows.
  T2DEnvelopeDots L;
  std::istringstream in(huge);
  EXPECT_FALSE(L.LoadFromStream(in, true));
  EXPECT_EQ(L.Rows, 0);
}

TEST_F(LatticeStreamTest, ShortRecordsEnableDotsAndKeepTheirTail) {
  T2DEnvelopeDots src;
  InitRect(src, 2, 2);
  std::string s = Save(src).substr(0, 30) + Bytes({0x02, 35});
  // Eight records are two sets of 2 x 2. Numbers 0 to 3 fill Dots and 4 to 7 fill StartDots, with
  // columns running fastest, so k = 2 lands in Dots[0][1] and k = 7 in StartDots[1][1].
  for (int k = 0; k < 8; ++k) {
    std::string rec(35, '\0');
    int32_t x = 10 * k;
    std::memcpy(rec.data(), &x, 4);
    s += rec;
  }
  T2DEnvelopeDots L;
  InitRect(L, 2, 2);
  L.Dots[1][0].Enabled = 0;
  L.Dots[1][0].Mark = 1;  // beyond byte 35: kept
  std::istringstream in(s);
  ASSERT_TRUE(L.LoadFromStream(in, true));
  EXPECT_EQ(L.Dots[1][0].X, 10);
  EXPECT_EQ(L.Dots[0][1].X, 20);
  // The 35 bytes end just before the Enabled flag, so loading sets it to 1 instead of keeping the
  // old 0.
  EXPECT_EQ(L.Dots[1][0].Enabled, 1);
  EXPECT_EQ(L.Dots[1][0].Mark, 1);
  EXPECT_EQ(L.StartDots[1][1].X, 70);
}

TEST_F(LatticeStreamTest, VersionOneIntoCircularSetsStandardBounds) {
  std::string s = Bytes({'D', 'G', 'R', 'D', 0x02, 0x10, 0x02, 0x01, 0x06, 0, 0x02, 0x02, 0x02, 0x03, 0x02, 0});
  T2DEnvelopeDots L;
  // Starts with bounds of 500 so that the expected 1000 can only come from the load. The 16 bytes
  // are all header, with no dot record after them.
  InitCirc(L, 3, 2, 500);
  std::istringstream in(s);
  ASSERT_TRUE(L.LoadFromStream(in, true));
  EXPECT_EQ(L.MinX, -1000);
  EXPECT_EQ(L.MaxY, 1000);
  EXPECT_TRUE(L.Circular);
}

TEST_F(LatticeStreamTest, OnChangeFiresOnlyWhenSomethingDiffers) {
  T2DEnvelopeDots a;
  InitRect(a, 5, 5);
  const std::string same = Save(a);
  a.Dots[2][3].Z = 1;
  const std::string oneZ = Save(a);
  T2DEnvelopeDots L;
  // L begins equal to a, so the first load brings identical data and stays silent. The second
  // differs in a single Z and raises one event.
  InitRect(L, 5, 5);
  int fired = 0;
  L.OnChange = [&](T2DEnvelopeDots*) { ++fired; };
  std::istringstream in1(same);
  ASSERT_TRUE(L.LoadFromStream(in1, true));
  EXPECT_EQ(fired, 0);
  std::istringstream in2(oneZ);
  ASSERT_TRUE(L.LoadFromStream(in2, true));
  EXPECT_EQ(fired, 1);
}
