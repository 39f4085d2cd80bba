/*
 * Checks how the three RGB curves are set from another picture: a 64-bit reference, an image in
 * memory, or a file picked in a dialog. Painted scenes and lookup tables go in, a fake host
 * answers and records the calls made to it, and the resulting curves are compared with curves
 * built by hand from the lower-level extraction, or judged by applying them to the picture. The
 * failure tests share one rule: a refused, cancelled or failed import leaves the curve points
 * exactly as they were. Each test starts by making a report recorder, which several of them read
 * at the end.
 */
#include "matching/CurveGrading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "MatchingTestSupport.h"
#include "base/ImageHolder.h"
#include "io/Images_FreeImage.h"
#include "matching/CurveExtraction.h"
#include "support/TestSupport.h"

using vantorel::test::MatchingReportRecorder;
using vantorel::test::TempDir;

namespace {

// Notifications are logged or counted, while requests return what the test put in Mask, Input or
// Choice. Left at their defaults, these mean no mask LUT, no input LUT and a cancelled dialog. The
// LUT pointers are borrowed, so a test's LUT has to outlive the calls that use this host.
class FakeHost : public TCurveGradingHost {
public:
  std::vector<std::string> Messages;
  std::vector<std::string> UndoSteps;
  std::vector<bool> MaskComputations;  // invalidateFirst of each call
  int Extracted = 0;
  int Captions = 0;
  const T3DLut* Mask = nullptr;
  const T3DLut* Input = nullptr;
  std::optional<std::filesystem::path> Choice;
  std::filesystem::path AskedFolder;
  std::string AskedFilter;

