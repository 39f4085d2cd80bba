// The pipeline's models read from several threads at once: the LUT
// calculator maps colours through a lattice and evaluates a curve parameter
// while the GUI thread paints and stores the same objects, or loads a new
// curve into the parameter. Run under ThreadSanitizer these tests also show
// that no access races.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "colour/ColorMatrices.h"
#include "pipeline/ChannelMixerGrid.h"
#include "pipeline/ControlledParameterGrid.h"
#include "pipeline/ControlledParameterKinds.h"
#include "pipeline/Envelope2DTestUtil.h"

namespace {

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Runs Work(k) on Threads threads that start together.
template <class Fn>
void RunTogether(int Threads, Fn Work) {
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int k = 0; k < Threads; ++k)
    threads.emplace_back([&go, &Work, k] {
      while (!go.load()) std::this_thread::yield();
      Work(k);
    });
  go = true;
  for (std::thread& t : threads) t.join();
}

// Every mapping the LUT calculator asks of a lattice, over the plane and a
// little beyond it.
std::vector<float> MappedPlane(const T2DEnvelopeDots& L) {
  std::vector<float> out;
  for (int y = -1100; y <= 1100; y += 61)
    for (int x = -1100; x <= 1100; x += 59) {
      float X = float(x) + 0.5f, Y = float(y) - 0.25f, Z = 0;
      L.Interpolation(X, Y, Z);
      float sx = float(x), sy = float(y), sz = 0, selection = 0;
      L.InterpolationSelection(sx, sy, sz, selection);
      float wx = float(x), wy = float(y), wz = 0, weight = 0;
      L.InterpolationDotWeight(wx, wy, wz, weight, 1, 1);
      out.insert(out.end(), {X, Y, Z, sx, sy, sz, selection, wx, wy, wz, weight});
    }
  return out;
}

// What the grid editor reads when it paints, hit-tests and stores a lattice.
std::string EditorView(const TControlledParameterGrid& P) {
  const T2DEnvelopeDots& L = *P.Lattice;
  std::ostringstream out;
  for (int y = -1000; y <= 1000; y += 125)
    for (int x = -1000; x <= 1000; x += 125) {
      int32_t c = 0, r = 0, nc = 0, nr = 0, ec = 0, er = 0;
      L.NearestIndexAt(x, y, c, r);
      L.CellAt(x, y, nc, nr);
      L.NearestEnabledDot(x, y, ec, er);
      out << c << ',' << r << ',' << nc << ',' << nr << ',' << ec << ',' << er << ';';
    }
  out << L.SelectedCount() << ' ' << L.MeanX() << ' ' << L.MeanY() << ' ' << L.MaxNeighbourDistance() << ' '
      << L.MinNeighbourDistance() << ' ' << L.IsAtStart() << '\n';
  L.SaveToStream(out, "Grid");
  out << P.GetXML();
  return out.str();
}

// A lattice whose dots were moved off the regular places.
std::unique_ptr<TControlledParameterGrid> DisplacedGrid(int32_t Cols, int32_t Rows, bool Circular) {
  auto p = std::make_unique<TControlledParameterGrid>(nullptr, nullptr, "Grid", Cols, Rows, -1000, 1000, -1000, 1000);
  T2DEnvelopeDots& L = *p->Lattice;
  if (Circular)
    vantorel::test::InitCirc(L, Cols, Rows);
  else
    vantorel::test::InitRect(L, Cols, Rows);
  for (int32_t i = 0; i < L.Cols; ++i)
    for (int32_t j = 0; j < L.Rows; ++j) {
      TDotPoint& d = L.Dots[i][j];
      d.X += static_cast<int32_t>(90 * std::sin(i * 1.7 + j));
      d.Y += static_cast<int32_t>(70 * std::cos(i - j * 2.3));
      d.Z = (i * 7 + j * 3) % 40 - 20;
      d.Selected = (i + j) % 3 == 0;
    }
  return p;
}

}  // namespace

