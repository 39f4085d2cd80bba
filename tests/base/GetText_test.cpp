/*
 * Checks message lookup through gettext and the filling of a %s placeholder. One test builds a
 * small German catalogue in a temporary folder, binds it, and looks up a known and an unknown
 * message. Locale and text domain belong to the whole process, so that test saves them first and
 * puts them back at the end.
 */
#include "base/GetText.h"

#include <gtest/gtest.h>
#include <libintl.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "support/TestSupport.h"

TEST(GetText, WithoutACatalogueTheTextComesBackUnchanged) {
  for (const std::string text : {"Can not load preset: file %s is empty", "", "Überschrift ✓"})
    EXPECT_EQ(gettext(text), text);
}

// A catalogue compiled by msgfmt and bound the way the main window binds
// its own: the message comes back translated, an unknown one unchanged.
TEST(GetText, ABoundCatalogueTranslates) {
  if (std::system("command -v msgfmt > /dev/null 2>&1") != 0) GTEST_SKIP() << "msgfmt not installed";
  vantorel::test::TempDir dir;
  // The lookup expects language/LC_MESSAGES/domain.mo below the bound folder, so the compiled file
  // must carry the domain's name.
  const auto folder = dir / "locale" / "de" / "LC_MESSAGES";
  std::filesystem::create_directories(folder);
  vantorel::test::WriteFileBytes(dir / "de.po",
                                 "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
                                 "msgid \"Error: not a %s preset.\"\nmsgstr \"Fehler: kein %s-Preset.\"\n");
  const std::string command =
      "msgfmt -o '" + (folder / "vantoreltest.mo").string() + "' '" + (dir / "de.po").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);

  // Copied into a string because a later setlocale call may overwrite the text behind the returned
  // pointer.
  const std::string oldLocale = std::setlocale(LC_ALL, nullptr);
  const char* oldDomain = textdomain(nullptr);
  const std::string keptDomain = oldDomain != nullptr ? oldDomain : "messages";
  vantorel::test::ScopedEnv language("LANGUAGE", "de");
  // GNU gettext ignores LANGUAGE while the locale is plain "C", so a differently named locale has
  // to be active for the German text to be found.
  std::setlocale(LC_ALL, "C.UTF-8");
  bindtextdomain("vantoreltest", (dir / "locale").c_str());
  bind_textdomain_codeset("vantoreltest", "UTF-8");
  textdomain("vantoreltest");

  EXPECT_EQ(FormatMessageS(gettext(std::string("Error: not a %s preset.")), "Vantorel"), "Fehler: kein Vantorel-Preset.");
  EXPECT_EQ(gettext(std::string("Not in the catalogue")), "Not in the catalogue");

  textdomain(keptDomain.c_str());
  std::setlocale(LC_ALL, oldLocale.c_str());
}

TEST(GetText, FormatMessageSFillsTheFirstPlaceholder) {
  EXPECT_EQ(FormatMessageS("file %s is empty", "/tmp/a b.vrp"), "file /tmp/a b.vrp is empty");
  EXPECT_EQ(FormatMessageS("%s and %s", "x"), "x and %s");
  EXPECT_EQ(FormatMessageS("no placeholder", "x"), "no placeholder");
}
