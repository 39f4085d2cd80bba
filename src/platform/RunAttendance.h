#pragma once
// Whether anybody is there for this run, and the one answer its questions
// take when nobody is. Nobody is there when the run ends by itself: its
// command line says /Quit (a script runs it), or it started without a
// display and quits once its command line is done. The program sets that
// once, as it starts.

#include <cstdint>
#include <optional>
#include <string>

enum class TRunAttendance : uint8_t {
  Attended,    // someone answers the questions (in a test, the test's hand)
  Unattended,  // it ends by itself: nobody answers, its windows still show
  Unseen,      // it ends by itself offscreen: nothing is drawn but what it writes
};
TRunAttendance RunAttendance();
void SetRunEndsByItself(bool endsByItself);

// The program draws into memory (the offscreen or minimal platform, or no
// application object): windows have no frames, and no screen but a stand-in.
bool NoWindowSystem();

// What a question's Yes (or OK) does.
enum class TYesDoes : uint8_t {
  GoOnAsAsked,  // goes on with what was asked despite a warning
  Change,       // changes, replaces or removes something of the user's
};

// The one rule of a run nobody attends: a question takes the answer that
// keeps the user's files and what the command line asked, Yes where Yes
// goes on as asked and No otherwise; the question and its answer (as the
// buttons read) go to standard error. Nothing when someone attends: the
// question is theirs.
std::optional<bool> UnattendedAnswer(const std::string& caption, const std::string& text, TYesDoes yes,
                                     const char* yesWord = "Yes", const char* noWord = "No");