  void ShowMessage(const std::string& text) override { Messages.push_back(text); }
  void ComputeMaskStage(bool invalidateFirst) override { MaskComputations.push_back(invalidateFirst); }
  const T3DLut* MaskLut() override { return Mask; }
  const T3DLut* CurvesInputLut() override { return Input; }
  void RGBCurvesExtracted() override { ++Extracted; }
  void RefreshCaption() override { ++Captions; }
  void AddUndoStep(const std::string& caption) override { UndoSteps.push_back(caption); }
  std::optional<std::filesystem::path> ChooseImageFile(const std::filesystem::path& folder,
                                                       const std::string& filter) override {
    AskedFolder = folder;
    AskedFilter = filter;
    return Choice;
  }
};

// Three curves with their own points, so that any change shows.
struct TCurveSet {
  TEnvelopeDots R, G, B;
  TCurveSet() {
    R.Randomize(5);
    G.Randomize(4);
    B.Randomize(3);
  }
  // The returned value refers to this set's own curves: tests pass it to a grading call and then
  // read the changed points from R, G and B. The set must therefore stay alive for the whole call.
  TRGBCurves Curves() { return {R, G, B}; }
};

// The points are copied out, so a list taken before a call still holds the old state afterwards
// and can be compared point for point.
std::vector<TEnvelopePoint> PointsOf(const TEnvelopeDots& c) {
  std::vector<TEnvelopePoint> out;
  for (int i = 0; i < c.Count(); ++i) out.push_back(c.Point(i));
  return out;
}

std::vector<std::vector<TEnvelopePoint>> PointsOf(TCurveSet& s) {
  return {PointsOf(s.R), PointsOf(s.G), PointsOf(s.B)};
}

// A smooth colourful picture: red across, green down, blue along the diagonal.
void PaintScene(TImage32& image, int w, int h) {
  TImage32::Alloc(image, w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Dividing by w - 1 and h - 1 makes each ramp reach its end value on the last pixel, and
      // needs both sides to be at least 2. With 64 by 48 pixels, red runs from 20 to 20 + 215 * 63
      // / 63 = 235 and green from 10 to 240; steps between are truncated to whole numbers.
      const int r = 20 + 215 * x / (w - 1), g = 10 + 230 * y / (h - 1), b = 30 + 200 * (x + y) / (w + h - 2);
      image.Data[y * w + x] = 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
    }
}

void LoadedScene(TImageVBPP& loaded, int w = 64, int h = 48) { PaintScene(loaded.Image32, w, h); }

void ToImage64(const TImage32& src, TImage64Holder& dest) {
  TImage64::Alloc(dest.I, src.Width, src.Height);
  TImage64::CopyFromImage32(dest.I, src);
}

// Averages the absolute difference over red, green and blue and leaves alpha out. If only red
// differs, by 30 on every pixel, the result is 10. Image b must have at least as many pixels as a,
// and a must not be empty, since the sum is divided by its size.
double MeanDifference(const TImage32& a, const TImage32& b) {
  double sum = 0;
  for (int64_t i = 0; i < a.Size; ++i)
    for (int shift : {16, 8, 0}) sum += std::abs(int(a.Data[i] >> shift & 0xFF) - int(b.Data[i] >> shift & 0xFF));
  return sum / (3.0 * static_cast<double>(a.Size));
}

// A grading of known curves: red lifted, green pressed, blue an S.
struct TKnownGrade {
  TEnvelopeDots R, G, B;
  TKnownGrade() {
    for (TEnvelopeDots* c : {&R, &G, &B}) c->Clear();
    // Input x runs from 0 to 16384 and output y from 0 to 32767, so a neutral curve is close to y
    // = 2x. At x = 8192 that would be about 16384: red gives 22000 and green 11000. Red also lifts
    // black to 3000, about 23 on a scale of 255.
    for (auto [x, y] : {std::pair{0, 3000}, {8192, 22000}, {16384, 32767}}) R.AddPoint(x, y, 0);
    for (auto [x, y] : {std::pair{0, 0}, {8192, 11000}, {16384, 29000}}) G.AddPoint(x, y, 0);
    for (auto [x, y] : {std::pair{0, 0}, {4096, 5000}, {12288, 28000}, {16384, 32767}}) B.AddPoint(x, y, 0);
    // Comes after the last AddPoint, so that what a curve derives from its points covers all of
    // them before it is applied.
    for (TEnvelopeDots* c : {&R, &G, &B}) c->Recalc();
  }
};

// A LUT that gives every channel v^gamma.
void GammaLut(T3DLut& lut, float gamma) {
  const int n = 17;
  lut.SetSize(n);
  for (int b = 0; b < n; ++b)
    for (int g = 0; g < n; ++g)
      for (int r = 0; r < n; ++r) {
        // Red is the fastest index, then green, then blue. Node r stands for r / 16, so with gamma
        // 0.7 node 8 holds 0.5^0.7, about 0.62.
        const int i = r + n * (g + n * b);
        lut.R[i] = std::pow(r / float(n - 1), gamma);
        lut.G[i] = std::pow(g / float(n - 1), gamma);
        lut.B[i] = std::pow(b / float(n - 1), gamma);
      }
}

// A mask LUT that holds the colours with red up to one half.
void DarkRedMask(T3DLut& lut) {
  const int n = 9;
  lut.SetSize(n);
  // Nodes run from 0 to 8, so r <= 4 means red up to 4 / 8 = 0.5, whatever green and blue are.
  // Only the R table is filled here.
  for (int b = 0; b < n; ++b)
    for (int g = 0; g < n; ++g)
      for (int r = 0; r < n; ++r) lut.R[r + n * (g + n * b)] = r <= 4 ? 1.0f : 0.0f;
}

}  // namespace

TEST(CurveGrading, GradeWithoutReferenceIsRefused) {
  MatchingReportRecorder reports;
  TImageVBPP loaded;
  LoadedScene(loaded);
  struct Case {
    const char* What;
    int W, H;
  };
  // A reference one pixel wide or high is refused just like one with no pixels at all. In the
  // first case nothing is allocated and the holder stays empty.
  for (const Case& c : std::vector<Case>{{"no image", 0, 0}, {"one column", 1, 40}, {"one row", 40, 1}}) {
    SCOPED_TRACE(c.What);
    TImage64Holder reference;
    if (c.W > 0) TImage64::Alloc(reference.I, c.W, c.H);
    FakeHost host;
    TCurveSet curves;
    const auto before = PointsOf(curves);
    TCurveGradingSettings settings;
    settings.InvertedImport = true;
    EXPECT_FALSE(GradeCurvesToReference(host, settings, reference.I, loaded, curves.Curves()));
    EXPECT_EQ(host.Messages,
              (std::vector<std::string>{
                  "To copy grading curves from reference image, please load the reference image first."}));
    EXPECT_EQ(PointsOf(curves), before);
    EXPECT_TRUE(host.UndoSteps.empty());
    EXPECT_EQ(host.Extracted, 0);
  }
}

