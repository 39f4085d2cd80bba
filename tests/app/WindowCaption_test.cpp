// The window's caption as the started program builds it: the work file,
// the image profile (and whether it is discarded for display), the changed
// mark, the colour-management warnings, the modes and the host plug-in.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QAction>

#include <lcms2.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "app/ProgramPartsTestSupport.h"
#include "app/commands/MainFormPages.h"
#include "colour/LcmsHandles.h"
#include "colour/LibColorSpaces.h"
#include "io/VantorelSharedMemory.h"

using namespace vantorel::test;

namespace {

// A scanner profile: it turns RGB into Lab but has no way back, so images
// can be shown through it while no colour can be turned into it.
std::filesystem::path InputOnlyProfile(const std::filesystem::path& file) {
  // The placeholder starts without tags, so the header fields and each tag needed are set by hand
  // below. The holder owns the profile handle.
  TProfileHolder p(cmsCreateProfilePlaceholder(nullptr));
  // This version reappears in the caption as "v.4.30", which the table below looks for.
  cmsSetProfileVersion(p.get(), 4.3);
  cmsSetDeviceClass(p.get(), cmsSigInputClass);
  cmsSetColorSpace(p.get(), cmsSigRgbData);
  cmsSetPCS(p.get(), cmsSigLabData);
  cmsWriteTag(p.get(), cmsSigMediaWhitePointTag, cmsD50_XYZ());
  // Gamma 1.0 leaves values unchanged. One curve serves all three channels because the stage makes
  // its own copies, so it is freed just once at the end.
  cmsToneCurve* identity = cmsBuildGamma(nullptr, 1.0);
  cmsToneCurve* curves[3] = {identity, identity, identity};
  cmsPipeline* toLab = cmsPipelineAlloc(nullptr, 3, 3);
  cmsPipelineInsertStage(toLab, cmsAT_BEGIN, cmsStageAllocToneCurves(nullptr, 3, curves));
  // Only the device-to-Lab direction is written. With no BToA tag, Little CMS has nothing to
  // convert colours into this profile with. The tag write copies the pipeline, so it can be freed
  // afterwards.
  cmsWriteTag(p.get(), cmsSigAToB0Tag, toLab);
  cmsPipelineFree(toLab);
  cmsFreeToneCurve(identity);
  SetProfileDescription(p.get(), "Scanner only");
  // An ASSERT would not compile here, because it returns without a value and this function returns
  // a path.
  EXPECT_TRUE(cmsSaveProfileToFile(p.get(), file.string().c_str()));
  return file;
}

// The using declarations make these members public, so the table's lambdas, which are not members
// of the fixture, can reach them.
class WindowCaptionTest : public ProgramPartsTest {
public:
  using ProgramPartsTest::WriteImage;
  using MainFormTest::dir;
  static std::string Caption(const TVantorelMainForm& form) { return form.windowTitle().toStdString(); }
};

// One row of the caption table. Args receives the fixture because a case may have to write its
// files before the program starts, and it returns the command line. Shows and DoesNotShow are
// plain substrings, looked for anywhere in the caption and in no set order.
struct TCaptionCase {
  const char* What;
  std::function<std::vector<std::string>(WindowCaptionTest&)> Args;
  // What the user does after the start (may be empty).
  std::function<void(TVantorelMainForm&)> Then;
  std::vector<std::string> Shows;
  std::vector<std::string> DoesNotShow;
};

// The test list names a case by what it shows, not by its bytes.
void PrintTo(const TCaptionCase& c, std::ostream* os) { *os << c.What; }

class WindowCaptionTable : public WindowCaptionTest, public ::testing::WithParamInterface<TCaptionCase> {};

TEST_P(WindowCaptionTable, ShowsWhatThePartsAsk) {
  const TCaptionCase& c = GetParam();
  auto form = Start(c.Args(*this));
  // A row with nullptr here leaves the function empty, and calling an empty std::function would
  // throw. The window is settled again after the action, so the caption is read once its effects
  // are in.
  if (c.Then) {
    c.Then(*form);
    Settle(*form);
  }
  const std::string caption = Caption(*form);
  // These checks do not stop at the first failure, so one run reports each wrong part together
  // with the full caption.
  for (const std::string& part : c.Shows) EXPECT_NE(caption.find(part), std::string::npos) << part << " in " << caption;
  for (const std::string& part : c.DoesNotShow)
    EXPECT_EQ(caption.find(part), std::string::npos) << part << " in " << caption;
  Close(*form);
}

const auto NoArgs = [](WindowCaptionTest&) { return std::vector<std::string>{}; };
const auto OneImage = [](WindowCaptionTest& t) {
  return std::vector<std::string>{t.WriteImage("photo.tif", 24, 16).string()};
};

// Tests are named by index because Google Test names cannot hold the spaces and slashes of the
// descriptions: the scanner profile row, fourth in the list, becomes Case3. The plain start
// forbids "*" anywhere in the caption, while the edit row wants it right behind the closing
// bracket, as ")*".
INSTANTIATE_TEST_SUITE_P(
    Parts, WindowCaptionTable,
    ::testing::Values(
        TCaptionCase{
            "a plain start warns of nothing",
            OneImage,
            nullptr,
            {"Vantorel Pro - ", "photo.tif (sRGB"},
            {"!CMS DISABLED!", "!WRONG IMAGE PROFILE!", "Discarded", "(Clip warnings)", "*", "(Exp)", "Plug-in"}},
        TCaptionCase{"/NOCMS leaves the display unmanaged",
                     [](WindowCaptionTest&) { return std::vector<std::string>{"/NOCMS"}; },
                     nullptr,
                     {" !CMS DISABLED!"},
                     {"!WRONG IMAGE PROFILE!"}},
        TCaptionCase{"Disable CMS",
                     NoArgs,
                     [](TVantorelMainForm& f) { Parts(f).ColourManagement()->mnuDisableCMSClick(); },
                     {" !CMS DISABLED!"},
                     {}},
        TCaptionCase{"an image profile no colour can be turned into",
                     [](WindowCaptionTest& t) {
                       // Both files are written while this list is built, so they exist before the
                       // program starts and reads its arguments.
                       return std::vector<std::string>{
                           t.WriteImage("scan.tif", 24, 16).string(),
                           "/Action:AssignProfile:" + InputOnlyProfile(t.dir / "scanner.icc").string()};
                     },
                     nullptr,
                     {" !WRONG IMAGE PROFILE!", "(Scanner only v.4.30)"},
                     {"!CMS DISABLED!"}},
        TCaptionCase{"image profiles discarded for display",
                     OneImage,
                     [](TVantorelMainForm& f) {
                       Parts(f).ColourManagement()->MenuFileDiscardImageProfilesForDisplayClick(true);
                     },
                     {" Discarded)"},
                     {"!CMS DISABLED!"}},
        TCaptionCase{"clip warnings shown (J)",
                     NoArgs,
                     [](TVantorelMainForm& f) { Parts(f).Navigation()->Showclipwarnings1->trigger(); },
                     {" (Clip warnings)"},
                     {}},
        TCaptionCase{"an edit marks the document changed",
                     OneImage,
                     [](TVantorelMainForm& f) { f.Doc.AddUndoStep("Edit", false); },
                     {".tif (sRGB", ")*"},
                     {}}),
    [](const ::testing::TestParamInfo<TCaptionCase>& info) { return "Case" + std::to_string(info.index); });

// The host plug-in's objects as the plug-in leaves them: the LUT mapping,
// and an image waiting behind its header with the host's name and number.
class PluginCaptionTest : public WindowCaptionTest {
protected:
  // The process id keeps test processes that run side by side from sharing one object.
  std::string LutName = "/vtrlcaption-lut-" + std::to_string(::getpid());
  std::string ImageName = "/vtrlcaption-img-" + std::to_string(::getpid());

