#include "io/VantorelSharedMemory.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "FakeMainWindow.h"
#include "platform/PlatformMessages.h"

using vantorel::test::TFakeMainWindow;

namespace {

// Plays the host plug-in in a child process: creates an object of Size
// bytes with the given mode, lets Fill write it, and exits.
void HostCreates(const std::string& name, size_t size, mode_t mode, const std::function<void(uint8_t*)>& fill) {
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::ftruncate(fd, off_t(size)) != 0 || ::fchmod(fd, mode) != 0) ::_exit(1);
    void* view = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) ::_exit(2);
    if (fill) fill(static_cast<uint8_t*>(view));
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TSharedImageHeader Header(int pixelBytes, int width, int height, const char* host = "Host App", int number = 7) {
  TSharedImageHeader h;
  h.HostNumber = number;
  h.Request = 1;
  std::strncpy(h.HostName, host, sizeof h.HostName);
  h.PixelBytes = pixelBytes;
  h.Width = width;
  h.Height = height;
  return h;
}

class SharedMemoryTest : public ::testing::Test {
protected:
  std::string LutName = "/vtrltest-lut-" + std::to_string(::getpid());
  std::string ImageName = "/vtrltest-img-" + std::to_string(::getpid());
  TFakeMainWindow Main;

  void SetUp() override {
    SetVantorelSMNames(LutName, ImageName);
    SetMainWindowServices(&Main);
  }
  void TearDown() override {
    VantorelSMImageClose();
    VantorelSMClose();
    ::shm_unlink(LutName.c_str());
    ::shm_unlink(ImageName.c_str());
    SetVantorelSMNames("", "");
    SetMainWindowServices(nullptr);
  }

  // The host puts a 16-bit RGBA image of W x H whose pixel (x, y), counted
  // from the bottom row up as the plug-in sends them, is (x, y, x + y, 9).
  void HostSends16(const TSharedImageHeader& h) {
    HostCreates(ImageName, SharedImageBytes, 0600, [&](uint8_t* view) {
      std::memcpy(view, &h, sizeof h);
      auto* p = reinterpret_cast<uint16_t*>(view + SharedImageHeaderBytes);
      for (int y = 0; y < h.Height; ++y)
        for (int x = 0; x < h.Width; ++x) {
          uint16_t* q = p + (size_t(y) * h.Width + x) * 4;
          q[0] = uint16_t(x);
          q[1] = uint16_t(y);
          q[2] = uint16_t(x + y);
          q[3] = 9;
        }
    });
  }

  int32_t RequestFlag() {
    const int fd = ::shm_open(ImageName.c_str(), O_RDONLY, 0);
    int32_t flag = -99;
    if (fd >= 0) {
      ::pread(fd, &flag, 4, 12);
      ::close(fd);
    }
    return flag;
  }
};

TEST_F(SharedMemoryTest, ImageFromAnotherProcessImportsFlippedAndClearsTheFlag) {
  HostSends16(Header(8, 64, 32));
  ASSERT_TRUE(VantorelSMImageOpen());
  ScopedRecordingSink sink;
  ASSERT_TRUE(VantorelSMImageLoad());
  EXPECT_EQ(sink->Count(), 0u);
  EXPECT_EQ(RequestFlag(), 0);
  ASSERT_EQ(Main.Source.Width, 64);
  ASSERT_EQ(Main.Source.Height, 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) {
      const TRGBAPixel64& p = Main.Source.Data[y * 64 + x];
      const int hostRow = 31 - y;
      ASSERT_EQ(p, (TRGBAPixel64{uint16_t(x), uint16_t(hostRow), uint16_t(x + hostRow), 65535})) << x << "," << y;
    }
  EXPECT_EQ(Main.SourceProfileName, "Rec 709 (HDTV)");
  EXPECT_TRUE(Main.SourceProfile.HasData());
  EXPECT_EQ(Main.UpdateLock, 0);
  EXPECT_TRUE(Main.RendererRunning);
  EXPECT_EQ(Main.Calls.front(), "RendererBlock");
  EXPECT_EQ(Main.Calls.back(), "UpdateImage");
  EXPECT_EQ(VantorelSMTitleSuffix(), " [Plug-in Connected: Host App/7]");
}