// The reference is the loaded picture under known curves: the curves Grade
// builds take the loaded picture most of the way there, with each method
// that reads the levels of all three channels together or each channel's
// histogram. (MinMaxAvg splits each level by the pixels' own grey, and Red,
// Green and Blue read every level from one channel: on a picture whose
// channels run independently they are not meant to find the grading.)
TEST(CurveGrading, GradeTakesTheLoadedImageTowardTheReference) {
  MatchingReportRecorder reports;
  TImageVBPP loaded;
  LoadedScene(loaded);
  const TKnownGrade known;
  TImage32Holder graded(loaded.Image32.Width, loaded.Image32.Height);
  TImage32::Copy(graded.I, loaded.Image32);
  // Works in place, which is why it gets a copy of the loaded picture. The blue curve is the last
  // argument, after the float, and not next to red and green.
  ApplyCurvesToImage32(graded.I, known.R, known.G, 1.0f, known.B);
  TImage64Holder reference;
  ToImage64(graded.I, reference);
  const double before = MeanDifference(loaded.Image32, graded.I);
  // Makes sure the known grade really moves the picture. With a tiny starting difference, the
  // check for a third of it below would say little.
  ASSERT_GT(before, 10);
  for (int method : {CurveExtractorMethod::Average, CurveExtractorMethod::MinMaxMid, CurveExtractorMethod::MinMaxMid2,
                     CurveExtractorMethod::MinMax, CurveExtractorMethod::Equalize}) {
    SCOPED_TRACE(method);
    // Host and curves are new for each method, so the counts below belong to one call and no
    // method starts from the curves of the one before.
    FakeHost host;
    TCurveSet curves;
    TCurveGradingSettings settings;
    // A plain import would take over the reference's own curves without regard to the levels of
    // the loaded picture, and so would not lead from one to the other.
    settings.InvertedImport = true;
    settings.Method = method;
    settings.Levels = DegradeLevelsOfItem(-1);
    ASSERT_TRUE(GradeCurvesToReference(host, settings, reference.I, loaded, curves.Curves()));
    EXPECT_EQ(host.UndoSteps, (std::vector<std::string>{"RGB curves grade to reference"}));
    EXPECT_EQ(host.Extracted, 1);
    EXPECT_EQ(host.Captions, 1);
    EXPECT_TRUE(host.Messages.empty());
    TImage32Holder result(loaded.Image32.Width, loaded.Image32.Height);
    TImage32::Copy(result.I, loaded.Image32);
    ApplyCurvesToImage32(result.I, curves.R, curves.G, 1.0f, curves.B);
    const double after = MeanDifference(result.I, graded.I);
    EXPECT_LE(after, before / 3) << "before " << before << ", after " << after;
  }
  // The loaded image is read, never changed.
  TImage32Holder fresh;
  PaintScene(fresh.I, 64, 48);
  EXPECT_TRUE(TImage32::SameAs(fresh.I, loaded.Image32));
  EXPECT_TRUE(reports.Texts().empty());
}

