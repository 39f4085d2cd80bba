// Curves read from several threads at once: the LUT calculator evaluates a
// curve while the GUI thread paints it, and while the GUI thread edits it.
// Run under ThreadSanitizer these tests also show that no access races.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lut/EnvelopeDots.h"

namespace {

// Inputs across the whole range and a little beyond it, off the points.
std::vector<float> Inputs() {
  std::vector<float> xs;
  for (int x = -300; x <= 16700; x += 53) xs.push_back(static_cast<float>(x) + 0.25f);
  return xs;
}

std::vector<float> ValuesOf(const TEnvelopeDots& c, const std::vector<float>& xs) {
  std::vector<float> out;
  for (float x : xs) out.push_back(c.GetValueS(x));
  return out;
}

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Every call the curve editor's canvas receives, in order.
class RecordingCanvas : public TEnvelopeCanvas {
public:
  void SetPen(int32_t Color, int32_t Width, bool Dotted) override { Calls.push_back({0, Color, Width, Dotted, 0}); }
  void MoveTo(int32_t X, int32_t Y) override { Calls.push_back({1, X, Y, 0, 0}); }
  void LineTo(int32_t X, int32_t Y) override { Calls.push_back({2, X, Y, 0, 0}); }
  void FillCircle(int32_t CX, int32_t CY, int32_t R, int32_t Color) override { Calls.push_back({3, CX, CY, R, Color}); }
  void FrameRect(int32_t L, int32_t T, int32_t R, int32_t B) override { Calls.push_back({4, L, T, R, B}); }
  std::vector<std::array<int32_t, 5>> Calls;
};

// What the curve editor reads when it paints and stores a curve.
struct TPainterView {
  std::vector<std::array<int32_t, 5>> Paint;
  std::string Text;
  std::string Block;
  int32_t Nearest = 0;
  bool operator==(const TPainterView&) const = default;
};

// Paint is the GUI thread's, which owns the curve: it may bring the writer's
// own tables up to date first.
TPainterView PainterView(TEnvelopeDots& c) {
  TPainterView v;
  RecordingCanvas canvas;
  c.Paint(canvas, 4, true, false, true, 300, 280, 32767, 257);
  v.Paint = canvas.Calls;
  v.Text = c.AsText();
  std::ostringstream block;
  c.SaveToStream(block);
  v.Block = block.str();
  v.Nearest = c.FindNearestPoint(c.SelectedX() + 40, 500);
  return v;
}

// Curves of every evaluation kind, each left just after a change of its
// points, which is when an evaluation used to rebuild the tables itself.
std::vector<std::unique_ptr<TEnvelopeDots>> CurvesOfEveryKind() {
  std::vector<std::unique_ptr<TEnvelopeDots>> curves;
  auto add = [&curves](const std::function<void(TEnvelopeDots&)>& shape) {
    curves.push_back(std::make_unique<TEnvelopeDots>());
    TEnvelopeDots& c = *curves.back();
    c.Clear();
    for (int i = 0; i < 12; ++i) c.AddPoint(i * 1489, 16000 + static_cast<int>(11000 * std::sin(i * 0.9)), 0);
    shape(c);
    c.SelectedIndex = 3;
  };
  add([](TEnvelopeDots& c) { c.AddPoint(7000, 30000, 0); });
  add([](TEnvelopeDots& c) {
    c.SetCyclic(true);
    c.SetPoint(4, 5700, 2000);
  });
  add([](TEnvelopeDots& c) {
    c.NaturalSpline = 1;
    c.Changed();
    c.DeletePoint(5);
  });
  add([](TEnvelopeDots& c) {
    c.SplineMode = 0;
    c.AmplitudeReduction = 64;
    c.Changed();
  });
  add([](TEnvelopeDots& c) {
    c.Point(2).Attr = 1;
    c.Bipolar = 1;
    c.Point(6).Y = -20000;
    c.Changed();
  });
  return curves;
}

}  // namespace

