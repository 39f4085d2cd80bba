#pragma once
// Shared set-up of the image tests: every report is recorded, the report
// counters start fresh, and images are freed when the test ends.

#include <gtest/gtest.h>

#include "base/ImageHolder.h"
#include "base/Images.h"
#include "base/Images128.h"
#include "base/Images64.h"
#include "base/ShowMessageUniversal.h"
#include "platform/PlatformMessages.h"

namespace vantorel::test {

using Owned32 = TImage32Holder;
using Owned64 = TImage64Holder;
using Owned96 = TImage96Holder;
using Owned128 = TImage128Holder;

class ImageTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetShowMessageState();
    FPrevious = SetShowMessageProc(&ShowMessageLogged);
  }
  void TearDown() override {
    vantorel::detail::SetImageBlockLimit(0);
    SetShowMessageProc(FPrevious);
    ResetShowMessageState();
  }
  std::vector<std::string> Texts() { return FSink->Texts(); }
  ScopedRecordingSink FSink;
  TShowMessageProc FPrevious = nullptr;
};

}  // namespace vantorel::test