// The combined curves are the loaded image's inverse curves (read after the
// stages before the curves) followed by the other image's curves; smoothed
// unless Shift is held.
TEST(CurveGrading, InvertedImportComposesThroughTheInputStages) {
  MatchingReportRecorder reports;
  TImageVBPP loaded;
  LoadedScene(loaded);
  T3DLut input;
  GammaLut(input, 0.7f);
  TImage32Holder other;
  PaintScene(other.I, 40, 40);
  const TKnownGrade known;
  ApplyCurvesToImage32(other.I, known.R, known.G, 1.0f, known.B);

  // The same steps by hand.
  TImage32Holder through(loaded.Image32.Width, loaded.Image32.Height);
  input.ProcessImage(loaded.Image32, through.I, false);
  TEnvelopeDots ir, ig, ib, tr, tg, tb;
  // The flag after the level count asks for inverse curves: true for the loaded picture here,
  // false for the other image below.
  ASSERT_TRUE(ExtractCurvesFromImage(through.I, ir, ig, 15, true, CurveExtractorMethod::MinMaxMid, ib));
  // Extraction gets a copy, so the runs further down start from the same pixels in other whatever
  // happens to this buffer.
  TImage32Holder otherCopy(other->Width, other->Height);
  TImage32::Copy(otherCopy.I, other.I);
  ASSERT_TRUE(ExtractCurvesFromImage(otherCopy.I, tr, tg, 15, false, CurveExtractorMethod::MinMaxMid, tb));
  // Order matters: the inverse curve comes first and the other image's curve follows. The result
  // stays in ir, ig and ib, which are the expected curves before smoothing.
  ir.Compose(tr);
  ig.Compose(tg);
  ib.Compose(tb);

  for (bool unsmoothed : {true, false}) {
    SCOPED_TRACE(unsmoothed ? "Shift held" : "smoothed");
    FakeHost host;
    host.Input = &input;
    TCurveSet curves;
    // The values are positional: levels, method, masked, inverted import, unsmoothed. The last
    // three are all bools, so a changed field order would still compile and silently test
    // something else.
    TCurveGradingSettings settings{15, CurveExtractorMethod::MinMaxMid, false, true, unsmoothed};
    TImage32Holder image(other->Width, other->Height);
    TImage32::Copy(image.I, other.I);
    ASSERT_TRUE(ExtractCurvesImg(host, settings, image.I, loaded, curves.Curves()));
    for (auto [got, want] :
         std::vector<std::pair<TEnvelopeDots*, TEnvelopeDots*>>{{&curves.R, &ir}, {&curves.G, &ig}, {&curves.B, &ib}}) {
      // Smoothing goes to a copy, because ir, ig and ib serve both passes. It is applied once to
      // the combined curve, not to the two parts before they are joined.
      TEnvelopeDots expected;
      expected.CopyFrom(want);
      if (!unsmoothed) expected.SmoothXY();
      EXPECT_EQ(PointsOf(*got), PointsOf(expected));
    }
    EXPECT_EQ(host.Extracted, 1);
    EXPECT_TRUE(host.MaskComputations.empty());
  }
  EXPECT_TRUE(reports.Texts().empty());
}

// A failed extraction changes no curve, whichever of the two fails.
TEST(CurveGrading, FailedExtractionChangesNoCurve) {
  MatchingReportRecorder reports;
  TImageVBPP loaded;
  LoadedScene(loaded);
  TImageVBPP noImage;
  TImage32Holder scene;
  PaintScene(scene.I, 32, 32);
  struct Case {
    const char* What;
    bool Inverted;
    bool EmptyImage;
    const TImageVBPP* Loaded;
  };
  // In the first case the loaded image could already have given its inverse curves when the other
  // image fails, so curves written too early would show up here.
  const std::vector<Case> cases{
      {"inverted import, the other image empty", true, true, &loaded},
      {"inverted import, no loaded image", true, false, &noImage},
      {"plain import, the image empty", false, true, &loaded},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // One recorder serves all cases, so the reports of the previous case are dropped; the check
    // below expects exactly one.
    vantorel::test::MatchingReports().clear();
    FakeHost host;
    TCurveSet curves;
    const auto before = PointsOf(curves);
    TImage32Holder image;
    if (!c.EmptyImage) {
      TImage32::Alloc(image.I, 32, 32);
      TImage32::Copy(image.I, scene.I);
    }
    TCurveGradingSettings settings;
    settings.InvertedImport = c.Inverted;
    EXPECT_FALSE(ExtractCurvesImg(host, settings, image.I, *c.Loaded, curves.Curves()));
    EXPECT_EQ(PointsOf(curves), before);
    EXPECT_EQ(host.Extracted, 0);
    EXPECT_EQ(reports.Texts(), (std::vector<std::string>{"ExtractCurvesFromImage: image is empty"}));
  }
}

