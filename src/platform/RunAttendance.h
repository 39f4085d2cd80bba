#pragma once
// Whether anybody is there for this run, and the one answer its questions
// take when nobody is. Decided from two facts: whether the program draws on
// a window system (not the offscreen or minimal platform), and whether the
// run ends by itself (its command line says /Quit, or it started without a
// display and quits once its command line is done), which the program sets
// once, as it starts.

#include <cstdint>
#include <string>

enum class TRunAttendance : uint8_t {
  // Someone at a display: questions wait for the user's answer.
  Attended,
  // Nobody answers: the run ends by itself, or it draws offscreen. Its
  // questions take UnattendedAnswer; its windows are still drawn.
  Unattended,
  // Nobody answers nor sees: it ends by itself offscreen. Nothing is drawn
  // but what it writes.
  Unseen,
};

TRunAttendance RunAttendance();
void SetRunEndsByItself(bool endsByItself);

// The program draws into memory (the offscreen or minimal platform, or no
// application object): windows have no frames and no screen but a stand-in.
bool NoWindowSystem();

// What a question's Yes (or OK) does, which decides its answer in a run
// nobody attends.
enum class TYesDoes : uint8_t {
  // Goes on with what was asked despite a warning (the chart match the
  // command line asked for, the colour match dialog it opened).
  GoOnAsAsked,
  // Changes, replaces or removes something of the user's (a file, the
  // grade, a setting), or starts what nobody asked for.
  Change,
};

// The one rule of a run nobody attends: a question takes the answer that
// keeps the user's files and what the command line asked, Yes where Yes
// goes on as asked and No otherwise. The question and its answer (YesWord
// or NoWord, as its buttons read) go to standard error. True for Yes.
bool UnattendedAnswer(const std::string& caption, const std::string& text, TYesDoes yes,
                      const char* yesWord = "Yes", const char* noWord = "No");