TEST_F(SharedMemoryTest, UnknownPixelBytesKeepThePreviousImage) {
  TImage64::Alloc(Main.Source, 3, 3);
  const TRGBAPixel64* before = Main.Source.Data;
  HostSends16(Header(5, 64, 32));
  ASSERT_TRUE(VantorelSMImageOpen());
  ScopedRecordingSink sink;
  EXPECT_FALSE(VantorelSMImageLoad());
  ASSERT_EQ(sink->Count(), 1u);
  EXPECT_EQ(sink->Texts()[0], "SMImageLoad failed, incorrect PixelBytes: 5 Image Width: 64 Image Height: 32");
  EXPECT_EQ(Main.Source.Data, before);
  EXPECT_EQ(RequestFlag(), 0);
  EXPECT_TRUE(Main.RendererRunning);
}

TEST_F(SharedMemoryTest, HeadersBeyondTheViewAreRefused) {
  struct TCase {
    int PixelBytes, Width, Height;
    bool Fits;
  };
  const TCase cases[] = {
      {16, 4096, 2160, true},         // exactly the view
      {16, 4096, 2161, false},        // one row more
      {16, 2160, 4097, false},        // the same bytes, turned
      {16, 1 << 30, 4, false},        // 32-bit products wrap to 0
      {8, INT_MAX, INT_MAX, false},
      {3, 141'557'760 / 3 + 1, 1, false},
  };
  for (const TCase& c : cases) {
    TImage64::Dispose(Main.Source);
    Main.Calls.clear();
    HostCreates(ImageName, SharedImageBytes, 0600, [&](uint8_t* view) {
      const TSharedImageHeader h = Header(c.PixelBytes, c.Width, c.Height);
      std::memcpy(view, &h, sizeof h);
    });
    ASSERT_TRUE(VantorelSMImageOpen());
    ScopedRecordingSink sink;
    EXPECT_EQ(VantorelSMImageLoad(), c.Fits) << c.Width << "x" << c.Height << "x" << c.PixelBytes;
    EXPECT_EQ(Main.Source.Data != nullptr, c.Fits);
    EXPECT_EQ(sink->Count(), c.Fits ? 0u : 1u);
    EXPECT_TRUE(Main.RendererRunning);
    VantorelSMImageClose();
  }
}

// A header that names no image is refused with a message saying what is
// wrong with it, and the image in place stays.
TEST_F(SharedMemoryTest, HeadersWithoutAnImageAreRefusedAndSaidSo) {
  struct TCase {
    int Width, Height;
    const char* Said;
  };
  const TCase cases[] = {
      {0, 10, "Error opening image from Plug-In: Width is zero"},
      {-5, 10, "Error opening image from Plug-In: Width is negative: -5"},
      {INT_MIN, 10, "Error opening image from Plug-In: Width is negative: -2147483648"},
      {10, 0, "Error opening image from Plug-In: Height is zero"},
      {10, -3, "Error opening image from Plug-In: Height is negative: -3"},
  };
  TImage64::Alloc(Main.Source, 3, 3);
  const TRGBAPixel64* before = Main.Source.Data;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Said);
    HostCreates(ImageName, SharedImageBytes, 0600, [&](uint8_t* view) {
      const TSharedImageHeader h = Header(8, c.Width, c.Height);
      std::memcpy(view, &h, sizeof h);
    });
    ASSERT_TRUE(VantorelSMImageOpen());
    ScopedRecordingSink sink;
    EXPECT_FALSE(VantorelSMImageLoad());
    EXPECT_EQ(sink->Texts(), std::vector<std::string>{c.Said});
    EXPECT_EQ(Main.Source.Data, before);
    EXPECT_EQ(RequestFlag(), 0);
    VantorelSMImageClose();
  }
}

