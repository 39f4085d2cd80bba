#pragma once
// A small object layer over OpenCL: a context holding one platform, device,
// command queue, program and kernel, and the 2-D images and buffers of one
// call. Every call's status passes through CheckError.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "lut/CL.h"

struct TImage32;
struct TImage64;

// Codes of our own in LastError (all other values are OpenCL statuses).
inline constexpr int32_t CLErrorSourceImage = 12001;
inline constexpr int32_t CLErrorDestImage = 12002;
inline constexpr int32_t CLErrorLUTBuffer = 12003;
inline constexpr int32_t CLErrorKernelStart = 12006;

class TCLObject {
public:
  virtual ~TCLObject() = default;
};

class TCLImage : public TCLObject {
public:
  ~TCLImage() override;
  TCLImage(const TCLImage&) = delete;
  TCLImage& operator=(const TCLImage&) = delete;
  cl_image_format Format{};
  cl_mem Mem = nullptr;
  cl_int Status = CL_SUCCESS;

protected:
  TCLImage() = default;
};

class TCLImage2D : public TCLImage {
public:
  // Host == nullptr lets OpenCL allocate the memory.
  TCLImage2D(cl_context Context, cl_mem_flags Flags, cl_channel_order Order, cl_channel_type Type, int32_t Width,
             int32_t Height, void* Host);
  int32_t Width = 0;
  int32_t Height = 0;
};

class TCLBuffer : public TCLImage {
public:
  TCLBuffer(cl_context Context, cl_mem_flags Flags, size_t Bytes, void* Host);
};

class TOpenCLContext : public TCLObject {
public:
  TOpenCLContext();
  ~TOpenCLContext() override;
  TOpenCLContext(const TOpenCLContext&) = delete;
  TOpenCLContext& operator=(const TOpenCLContext&) = delete;

  // Builds Source and creates the kernel KernelName; true when all succeeded.
  bool SetShader(const std::string& Source, const std::string& KernelName);
  // Image makers over an image header (row pitch 0).
  std::unique_ptr<TCLImage2D> CreateSourceImage16(const TImage64& Header);
  std::unique_ptr<TCLImage2D> CreateImage16(const TImage64& Header);
  std::unique_ptr<TCLImage2D> CreateImage8(const TImage32& Header);
  bool SetKernelArgImage(cl_uint Index, const TCLImage* Image);
  bool SetKernelArgInt(cl_uint Index, int32_t Value);
  bool Run2D(int32_t Width, int32_t Height);
  bool ReadImage(const TImage32& Header, const TCLImage2D& Image);
  bool Finish();
  // False when Status is 0 and Missing is false; otherwise reports a negative
  // status with the build log and returns true. Stores Status in LastError.
  bool CheckError(cl_int Status, bool Missing);
  // Whether platform, device, context and queue were all made.
  bool Usable() const { return Context != nullptr && Queue != nullptr && LastError >= 0; }

  cl_program Program = nullptr;
  cl_device_id Device = nullptr;
  std::atomic<int32_t> LastError{0};
  cl_context Context = nullptr;
  std::string PlatformName = "None";
  std::string PlatformVersion;
  std::string DeviceName;
  cl_command_queue Queue = nullptr;
  cl_kernel Kernel = nullptr;
  std::string KernelName;
  std::string Source;
  cl_platform_id Platform = nullptr;

private:
  std::string BuildLog();
};
