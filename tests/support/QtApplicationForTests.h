#pragma once
// Text rendering needs a QGuiApplication, message boxes a QApplication. The
// first test that asks makes one; it is destroyed when the test program's
// tests have run, so that the font machinery is released before the leak
// check.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>

namespace vantorel::test {

template <class TApplication>
void EnsureApplication() {
  static std::unique_ptr<TApplication> app;
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "test";
  static char* argv[] = {name, nullptr};
  app = std::make_unique<TApplication>(argc, argv);
  struct Release : ::testing::Environment {
    void TearDown() override { app.reset(); }
  };
  ::testing::AddGlobalTestEnvironment(new Release);
}

}  // namespace vantorel::test
