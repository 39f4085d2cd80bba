/*
 * Tests the open and save dialogs, the fallback folder, the file name list, file drops and the
 * settings rows for folders and files, without putting a real dialog on screen. A fake routine
 * takes the dialog's place: the call under test builds a request, the fake stores it and answers
 * with prepared names, and the test checks both the request and the result. The dialog routine,
 * the folder browser and the fallback folder outlive a single test, so whoever sets one must put
 * it back. The widget tests need the application object first and send Qt events straight to their
 * targets.
 */
#include "controls/QelFileDialogs.h"

#include <QApplication>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

#include <filesystem>

#include "ControlsTestSupport.h"
#include "controls/QelSettingsSelectors.h"
#include "platform/PlatformMessages.h"
#include "support/TestSupport.h"

using namespace vantorel::test;

namespace {

// Names and patterns alternate between the bars, so this text holds two pairs, Cube first and 3DL
// second. Dialog requests and answers count pairs from 1, whereas SaveDialogFinishName and
// SaveDialogNameForPair count from 0.
const std::string kLutFilter = "Cube LUT (*.cube)|*.cube|3DL LUT (*.3dl)|*.3dl";

// Answers every dialog with the given names and pair, keeping the requests.
class FakeDialogs {
public:
  // The installed routine captures this, so the object must stay at one address while it is
  // installed. A cancelled answer still carries the pair but leaves Names empty.
  FakeDialogs(std::vector<std::string> names, int pair, bool accept = true) {
    FPrevious = SetFileDialogRoutine([this, names, pair, accept](const TFileDialogRequest& request) {
      Requests.push_back(request);
      TFileDialogAnswer answer;
      answer.Accepted = accept;
      if (accept) answer.Names = names;
      answer.FilterIndex = pair;
      return answer;
    });
  }
  // Puts back whatever routine was there before. Fakes must therefore go away in the reverse order
  // of their creation, which block scope gives.
  ~FakeDialogs() { SetFileDialogRoutine(FPrevious); }
  std::vector<TFileDialogRequest> Requests;

private:
  TFileDialogRoutine FPrevious;
};

// Passes no parent and no folder, so the result depends on the filter, the index and the default
// name. An index of -1 leaves the choice of pair to the default name; filterText is written by the
// dialog call.
std::string Save(const std::string& filter, int index, const std::string& defaultName, std::string& filterText) {
  std::string name;
  NewSaveFileDialog(nullptr, filter, "", name, filterText, index, defaultName);
  return name;
}

TEST(SaveFileDialogTest, DefaultNamesExtensionChoosesThePair) {
  FakeDialogs dialogs({"/x/grade"}, 2);
  std::string filterText;
  Save(kLutFilter, -1, "grade.3dl", filterText);
  ASSERT_EQ(dialogs.Requests.size(), 1u);
  // The index of -1 became 2 because .3dl belongs to the second pair.
  EXPECT_EQ(dialogs.Requests[0].FilterIndex, 2);
  EXPECT_EQ(dialogs.Requests[0].Title, "Save File to...");
  EXPECT_EQ(dialogs.Requests[0].InitialFile, "grade.3dl");
  EXPECT_EQ(SaveDialogFilterIndex(kLutFilter, "grade.cube"), 1);
  // An extension of no pair, or no extension, gives 0, which lies outside the 1-based pair
  // numbers.
  EXPECT_EQ(SaveDialogFilterIndex(kLutFilter, "grade.png"), 0);
  EXPECT_EQ(SaveDialogFilterIndex(kLutFilter, "grade"), 0);
  // A given index stands.
  Save(kLutFilter, 1, "grade.3dl", filterText);
  EXPECT_EQ(dialogs.Requests[1].FilterIndex, 1);
}

TEST(SaveFileDialogTest, TheChosenPairsExtensionIsAddedWhenTheNameHasNoneOfTheFilters) {
  struct Case {
    const char* Typed;
    int Pair;
    const char* Expected;
    const char* FilterText;
  };
  // A name that already ends in an extension of either pair stays as typed, whatever pair was
  // chosen and whatever its case: grade.CUBE survives pair 2. Otherwise the chosen pair's
  // extension is appended, so grade.cu becomes grade.cu.3dl and is not cut back to grade first.
  for (const Case& c : {Case{"/x/grade", 2, "/x/grade.3dl", "3DL LUT (*.3dl)-*.3dl"},
                        Case{"/x/grade.CUBE", 2, "/x/grade.CUBE", ""},
                        Case{"/x/grade.3dl", 1, "/x/grade.3dl", ""},
                        // Part of a pattern is not the pattern.
                        Case{"/x/grade.cu", 2, "/x/grade.cu.3dl", "3DL LUT (*.3dl)-*.3dl"},
                        Case{"/x/grade.ube", 1, "/x/grade.ube.cube", "Cube LUT (*.cube)-*.cube"}}) {
    FakeDialogs dialogs({c.Typed}, c.Pair);
    // Starting from a non-empty text shows that the call clears it when no extension is added.
    std::string filterText = "stale";
    EXPECT_EQ(Save(kLutFilter, -1, "grade.3dl", filterText), c.Expected) << c.Typed;
    EXPECT_EQ(filterText, c.FilterText) << c.Typed;
  }
  std::string filterText;
  // The pair counts from 0 here, so 0 is the PNG pair. When a pair is applied, filterText receives
  // its name and pattern joined by a hyphen.
  EXPECT_EQ(SaveDialogFinishName("PNG image|*.png", "out", 0, filterText), "out.png");
  EXPECT_EQ(filterText, "PNG image-*.png");
  // The first of several patterns; "*.*" adds nothing.
  EXPECT_EQ(SaveDialogFinishName("Images|*.tif;*.tiff|All|*.*", "out", 0, filterText), "out.tif");
  EXPECT_EQ(SaveDialogFinishName("Images|*.tif;*.tiff|All|*.*", "out", 1, filterText), "out");
  EXPECT_EQ(filterText, "All-*.*");
}

TEST(SaveFileDialogTest, CancelGivesNoNameAndAnOddFilterOnlyWarns) {
  ScopedRecordingSink sink;
  {
    // The inner block removes this fake before the next one is installed, so each has its own
    // request list.
    FakeDialogs dialogs({}, 1, false);
    std::string filterText;
    // The filter has a name but no pattern. It is reported through the message sink, yet the
    // dialog still opens, as the single request shows.
    EXPECT_EQ(Save("Images", 1, "a.png", filterText), "");
    ASSERT_EQ(dialogs.Requests.size(), 1u);
  }
  EXPECT_EQ(sink->Texts(), std::vector<std::string>{"Warning! Incorrect filter: Images"});
  sink->Clear();
  FakeDialogs dialogs({"/x/a.png"}, 1);
  std::string filterText;
  Save("PNG|*.png", 1, "a.png", filterText);
  EXPECT_EQ(sink->Count(), 0u);
}

TEST(SaveFileDialogTest, InitialFolderAndNameAreJoinedOnce) {
  FakeDialogs dialogs({}, 1, false);
  std::string name, filterText;
  // Of the default name just the file part is used: /work/luts/ and /elsewhere/grade.cube give
  // /work/luts/grade.cube.
  NewSaveFileDialog(nullptr, kLutFilter, "/work/luts/", name, filterText, 1, "/elsewhere/grade.cube");
  ASSERT_EQ(dialogs.Requests.size(), 1u);
  EXPECT_EQ(dialogs.Requests[0].InitialFile, "/work/luts/grade.cube");
  NewSaveFileDialog(nullptr, kLutFilter, "", name, filterText, 1, "");
  EXPECT_EQ(dialogs.Requests[1].InitialFile, "");
  // A folder with no name to propose leaves the name empty: the folder
  // there would be taken for the name.
  NewSaveFileDialog(nullptr, kLutFilter, "/work/luts", name, filterText, 1, "");
  // The folder came in without a closing slash and is sent on with one.
  EXPECT_EQ(dialogs.Requests[2].InitialFolder, "/work/luts/");
  EXPECT_EQ(dialogs.Requests[2].InitialFile, "");
}

// Choosing another type in the save dialog renames a proposed name's
// extension; a name the user typed with an extension of no type stays.
TEST(SaveFileDialogTest, ANameFollowsTheChosenType) {
  // Pairs count from 0: TIFF, PNG, JPEG, then all files. The new extension is the first pattern of
  // the chosen pair, so pair 2 gives .jpg and not .jpeg. Just the last extension is replaced
  // (a.b.tiff becomes a.b.png), and it is recognised in any case (harbour.JPEG). Pair 3 has no
  // extension to give, and -1 and 9 name no pair, so the name stays.
  const std::string images = "TIFF image|*.tif;*.tiff|PNG image|*.png|JPEG image|*.jpg;*.jpeg|All files|*.*";
  const struct {
    const char* Name;
    int Pair;
    const char* Shown;
  } cases[] = {{"harbour.tif", 1, "harbour.png"},  {"harbour.png", 2, "harbour.jpg"}, {"harbour.JPEG", 0, "harbour.tif"},
               {"harbour.tif", 3, "harbour.tif"},  {"harbour", 1, "harbour"},         {"notes.txt", 1, "notes.txt"},
               {"a.b.tiff", 1, "a.b.png"},         {"harbour.tif", -1, "harbour.tif"}, {"harbour.tif", 9, "harbour.tif"}};
  for (const auto& c : cases) EXPECT_EQ(SaveDialogNameForPair(images, c.Name, c.Pair), c.Shown) << c.Name << c.Pair;
}

TEST(OpenFileDialogTest, OpenAndMultiOpenReturnTheChosenNames) {
  {
    FakeDialogs dialogs({"/x/a.png", "/x/b.png"}, 1);
    const std::unique_ptr<TWideStringList> names = NewOpenFileDialogMulti(nullptr, "PNG|*.png");
    EXPECT_EQ(names->ToStringList(), (std::vector<std::string>{"/x/a.png", "/x/b.png"}));
    EXPECT_EQ(dialogs.Requests[0].Title, "Select Files");
    EXPECT_EQ(dialogs.Requests[0].Kind, TFileDialogKind::OpenMulti);
    // The fake answers with two names; the single-file call returns the first.
    EXPECT_EQ(NewOpenFileDialog(nullptr, "PNG|*.png", "/x"), "/x/a.png");
    EXPECT_EQ(dialogs.Requests[1].Title, "Select File");
    EXPECT_EQ(dialogs.Requests[1].InitialFolder, "/x");
  }
  FakeDialogs cancelled({}, 1, false);
  EXPECT_EQ(NewOpenFileDialog(nullptr, "PNG|*.png", ""), "");
  // Cancelling still returns a list object, with no entries, so the count can be read without a
  // null check.
  EXPECT_EQ(NewOpenFileDialogMulti(nullptr, "PNG|*.png")->GetCount(), 0);
}

// A dialog whose caller names no folder opens where the user works (the
// image's folder); a folder the caller names wins.
TEST(FileDialogFolderTest, DialogsWithoutAFolderOpenInTheFallbackFolder) {
  // This setting stays in force after the call. Clearing it further down serves two ends: the
  // sixth request shows the behaviour without a fallback, and later tests start without one.
  SetFallbackDialogFolder("/photos/trip");
  FakeDialogs dialogs({"/x/a.png"}, 1);
  std::string name, filterText;
  NewOpenFileDialog(nullptr, "PNG|*.png", "");
  NewOpenFileDialog(nullptr, "PNG|*.png", "/named");
  NewOpenFileDialogMulti(nullptr, "PNG|*.png");
  NewSaveFileDialog(nullptr, kLutFilter, "", name, filterText, 1, "grade.cube");
  NewSaveFileDialog(nullptr, kLutFilter, "/named/", name, filterText, 1, "grade.cube");
  SetFallbackDialogFolder("");
  NewOpenFileDialog(nullptr, "PNG|*.png", "");
  ASSERT_EQ(dialogs.Requests.size(), 6u);
  const struct {
    const char* Folder;
    const char* File;
  } expected[] = {{"/photos/trip", ""},          {"/named", ""},
                  {"/photos/trip", ""},          {"/photos/trip/", "/photos/trip/grade.cube"},
                  {"/named/", "/named/grade.cube"}, {"", ""}};
  // Entries follow the order of the calls above. Save requests carry the folder with a closing
  // slash and also inside InitialFile, while open requests pass the folder unchanged and leave
  // InitialFile empty.
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(dialogs.Requests[i].InitialFolder, expected[i].Folder) << i;
    EXPECT_EQ(dialogs.Requests[i].InitialFile, expected[i].File) << i;
  }
}

