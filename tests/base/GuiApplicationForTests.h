#pragma once
// Text rendering needs a QGuiApplication. The first test that asks makes
// one; it is destroyed when the test program's tests have run, so that the
// font machinery is released before the leak check.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>

#include <memory>

namespace vantorel::test {

inline void EnsureGuiApplication() {
  static std::unique_ptr<QGuiApplication> app;
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "test";
  static char* argv[] = {name, nullptr};
  app = std::make_unique<QGuiApplication>(argc, argv);
  struct Release : ::testing::Environment {
    std::unique_ptr<QGuiApplication>* App;
    explicit Release(std::unique_ptr<QGuiApplication>* a) : App(a) {}
    void TearDown() override { App->reset(); }
  };
  ::testing::AddGlobalTestEnvironment(new Release(&app));
}

}  // namespace vantorel::test
