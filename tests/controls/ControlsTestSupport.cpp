/*
 * Owns the QApplication the widget tests share and ties it to the test run: a static initialiser
 * registers a googletest environment that creates it before the first test and destroys it after
 * the last.
 */
#include "ControlsTestSupport.h"

namespace vantorel::test {

namespace {

std::unique_ptr<QApplication>& Application() {
  static std::unique_ptr<QApplication> app;
  return app;
}

class WidgetApplicationEnvironment : public ::testing::Environment {
public:
  void SetUp() override { WidgetApplication(); }
  void TearDown() override { Application().reset(); }
};

// googletest takes ownership of the environment and deletes it.
const bool kRegistered = [] {
  ::testing::AddGlobalTestEnvironment(new WidgetApplicationEnvironment);
  return true;
}();

}  // namespace

QApplication* WidgetApplication() {
  // An application that already exists is reused. QApplication keeps references to argc and argv,
  // so both are static.
  if (!Application() && !QCoreApplication::instance()) {
    static int argc = 1;
    static char name[] = "test_controls";
    static char* argv[] = {name, nullptr};
    Application() = std::make_unique<QApplication>(argc, argv);
  }
  return qobject_cast<QApplication*>(QCoreApplication::instance());
}

}  // namespace vantorel::test