TEST(FileNameListTest, GrowsInStepsAndRefusesIndicesOutsideTheList) {
  TFileNameList list;
  std::vector<int> capacities;
  for (int i = 0; i < 90; ++i) {
    EXPECT_EQ(list.Add("f" + std::to_string(i)), i);
    // Notes a capacity just when it differs from the last one, which leaves the list of growth
    // steps. They are 4 up to 12, then 16 up to 76, then 19, a quarter of 76; 95 is enough for the
    // 90 names.
    if (capacities.empty() || capacities.back() != list.Capacity()) capacities.push_back(list.Capacity());
  }
  EXPECT_EQ(capacities, (std::vector<int>{4, 8, 12, 28, 44, 60, 76, 95}));
  TFileNameList five;
  for (int i = 0; i < 5; ++i) five.Add("n" + std::to_string(i));
  EXPECT_EQ(five.GetName(4), "n4");
  try {
    five.GetName(5);
    // Reached when GetName returns normally; without it a missing exception would pass unnoticed.
    // The try block is used because the message text is checked too.
    FAIL() << "no error";
  } catch (const EStringListError& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (5)");
  }
  EXPECT_THROW(five.GetName(-1), EStringListError);
  five.Clear();
  EXPECT_EQ(five.Count(), 0);
}

