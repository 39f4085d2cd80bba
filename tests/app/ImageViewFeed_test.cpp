#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/document/ProgramFlags.h"
#include "app/document/VantorelDocument.h"
#include "app/view/ImageViewFeed.h"
#include "app/view/WindowMessageSocket.h"

namespace {

// A document fed by a feed that has no view yet, as between the document's
// making and the pages'; what the feed tells the window is recorded.
struct TFedDocument {
  TImage64Holder Reference;
  TDisplacementGridBox* GridBox = nullptr;
  bool Closing = false;
  TImageViewFeed Feed{Doc, Reference, GridBox, Closing};
  TVantorelDocument Doc{Feed, [this] { return Feed.ActiveGridLattice(); }};
  std::vector<std::string> Told;

  TFedDocument() {
    const auto record = [this](void (TImageViewFeed::*signal)(), const char* name) {
      QObject::connect(&Feed, signal, [this, name] { Told.emplace_back(name); });
    };
    record(&TImageViewFeed::ShowModeChanged, "show modes");
    record(&TImageViewFeed::ShowBeforeSwitched, "before");
    record(&TImageViewFeed::ShowReferenceSwitched, "reference");
    record(&TImageViewFeed::ViewResized, "resized");
    record(&TImageViewFeed::PickerStale, "picker");
    record(&TImageViewFeed::ChartOverlayStale, "chart overlay");
    record(&TImageViewFeed::WorkImageReplaced, "work image");
    record(&TImageViewFeed::SignalPathStale, "signal path");
  }
};

class ImageViewFeedTest : public ::testing::Test {
protected:
  void SetUp() override { ResetProgramFlags(); }
  void TearDown() override { ResetProgramFlags(); }
};

// What each entry point tells the window, in order: the window connects the
// picker, the chart, the look manager and the signal path to these alone.
TEST_F(ImageViewFeedTest, EachEntryTellsTheWindowWhatFollows) {
  struct TCase {
    const char* name;
    std::function<void(TImageViewFeed&)> act;
    std::vector<std::string> told;
  };
  const std::vector<TCase> cases = {
      {"repaint command", [](TImageViewFeed& f) { f.RunWindowMessage(TWindowMessageSocket::Repaint); },
       {"chart overlay", "picker"}},
      {"update command", [](TImageViewFeed& f) { f.RunWindowMessage(TWindowMessageSocket::UpdateImage); }, {}},
      {"unknown command", [](TImageViewFeed& f) { f.RunWindowMessage(99); }, {}},
      {"pass repaint", [](TImageViewFeed& f) { f.RepaintImageView(); }, {"chart overlay"}},
      {"pass picker", [](TImageViewFeed& f) { f.UpdatePicker(); }, {"picker"}},
      {"preset stage", [](TImageViewFeed& f) { f.OnPresetChanged(nullptr, 3); }, {"signal path"}},
      {"new work image", [](TImageViewFeed& f) { f.SourceImageChanged(); }, {"picker", "work image"}},
      // Without the View items nothing is switched, and nothing claims to be.
      {"show before", [](TImageViewFeed& f) { f.SetShowBefore(true); }, {}},
      {"show reference", [](TImageViewFeed& f) { f.SetShowReference(true); }, {}},
      {"show result", [](TImageViewFeed& f) { f.ShowResultView(); }, {}},
  };
  for (const TCase& c : cases) {
    TFedDocument d;
    c.act(d.Feed);
    EXPECT_EQ(d.Told, c.told) << c.name;
    EXPECT_FALSE(d.Feed.ShowingReference()) << c.name;
    EXPECT_FALSE(d.Feed.CompareViewOn()) << c.name;
  }
}

// Drawing the chart's overlay repaints the view, which asks for the overlay
// again: that request is dropped, not recursed into, and the next repaint
// reaches the chart again.
TEST_F(ImageViewFeedTest, TheChartOverlayIsNotRedrawnFromWithinItsOwnDrawing) {
  TFedDocument d;
  int drawn = 0;
  QObject::connect(&d.Feed, &TImageViewFeed::ChartOverlayStale, [&] {
    ++drawn;
    d.Feed.RepaintImageView();
  });
  d.Feed.RunWindowMessage(TWindowMessageSocket::Repaint);
  EXPECT_EQ(drawn, 1);
  EXPECT_EQ(d.Doc.ChartOverlayRefreshDepth, 0);
  d.Feed.RepaintImageView();
  EXPECT_EQ(drawn, 2);
}

}  // namespace
