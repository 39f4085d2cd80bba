// The monitor profile a colour-managed X desktop publishes: the bytes of
// the root window's _ICC_PROFILE, set here as the desktop's colour service
// sets them. The program started as a user starts it names the profile in
// use in the File menu and paints through it; "Automatic monitor color
// profile" takes the profile the desktop publishes now, and so does the end
// of a move of the window by its title. A profile the display cannot take
// the program's RGB into is told of and sRGB stands for it.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include <lcms2.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/MainFormTestSupport.h"
#include "app/desktop/DesktopHand.h"
#include "app/MonitorProfiles.h"
#include "app/VantorelApplication.h"
#include "app/view/DisplayTransforms.h"
#include "app/view/ImageViewFeed.h"
#include "controls/QelFileDialogs.h"
#include "base/ImageHolder.h"
#include "colour/LcmsHandles.h"
#include "controls/ImageWithZoom.h"
#include "io/Images_FreeImage.h"
#include "platform/GuiCalls.h"
#include "platform/TBitmap.h"

#ifdef VANTOREL_HAVE_XCB
#include <xcb/xcb.h>
#endif

using namespace vantorel::test;

namespace {

// The desktop publishes Bytes as the monitor's profile (none when empty),
// as its colour service does: on the root window of the program's own X
// connection, waited for until the server has it.
bool Publish(const std::vector<uint8_t>& bytes) {
#ifdef VANTOREL_HAVE_XCB
  const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  if (!connection) return false;
  const char name[] = "_ICC_PROFILE";
  xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
  if (!atom) return false;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  if (bytes.empty())
    xcb_delete_property(connection, root, atom->atom);
  else
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, root, atom->atom, XCB_ATOM_CARDINAL, 8,
                        static_cast<uint32_t>(bytes.size()), bytes.data());
  std::free(atom);
  std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
  return true;
#else
  (void)bytes;
  ADD_FAILURE() << "the test is built without xcb: it cannot publish a profile";
  return false;
#endif
}

bool Eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 200 && !done(); ++i) HandleGuiEventsFor(50);
  return done();
}

std::string CurrentProfileItem(TVantorelMainForm& form) {
  QAction* item = MenuItem(form, "File", "Current profile loaded:");
  return item ? PlainCaption(item->text()) : std::string("(no item)");
}