// The drop object is declared after its target, so it is destroyed first and does not outlive the
// control it is attached to.
TEST(FileDropTest, OneDropOfThreeFilesFiresOnce) {
  EnsureWidgetApplication();
  QWidget target;
  TFileDrop drop;
  drop.SetDropControl(&target);
  EXPECT_TRUE(target.acceptDrops());
  int fired = 0;
  drop.OnDrop = [&fired](TFileDrop*) { ++fired; };
  // The drag and drop events keep a pointer to this data and do not copy it, so it has to outlive
  // both.
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile("/tmp/ä.png"), QUrl::fromLocalFile("/tmp/b.cube"),
                QUrl::fromLocalFile("/tmp/c.vrp")});
  QDragEnterEvent enter(QPoint(12, 7), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&target, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent event(QPointF(12, 7), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&target, &event);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(drop.FileCount(), 3);
  EXPECT_EQ(drop.Files().GetCount(), 3);
  ASSERT_EQ(drop.WideFileNames().Count(), 3);
  // The umlaut checks that a name outside ASCII passes from the URL to UTF-8 text intact.
  EXPECT_EQ(drop.WideFileNames().GetName(0), "/tmp/ä.png");
  EXPECT_EQ(drop.FirstFileName(), "/tmp/ä.png");
  EXPECT_EQ(drop.Files().Get(2), "/tmp/c.vrp");
  EXPECT_EQ(drop.DropPoint(), QPoint(12, 7));
  // Switched off, the control neither accepts nor reports.
  drop.SetEnableDrop(false);
  EXPECT_FALSE(target.acceptDrops());
  drop.SetDropControl(nullptr);
  // The same drop is delivered by hand to the detached control; the count staying at 1 proves that
  // nothing listens any more.
  QApplication::sendEvent(&target, &event);
  EXPECT_EQ(fired, 1);
}