TEST(CurveGrading, UnreadableFileChangesNoCurve) {
  MatchingReportRecorder reports;
  TempDir dir;
  {
    // The inner block closes the stream, so all 600 bytes are on disk before the file is read.
    // They do not start with a PNG signature, so the file exists but cannot be decoded.
    std::ofstream broken(dir / "broken.png", std::ios::binary);
    broken << std::string(600, 'x');
  }
  TImageVBPP loaded;
  LoadedScene(loaded);
  for (const std::filesystem::path& file : {dir / "missing.png", dir / "broken.png"}) {
    for (bool inverted : {true, false}) {
      SCOPED_TRACE(file.string() + (inverted ? ", inverted import" : ""));
      FakeHost host;
      TCurveSet curves;
      const auto before = PointsOf(curves);
      TCurveGradingSettings settings;
      settings.InvertedImport = inverted;
      EXPECT_FALSE(ExtractCurves(host, settings, file, loaded, curves.Curves()));
      EXPECT_EQ(PointsOf(curves), before);
      // A missing file and an undecodable one end in the same single message, with the full path
      // in it.
      EXPECT_EQ(host.Messages,
                (std::vector<std::string>{"Vantorel Pro: Exception in ExtractCurves from " + file.string()}));
      EXPECT_EQ(host.Extracted, 0);
      EXPECT_TRUE(host.UndoSteps.empty());
    }
  }
}

TEST(CurveGrading, ImportCurvesFromFile) {
  MatchingReportRecorder reports;
  TempDir dir;
  TImage32Holder picture;
  PaintScene(picture.I, 48, 32);
  const std::filesystem::path file = dir / "look.png";
  // PNG is lossless, so curves read from the file can be compared exactly with curves taken from
  // the picture in memory.
  ASSERT_TRUE(SaveImage32ToFile(picture.I, file, TICCProfileBlob{}));
  TImageVBPP loaded;
  LoadedScene(loaded);
  // This file is never created. Only its parent folder matters, as the place where the dialog is
  // expected to open.
  const std::filesystem::path loadedFile = dir / "shots" / "work.tif";

  {
    SCOPED_TRACE("chosen file");
    FakeHost host;
    host.Choice = file;
    TCurveSet curves;
    TCurveGradingSettings settings{20, CurveExtractorMethod::MinMax, false, false, false};
    ASSERT_TRUE(ImportCurvesFromFile(host, settings, loadedFile, loaded, curves.Curves()));
    EXPECT_EQ(host.AskedFolder, dir / "shots");
    EXPECT_EQ(host.AskedFilter, "*.jpg;*.jpeg;*.tif;*.tiff;*.png|*.jpg;*.jpeg;*.tif;*.tiff;*.png|*.*|*.*");
    EXPECT_EQ(host.UndoSteps, (std::vector<std::string>{"Import curves from file"}));
    EXPECT_EQ(host.Extracted, 1);
    // The curves are the file's own.
    TEnvelopeDots r, g, b;
    // The unsmoothed flag is false above, yet the expected curves get no SmoothXY step: that step
    // belongs to the inverted import.
    ASSERT_TRUE(ExtractCurvesFromImage(picture.I, r, g, 20, false, CurveExtractorMethod::MinMax, b));
    EXPECT_EQ(PointsOf(curves.R), PointsOf(r));
    EXPECT_EQ(PointsOf(curves.G), PointsOf(g));
    EXPECT_EQ(PointsOf(curves.B), PointsOf(b));
  }
  {
    SCOPED_TRACE("dialog cancelled");
    FakeHost host;
    TCurveSet curves;
    const auto before = PointsOf(curves);
    // Choice was left empty, which the caller sees as a cancelled dialog: the result is false, but
    // without a message, unlike a file that fails to load.
    EXPECT_FALSE(ImportCurvesFromFile(host, {}, loadedFile, loaded, curves.Curves()));
    EXPECT_EQ(PointsOf(curves), before);
    EXPECT_TRUE(host.UndoSteps.empty());
    EXPECT_TRUE(host.Messages.empty());
  }
  {
    SCOPED_TRACE("unreadable file");
    FakeHost host;
    host.Choice = dir / "missing.png";
    TCurveSet curves;
    const auto before = PointsOf(curves);
    EXPECT_FALSE(ImportCurvesFromFile(host, {}, loadedFile, loaded, curves.Curves()));
    EXPECT_EQ(PointsOf(curves), before);
    // A file was chosen here, so this also shows that no undo step is left behind when the import
    // then fails.
    EXPECT_TRUE(host.UndoSteps.empty());
  }
}

