// The file commands on a document of their own, without a window: a load
// that fails must leave the document and the names as they were and tell
// nobody that a new image came.

#include <gtest/gtest.h>

#include <QWidget>

#include <filesystem>
#include <string>
#include <vector>

#include "app/LutViewStandIn.h"
#include "app/MainFormTestSupport.h"
#include "app/commands/FileCommands.h"
#include "io/Images_FreeImage.h"
#include "pipeline/RecentFiles.h"

using namespace vantorel::test;
namespace fs = std::filesystem;

namespace {

// The window's part of the state, held here instead.
struct TFileState {
  std::string Work = "work.png", Source, Reference = "reference.png", LastFolder = "/last", Metadata = "work.png";
  TImage64Holder ReferenceImage;
  TICCProfileBlob ReferenceProfile;
  std::shared_ptr<FIBITMAP> MetadataBitmap;
  bool ShowReference = false, CompareMode = false, UseAlphaChannel = true;
  std::array<TFileDrop*, 4> Drops{};
  TFileCommandsState Refs() {
    const TShowModes modes{[this] { return ShowReference; }, [this] { return CompareMode; },
                           [this](bool on) { ShowReference = on; }};
    return {Work, Source, Reference, LastFolder, Metadata, ReferenceImage, ReferenceProfile, MetadataBitmap,
            modes, UseAlphaChannel, Drops};
  }
};

using FileCommandsTest = MainFormTest;

}  // namespace

TEST_F(FileCommandsTest, AFailedLoadTouchesNothingAndSignalsNothing) {
  TLutViewStandIn view;
  TVantorelDocument doc{view, NoPreviewedLattice};
  doc.SourceImage.Realloc(3, 2, true);
  doc.SourceProfileName = "Before";
  doc.DocumentUnchanged = false;
  const TRGBAPixel64* pixels = doc.SourceImage.Image64.Data;

  TFileState state;
  TRecentFiles images;
  images.Add("older.png");
  TRecentFileLists recent{};
  recent[RecentImageFiles] = &images;
  TPresetFileCommands* presets = nullptr;
  TCurveFileCommands* curves = nullptr;
  TExchangeCommands* exchange = nullptr;
  TChannelsPage* channels = nullptr;
  QWidget owner;
  TFileCommands files(doc, state.Refs(), {presets, curves, exchange, channels}, recent, &owner);

  std::vector<std::string> told;
  auto count = [&](const char* name) { return [&told, name] { told.push_back(name); }; };
  QObject::connect(&files, &TFileCommands::WorkImageChanged, count("WorkImageChanged"));
  QObject::connect(&files, &TFileCommands::InputProfileStale, count("InputProfileStale"));
  QObject::connect(&files, &TFileCommands::SourceReprocessWanted, count("SourceReprocessWanted"));
  QObject::connect(&files, &TFileCommands::CaptionStale, count("CaptionStale"));
  QObject::connect(&files, &TFileCommands::PagesStale, count("PagesStale"));
  QObject::connect(&files, &TFileCommands::ViewStale, count("ViewStale"));
  QObject::connect(&files, &TFileCommands::ReferenceImageLoaded, count("ReferenceImageLoaded"));
  QObject::connect(&files, &TFileCommands::ToolWanted, count("ToolWanted"));

  const std::string onePixel = (dir / "one.png").string();
  {
    TImage64Holder tiny(1, 1);
    tiny->Data[0] = {1000, 2000, 3000, 65535};
    ASSERT_TRUE(SaveImage64ToFile(tiny.I, onePixel, TICCProfileBlob{}));
  }
  const std::string garbage = (dir / "garbage.jpg").string();
  WriteFileBytes(garbage, std::string(300, 'x'));
  const std::string missing = (dir / "missing.tif").string();

  for (const std::string& bad : {missing, onePixel, garbage}) {
    SCOPED_TRACE(bad);
    const size_t boxes = sink->Count();
    EXPECT_FALSE(files.LoadPicture(bad, false, true, true));
    EXPECT_GT(sink->Count(), boxes);
    EXPECT_EQ(doc.SourceImage.Image64.Data, pixels);
    EXPECT_EQ(doc.SourceProfileName, "Before");
    EXPECT_FALSE(doc.DocumentUnchanged);
    EXPECT_EQ(state.Work, "work.png");
    EXPECT_EQ(state.Metadata, "work.png");
    EXPECT_EQ(state.MetadataBitmap, nullptr);
    EXPECT_EQ(images.Count(), 1);
    // A reference that cannot be read leaves the reference as it was.
    EXPECT_FALSE(files.LoadReferencePicture(bad));
    EXPECT_EQ(state.Reference, "reference.png");
    EXPECT_TRUE(TImage64::IsEmpty(state.ReferenceImage.I));
  }
  EXPECT_EQ(told, std::vector<std::string>{});
  EXPECT_EQ(files.LogMaximumColor, (std::array<uint16_t, 3>{65535, 65535, 65535}));
}