// Drives one folder row with its beep and change callbacks replaced by counters, so refusals and
// accepted changes can be told apart.
class DirectorySelectorTest : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureWidgetApplication();
    FRow.resize(300, 24);
    FRow.Beep = [this] { ++FBeeps; };
    FRow.OnChange = [this](TQelSettingsDirectorySelector*) { ++FChanges; };
  }
  // Follows the path of a user's edit: open the field, replace its text, then finish, which is
  // where the text is judged.
  void Type(const std::string& text) {
    FRow.StartEditing();
    FRow.Edit()->setText(QString::fromStdString(text));
    FRow.EndEditing();
  }
  TQelSettingsDirectorySelector FRow;
  int FBeeps = 0;
  int FChanges = 0;
};

// A text starting with online: is taken without looking at the disk, while other text must name an
// existing folder. The missing folder causes one beep, keeps the old value and reports no change,
// hence two changes for three entries.
TEST_F(DirectorySelectorTest, TypedFoldersAreTakenOnlyWhenOnlineOrExisting) {
  TempDir dir;
  Type("online:folder");
  EXPECT_EQ(FRow.Directory(), "online:folder");
  Type((dir / "missing").string());
  EXPECT_EQ(FRow.Directory(), "online:folder");
  EXPECT_EQ(FBeeps, 1);
  Type(dir.Path().string());
  EXPECT_EQ(FRow.Directory(), dir.Path().string());
  EXPECT_EQ(FChanges, 2);
  // Visibility is asked relative to the row because the row itself is not shown in this test.
  EXPECT_FALSE(FRow.Edit()->isVisibleTo(&FRow));
}