// Masked: only the pixels the mask LUT holds count. The picture's left half
// is dark red, its right half bright red; the mask holds red up to one half.
TEST(CurveGrading, MaskedReadsOnlyThePixelsInsideTheMask) {
  MatchingReportRecorder reports;
  T3DLut mask;
  DarkRedMask(mask);
  TImage64Holder reference;
  {
    TImage32Holder picture(40, 20);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 40; ++x) {
        // The left half runs from 40 to 97 and the right half from 220 to 239, both well away from
        // the mask's edge near 128.
        const uint32_t r = x < 20 ? 40 + 3 * x : 200 + x;
        picture->Data[y * 40 + x] = 0xFF000000u | r << 16 | 0x4040u;
      }
    ToImage64(picture.I, reference);
  }
  TImageVBPP loaded;
  LoadedScene(loaded);
  for (bool masked : {false, true}) {
    SCOPED_TRACE(masked ? "masked" : "whole image");
    FakeHost host;
    host.Mask = &mask;
    TCurveSet curves;
    TCurveGradingSettings settings{10, CurveExtractorMethod::Average, masked, false, false};
    ASSERT_TRUE(GradeCurvesToReference(host, settings, reference.I, loaded, curves.Curves()));
    // The top of the red curve is the brightest red that counted.
    const int top = curves.R.Point(curves.R.Count() - 1).Y;
    // Curve heights use 32767 for 255. The brightest red on the left, 97, gives 12464, under the
    // limit of 12849; the right half starts at 220, or 28269, over the limit of 25699.
    if (masked) {
      EXPECT_LT(top, 100 * 32767 / 255);
      // Grade marks the mask stage stale first; the extraction computes it.
      EXPECT_EQ(host.MaskComputations, (std::vector<bool>{true, false}));
    } else {
      EXPECT_GT(top, 200 * 32767 / 255);
      EXPECT_TRUE(host.MaskComputations.empty());
    }
  }
}

// With Masked, the loaded image's inverse curves come from its pixels inside
// the mask too.
TEST(CurveGrading, MaskedInvertedImportMasksTheLoadedImage) {
  MatchingReportRecorder reports;
  T3DLut mask;
  DarkRedMask(mask);
  TImageVBPP loaded;
  LoadedScene(loaded);
  TImage32Holder other;
  PaintScene(other.I, 40, 40);

  TImage32Holder inside(loaded.Image32.Width, loaded.Image32.Height);
  TImage32::Copy(inside.I, loaded.Image32);
  // Alpha starts out full, so after the mask has run in place the alpha of each pixel comes from
  // the mask alone.
  TImage32::SetAlpha(inside.I, 255);
  mask.ProcessMaskAlphaInverted(inside.I, inside.I, inside.I);
  TEnvelopeDots ir, ig, ib, tr, tg, tb;
  ASSERT_TRUE(ExtractCurvesFromImage(inside.I, ir, ig, 10, true, CurveExtractorMethod::Average, ib));
  TImage32Holder otherCopy(other->Width, other->Height);
  TImage32::Copy(otherCopy.I, other.I);
  // The other image is read whole: in an inverted import the expected curves use the mask on the
  // loaded picture only.
  ASSERT_TRUE(ExtractCurvesFromImage(otherCopy.I, tr, tg, 10, false, CurveExtractorMethod::Average, tb));
  ir.Compose(tr);
  ig.Compose(tg);
  ib.Compose(tb);

  FakeHost host;
  host.Mask = &mask;
  TCurveSet curves;
  ASSERT_TRUE(
      ExtractCurvesImg(host, {10, CurveExtractorMethod::Average, true, true, true}, other.I, loaded, curves.Curves()));
  EXPECT_EQ(PointsOf(curves.R), PointsOf(ir));
  EXPECT_EQ(PointsOf(curves.G), PointsOf(ig));
  EXPECT_EQ(PointsOf(curves.B), PointsOf(ib));
  // A direct extraction asks for the mask stage once and without invalidating it, unlike Grade,
  // which sends true first.
  EXPECT_EQ(host.MaskComputations, (std::vector<bool>{false}));
  // The mask kept part of the picture and left out the rest.
  int64_t kept = 0;
  // Counts pixels with alpha above 128. Had the mask kept everything or nothing, matching curves
  // would not prove that it was used.
  for (int64_t i = 0; i < inside->Size; ++i) kept += (inside->Data[i] >> 24) > 128;
  EXPECT_GT(kept, 0);
  EXPECT_LT(kept, inside->Size);
}
