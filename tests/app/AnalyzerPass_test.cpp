/*
 * Runs the analyzer's pass over small generated pictures and checks the result sets it publishes.
 * Helpers build the pictures, the LUTs and the masks, and AllPages builds the options. A test
 * hands options to SetOptions, calls Run with the rendered image, the processing image and a LUT,
 * then reads a result set through Published. Several tests call the underlying routines directly
 * and use their output as the expected value. Others compare the shared pointers of two sets to
 * see which buffers were computed anew and which were carried over. The last test does this from
 * two threads at once.
 */
#include "app/view/AnalyzerPass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "base/ImageRowWorkers.h"
#include "colour/ColorHSL.h"
#include "colour/ColorWheelImages.h"
#include "controls/ImageStatistics.h"
#include "controls/ScopeDrawing.h"
#include "lut/LUTMasks.h"

namespace {

// A picture of varied, opaque colours.
void FillColours(TImage32& image, uint32_t seed) {
  // Multiplying by an odd constant modulo 2^32 gives different low 24 bits for each index below
  // 2^24, so no colour repeats within these pictures. The seed shifts the sequence, so two images
  // filled with different seeds differ.
  for (int64_t i = 0; i < image.Size; ++i) {
    const uint32_t v = uint32_t(i) * 2654435761u + seed;
    image.Data[i] = 0xFF000000u | (v & 0x00FFFFFFu);
  }
}

// The LUT is finished before it is returned as a pointer to const, so one instance can be shared
// by several passes, and by two threads, without being changed.
std::shared_ptr<const T3DLut> Identity(int32_t levels = 9) {
  auto lut = std::make_shared<T3DLut>();
  lut->SetSize(levels);
  lut->SetDefault();
  lut->ColorSpace = 1;
  return lut;
}

// Used where a test must tell processed from unprocessed colours: with an unchanging LUT both
// would look the same and the comparison would prove nothing.
std::shared_ptr<const T3DLut> Inverting() {
  auto lut = std::make_shared<T3DLut>();
  lut->SetSize(9);
  lut->SetDefault();
  lut->ColorSpace = 1;
  Invert(*lut);
  return lut;
}

// A mask LUT whose every output is 0: nothing is inside the mask.
std::shared_ptr<const T3DLut> EmptyMask() {
  // SetDefault is left out on purpose: the mask depends on the nodes being zero after SetSize.
  auto lut = std::make_shared<T3DLut>();
  lut->SetSize(5);
  return lut;
}

// Returns options that can still be changed, so that a test adjusts its own fresh copy before
// giving it to SetOptions. A test that wants other options later builds a new object and does not
// alter the one the pass already has.
std::shared_ptr<TAnalyzerOptions> AllPages() {
  auto o = std::make_shared<TAnalyzerOptions>();
  o->Active = true;
  o->Pages.fill(true);
  o->WaveformWidth = 160;
  // One more than the height of the picture that comes out: 101 here gives a waveform of 100 rows.
  o->WaveformHeight = 101;
  o->VectorscopeSize = 128;
  auto wheel = std::make_shared<TImage32Holder>(AnalyzerWheelSize, AnalyzerWheelSize);
  DrawColorWheel(wheel->I);
  o->Wheel = wheel;
  return o;
}

// The two pictures have the same size but different seeds, so a pass that read the wrong one would
// give other figures. Declare it before the pass in a test: it is then destroyed after the pass
// that was given its addresses.
struct Images {
  TImage32Holder rendered{64, 48};
  TImageVBPP processing;
  Images() {
    FillColours(rendered.I, 7);
    TImage32::Alloc(processing.Image32, 64, 48);
    FillColours(processing.Image32, 99);
  }
  // The processing image is allocated by hand through TImage32::Alloc, so it is released by hand
  // here; rendered is a holder and needs no such call.
  ~Images() { TImage32::Dispose(processing.Image32); }
};

// Compares the full width of rows a and b of one image. Both must lie within its height, as
// nothing here checks them. The offsets are computed in 64 bits so that row times width cannot
// overflow.
bool RowsEqual(const TImage32& image, int32_t a, int32_t b) {
  return std::equal(image.Data + int64_t(a) * image.Width, image.Data + int64_t(a + 1) * image.Width,
                    image.Data + int64_t(b) * image.Width);
}

double Sum(const TSample32Holder& s) {
  double total = 0;
  for (int32_t i = 0; i < s->Count; ++i) total += s->Data[i];
  return total;
}

// With Active off, Run still returns true, since having nothing to do is no failure. Published
// gives a set that can be read even so: generation 0, with null buffers.
TEST(AnalyzerPass, HiddenComputesNothing) {
  Images im;
  TAnalyzerPass pass;
  auto o = AllPages();
  o->Active = false;
  pass.SetOptions(o);
  EXPECT_TRUE(pass.Run({&im.rendered.I, &im.processing, Identity()}, false));
  const auto r = pass.Published();
  EXPECT_EQ(r->Generation, 0u);
  EXPECT_FALSE(r->Histograms || r->Waveform || r->Vectorscope || r->LutCurves || r->ColorCircle || r->ColorSort ||
               r->Statistics || r->Rendered);
  EXPECT_FALSE(r->HasAverages);
}

TEST(AnalyzerPass, EveryPageFillsItsBuffer) {
  Images im;
  TAnalyzerPass pass;
  pass.SetOptions(AllPages());
  ASSERT_TRUE(pass.Run({&im.rendered.I, &im.processing, Inverting()}, false));
  const auto r = pass.Published();
  EXPECT_EQ(r->Generation, 1u);
  ASSERT_TRUE(r->Histograms && r->Waveform && r->Vectorscope && r->LutCurves && r->ColorCircle && r->ColorSort &&
              r->Statistics);
  EXPECT_GT(Sum(r->Histograms->Red), 0);
  // The waveform takes its width from the options as it is, but its height is one less than
  // WaveformHeight, 101 - 1 = 100.
  EXPECT_EQ(r->Waveform->I.Width, 160);
  EXPECT_EQ(r->Waveform->I.Height, 100);
  EXPECT_EQ(r->Vectorscope->I.Width, 128);
  EXPECT_EQ(r->LutCurves->I.Width, AnalyzerCurvesWidth);
  EXPECT_EQ(r->LutCurves->I.Height, AnalyzerCurvesHeight);
  EXPECT_TRUE(r->GradientDue);
  EXPECT_TRUE(r->HasAverages);
  EXPECT_NE(r->Average, 0u);
  // An inverting LUT amplifies nothing but changes every colour.
  EXPECT_GT(r->Statistics->ChangeAvg, 0.1f);
}

// The curves picture holds a processed ramp and an unprocessed one. With ShowBefore the rows of
// both must match; without it each pair must differ, which the inverting LUT guarantees can be
// seen.
TEST(AnalyzerPass, ShowBeforeLeavesTheLutCurvesRampUnchanged) {
  for (const bool before : {true, false}) {
    TAnalyzerOptions o;
    o.ShowBefore = before;
    o.PickerSourceColor = 0x3080C0;
    TImage32Holder curves;
    // The curves image starts empty and gets its size from this call, which is why the height is
    // asserted before rows are read. The temporary LUT lives until the end of the statement, so
    // the raw pointer stays valid during the call.
    CalcAnalyzerLutCurves(o, Inverting().get(), curves.I);
    ASSERT_EQ(curves->Height, AnalyzerCurvesHeight);
    for (int32_t k = 0; k < AnalyzerRampRows; ++k)
      EXPECT_EQ(RowsEqual(curves.I, AnalyzerRampRowsProcessed + k, AnalyzerRampRowsBefore + k), before)
          << "Show Before " << before << ", row " << k;
  }
}

TEST(AnalyzerPass, ShowBeforeShowsTheUnprocessedWheel) {
  TImage32Holder wheel(AnalyzerWheelSize, AnalyzerWheelSize);
  DrawColorWheel(wheel.I);
  for (const bool before : {true, false}) {
    TAnalyzerOptions o;
    o.ShowBefore = before;
    TImage32Holder circle;
    BuildAnalyzerColorCircle(o, wheel.I, Inverting().get(), circle.I);
    // Must stop the test on failure: the comparison below reads wheel->Size pixels from both
    // images.
    ASSERT_EQ(circle->Size, wheel->Size);
    EXPECT_EQ(std::equal(wheel->Data, wheel->Data + wheel->Size, circle->Data), before);
  }
}

TEST(AnalyzerPass, InsideAnEmptyMaskGivesEmptyHistogramsAndBlack) {
  Images im;
  // Mode 1 analyses what is inside the mask, mode 2 what is outside it, and mode 0 ignores it.
  // With a mask that contains nothing, only mode 1 is left without pixels.
  struct Case {
    int32_t mode;
    bool empty;
  } cases[] = {{1, true}, {2, false}, {0, false}};
  for (const Case& c : cases) {
    for (int32_t kind : {int32_t(hkRGB), int32_t(hkLuminance), int32_t(hkHue)}) {
      TAnalyzerPass pass;
      auto o = AllPages();
      o->Mode = c.mode;
      o->HistogramKind = kind;
      o->MaskLut = EmptyMask();
      pass.SetOptions(o);
      ASSERT_TRUE(pass.Run({&im.rendered.I, &im.processing, Identity()}, false));
      const auto r = pass.Published();
      ASSERT_TRUE(r->Histograms);
      // The three arrays are added together so that the check holds for each kind, whichever of
      // the arrays that kind fills.
      const double total = Sum(r->Histograms->Red) + Sum(r->Histograms->Green) + Sum(r->Histograms->Blue);
      EXPECT_EQ(total == 0, c.empty) << "mode " << c.mode << " kind " << kind;
      EXPECT_EQ(r->Average == 0, c.empty) << "mode " << c.mode;
    }
  }
}

// A mask that is neither 0 nor 1 almost anywhere, with values outside 0..1.
std::shared_ptr<const T3DLut> UnevenMask() {
  auto lut = std::make_shared<T3DLut>();
  lut->SetSize(17);
  lut->SetDefault();
  const int64_t nodes = 17 * 17 * 17;
  // The remainder 0 to 1299 becomes -0.15 to 1.149. Node 0 gives (0 - 150) / 1000 = -0.15; node 1
  // gives 2654435761 % 1300 = 861, so 0.711. The cast to a signed type must come before the
  // subtraction, or remainders below 150 would wrap to huge values. Only R is replaced.
  for (int64_t k = 0; k < nodes; ++k) lut->R[k] = float(int32_t(uint32_t(k) * 2654435761u % 1300) - 150) / 1000.0f;
  return lut;
}

// The masked source is what the per-pixel mask routine makes of the picked
// image and the widened mask input, for every input the options can choose;
// the picture is large enough to be split among the row workers.
TEST(AnalyzerPass, MaskedSourceEqualsThePerPixelMaskRoutine) {
  constexpr int32_t w = 800, h = 700;
  TImage32Holder rendered(w, h), processing8(w, h);
  FillColours(rendered.I, 21);
  FillColours(processing8.I, 5);
  // Lowers the alpha of some pixels from 255 to 127, and below clears it on others, so that the
  // comparison also covers pixels that are not opaque. The steps 13 and 17 make the two patterns
  // fall on different pixels for the most part.
  for (int64_t i = 0; i < rendered->Size; i += 13) rendered->Data[i] &= 0x7FFFFFFFu;
  for (int64_t i = 0; i < processing8->Size; i += 17) processing8->Data[i] &= 0x00FFFFFFu;
  TImageVBPP processing, processing16;
  TImage32::Alloc(processing.Image32, w, h);
  TImage32::Copy(processing.Image32, processing8.I);
  TImage64::Alloc(processing16.Image64, w, h);
  for (int64_t i = 0; i < processing16.Image64.Size; ++i) {
    const uint32_t v = uint32_t(i) * 40503u;
    processing16.Image64.Data[i] = {uint16_t(v), uint16_t(v >> 3), uint16_t(v * 7), uint16_t(i % 11 == 0 ? 0 : 65535)};
  }
  // The mask routines used for the expected result read a 64-bit image, so the 8-bit inputs are
  // widened first. The 16-bit processing image serves as it is.
  TImage64Holder widened;
  TImage64::CopyFromImage32(widened.I, processing8.I);
  auto reference = std::make_shared<TImage32Holder>(w, h);
  TImage32::Copy(reference->I, rendered.I);
  TImage64Holder widenedReference;
  TImage64::CopyFromImage32(widenedReference.I, reference->I);
  const auto mask = UnevenMask();

  // The qualifier is the image whose colours decide the mask, the picked image the one whose
  // pixels are kept. With source 1 the reference plays both parts, although a processing image is
  // still passed in.
  struct Case {
    const char* name;
    int32_t source;
    const TImageVBPP* processing;
    const TImage64* qualifier;
    const TImage32* picked;
  } cases[] = {{"8-bit processing", 0, &processing, &widened.I, &rendered.I},
               {"16-bit processing", 0, &processing16, &processing16.Image64, &rendered.I},
               {"reference", 1, &processing, &widenedReference.I, &reference->I}};
  for (const Case& c : cases) {
    for (int32_t mode : {1, 2}) {
      SCOPED_TRACE(testing::Message() << c.name << " mode " << mode);
      TAnalyzerOptions o;
      o.Active = true;
      o.Source = c.source;
      o.Mode = mode;
      o.MaskLut = mask;
      o.Reference = reference;
      TImage32Holder scratch, before, picture, expected(w, h);
      const TImage32* got = AnalyzerSource(o, &rendered.I, c.processing, scratch, before, picture);
      // In the masked modes the result is written to the caller's scratch buffer and the returned
      // pointer refers to it, so it is valid only as long as scratch is.
      ASSERT_EQ(got, &scratch.I);
      if (mode == 1)
        mask->ProcessMaskAlpha64(*c.qualifier, *c.picked, expected.I);
      else
        mask->ProcessMaskAlphaInverted64(*c.qualifier, *c.picked, expected.I);
      EXPECT_TRUE(std::equal(expected->Data, expected->Data + expected->Size, got->Data));
    }
  }
  // The colour circle inside the mask: the wheel masked by its own colours.
  auto o = AllPages();
  o->Mode = 1;
  o->MaskLut = mask;
  TImage32Holder circle, expected(AnalyzerWheelSize, AnalyzerWheelSize);
  // No LUT is given, so the mask alone can alter the wheel.
  BuildAnalyzerColorCircle(*o, o->Wheel->I, nullptr, circle.I);
  mask->ProcessMaskAlphaInverted(o->Wheel->I, o->Wheel->I, expected.I);
  EXPECT_TRUE(std::equal(expected->Data, expected->Data + expected->Size, circle->Data));
  TImage32::Dispose(processing.Image32);
  TImage64::Dispose(processing16.Image64);
}

// The view fits the picture into a border (the image's margins): in every
// mode the source is the picture alone, its pixels those of the whole
// image's source at the picture's place; a border that leaves nothing of
// the picture leaves nothing to analyse.
TEST(AnalyzerPass, TheSourceIsThePictureWithoutTheViewsBorder) {
  // The four margins all differ, so swapping any two of them would show. The picture left inside
  // is 40 - 3 - 5 = 32 wide and 30 - 7 - 2 = 21 high.
  constexpr int32_t w = 40, h = 30, left = 3, right = 5, top = 7, bottom = 2;
  TImage32Holder rendered(w, h);
  FillColours(rendered.I, 5);
  TImageVBPP processing;
  TImage32::Alloc(processing.Image32, w, h);
  FillColours(processing.Image32, 11);
  for (int32_t mode : {0, 1, 2}) {
    SCOPED_TRACE(testing::Message() << "mode " << mode);
    TAnalyzerOptions o;
    o.Active = true;
    o.Mode = mode;
    o.MaskLut = UnevenMask();
    TImage32Holder scratch, before, picture;
    // The margins are cleared on each turn because the previous mode left its own values in the
    // shared image.
    rendered->MarginLeft = rendered->MarginRight = rendered->MarginTop = rendered->MarginBottom = 0;
    const TImage32* whole = AnalyzerSource(o, &rendered.I, &processing, scratch, before, picture);
    ASSERT_TRUE(whole);
    // A copy is needed because the returned image may lie in scratch, which the next call with the
    // same buffers writes again.
    TImage32Holder expected(w, h);
    TImage32::Copy(expected.I, *whole);
    rendered->MarginLeft = left, rendered->MarginRight = right, rendered->MarginTop = top;
    rendered->MarginBottom = bottom;
    const TImage32* got = AnalyzerSource(o, &rendered.I, &processing, scratch, before, picture);
    ASSERT_TRUE(got);
    ASSERT_EQ(got->Width, w - left - right);
    ASSERT_EQ(got->Height, h - top - bottom);
    // Row y of the result is matched with row y + 7 of the whole image from column 3 on; for y = 0
    // that starts at pixel 7 * 40 + 3 = 283.
    for (int32_t y = 0; y < got->Height; ++y)
      ASSERT_TRUE(std::equal(got->Data + int64_t(y) * got->Width, got->Data + int64_t(y + 1) * got->Width,
                             expected->Data + int64_t(y + top) * w + left))
          << "row " << y;
    // The side margins now add up to 39 + 1 = 40, the full width, so no column remains and the
    // result is null, not an empty image.
    rendered->MarginLeft = w - 1, rendered->MarginRight = 1;
    EXPECT_EQ(AnalyzerSource(o, &rendered.I, &processing, scratch, before, picture), nullptr);
  }
  TImage32::Dispose(processing.Image32);
}

// A missing buffer or one of another size counts as a mismatch and is rejected before any pixel is
// read.
bool SameImage(const std::shared_ptr<const TImage32Holder>& got, const TImage32& expected) {
  return got && got->I.Width == expected.Width && got->I.Height == expected.Height && got->I.Data &&
         std::equal(expected.Data, expected.Data + expected.Size, got->I.Data);
}

bool SameSamples(const TSample32Holder& got, const TSample32Holder& expected) {
  return got->Count == expected->Count && std::equal(expected->Data, expected->Data + expected->Count, got->Data);
}

// A pass publishes exactly what the pages' routines give when called one
// after another on the image it analyses, whether the row workers split the
// work or one thread does it all, and again when it reuses its buffers; the
// picture is large enough to be split among the row workers.
TEST(AnalyzerPass, APassPublishesWhatItsRoutinesGiveOnTheirOwn) {
  constexpr int32_t w = 1024, h = 640;
  TImage32Holder rendered(w, h);
  FillColours(rendered.I, 31);
  for (int64_t i = 0; i < rendered->Size; i += 7) rendered->Data[i] &= 0x7FFFFFFFu;
  TImageVBPP processing;
  TImage32::Alloc(processing.Image32, w, h);
  FillColours(processing.Image32, 3);
  const auto lut = Inverting();
  for (const int threads : {1, 8}) {
    // This setting is not tied to a pass and outlasts the loop, so it is set back to 0 after the
    // last turn.
    vantorel::detail::SetImageFilterThreads(threads);
    for (const int32_t mode : {0, 1}) {
      SCOPED_TRACE(testing::Message() << threads << " threads, mode " << mode);
      auto o = AllPages();
      o->Mode = mode;
      o->MaskLut = UnevenMask();
      o->WaveformWidth = 300;
      o->VectorscopeSize = 200;
      TImage32Holder scratch, before, picture;
      // The expected values are computed from the same source the pass should pick for these
      // options. The three buffers must outlive source, which may point into one of them.
      const TImage32* source = AnalyzerSource(*o, &rendered.I, &processing, scratch, before, picture);
      ASSERT_TRUE(source);
      TSample32Holder red(256), green(256), blue(256);
      // The sample arrays start from zero, as does the scope picture below, so that leftover
      // memory cannot enter the expected values.
      for (TSample32Holder* s : {&red, &green, &blue}) TSample32::Clear(s->I);
      CalcHistograms(*source, nullptr, red.I, green.I, blue.I, 0);
      TImage32Holder waveform(o->WaveformWidth, o->WaveformHeight - 1), scope(o->VectorscopeSize, o->VectorscopeSize),
          strip(AnalyzerSortWidth, AnalyzerSortHeight), curves, circle;
      BuildWaveform(*source, waveform.I, true, o->WaveformScaleWidth);
      std::fill(scope->Data, scope->Data + scope->Size, 0u);
      BuildVectorscope(*source, scope.I, false, false, 0.0f, 1.0f);
      BuildColorSortStrip(*source, strip.I, false);
      uint32_t darkest = 0, brightest = 0;
      const uint32_t average = CalcAverageColor(*source, darkest, brightest, true);
      T3DLUTWithStatistics copy;
      copy.CopyFrom(lut.get());
      TLutStatistics statistics;
      TLutStatistics::Calculate(statistics, copy);
      // The curves and the colour circle depend on the options and the LUT, not on the analysed
      // source.
      CalcAnalyzerLutCurves(*o, lut.get(), curves.I);
      BuildAnalyzerColorCircle(*o, o->Wheel->I, lut.get(), circle.I);

      TAnalyzerPass pass;
      pass.SetOptions(o);
      // The set in r is released at the end of each turn, which lets later turns meet buffers used
      // before; stale contents would then show as a difference.
      for (int run = 0; run < 3; ++run) {
        ASSERT_TRUE(pass.Run({&rendered.I, &processing, lut}, false));
        const auto r = pass.Published();
        ASSERT_TRUE(r->Histograms);
        EXPECT_TRUE(SameSamples(r->Histograms->Red, red));
        EXPECT_TRUE(SameSamples(r->Histograms->Green, green));
        EXPECT_TRUE(SameSamples(r->Histograms->Blue, blue));
        EXPECT_TRUE(SameImage(r->Waveform, waveform.I));
        EXPECT_TRUE(SameImage(r->Vectorscope, scope.I));
        EXPECT_TRUE(SameImage(r->ColorSort, strip.I));
        EXPECT_TRUE(SameImage(r->LutCurves, curves.I));
        EXPECT_TRUE(SameImage(r->ColorCircle, circle.I));
        // The published copy is the full rendered image, also in mode 1 where the figures come
        // from the masked source.
        EXPECT_TRUE(SameImage(r->Rendered, rendered.I));
        EXPECT_EQ(r->Average, average);
        EXPECT_EQ(r->Darkest, darkest);
        EXPECT_EQ(r->Brightest, brightest);
        ASSERT_TRUE(r->Statistics);
        EXPECT_EQ(TLutStatistics::AsString(*r->Statistics), TLutStatistics::AsString(statistics));
        EXPECT_EQ(r->Statistics->ChangeAvg, statistics.ChangeAvg);
        EXPECT_EQ(r->Statistics->HueChangeMax, statistics.HueChangeMax);
        // A GUI pass in between analyses the kept copy and gives the same.
        if (run == 1) {
          // A null rendered image asks the pass to use the copy kept from its last rendered run.
          ASSERT_TRUE(pass.Run({nullptr, &processing, lut}, false));
          EXPECT_EQ(pass.Published()->Average, average);
          EXPECT_TRUE(SameImage(pass.Published()->Vectorscope, scope.I));
        }
      }
    }
  }
  vantorel::detail::SetImageFilterThreads(0);
  TImage32::Dispose(processing.Image32);
}

// With the second argument of Run true, only the vectorscope is computed; the new set shares the
// other buffers with the set before. The pointers are compared, not the contents, since equal
// input would give equal pictures. Holding first keeps its buffers alive, so a new one cannot turn
// up at the same address.
TEST(AnalyzerPass, VectorscopeOnlyKeepsTheOtherBuffers) {
  Images im;
  TAnalyzerPass pass;
  pass.SetOptions(AllPages());
  ASSERT_TRUE(pass.Run({&im.rendered.I, &im.processing, Identity()}, false));
  const auto first = pass.Published();
  ASSERT_TRUE(pass.Run({&im.rendered.I, &im.processing, Identity()}, true));
  const auto second = pass.Published();
  EXPECT_EQ(second->Generation, first->Generation + 1);
  EXPECT_NE(second->Vectorscope, first->Vectorscope);
  EXPECT_EQ(second->Histograms, first->Histograms);
  EXPECT_EQ(second->Waveform, first->Waveform);
  EXPECT_EQ(second->LutCurves, first->LutCurves);
  EXPECT_EQ(second->Average, first->Average);
}

// Turning a page off does not clear its buffer: the next set carries the old waveform along, while
// the pages still on get new buffers.
TEST(AnalyzerPass, PagesTurnedOffKeepTheirLastBuffers) {
  Images im;
  TAnalyzerPass pass;
  pass.SetOptions(AllPages());
  ASSERT_TRUE(pass.Run({&im.rendered.I, &im.processing, Identity()}, false));
  const auto first = pass.Published();
  auto o = AllPages();
  o->SetPage(TAnalyzerPanel::Waveform, false);
  pass.SetOptions(o);
  ASSERT_TRUE(pass.Run({&im.rendered.I, &im.processing, Identity()}, false));
  const auto second = pass.Published();
  EXPECT_EQ(second->Waveform, first->Waveform);
  EXPECT_NE(second->Histograms, first->Histograms);
}

TEST(AnalyzerPass, AGuiPassAnalysesTheLastRenderedCopy) {
  Images im;
  TAnalyzerPass pass;
  auto o = AllPages();
  pass.SetOptions(o);
  ASSERT_TRUE(pass.Run({&im.rendered.I, &im.processing, Identity()}, false));
  const uint32_t average = pass.Published()->Average;
  // The renderer's buffer is rewritten by its next pass; an option change
  // on the GUI thread meanwhile still sees the image of the last pass.
  std::fill(im.rendered->Data, im.rendered->Data + im.rendered->Size, 0xFF000000u);
  auto changed = AllPages();
  changed->HistogramKind = hkSaturation;
  pass.SetOptions(changed);
  ASSERT_TRUE(pass.Run({nullptr, &im.processing, Identity()}, false));
  const auto r = pass.Published();
  EXPECT_EQ(r->Average, average);
  // The new kind with the old average shows that the pass takes the latest options but the earlier
  // image.
  EXPECT_EQ(r->Histograms->Kind, hkSaturation);
  EXPECT_GT(Sum(r->Histograms->Red), 0);
}

TEST(AnalyzerPass, HistogramMarksOfThePickedColour) {
  // A mark of -1 means that no line is drawn there. RGB uses the three channel marks, the other
  // kinds only Mark. For saturation, 150 is the largest channel minus the smallest, 200 - 50;
  // saturation by luma is marked at the luminance, 81.
  struct Case {
    int32_t kind;
    THistogramMarks expected;
  } cases[] = {{hkRGB, {100, 50, 200, -1}},
               {hkLuminance, {-1, -1, -1, 81}},
               {hkSaturationByLuma, {-1, -1, -1, 81}},
               {hkSaturation, {-1, -1, -1, 150}},
               {hkHue, {-1, -1, -1, HueByte(100, 50, 200)}}};
  for (const Case& c : cases) {
    const THistogramMarks m = AnalyzerHistogramMarks(c.kind, 100, 50, 200);
    EXPECT_EQ(m.Red, c.expected.Red) << c.kind;
    EXPECT_EQ(m.Green, c.expected.Green) << c.kind;
    EXPECT_EQ(m.Blue, c.expected.Blue) << c.kind;
    EXPECT_EQ(m.Mark, c.expected.Mark) << c.kind;
  }
  // A grey has no hue, so there is no place to mark.
  EXPECT_EQ(AnalyzerHistogramMarks(hkHue, 90, 90, 90).Mark, -1);
}

TEST(AnalyzerPass, GradientLabelsReadTurnsAsDegrees) {
  // Hues are in turns and may lie outside 0 to 1: 1.05 turns are 378°, shown as 18°. The range
  // comes from the unrounded values: 0.135 - 0.125 reads 1%, though the ends read 12% and 14%. In
  // the last case 1.714 turns are cut to 360°.
  struct Case {
    double hueMin, hueMax, satMin, satMax;
    TGradientAnalyzerLabels expected;
  } cases[] = {
      {0.95, 1.05, 0.2, 0.5, {"Hue: 342°", "Range: 36°", "Hue: 18°", "Sat: 20%", "Range: 30%", "Sat: 50%"}},
      {0.0, 0.5, 0.0, 1.0, {"Hue: 0°", "Range: 180°", "Hue: 180°", "Sat: 0%", "Range: 100%", "Sat: 100%"}},
      {-0.25, 0.25, 0.125, 0.135, {"Hue: 270°", "Range: 180°", "Hue: 90°", "Sat: 12%", "Range: 1%", "Sat: 14%"}},
      // Swatches whose hue winds round the circle more than once: the range
      // is the whole circle, never more.
      {-0.3, 1.414, 0.0, 0.5, {"Hue: 252°", "Range: 360°", "Hue: 149°", "Sat: 0%", "Range: 50%", "Sat: 50%"}}};
  for (const Case& c : cases) {
    const TGradientAnalyzerLabels t = GradientAnalyzerLabelTexts(c.hueMin, c.hueMax, c.satMin, c.satMax);
    EXPECT_EQ(t.MinHue, c.expected.MinHue);
    EXPECT_EQ(t.HueRange, c.expected.HueRange);
    EXPECT_EQ(t.MaxHue, c.expected.MaxHue);
    EXPECT_EQ(t.MinSat, c.expected.MinSat);
    EXPECT_EQ(t.SatRange, c.expected.SatRange);
    EXPECT_EQ(t.MaxSat, c.expected.MaxSat);
  }
}

// Passes with every page on run on a worker (the renderer) while this thread
// (the GUI) changes the options, runs passes of its own and reads whole sets.
TEST(AnalyzerPass, PassesOnTwoThreadsPublishWholeSets) {
  Images im;
  TAnalyzerPass pass;
  pass.SetOptions(AllPages());
  const auto lut = Identity();
  std::atomic<bool> stop{false};
  // Atomic because both threads count into it.
  std::atomic<int> failures{0};
  std::thread renderer([&] {
    for (int i = 0; i < 40 && !stop; ++i)
      if (!pass.Run({&im.rendered.I, &im.processing, lut}, i % 5 == 4)) ++failures;
  });
  for (int i = 0; i < 40; ++i) {
    auto o = AllPages();
    // The remainders by 5 and 3 share no factor, so the 40 turns go through all 15 pairs of kind
    // and mode while the renderer works.
    o->HistogramKind = i % 5;
    o->Mode = i % 3;
    o->MaskLut = EmptyMask();
    o->WaveformWidth = 100 + i;
    o->VectorscopeSize = 64 + i;
    pass.SetOptions(o);
    // Ten of the turns run a pass here, competing with the worker's passes; the others only change
    // the options and read.
    if (i % 4 == 0 && !pass.Run({nullptr, &im.processing, lut}, false)) ++failures;
    const auto r = pass.Published();
    // Before the first pass is published the set is still empty, so there is nothing to compare
    // yet.
    if (r->Generation > 0 && r->Options) {
      // A set is computed with one set of options throughout.
      if (r->Options->Page(TAnalyzerPanel::Vectorscope) && r->Vectorscope) {
        // The size changes on each turn, so a picture made with one set of options and published
        // with another would have the wrong width.
        EXPECT_EQ(r->Vectorscope->I.Width, std::max(r->Options->VectorscopeSize, 1));
      }
      if (r->Histograms) {
        EXPECT_EQ(r->Histograms->Red->Count, 256);
      }
    }
  }
  // The worker uses locals of this test by reference, so it must end before they go, and before
  // the totals are read.
  renderer.join();
  EXPECT_EQ(failures, 0);
  // The worker accounts for 40 passes and this thread for at least one more. The exact number is
  // left open because it depends on how the threads interleave.
  EXPECT_GE(pass.Generation(), 41u);
}

}  // namespace
