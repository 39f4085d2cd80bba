#include "lut/Lib3DLUT_OpenCL.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>

#include "LutTestSupport.h"
#include "base/ImageHolder.h"
#include "lut/CL.h"
#include "lut/Lib3DLUT.h"
#include "platform/PlatformMessages.h"
#include "support/TestSupport.h"

// The OpenCL driver (pocl and its LLVM) keeps allocations until the process
// ends; LeakSanitizer builds are told so instead of failing on them.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libpocl\nleak:libLLVM\nleak:libOpenCL\nleak:libhwloc\nleak:libltdl\n";
}

namespace {

// One OpenCL context for the suite; pocl keeps its kernel cache in a
// private folder of the test run.
class OpenCLLut : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    InitOpenCL();
    if (OpenCLAvailable) Processor = std::make_unique<TCLLUTProcessor>();
  }
  static void TearDownTestSuite() { Processor.reset(); }
  void SetUp() override {
    if (!OpenCLAvailable) GTEST_SKIP() << "no OpenCL loader (" << OpenCLLibraryName << ") on this machine";
    if (Processor->Context == nullptr) GTEST_SKIP() << "no OpenCL platform or device";
    ASSERT_NE(Processor->Kernel, nullptr) << "apply_lut did not build, LastError=" << Processor->LastError;
  }
  static inline std::unique_ptr<TCLLUTProcessor> Processor;
};

TEST_F(OpenCLLut, BindingLooksUpEveryEntryPoint) {
  // A conforming loader exports every OpenCL 1.1 entry point.
  EXPECT_EQ(OpenCLBoundEntryPoints(), OpenCLLookedUpEntryPoints());
  EXPECT_NE(CLApi().clEnqueueNDRangeKernel, nullptr);
  EXPECT_NE(Processor->PlatformName, "None");
  EXPECT_FALSE(Processor->DeviceName.empty());
}

// The GPU path against ProcessImage64To32 with alpha: within one code value
// on R, G, B and exact on alpha.
TEST_F(OpenCLLut, MatchesCpuPathOnRandomImage) {
  for (int n : {33, 17}) {
    T3DLut lut;
    luttest::MakeTwisted(lut, n);
    TImage64Holder src(512, 512);
    TImage32Holder gpu(512, 512), cpu(512, 512);
    std::mt19937 rng(5 + n);
    for (int64_t i = 0; i < src.I.Size; ++i)
      src.I.Data[i] = TRGBAPixel64{uint16_t(rng()), uint16_t(rng()), uint16_t(rng()), uint16_t(rng())};
    // Some opaque, transparent and full-scale pixels.
    for (int64_t i = 0; i < 512; ++i) {
      src.I.Data[i].A = 65535;
      src.I.Data[512 + i].A = 0;
      src.I.Data[1024 + i] = {65535, 65535, 65535, 65535};
    }
    ASSERT_TRUE(Processor->ProcessImage32WithLUT(src.I, gpu.I, lut)) << Processor->LastError;
    lut.ProcessImage64To32(src.I, cpu.I, true);
    int worst = 0;
    int64_t alphaDiffs = 0;
    for (int64_t i = 0; i < src.I.Size; ++i) {
      const uint32_t a = gpu.I.Data[i], b = cpu.I.Data[i];
      for (int shift : {0, 8, 16})
        worst = std::max(worst, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
      alphaDiffs += (a >> 24) != (b >> 24);
    }
    EXPECT_LE(worst, 1) << n;
    EXPECT_EQ(alphaDiffs, 0) << n;
  }
}

TEST_F(OpenCLLut, IdentityOpaqueGivesInputNarrowedAndAlphaKept) {
  T3DLut lut;
  luttest::MakeIdentity(lut, 33);
  TImage64Holder src(256, 2);
  TImage32Holder out(256, 2);
  for (int i = 0; i < 256; ++i) {
    src.I.Data[i] = {uint16_t(i * 257), uint16_t((255 - i) * 257), uint16_t(i * 128), 65535};
    src.I.Data[256 + i] = {uint16_t(i * 257), 100, 200, 32768};  // half alpha
  }
  ASSERT_TRUE(Processor->ProcessImage32WithLUT(src.I, out.I, lut));
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ((out.I.Data[i] >> 16) & 0xFF, uint32_t(i));
    EXPECT_EQ((out.I.Data[i] >> 8) & 0xFF, uint32_t(255 - i));
    EXPECT_EQ(out.I.Data[i] >> 24, 255u);
    EXPECT_EQ(out.I.Data[256 + i] >> 24, 128u);  // the CPU keeps alpha, not A + A(1 - A)
  }
}

TEST_F(OpenCLLut, SizesDifferAndEmptySource) {
  luttest::ScopedReportCapture reports;
  T3DLut lut;
  luttest::MakeIdentity(lut, 9);
  TImage64Holder src(8, 8), empty(0, 0);
  TImage32Holder dst(8, 7);
  EXPECT_FALSE(Processor->ProcessImage32WithLUT(src.I, dst.I, lut));
  ASSERT_EQ(reports.Texts().size(), 1u);
  EXPECT_EQ(reports.Texts()[0], "Error in TCLLUTProcessor.ProcessImage32WithLUT - sizes differ");
  EXPECT_TRUE(Processor->ProcessImage32WithLUT(empty.I, dst.I, lut));
}

// Without the library nothing is bound, the processor declines quietly and
// the caller keeps to the CPU.
TEST(OpenCLMissing, ProcessorDeclinesWithoutMessage) {
  luttest::ScopedReportCapture reports;
  ScopedRecordingSink sink;
  // The probe made first, so that the processor finds the failed load as
  // the binding in force.
  const bool was = InitOpenCL();
  EXPECT_FALSE(LoadOpenCL("libOpenCL-does-not-exist.so.9"));
  EXPECT_FALSE(OpenCLAvailable);
  {
    TCLLUTProcessor processor;
    T3DLut lut;
    luttest::MakeIdentity(lut, 5);
    TImage64Holder src(4, 4);
    TImage32Holder dst(4, 4);
    EXPECT_FALSE(processor.ProcessImage32WithLUT(src.I, dst.I, lut));
    EXPECT_EQ(processor.PlatformName, "None");
  }
  EXPECT_TRUE(reports.Texts().empty());
  EXPECT_EQ(sink->Count(), 0u);
  if (was) OpenCLAvailable = LoadOpenCL(OpenCLLibraryName);
}

}  // namespace