TEST(EnvelopeDotsThreads, TwoEvaluatorsAndAPainterSeeWhatOneThreadSees) {
  const std::vector<float> xs = Inputs();
  for (const auto& curve : CurvesOfEveryKind()) {
    TEnvelopeDots& c = *curve;
    std::atomic<bool> go{false};
    std::vector<float> seen[2];
    TPainterView painted;
    auto evaluator = [&](std::vector<float>& out) {
      while (!go.load()) std::this_thread::yield();
      for (int round = 0; round < 20; ++round) out = ValuesOf(c, xs);
    };
    std::thread a(evaluator, std::ref(seen[0]));
    std::thread b(evaluator, std::ref(seen[1]));
    std::thread painter([&] {
      while (!go.load()) std::this_thread::yield();
      for (int round = 0; round < 5; ++round) painted = PainterView(c);
    });
    go = true;
    a.join();
    b.join();
    painter.join();
    // Only now, after the threads, does this thread read the curve itself.
    const std::vector<float> want = ValuesOf(c, xs);
    for (const std::vector<float>& got : seen) {
      ASSERT_EQ(got.size(), want.size());
      for (size_t i = 0; i < xs.size(); ++i) ASSERT_TRUE(SameBits(got[i], want[i])) << xs[i];
    }
    EXPECT_TRUE(painted == PainterView(c));
  }
}

// The writer runs through a fixed cycle of edits, some of which rebuild the
// curve in many steps; every value a reader gets must be one that some whole
// state of the cycle gives, never one from a half-built table or from an
// edit still in progress.
TEST(EnvelopeDotsThreads, ReadersDuringEditsSeeOnlyWholeStates) {
  TEnvelopeDots A, B, C;
  A.Clear();
  for (int i = 0; i < 6; ++i) A.AddPoint(i * 3200, 3000 + 5000 * i - 900 * (i % 2) * i, 0);
  B.Clear();
  for (int i = 0; i < 40; ++i) B.AddPoint(i * 410 + 37, 16000 + static_cast<int>(14000 * std::sin(i * 0.37)), 0);
  B.SetCyclic(true);
  C.SetKind(2);
  std::stringstream blockOfC;
  C.SaveToStream(blockOfC);

  const std::vector<std::function<void(TEnvelopeDots&)>> cycle = {
      [&](TEnvelopeDots& c) { c.CopyFrom(&A); },
      [&](TEnvelopeDots& c) { c.MergeFrom3(A, B, B); },  // rebuilt from no points up
      [](TEnvelopeDots& c) { c.ThinOut(); },             // tries deleting every point in turn
      [&](TEnvelopeDots& c) { c.CopyFrom(&B); },
      [](TEnvelopeDots& c) { c.BlendToDiagonal(0.5f); },
      [](TEnvelopeDots& c) { c.SwapXY(); },
      [&](TEnvelopeDots& c) {
        blockOfC.clear();
        blockOfC.seekg(0);
        c.LoadFromStream(blockOfC);
      },
  };
  const std::vector<float> xs = Inputs();
  TEnvelopeDots curve;
  curve.CopyFrom(&A);
  // The values of every state the cycle passes through, by replaying it.
  std::vector<std::vector<float>> states;
  for (const auto& edit : cycle) {
    edit(curve);
    states.push_back(ValuesOf(curve, xs));
  }
  auto isState = [&](size_t i, float v) {
    for (const auto& s : states)
      if (SameBits(s[i], v)) return true;
    return false;
  };

  std::atomic<bool> done{false};
  std::atomic<int> readsInEdits{0};
  int foreign[2] = {0, 0};
  auto reader = [&](int k) {
    while (!done.load()) {
      for (size_t i = 0; i < xs.size(); ++i)
        if (!isState(i, curve.GetValueS(xs[i]))) ++foreign[k];
      readsInEdits.fetch_add(1);
    }
  };
  std::thread r0(reader, 0), r1(reader, 1);
  std::thread writer([&] {
    // Enough cycles that both readers read across many edits.
    for (int round = 0; round < 60 || readsInEdits.load() < 200; ++round)
      for (const auto& edit : cycle) edit(curve);
    done = true;
  });
  writer.join();
  r0.join();
  r1.join();
  EXPECT_EQ(foreign[0], 0);
  EXPECT_EQ(foreign[1], 0);
  EXPECT_GE(readsInEdits.load(), 200);
}
