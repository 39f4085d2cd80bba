// The command line's /Save: writes the graded photo as the window's "Save
// Image as..." writes it: the photo's alpha channel goes into PNG and TIFF
// files while "Save Alpha channel to TIFF & PNG files" is checked, an opaque
// photo is written without one, and the colours are the photo through the
// grade the job made, blended by the alpha, also after the job's actions
// baked the grade in and assigned a profile. The program runs as from a
// plain shell: its own process, no display, no platform chosen for it.

#include <gtest/gtest.h>

#include <unistd.h>

#include <QImage>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/ImageHolder.h"
#include "colour/LcmsHandles.h"
#include "colour/LibColorSpaces.h"
#include "io/Images_FreeImage.h"
#include "lut/Lib3DLUT.h"
#include "lut/formats/LutFormats.h"
#include "platform/PlatformRegistry.h"
#include "support/GradedPixel.h"
#include "support/ImageIdentify.h"
#include "support/ProcessRun.h"
#include "support/TestSupport.h"

extern char** environ;

using namespace vantorel::test;

#ifdef VANTOREL_PROGRAM
namespace {

// The program run to its end with Arguments, as a shell without a display
// starts it: no DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM; its temporary,
// settings, state and runtime folders in Dir.
TProcessRun RunJob(const TempDir& dir, const std::vector<std::string>& arguments) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const size_t eq = entry.find('=');
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const char* gone : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.erase(gone);
  env["TEMP"] = dir.Path().string();
  env["XDG_CONFIG_HOME"] = (dir / "config").string();
  env["XDG_STATE_HOME"] = (dir / "state").string();
  std::filesystem::create_directories(dir / "run");
  std::filesystem::permissions(dir / "run", std::filesystem::perms::owner_all);
  env["XDG_RUNTIME_DIR"] = (dir / "run").string();
  std::vector<std::string> pairs;
  for (const auto& [k, v] : env) pairs.push_back(k + "=" + v);
  std::vector<std::string> args = {VANTOREL_PROGRAM};
  args.insert(args.end(), arguments.begin(), arguments.end());
  return RunProcess(args, pairs, true);
}

// "Save Alpha channel to TIFF & PNG files" as the settings the job starts
// with hold it.
void StoreSaveAlphaPreference(const TempDir& dir, bool on) {
  const std::filesystem::path file = dir / "config" / "Vantorel" / "registry.json";
  std::filesystem::create_directories(file.parent_path());
  const std::filesystem::path previous = SetRegistryFile(file);
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Vantorel", true));
    reg.WriteBool("SaveAlphaChannel", on);
    ASSERT_TRUE(reg.CloseKey());
  }
  SetRegistryFile(previous);
}

struct TPhoto {
  const char* Name;
  const char* File;
  TRGBAPixel64 Pixel;  // flat, as it opens
  bool SaveAlpha;      // the preference
  bool AlphaWritten;
};

void WritePhoto(const std::filesystem::path& file, const TRGBAPixel64& p) {
  if (file.extension() == ".tif") {
    TImage64Holder photo(36, 28);
    TImage64::Fill(photo.I, p);
    ASSERT_TRUE(SaveImage64ToFile(photo.I, file, {}, 0, true));
    return;
  }
  QImage photo(36, 28, QImage::Format_ARGB32);
  photo.fill(QColor(p.R >> 8, p.G >> 8, p.B >> 8, p.A >> 8));
  ASSERT_TRUE(photo.save(QString::fromStdString(file.string())));
}

}  // namespace

TEST(CommandLineSavesAlpha, SaveKeepsThePhotosAlphaAsTheWindowsSaveDoes) {
  const TRGBAPixel64 half8 = MakeRGBA64(200 * 257, 100 * 257, 50 * 257, 128 * 257);
  const TRGBAPixel64 opaque8 = MakeRGBA64(200 * 257, 100 * 257, 50 * 257, 65535);
  const TRGBAPixel64 half16 = MakeRGBA64(51234, 25000, 12345, 32768);
  const TPhoto photos[] = {
      {"PNG half transparent", "half.png", half8, true, true},
      {"16-bit TIFF half transparent", "half16.tif", half16, true, true},
      {"PNG with an opaque alpha channel", "opaque.png", opaque8, true, false},
      {"PNG half transparent, the preference off", "half.png", half8, false, false},
      {"16-bit TIFF half transparent, the preference off", "half16.tif", half16, false, false},
  };
  for (const TPhoto& p : photos) {
    SCOPED_TRACE(p.Name);
    TempDir dir;
    const std::filesystem::path photo = dir / p.File;
    WritePhoto(photo, p.Pixel);
    if (!p.SaveAlpha) StoreSaveAlphaPreference(dir, false);
    // Each type once kept for a later save and once as the work image's
    // last use (the file made in its own block); the second job bakes the
    // grade into the photo and assigns it a profile first.
    const std::filesystem::path cube = dir / "grade.cube", profile = dir / "adobe.icc";
    const std::vector<std::filesystem::path> kept = {dir / "kept.png", dir / "kept.tif"};
    const std::vector<std::filesystem::path> last = {dir / "last.tif", dir / "last.png"};
    {
      TProfileHolder adobe(CreateAdobeRGBProfile());
      ASSERT_TRUE(cmsSaveProfileToFile(adobe.get(), profile.c_str()));
    }
    const TProcessRun first =
        RunJob(dir, {photo.string(), "/Action:SetSaturation:140", "/Action:ExportLut:" + cube.string(),
                     "/Save:" + kept[0].string(), "/Save:" + kept[1].string(), "/Save:" + last[0].string(), "/Quit"});
    ASSERT_EQ(first.ExitCode, 0) << first.Output;
    const TProcessRun second =
        RunJob(dir, {photo.string(), "/Action:SetSaturation:140", "/Action:ProcessImageWithLUT",
                     "/Action:AssignProfile:" + profile.string(), "/Save:" + last[1].string(), "/Quit"});
    ASSERT_EQ(second.ExitCode, 0) << second.Output;
    EXPECT_EQ(Identify(last[1]).Profile, "AdobeRGB (1998)") << Identify(last[1]).Output;

    T3DLut lut;
    ASSERT_TRUE(LoadFromFile(lut, cube, false));
    const TRGBAPixel64 want = GradedPixel(lut, p.Pixel);
    for (const auto& file : {kept[0], kept[1], last[0], last[1]}) {
      SCOPED_TRACE(file.filename().string());
      const TIdentifiedPixels seen = IdentifyPixels(file);
      ASSERT_FALSE(seen.Format.empty()) << seen.Output;
      EXPECT_EQ(seen.Depth, 16) << seen.Output;
      EXPECT_EQ(seen.HasAlpha, p.AlphaWritten) << seen.Output;
      if (p.AlphaWritten) {
        EXPECT_EQ(seen.A.Least, p.Pixel.A) << seen.Output;
        EXPECT_EQ(seen.A.Most, p.Pixel.A) << seen.Output;
      }
      // The saturation made in the job, blended by the alpha; the LUT file
      // rounds its values to a few codes.
      const TChannelSpan* spans[] = {&seen.R, &seen.G, &seen.B};
      const uint16_t wanted[] = {want.R, want.G, want.B};
      for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(spans[c]->Least, wanted[c], 8) << "channel " << c << "\n" << seen.Output;
        EXPECT_NEAR(spans[c]->Most, wanted[c], 8) << "channel " << c << "\n" << seen.Output;
      }
    }
  }
}
#endif
