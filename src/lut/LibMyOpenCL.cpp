#include "lut/LibMyOpenCL.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "base/Images.h"
#include "base/Images64.h"
#include "base/ShowMessageUniversal.h"

namespace {

std::string InfoText(const char* buffer, size_t bytes) {
  std::string s(buffer, strnlen(buffer, bytes));
  if (s.size() > 128) s.resize(128);
  return s;
}

}  // namespace

TCLImage::~TCLImage() {
  if (Mem && CLApi().clReleaseMemObject) CLApi().clReleaseMemObject(Mem);
  Mem = nullptr;
}

TCLImage2D::TCLImage2D(cl_context Context, cl_mem_flags Flags, cl_channel_order Order, cl_channel_type Type,
                       int32_t Width_, int32_t Height_, void* Host)
    : Width(Width_), Height(Height_) {
  Format.image_channel_order = Order;
  Format.image_channel_data_type = Type;
  if (!CLApi().clCreateImage2D) {
    Status = CL_INVALID_OPERATION;
    return;
  }
  Mem = CLApi().clCreateImage2D(Context, Flags, &Format, static_cast<size_t>(Width), static_cast<size_t>(Height), 0,
                                Host, &Status);
  if (Status != CL_SUCCESS) ShowMessageProc("TCLImage2D.Create error: " + std::to_string(Status));
}

TCLBuffer::TCLBuffer(cl_context Context, cl_mem_flags Flags, size_t Bytes, void* Host) {
  if (!CLApi().clCreateBuffer) {
    Status = CL_INVALID_OPERATION;
    return;
  }
  Mem = CLApi().clCreateBuffer(Context, Flags, Bytes, Host, &Status);
}

TOpenCLContext::TOpenCLContext() {
  InitOpenCL();
  const auto& api = CLApi();
  try {
    if (!api.clGetPlatformIDs || !api.clGetDeviceIDs || !api.clGetPlatformInfo) return;
    cl_platform_id platforms[5] = {};
    cl_uint found = 0;
    if (CheckError(api.clGetPlatformIDs(5, platforms, &found), false)) return;
    const cl_uint count = std::min<cl_uint>(found, 5);
    if (count == 0) {
      CheckError(CL_INVALID_PLATFORM, true);
      return;
    }
    cl_device_id device = nullptr;
    // First every platform is asked for a GPU, then every platform for a
    // device of any type (so a machine with a CPU device only still gets
    // one). A platform whose name contains "Intel" is passed over while
    // another offers a device; when the rounds run out, the last query's
    // device (or none) is used.
    for (cl_uint i = 0; i < 2 * count; ++i) {
      try {
        const cl_platform_id p = platforms[i % count];
        char buffer[256] = {};
        api.clGetPlatformInfo(p, CL_PLATFORM_NAME, sizeof buffer - 1, buffer, nullptr);
        PlatformName = InfoText(buffer, sizeof buffer);
        char version[256] = {};
        api.clGetPlatformInfo(p, CL_PLATFORM_VERSION, sizeof version - 1, version, nullptr);
        PlatformVersion = InfoText(version, sizeof version);
        DeviceName = "No device found";
        const cl_device_type type = i < count ? CL_DEVICE_TYPE_GPU : CL_DEVICE_TYPE_ALL;
        cl_device_id d = nullptr;
        cl_uint n = 0;
        const cl_int st = api.clGetDeviceIDs(p, type, 1, &d, &n);
        device = (st == CL_SUCCESS && n > 0) ? d : nullptr;
        Platform = p;
        if (device && PlatformName.find("Intel") == std::string::npos) break;
      } catch (...) {
        ShowMessageProc("Exception in TCLLUTProcessor.Create 1");
      }
    }
    Device = device;
    if (!Device) {
      CheckError(CL_DEVICE_NOT_FOUND, true);
      return;
    }
    if (api.clGetDeviceInfo) {
      char name[256] = {};
      api.clGetDeviceInfo(Device, CL_DEVICE_NAME, sizeof name - 1, name, nullptr);
      DeviceName = InfoText(name, sizeof name);
    }
    if (!api.clCreateContext || !api.clCreateCommandQueue) {
      CheckError(CL_INVALID_OPERATION, true);
      return;
    }
    cl_int status = CL_SUCCESS;
    Context = api.clCreateContext(nullptr, 1, &Device, nullptr, nullptr, &status);
    if (CheckError(status, Context == nullptr)) {
      if (LastError >= 0) LastError = CL_INVALID_CONTEXT;
      return;
    }
    Queue = api.clCreateCommandQueue(Context, Device, 0, &status);
    if (CheckError(status, Queue == nullptr) && LastError >= 0) LastError = CL_INVALID_COMMAND_QUEUE;
  } catch (...) {
    ShowMessageProc("Exception in TOpenCLContext.Create");
    if (LastError >= 0) LastError = CL_INVALID_OPERATION;
  }
}

