#pragma once
// Shared set-up of the image tests: every report is recorded, the report
// counters start fresh, and images are freed when the test ends.

#include <gtest/gtest.h>

#include "base/Images.h"
#include "base/Images128.h"
#include "base/Images64.h"
#include "base/ShowMessageUniversal.h"
#include "platform/PlatformMessages.h"

namespace vantorel::test {

template <typename Image>
struct OwnedImage {
  Image I;
  OwnedImage() = default;
  OwnedImage(const OwnedImage&) = delete;
  OwnedImage& operator=(const OwnedImage&) = delete;
  ~OwnedImage() { Image::Dispose(I); }
  Image* operator->() { return &I; }
  Image& operator*() { return I; }
};

using Owned32 = OwnedImage<TImage32>;
using Owned64 = OwnedImage<TImage64>;
using Owned128 = OwnedImage<TImage128>;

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
