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

#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/ToolWindowArrangement.h"
#include "lut/CRC64.h"
#include "support/QtApplicationForTests.h"

using namespace vantorel::test;

namespace {

// An arrangement as the program keeps one: the window's own state of its
// docks, one of them taken out of the window.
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
  a.WindowState = window.saveState(1);
  return a;
}

void AppendUInt32(QByteArray& to, uint32_t v) {
  for (int i = 0; i < 4; ++i) to.append(char((v >> (8 * i)) & 0xff));
}

// A record of the program's previous kind: the places of the tool windows
// the user had placed, then the window's state, then the checksum.
QByteArray PreviousKind(const QByteArray& state) {
  QByteArray record("VTWL3");
  record.append(char(2));
  for (const auto& [name, floating] : {std::pair<QByteArray, bool>{"AnalyzerDock", true}, {"HistoryDock", false}}) {
    record.append(char(name.size()));
    record.append(name);
    record.append(char(floating ? 1 : 0));
    for (const int v : {664, 858, 959, 177}) AppendUInt32(record, uint32_t(floating ? v : 0));
  }
  AppendUInt32(record, uint32_t(state.size()));
  record.append(state);
  const uint64_t crc = Crc64Of(record.constData(), int32_t(record.size()));
  AppendUInt32(record, uint32_t(crc));
  AppendUInt32(record, uint32_t(crc >> 32));
  return record;
}

TEST(ToolWindowArrangement, WhatTheProgramWroteReadsBackWhole) {
  const TToolWindowArrangement written = Sample();
  const QByteArray record = WriteToolWindowArrangement(written);
  ASSERT_FALSE(record.isEmpty());
  TToolWindowArrangement read;
  ASSERT_TRUE(ReadToolWindowArrangement(record, read));
  EXPECT_EQ(read.WindowState, written.WindowState);
  // The previous kind of record gives its window's state.
  TToolWindowArrangement previous;
  ASSERT_TRUE(ReadToolWindowArrangement(PreviousKind(written.WindowState), previous));
  EXPECT_EQ(previous.WindowState, written.WindowState);
  // Nothing the record cannot hold is written: a state past the most a
  // record is.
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
  // The previous kind, damaged, is refused too.
  const QByteArray previous = PreviousKind(written.WindowState);
  for (int i = 0; i < 500; ++i) cases.push_back({"the previous kind, changed", [&] {
                                                   QByteArray bytes = previous;
                                                   const qsizetype at =
                                                       std::uniform_int_distribution<qsizetype>(0, bytes.size() - 1)(random);
                                                   bytes[at] = char(bytes[at] ^ 0x5a);
                                                   return bytes;
                                                 }()});
  for (const TCase& c : cases) {
    TToolWindowArrangement read;
    read.WindowState = "untouched";
    ASSERT_FALSE(ReadToolWindowArrangement(c.Bytes, read)) << c.What;
    ASSERT_EQ(read.WindowState, QByteArray("untouched")) << c.What;
  }
}

}  // namespace
