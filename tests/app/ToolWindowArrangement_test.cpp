// The tool windows' arrangement as the settings keep it: a record the
// program wrote (the window's state of its docks, and the places docked
// beside the picture while it is in a window of its own) reads back whole; one damaged as a disk, a crash in the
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
#include <tuple>
#include <utility>
#include <vector>

#include "app/ToolWindowArrangement.h"
#include "lut/CRC64.h"
#include "support/QtApplicationForTests.h"

using namespace vantorel::test;

namespace {

// An arrangement as the program keeps one: the window's own state of its
// docks, one of them taken out of the window, with the picture in a window
// of its own, and the places docked beside the picture before it went
// there.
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
  a.PictureElsewhere = true;
  a.BesidePicture = {{"ExternalLutDock", Qt::RightDockWidgetArea, QSize(184, 953)},
                     {"HistoryDock", Qt::BottomDockWidgetArea, QSize(400, 150)}};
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

// A record of the program's kinds with its checksum: Mark, the window's
// state, then Rest as it stands.
QByteArray Record(const char* mark, const QByteArray& state, const QByteArray& rest) {
  QByteArray record(mark);
  AppendUInt32(record, uint32_t(state.size()));
  record.append(state);
  record.append(rest);
  const uint64_t crc = Crc64Of(record.constData(), int32_t(record.size()));
  AppendUInt32(record, uint32_t(crc));
  AppendUInt32(record, uint32_t(crc >> 32));
  return record;
}

// The places beside the picture as a record holds them.
QByteArray Places(const std::vector<std::tuple<QByteArray, int, int, int>>& places) {
  QByteArray bytes(1, char(places.size()));
  for (const auto& [name, area, width, height] : places) {
    bytes.append(char(name.size()));
    bytes.append(name);
    bytes.append(char(area));
    AppendUInt32(bytes, uint32_t(width));
    AppendUInt32(bytes, uint32_t(height));
  }
  return bytes;
}

TEST(ToolWindowArrangement, WhatTheProgramWroteReadsBackWhole) {
  const TToolWindowArrangement written = Sample();
  const QByteArray record = WriteToolWindowArrangement(written);
  ASSERT_FALSE(record.isEmpty());
  TToolWindowArrangement read;
  ASSERT_TRUE(ReadToolWindowArrangement(record, read));
  EXPECT_EQ(read.WindowState, written.WindowState);
  EXPECT_EQ(read.PictureElsewhere, written.PictureElsewhere);
  EXPECT_EQ(read.BesidePicture, written.BesidePicture);
  // The previous kinds of record give their window's state, that of a
  // window with its picture, and no places beside the picture.
  for (const QByteArray& older : {PreviousKind(written.WindowState), Record("VTWL4", written.WindowState, {})}) {
    TToolWindowArrangement previous;
    ASSERT_TRUE(ReadToolWindowArrangement(older, previous)) << older.left(5).toStdString();
    EXPECT_EQ(previous.WindowState, written.WindowState);
    EXPECT_FALSE(previous.PictureElsewhere);
    EXPECT_TRUE(previous.BesidePicture.empty());
  }
  // Nothing the record cannot hold is written: a state past the most a
  // record is.
  TToolWindowArrangement huge = written;
  huge.WindowState = QByteArray(MostToolWindowArrangementBytes, 'S');
  EXPECT_TRUE(WriteToolWindowArrangement(huge).isEmpty());
  // ...nor places beside the picture it could not read back.
  const struct {
    const char* What;
    std::vector<TDockedPlace> Places;
  } unkeepable[] = {
      {"17 places", std::vector<TDockedPlace>(17, {"HistoryDock", Qt::BottomDockWidgetArea, QSize(400, 150)})},
      {"a name with a blank", {{"History Dock", Qt::BottomDockWidgetArea, QSize(400, 150)}}},
      {"no name", {{"", Qt::BottomDockWidgetArea, QSize(400, 150)}}},
      {"a name of 65 letters", {{QString(65, 'D'), Qt::BottomDockWidgetArea, QSize(400, 150)}}},
      {"a name of other letters", {{QString::fromUtf8("Hist\u00f6ryDock"), Qt::BottomDockWidgetArea, QSize(400, 150)}}},
      {"no dock area", {{"HistoryDock", Qt::NoDockWidgetArea, QSize(400, 150)}}},
      {"two dock areas", {{"HistoryDock", Qt::BottomDockWidgetArea | Qt::TopDockWidgetArea, QSize(400, 150)}}},
      {"no width", {{"HistoryDock", Qt::BottomDockWidgetArea, QSize(0, 150)}}},
      {"a height past a desktop", {{"HistoryDock", Qt::BottomDockWidgetArea, QSize(400, 65536)}}},
  };
  for (const auto& u : unkeepable) {
    TToolWindowArrangement a = written;
    a.BesidePicture = u.Places;
    EXPECT_TRUE(WriteToolWindowArrangement(a).isEmpty()) << u.What;
  }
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
  // Where the picture was and the places beside it out of their bounds
  // behind a sound checksum, as only a program other than this one writes
  // them.
  const QByteArray elsewhere(1, char(1));
  const std::pair<const char*, QByteArray> places[] = {
      {"the picture in a window of no kind", QByteArray(1, char(2)) + Places({{"HistoryDock", 8, 400, 150}})},
      {"no word of where the picture was", QByteArray()},
      {"17 places",
       elsewhere + Places(std::vector<std::tuple<QByteArray, int, int, int>>(17, {"HistoryDock", 8, 400, 150}))},
      {"a name of no letters", elsewhere + Places({{"", 8, 400, 150}})},
      {"a name with a blank", elsewhere + Places({{"History Dock", 8, 400, 150}})},
      {"a name of 65 letters", elsewhere + Places({{QByteArray(65, 'D'), 8, 400, 150}})},
      {"an area of none", elsewhere + Places({{"HistoryDock", 0, 400, 150}})},
      {"an area of two", elsewhere + Places({{"HistoryDock", 12, 400, 150}})},
      {"an area past the four", elsewhere + Places({{"HistoryDock", 16, 400, 150}})},
      {"a width of nothing", elsewhere + Places({{"HistoryDock", 8, 0, 150}})},
      {"a negative height", elsewhere + Places({{"HistoryDock", 8, 400, -150}})},
      {"a width past a desktop", elsewhere + Places({{"HistoryDock", 8, 65536, 150}})},
      {"a place cut short", elsewhere + Places({{"HistoryDock", 8, 400, 150}}).chopped(2)},
      {"more places said than held",
       elsewhere + Places({{"HistoryDock", 8, 400, 150}}).replace(0, 1, QByteArray(1, char(2)))},
      {"a byte after the places", elsewhere + Places({{"HistoryDock", 8, 400, 150}}) + 'x'},
  };
  for (const auto& [what, rest] : places)
    cases.push_back({std::string("behind a sound checksum, ") + what, Record("VTWL5", written.WindowState, rest)});
  // The checksum holds for these only because it was made over them.
  ASSERT_TRUE([&] {
    TToolWindowArrangement sound;
    return ReadToolWindowArrangement(
        Record("VTWL5", written.WindowState, elsewhere + Places({{"HistoryDock", 8, 400, 150}})), sound);
  }());
  for (const TCase& c : cases) {
    TToolWindowArrangement read;
    read.WindowState = "untouched";
    ASSERT_FALSE(ReadToolWindowArrangement(c.Bytes, read)) << c.What;
    ASSERT_EQ(read.WindowState, QByteArray("untouched")) << c.What;
    ASSERT_TRUE(read.BesidePicture.empty()) << c.What;
  }
}

}  // namespace