  void SetUp() override {
    WindowCaptionTest::SetUp();
    // The names must be in place before a test starts the window, so that the program opens the
    // test's objects.
    SetVantorelSMNames(LutName, ImageName);
  }
  void TearDown() override {
    // The program's side is closed before the names are unlinked. Unlinking an object that a test
    // never created just fails, and the result is ignored.
    VantorelSMImageClose();
    VantorelSMClose();
    ::shm_unlink(LutName.c_str());
    ::shm_unlink(ImageName.c_str());
    SetVantorelSMNames("", "");
    WindowCaptionTest::TearDown();
  }
  // Creates a shared object, sizes it and writes head at its start. Truncating first drops any old
  // content, so the bytes behind head read as zero. The object outlives its descriptor and stays
  // until TearDown unlinks it.
  static void HostCreates(const std::string& name, size_t size, const std::string& head) {
    const int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t(size)), 0);
    if (!head.empty()) {
      ASSERT_EQ(::pwrite(fd, head.data(), head.size(), 0), ssize_t(head.size()));
    }
    ::close(fd);
  }
  // A 4 x 2 image of 8 bytes a pixel from "Host App" number 7, waiting.
  void HostWaitsWithAnImage() {
    HostCreates(LutName, SharedLutBytes, "");
    TSharedImageHeader h;
    h.HostNumber = 7;
    h.Request = 1;
    // strncpy fills the rest of the field with zeros when the name is shorter than the field.
    std::strncpy(h.HostName, "Host App", sizeof h.HostName);
    h.PixelBytes = 8;
    h.Width = 4;
    h.Height = 2;
    std::string head(reinterpret_cast<const char*>(&h), sizeof h);
    // The pixels follow the header directly: 4 * 2 * 8 gives 64 bytes, all of one value.
    head.append(size_t(4 * 2 * 8), '\x40');
    HostCreates(ImageName, SharedImageBytes, head);
  }
  // Whether this process holds the object Name open or mapped.
  static bool Holds(const std::string& name) {
    // Linux shows these objects as files under /dev/shm, and the name already begins with a slash.
    // After an unlink the system adds a suffix to the path and it no longer matches, so this must
    // be asked before TearDown.
    const std::string path = "/dev/shm" + name;
    std::error_code ec;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", ec))
      if (std::filesystem::read_symlink(fd.path(), ec).string() == path) return true;
    // A mapping stays after its descriptor is closed, so the descriptors alone would miss it. The
    // path ends its line in the maps, hence the comparison with the line's tail.
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
      if (line.size() >= path.size() && line.compare(line.size() - path.size(), path.size(), path) == 0) return true;
    return false;
  }
};