// Whether the middle of the painted frame is the result's colour through
// the monitor profile Bytes (the photo being sRGB).
bool PaintedThrough(TVantorelMainForm& form, const std::vector<uint8_t>& bytes) {
  SettleThreads(form);
  const TBitmap frame = Parts(form).ViewFeed()->ImageView()->MainFrameCopy();
  const TImage32& result = form.Doc.ResultImage();
  if (frame.Width() != result.Width || frame.Height() != result.Height || !result.Data) return false;
  const int y = frame.Height() / 2, x = frame.Width() / 2;
  const uint8_t* shown = frame.ScanLine(y) + 3 * x;
  TProfileHolder srgb(cmsCreate_sRGBProfile());
  TProfileHolder monitor(cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
  TTransformHolder t(cmsCreateTransform(srgb.get(), TYPE_BGRA_8, monitor.get(), TYPE_BGR_8, 0, 0));
  uint8_t wanted[3] = {};
  cmsDoTransform(t.get(), &result.Data[int64_t(y) * result.Width + x], wanted, 1);
  return shown[0] == wanted[0] && shown[1] == wanted[1] && shown[2] == wanted[2];
}

class MonitorProfileOnADesktopTest : public MainFormTest {
protected:
  void TearDown() override {
    Publish({});
    MainFormTest::TearDown();
  }
  // The started program shows its boxes through Qt; from the call on, the
  // test takes them at the edge, as a user reads and closes them.
  void TakeBoxes() { SetMessageSink(boxes); }
  std::shared_ptr<RecordingMessageSink> boxes = std::make_shared<RecordingMessageSink>();
};

TEST_F(MonitorProfileOnADesktopTest, TheMenuNamesThePublishedProfileAndFollowsItsChanges) {
  const std::vector<uint8_t> studioA = ProfileBytes(MonitorProfile("Studio Monitor A", 0.21, 0.71).get());
  const std::vector<uint8_t> studioB = ProfileBytes(MonitorProfile("Studio Monitor B", 0.265, 0.69).get());
  const std::filesystem::path photo = dir / "green.tif";
  {
    TImage64Holder image(300, 200);
    for (int64_t i = 0; i < image->Size; ++i) image->Data[i] = {0x2000, 0xE000, 0x3000, 65535};
    ASSERT_TRUE(SaveImage64ToFile(image.I, photo, TICCProfileBlob{}));
  }
  ASSERT_TRUE(Publish(studioA));
  SetCommandLineArguments(std::vector<std::string>{"vantorel", photo.string()});
  RunVantorelApplication([&](TVantorelMainForm& form) {
    TakeBoxes();
    SettleThreads(form);
    EXPECT_EQ(CurrentProfileItem(form), "Current profile loaded: Studio Monitor A");
    EXPECT_TRUE(PaintedThrough(form, studioA));

    // The desktop changes the profile, the user chooses Automatic again.
    ASSERT_TRUE(Publish(studioB));
    ASSERT_TRUE(ClickMenuItem(form, MenuItem(form, "File", "Automatic monitor color profile")));
    EXPECT_EQ(CurrentProfileItem(form), "Current profile loaded: Studio Monitor B");
    EXPECT_TRUE(PaintedThrough(form, studioB));

    // Changed again; the user drags the window by its title.
    ASSERT_TRUE(Publish(studioA));
    const QRect frame = form.frameGeometry();
    const QPoint title = desktop::TitleOf(form);
    desktop::Drag(title, title + QPoint(60, 36));
    EXPECT_TRUE(Eventually([&] { return CurrentProfileItem(form) == "Current profile loaded: Studio Monitor A"; }))
        << CurrentProfileItem(form) << "; the window went from " << frame.x() << "," << frame.y() << " to "
        << form.frameGeometry().x() << "," << form.frameGeometry().y();
    EXPECT_TRUE(PaintedThrough(form, studioA));

    // The desktop stops publishing one: sRGB is assumed, and said so.
    ASSERT_TRUE(Publish({}));
    ASSERT_TRUE(ClickMenuItem(form, MenuItem(form, "File", "Automatic monitor color profile")));
    EXPECT_EQ(CurrentProfileItem(form), "Current profile loaded: <none>");
    form.Doc.DocumentUnchanged = true;
    form.close();
  });
  EXPECT_TRUE(boxes->Texts().empty()) << boxes->Texts().front();
}

// The desktop publishes a profile no display can take the program's RGB
// into (a press's inks, a grey, Lab, a camera's, one cut short), or the
// user chooses its file: the program says so, names none in the File menu
// and paints the picture as sRGB.
TEST_F(MonitorProfileOnADesktopTest, AProfileTheDisplayCannotUseIsToldAndSRGBStandsForIt) {
  const std::vector<uint8_t> studio = ProfileBytes(MonitorProfile("Studio Monitor A", 0.21, 0.71).get());
  const std::vector<uint8_t> srgb = ProfileBytes(TProfileHolder(cmsCreate_sRGBProfile()).get());
  const struct {
    const char* What;
    std::vector<uint8_t> Bytes;
  } profiles[] = {
      {"a press's CMYK", ProfileBytes(PressProfile().get())},
      {"grey", ProfileBytes(GreyProfile().get())},
      {"Lab", ProfileBytes(LabProfile().get())},
      {"a camera's RGB", ProfileBytes(CameraProfile().get())},
      {"cut short", std::vector<uint8_t>(studio.begin(), studio.begin() + 300)},
  };
  const std::filesystem::path photo = dir / "green.tif";
  {
    TImage64Holder image(300, 200);
    for (int64_t i = 0; i < image->Size; ++i) image->Data[i] = {0x2000, 0xE000, 0x3000, 65535};
    ASSERT_TRUE(SaveImage64ToFile(image.I, photo, TICCProfileBlob{}));
  }
  ASSERT_TRUE(Publish({}));
  SetCommandLineArguments(std::vector<std::string>{"vantorel", photo.string()});
  RunVantorelApplication([&](TVantorelMainForm& form) {
    TakeBoxes();
    SettleThreads(form);
    QAction* automatic = MenuItem(form, "File", "Automatic monitor color profile");
    QAction* load = MenuItem(form, "File", "Load monitor color profile...");
    ASSERT_TRUE(automatic && load);
    for (const auto& p : profiles) {
      SCOPED_TRACE(p.What);
      const std::filesystem::path file = dir / "monitor.icc";
      WriteFileBytes(file, std::string(p.Bytes.begin(), p.Bytes.end()));
      const struct {
        const char* How;
        std::function<bool()> Choose;
        std::string Told;
      } ways[] = {
          {"published", [&] { return Publish(p.Bytes) && ClickMenuItem(form, automatic); },
           "Failed to load color profile: the monitor profile the desktop publishes. Using sRGB"},
          {"its file chosen",
           [&] {
             std::vector<std::string> answers = {file.string()};
             const TFileDialogRoutine previous = SetFileDialogRoutine(AnswerFileDialogsWith(answers));
             const bool clicked = ClickMenuItem(form, load);
             SetFileDialogRoutine(previous);
             return clicked;
           },
           "Failed to load color profile: " + file.string() + ". Using sRGB"},
      };
      for (const auto& way : ways) {
        SCOPED_TRACE(way.How);
        boxes->Clear();
        ASSERT_TRUE(way.Choose());
        SettleThreads(form);
        EXPECT_EQ(boxes->Texts(), std::vector<std::string>{way.Told});
        EXPECT_EQ(CurrentProfileItem(form), "Current profile loaded: <none>");
        EXPECT_TRUE(PaintedThrough(form, srgb));
        EXPECT_EQ(form.windowTitle().toStdString().find("!CMS DISABLED!"), std::string::npos)
            << form.windowTitle().toStdString();
      }
      // Back to what the desktop gives: nothing, said without a word.
      boxes->Clear();
      ASSERT_TRUE(Publish({}));
      ASSERT_TRUE(ClickMenuItem(form, automatic));
      EXPECT_TRUE(boxes->Texts().empty()) << boxes->Texts().front();
    }
    form.Doc.DocumentUnchanged = true;
    form.close();
  });
}

}  // namespace