TEST_F(DirectorySelectorTest, EscapeRestoresTheFolder) {
  FRow.SetDirectory("online:a");
  FRow.StartEditing();
  // This text would be accepted if editing ended normally, so getting online:a back shows that
  // Escape discards it.
  FRow.Edit()->setText("online:b");
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(FRow.Edit(), &escape);
  EXPECT_EQ(FRow.Directory(), "online:a");
  EXPECT_EQ(FBeeps, 0);
}

TEST_F(DirectorySelectorTest, BrowseButtonAsksTheFolderBrowserOrTheApplicationDialog) {
  std::vector<std::string> asked;
  const TFolderBrowser previous = SetFolderBrowser([&asked](QWidget*, const std::string& title,
                                                            const std::string& root, std::string& folder) {
    asked.push_back(title + "|" + root + "|" + folder);
    // The last parameter goes both ways: it arrives holding the row's current folder and leaves
    // holding the choice, which the row takes because the browser returns true.
    folder = "/chosen";
    return true;
  });
  FRow.SetDirectory("/start");
  FRow.BrowseClick();
  SetFolderBrowser(previous);
  EXPECT_EQ(asked, std::vector<std::string>{"Please choose directory|/|/start"});
  EXPECT_EQ(FRow.Directory(), "/chosen");

  FakeDialogs dialogs({"/apps/grader.app"}, 1);
  // With this set, the same button goes through the file dialog routine, so the fake answers
  // instead of the folder browser. The row's current value, /chosen, serves as the starting
  // folder.
  FRow.ChooseApplication = true;
  FRow.BrowseClick();
  EXPECT_EQ(FRow.Directory(), "/apps/grader.app");
  EXPECT_EQ(dialogs.Requests[0].Filter, "Applications|*.app|*.*|*.*");
  EXPECT_EQ(dialogs.Requests[0].InitialFolder, "/chosen");
}

TEST_F(DirectorySelectorTest, RowGeometryFollowsItsSize) {
  // Qt holds back resize events for a hidden widget, so the row is shown before its layout is
  // checked.
  FRow.show();
  FRow.resize(200, 30);
  QApplication::processEvents();
  // The path is centred in the row's height, inside the row.
  EXPECT_EQ(FRow.PathLabel()->geometry(), QRect(0, 0, 170, 30));
  EXPECT_EQ(FRow.PathLabel()->alignment(), Qt::AlignLeft | Qt::AlignVCenter);
  EXPECT_EQ(FRow.Edit()->geometry(), QRect(0, 1, 170, 28));
  // At a width of 200 the path gets 200 - 30 = 170 pixels. The button starts 6 pixels after it and
  // ends 2 pixels before the right edge: 176 + 22 = 198.
  EXPECT_EQ(FRow.BrowseButton()->geometry(), QRect(176, 0, 22, 29));
}

TEST(FileSelectorTest, ChosenFileIsStoredAndShownShortened) {
  EnsureWidgetApplication();
  TQelSettingsFileSelector row;
  row.resize(120, 24);
  row.Mask = "ICC|*.icc";
  int changes = 0;
  row.OnChange = [&changes](TQelSettingsFileSelector*) { ++changes; };
  FakeDialogs dialogs({"/very/long/folder/name/that/does/not/fit/profile.icc"}, 1);
  row.SetFileName("/old/place/a.icc");
  row.BrowseClick();
  EXPECT_EQ(dialogs.Requests[0].Filter, "ICC|*.icc");
  EXPECT_EQ(dialogs.Requests[0].InitialFolder, "/old/place/");
  EXPECT_EQ(row.FileName(), "/very/long/folder/name/that/does/not/fit/profile.icc");
  // A new name marks the label as out of date, and its text is fitted later in UpdateLabel. The
  // label text must not be read before that call.
  EXPECT_FALSE(row.LabelValid());
  row.UpdateLabel();
  EXPECT_TRUE(row.LabelValid());
  const std::string shown = row.PathLabel()->text().toStdString();
  // Fonts differ between machines, so either form passes: a path cut at the front behind dots, or
  // the bare file name. The file name itself must survive whole.
  EXPECT_TRUE(shown.rfind("...", 0) == 0 || shown == "profile.icc") << shown;
  EXPECT_NE(shown.find("profile.icc"), std::string::npos);
  // Setting the same name still tells the owner.
  row.SetFileName(row.FileName());
  // The three changes are the first SetFileName, the browse and the repeated name.
  EXPECT_EQ(changes, 3);
  row.SetFileName("");
  row.UpdateLabel();
  EXPECT_EQ(row.PathLabel()->text(), QStringLiteral("<Empty>"));
}

}  // namespace
