#pragma once
// The QGuiApplication that text rendering needs (support/QtApplicationForTests.h).

#include <QGuiApplication>

#include "support/QtApplicationForTests.h"

namespace vantorel::test {

inline void EnsureGuiApplication() { EnsureApplication<QGuiApplication>(); }

}  // namespace vantorel::test