TOpenCLContext::~TOpenCLContext() {
  const auto& api = CLApi();
  if (Kernel && api.clReleaseKernel) api.clReleaseKernel(Kernel);
  if (Program && api.clReleaseProgram) api.clReleaseProgram(Program);
  if (Queue && api.clReleaseCommandQueue) api.clReleaseCommandQueue(Queue);
  if (Context && api.clReleaseContext) api.clReleaseContext(Context);
}

std::string TOpenCLContext::BuildLog() {
  const auto& api = CLApi();
  if (!Program || !Device || !api.clGetProgramBuildInfo) return {};
  size_t size = 0;
  if (api.clGetProgramBuildInfo(Program, Device, CL_PROGRAM_BUILD_LOG, 0, nullptr, &size) != CL_SUCCESS || size == 0)
    return {};
  std::vector<char> log(size + 1, '\0');
  if (api.clGetProgramBuildInfo(Program, Device, CL_PROGRAM_BUILD_LOG, size, log.data(), nullptr) != CL_SUCCESS)
    return {};
  return std::string(log.data());
}

bool TOpenCLContext::CheckError(cl_int Status, bool Missing) {
  LastError = Status;
  if (Status == CL_SUCCESS && !Missing) return false;
  if (Status < 0) ShowMessageProc("OpenCL Error " + std::to_string(Status) + "\n" + BuildLog());
  return true;
}

bool TOpenCLContext::SetShader(const std::string& Source_, const std::string& KernelName_) {
  Source = Source_;
  KernelName = KernelName_;
  const auto& api = CLApi();
  if (!Usable() || !api.clCreateProgramWithSource || !api.clBuildProgram || !api.clCreateKernel) return false;
  cl_int status = CL_SUCCESS;
  const char* text = Source.c_str();
  const size_t length = Source.size();
  Program = api.clCreateProgramWithSource(Context, 1, &text, &length, &status);
  if (CheckError(status, Program == nullptr)) return false;
  if (CheckError(api.clBuildProgram(Program, 1, &Device, nullptr, nullptr, nullptr), false)) return false;
  Kernel = api.clCreateKernel(Program, KernelName.c_str(), &status);
  return !CheckError(status, Kernel == nullptr);
}

std::unique_ptr<TCLImage2D> TOpenCLContext::CreateSourceImage16(const TImage64& Header) {
  return std::make_unique<TCLImage2D>(Context, CL_MEM_READ_ONLY | CL_MEM_USE_HOST_PTR, CL_RGBA, CL_UNORM_INT16,
                                      Header.Width, Header.Height, Header.Data);
}

std::unique_ptr<TCLImage2D> TOpenCLContext::CreateImage16(const TImage64& Header) {
  return std::make_unique<TCLImage2D>(Context, CL_MEM_READ_WRITE, CL_RGBA, CL_UNORM_INT16, Header.Width, Header.Height,
                                      nullptr);
}

std::unique_ptr<TCLImage2D> TOpenCLContext::CreateImage8(const TImage32& Header) {
  return std::make_unique<TCLImage2D>(Context, CL_MEM_READ_WRITE, CL_RGBA, CL_UNORM_INT8, Header.Width, Header.Height,
                                      nullptr);
}

bool TOpenCLContext::SetKernelArgImage(cl_uint Index, const TCLImage* Image) {
  if (!CLApi().clSetKernelArg || !Image || !Image->Mem) return false;
  return !CheckError(CLApi().clSetKernelArg(Kernel, Index, sizeof(cl_mem), &Image->Mem), false);
}

bool TOpenCLContext::SetKernelArgInt(cl_uint Index, int32_t Value) {
  if (!CLApi().clSetKernelArg) return false;
  const cl_int v = Value;
  return !CheckError(CLApi().clSetKernelArg(Kernel, Index, sizeof(cl_int), &v), false);
}

bool TOpenCLContext::Run2D(int32_t Width, int32_t Height) {
  if (!CLApi().clEnqueueNDRangeKernel) return false;
  const size_t global[2] = {static_cast<size_t>(Width), static_cast<size_t>(Height)};
  return !CheckError(CLApi().clEnqueueNDRangeKernel(Queue, Kernel, 2, nullptr, global, nullptr, 0, nullptr, nullptr),
                     false);
}

bool TOpenCLContext::ReadImage(const TImage32& Header, const TCLImage2D& Image) {
  if (!CLApi().clEnqueueReadImage) return false;
  const size_t origin[3] = {0, 0, 0};
  const size_t region[3] = {static_cast<size_t>(Header.Width), static_cast<size_t>(Header.Height), 1};
  return !CheckError(
      CLApi().clEnqueueReadImage(Queue, Image.Mem, CL_TRUE, origin, region, 0, 0, Header.Data, 0, nullptr, nullptr),
      false);
}

bool TOpenCLContext::Finish() {
  if (!CLApi().clFinish) return false;
  return !CheckError(CLApi().clFinish(Queue), false);
}
