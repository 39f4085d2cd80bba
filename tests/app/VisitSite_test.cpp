// Help > "Visit site..." hands the program's address to the desktop's
// opener; when the desktop cannot open it, the user is told so.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QAction>

#include <filesystem>
#include <string>

#include "app/MainFormTestSupport.h"
#include "platform/GuiCalls.h"
#include "platform/PlatformProcess.h"

using namespace vantorel::test;

namespace {

class VisitSiteTest : public MainFormTest {
protected:
  void TearDown() override {
    SetAssociatedProgramLauncher("");
    MainFormTest::TearDown();
  }
  // An opener that ends with Status, as xdg-open does (3: no program for
  // the address, 4: the program failed).
  std::filesystem::path Opener(int status) {
    const auto file = dir / ("open-" + std::to_string(status) + ".sh");
    WriteFileBytes(file, "#!/bin/sh\nexit " + std::to_string(status) + "\n");
    ::chmod(file.c_str(), 0700);
    return file;
  }
};

TEST_F(VisitSiteTest, AFailureToOpenTheSiteIsTold) {
  const std::string site = "https://vantorel.example/";
  const std::string noProgram = "Failed to open " + site + ": there is no program to open web pages";
  struct TCase {
    const char* What;
    std::filesystem::path Launcher;
    std::string Told;
  } cases[] = {
      {"no opener at all", dir / "no-such-opener", noProgram},
      {"the opener finds no program", Opener(3), noProgram},
      {"the program fails", Opener(4), "Failed to open " + site + ": the program that opens web pages failed (4)"},
  };
  auto form = StartedForm();
  QAction* visit = MenuItem(*form, "Help", "Visit site...");
  ASSERT_NE(visit, nullptr);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    sink->Clear();
    SetAssociatedProgramLauncher(c.Launcher.string());
    ASSERT_TRUE(ClickMenuItem(*form, visit));
    // The opener's failure may come after it started.
    for (int i = 0; i < 500 && sink->Count() == 0; ++i) HandleGuiEventsFor(10);
    EXPECT_EQ(sink->Texts(), std::vector<std::string>{c.Told});
  }
  CloseAndWait(*form);
}

}  // namespace
