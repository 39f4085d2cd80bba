// The tool windows' arrangement as the settings keep it: a record the
// program wrote reads back whole; one damaged as a disk, a crash in the
// middle of a save or an editor damages a value (bytes changed anywhere,
// the window's own state changed behind a sound header, cut short, another
// kind of record, random bytes) is refused whole, and nothing of it
// reaches the window's own restore.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDockWidget>
#include <QMainWindow>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/ToolWindowArrangement.h"
#include "support/QtApplicationForTests.h"

using namespace vantorel::test;

namespace {

// An arrangement as the program keeps one: a tool window the user took
// out of the window, one put in another place of it, and the window's own
// state of its docks.
TToolWindowArrangement Sample() {
  EnsureApplication<QApplication>();
  QMainWindow window;
  for (const char* name : {"AnalyzerDock", "HistoryDock", "LookManagerDock"}) {
    auto* dock = new QDockWidget(name, &window);
    dock->setObjectName(name);
    dock->setWidget(new QWidget);
    window.addDockWidget(Qt::BottomDockWidgetArea, dock);
  }
  window.findChild<QDockWidget*>("AnalyzerDock")->setFloating(true);
  TToolWindowArrangement a;
  a.Places = {{"AnalyzerDock", true, QRect(664, 858, 959, 177)}, {"HistoryDock", false, QRect()}};
  a.WindowState = window.saveState(1);
  return a;
}

bool Same(const TToolWindowArrangement& a, const TToolWindowArrangement& b) {
  if (a.WindowState != b.WindowState || a.Places.size() != b.Places.size()) return false;
  for (size_t i = 0; i < a.Places.size(); ++i)
    if (a.Places[i].Name != b.Places[i].Name || a.Places[i].Floating != b.Places[i].Floating ||
        a.Places[i].Frame != b.Places[i].Frame)
      return false;
  return true;
}

TEST(ToolWindowArrangement, WhatTheProgramWroteReadsBackWhole) {
  const TToolWindowArrangement written = Sample();
  const QByteArray record = WriteToolWindowArrangement(written);
  ASSERT_FALSE(record.isEmpty());
  TToolWindowArrangement read;
  ASSERT_TRUE(ReadToolWindowArrangement(record, read));
  EXPECT_TRUE(Same(read, written));
  // Nothing the record cannot hold is written: no place, a name longer
  // than a record keeps, a state past the most a record is.
  TToolWindowArrangement none = written;
  none.Places.clear();
  EXPECT_TRUE(WriteToolWindowArrangement(none).isEmpty());
  TToolWindowArrangement longName = written;
  longName.Places[0].Name = QString(65, 'A');
  EXPECT_TRUE(WriteToolWindowArrangement(longName).isEmpty());
  TToolWindowArrangement huge = written;
  huge.WindowState = QByteArray(MostToolWindowArrangementBytes, 'S');
  EXPECT_TRUE(WriteToolWindowArrangement(huge).isEmpty());
}

TEST(ToolWindowArrangement, ADamagedRecordIsRefusedWhole) {
  const TToolWindowArrangement written = Sample();
  const QByteArray record = WriteToolWindowArrangement(written);
  ASSERT_FALSE(record.isEmpty());
  const qsizetype state = record.indexOf(written.WindowState);
  ASSERT_GT(state, 0);
  std::mt19937 random(87);
  const auto damaged = [&](qsizetype from, qsizetype to) {
    QByteArray bytes = record;
    const size_t changes = std::uniform_int_distribution<size_t>(1, 6)(random);
    std::set<qsizetype> places;
    while (places.size() < changes) places.insert(std::uniform_int_distribution<qsizetype>(from, to - 1)(random));
    // Each another byte than the one there.
    for (const qsizetype at : places) bytes[at] = char(bytes[at] ^ std::uniform_int_distribution<int>(1, 255)(random));
    return bytes;
  };
  struct TCase {
    std::string What;
    QByteArray Bytes;
  };
  std::vector<TCase> cases;
  for (int i = 0; i < 2000; ++i) cases.push_back({"1 to 6 bytes changed", damaged(0, record.size())});
  for (int i = 0; i < 2000; ++i)
    cases.push_back(
        {"the window's state changed behind a sound header", damaged(state, state + written.WindowState.size())});
  for (qsizetype n = 0; n < record.size(); ++n) cases.push_back({"cut to " + std::to_string(n), record.left(n)});
  cases.push_back({"a byte more", record + 'x'});
  for (int i = 0; i < 500; ++i) {
    QByteArray bytes(std::uniform_int_distribution<int>(0, 2 * int(record.size()))(random), '\0');
    for (char& b : bytes) b = char(random());
    // Some with the record's own mark, so that more than the mark is tried.
    if (i % 2 == 0) bytes = record.left(5) + bytes;
    cases.push_back({"random bytes", bytes});
  }
  // The record of an earlier version, with no checksum.
  QByteArray earlier = record.left(record.size() - 8);
  earlier[4] = '2';
  cases.push_back({"an earlier kind of record", earlier});
  for (const TCase& c : cases) {
    TToolWindowArrangement read;
    read.WindowState = "untouched";
    ASSERT_FALSE(ReadToolWindowArrangement(c.Bytes, read)) << c.What;
    ASSERT_EQ(read.WindowState, QByteArray("untouched")) << c.What;
    ASSERT_TRUE(read.Places.empty()) << c.What;
  }
}

}  // namespace