// The plug-in shrinking its object after the program opened it: every
// reading of the object takes the size it has then, so the program refuses
// the image instead of dying of SIGBUS. Each case runs in a child process,
// whose death would not take the tests with it.
TEST_F(SharedMemoryTest, AnObjectShrunkAfterOpeningIsRefusedNotFatal) {
  const size_t pixels = SharedImageHeaderBytes + size_t{64} * 32 * 8;
  struct TCase {
    const char* Name;
    size_t ShrinkTo;
    const char* Said;
  };
  const TCase cases[] = {
      {"to nothing", 0, "fewer than the 288 its image needs"},
      {"inside the header", 100, "fewer than the 288 its image needs"},
      {"inside the pixels", SharedImageHeaderBytes + 64 * 16 * 8, "fewer than the 16672 its image needs"},
      {"to one page", 4096, "fewer than the 16672 its image needs"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    HostSends16(Header(8, 64, 32));
    ASSERT_EQ(pixels, 16672u);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // 10: not opened; 11: loaded all the same; 12: not told; 13: told
      // otherwise; 14: no shrink; 15: the work image changed.
      if (!VantorelSMImageOpen()) ::_exit(10);
      const int fd = ::shm_open(ImageName.c_str(), O_RDWR, 0);
      if (fd < 0 || ::ftruncate(fd, off_t(c.ShrinkTo)) != 0) ::_exit(14);
      ::close(fd);
      {
        ScopedRecordingSink sink;
        if (VantorelSMImageLoad()) ::_exit(11);
        if (sink->Count() != 1) ::_exit(12);
        if (sink->Texts()[0].find(c.Said) == std::string::npos) ::_exit(13);
      }
      if (Main.Source.Data != nullptr) ::_exit(15);
      // The poll and the window title read the header too.
      ScopedRecordingSink quiet;
      VantorelSMImagePoll();
      (void)VantorelSMTitleSuffix();
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
    ::shm_unlink(ImageName.c_str());
  }
}

TEST_F(SharedMemoryTest, ObjectsOpenToOthersOrTooSmallAreRefused) {
  struct TCase {
    const char* Name;
    size_t Size;
    mode_t Mode;
    const char* Problem;
  };
  const TCase cases[] = {
      {"group-writable", SharedImageBytes, 0620, "writable by other users"},
      {"world-writable", SharedImageBytes, 0606, "writable by other users"},
      {"short", SharedImageBytes - 1, 0600, "smaller than"},
  };
  for (const TCase& c : cases) {
    HostCreates(ImageName, c.Size, c.Mode, [&](uint8_t* view) {
      const TSharedImageHeader h = Header(8, 4, 4);
      std::memcpy(view, &h, sizeof h);
    });
    ScopedRecordingSink sink;
    EXPECT_FALSE(VantorelSMImageOpen()) << c.Name;
    ASSERT_EQ(sink->Count(), 1u) << c.Name;
    EXPECT_NE(sink->Texts()[0].find(c.Problem), std::string::npos) << sink->Texts()[0];
    EXPECT_FALSE(VantorelSMImageLoad()) << c.Name;
    ::shm_unlink(ImageName.c_str());
  }
}

TEST_F(SharedMemoryTest, LutObjectOpensAndMissingPluginIsSilentUnlessAsked) {
  {
    ScopedRecordingSink sink;
    EXPECT_FALSE(VantorelSMOpen(false));
    EXPECT_EQ(sink->Count(), 0u);
    EXPECT_FALSE(VantorelSMOpen(true));
    ASSERT_EQ(sink->Count(), 1u);
    EXPECT_EQ(sink->Texts()[0].rfind(" Can not connect to plug-in, error (", 0), 0u);
    EXPECT_FALSE(VantorelSMImageOpen());
    EXPECT_EQ(sink->Count(), 1u);
  }
  HostCreates(LutName, SharedLutBytes, 0600, nullptr);
  EXPECT_TRUE(VantorelSMOpen(true));
  EXPECT_EQ(VantorelSMTitleSuffix(), " [Plug-in Connected]");
}

TEST_F(SharedMemoryTest, PollLoadsOnlyARaisedFlag) {
  TSharedImageHeader h = Header(8, 8, 4);
  h.Request = 0;
  HostSends16(h);
  ASSERT_TRUE(VantorelSMImageOpen());
  VantorelSMImagePoll();
  EXPECT_TRUE(Main.Calls.empty());
  EXPECT_EQ(Main.Source.Data, nullptr);
  ::shm_unlink(ImageName.c_str());
  VantorelSMImageClose();
  HostSends16(Header(8, 8, 4));
  ASSERT_TRUE(VantorelSMImageOpen());
  VantorelSMImagePoll();
  EXPECT_EQ(Main.Source.Width, 8);
  EXPECT_EQ(Main.Calls.back(), "BringToFront");
  EXPECT_EQ(RequestFlag(), 0);
}

TEST_F(SharedMemoryTest, HostNameOfTheWholeFieldIsShownWhole) {
  const std::string name(256, 'n');
  TSharedImageHeader h = Header(8, 2, 2);
  std::memcpy(h.HostName, name.data(), 256);
  HostSends16(h);
  ASSERT_TRUE(VantorelSMImageOpen());
  EXPECT_EQ(VantorelSMTitleSuffix(), " [Plug-in Connected: " + name + "/7]");
}

}  // namespace