TEST(ModelThreads, LatticeMappedByTwoThreadsWhileTheEditorReadsIt) {
  // Rectangular, circular, and circular with more spokes than the polygon
  // constants keep in their table.
  for (const auto& shape : {std::array<int32_t, 3>{17, 17, 0}, {24, 8, 1}, {300, 3, 1}}) {
    const auto grid = DisplacedGrid(shape[0], shape[1], shape[2] != 0);
    const T2DEnvelopeDots& L = *grid->Lattice;
    std::vector<float> mapped[2];
    std::string seen;
    TMixerMatrix mixers[2];
    RunTogether(3, [&](int k) {
      if (k == 2) {
        seen = EditorView(*grid);
        return;
      }
      mapped[k] = MappedPlane(L);
      // The channel mixer unit reads its matrix off the lattice.
      GridBoxToChannelMixer(grid->Lattice.get(), mixers[k], true, true, k == 1);
    });
    const std::vector<float> want = MappedPlane(L);
    for (const std::vector<float>& got : mapped) {
      ASSERT_EQ(got.size(), want.size());
      for (size_t i = 0; i < want.size(); ++i) ASSERT_TRUE(SameBits(got[i], want[i])) << shape[0] << " " << i;
    }
    EXPECT_EQ(seen, EditorView(*grid));
    for (int k = 0; k < 2; ++k) {
      TMixerMatrix once;
      GridBoxToChannelMixer(grid->Lattice.get(), once, true, true, k == 1);
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(mixers[k].At(r, c), once.At(r, c));
    }
  }
}

// The GUI thread loads curves into a curve parameter, from text and from a
// stored block as preset loading and undo do, while two calculator threads
// evaluate it: every value must be one that a whole loaded curve gives.
TEST(ModelThreads, CurveParameterLoadedWhileTwoThreadsEvaluateIt) {
  TControlledParameterCurve param(nullptr, nullptr, "Master", 0);
  std::vector<std::string> texts;
  for (int variant = 0; variant < 3; ++variant) {
    TControlledParameterCurve shape(nullptr, nullptr, "Master", 0);
    shape.Dots->Clear();
    for (int i = 0; i <= 8 + 10 * variant; ++i)
      shape.Dots->AddPoint(i * 16384 / (8 + 10 * variant),
                           16000 + static_cast<int>(15000 * std::sin(i * (0.5 + variant))), 0);
    texts.push_back(shape.GetXML());
  }
  std::stringstream block;
  param.SaveToStream(block);  // the identity curve, as a stored block
  const std::string identityBlock = block.str();

  std::vector<float> xs;
  for (int x = -50; x <= 16450; x += 97) xs.push_back(static_cast<float>(x) + 0.5f);
  auto values = [&] {
    std::vector<float> v;
    for (float x : xs) v.push_back(param.Dots->GetValueS(x));
    return v;
  };
  std::vector<std::vector<float>> states{values()};
  for (const std::string& t : texts) {
    ASSERT_TRUE(param.SetFromXML(t));
    states.push_back(values());
  }

  std::atomic<bool> done{false};
  std::atomic<int> passes{0};
  int foreign[2] = {0, 0};
  RunTogether(3, [&](int k) {
    if (k == 2) {
      for (int round = 0; round < 200 || passes.load() < 100; ++round) {
        for (const std::string& t : texts) param.SetFromXML(t);
        std::istringstream in(identityBlock);
        param.LoadFromStream(in);
      }
      done = true;
      return;
    }
    while (!done.load()) {
      for (size_t i = 0; i < xs.size(); ++i) {
        const float v = param.Dots->GetValueS(xs[i]);
        bool known = false;
        for (const auto& s : states) known = known || SameBits(s[i], v);
        if (!known) ++foreign[k];
      }
      passes.fetch_add(1);
    }
  });
  EXPECT_EQ(foreign[0], 0);
  EXPECT_EQ(foreign[1], 0);
}