TEST_F(PluginCaptionTest, APluginConnectionNamesTheHost) {
  HostWaitsWithAnImage();
  auto form = Start({"/PLUGIN"});
  EXPECT_TRUE(CommandLineState().PluginMode);
  // A width of 4 is that of the waiting image, so the picture came through the shared memory.
  EXPECT_EQ(form->Doc.SourceImage.GetWidth(), 4);
  EXPECT_NE(Caption(*form).find(" [Plug-in Connected: Host App/7]"), std::string::npos) << Caption(*form);
  Close(*form);
}

// Closing the window lets go of both of the plug-in's objects.
TEST_F(PluginCaptionTest, ClosingTheWindowLetsGoOfThePluginsMemory) {
  HostWaitsWithAnImage();
  auto form = Start({"/PLUGIN"});
  ASSERT_TRUE(CommandLineState().PluginMode);
  // Both objects must be held now, or finding them released after closing would prove nothing.
  EXPECT_TRUE(Holds(LutName));
  EXPECT_TRUE(Holds(ImageName));
  Close(*form);
  // The window object is destroyed too before the check, so whatever its destructor releases is
  // counted as well.
  form.reset();
  EXPECT_FALSE(Holds(LutName));
  EXPECT_FALSE(Holds(ImageName));
  EXPECT_EQ(VantorelSMTitleSuffix(), "");
}

}  // namespace
