/*
 * Opens the OpenCL loader at run time, fills a table of function pointers from it and records
 * whether OpenCL can be used. InitOpenCL runs the probe once: LoadOpenCL drops whatever was
 * loaded, opens the library, counts the names it exports and binds the typed slots, then
 * OpenCLPlatformPresent calls through the fresh binding. The binding, the library handle and the
 * count are shared without a lock, so loading and unloading must not overlap with calls made
 * through CLApi. A loaded library alone does not raise OpenCLAvailable; that happens in
 * InitOpenCL.
 */
#include "lut/CL.h"

#include <dlfcn.h>

#include <iterator>
#include <mutex>

#include "base/DebugLog.h"
#include "platform/RuntimeLibrary.h"

std::atomic<bool> OpenCLAvailable{false};

namespace {

TOpenCLBinding Binding;
void* Library = nullptr;
// Counts names of AllEntryPoints found in the current library, including those with no slot in
// TOpenCLBinding, so every slot can be filled while the count is below the total.
int BoundCount = 0;

// Every OpenCL 1.1 entry point; the program calls only those typed in
// TOpenCLBinding, the rest are looked up so that a broken loader shows.
constexpr const char* AllEntryPoints[] = {"clGetPlatformIDs",
                                          "clGetPlatformInfo",
                                          "clGetDeviceIDs",
                                          "clGetDeviceInfo",
                                          "clCreateContext",
                                          "clCreateContextFromType",
                                          "clRetainContext",
                                          "clReleaseContext",
                                          "clGetContextInfo",
                                          "clCreateCommandQueue",
                                          "clRetainCommandQueue",
                                          "clReleaseCommandQueue",
                                          "clGetCommandQueueInfo",
                                          "clCreateBuffer",
                                          "clCreateSubBuffer",
                                          "clCreateImage2D",
                                          "clCreateImage3D",
                                          "clRetainMemObject",
                                          "clReleaseMemObject",
                                          "clGetSupportedImageFormats",
                                          "clGetMemObjectInfo",
                                          "clGetImageInfo",
                                          "clSetMemObjectDestructorCallback",
                                          "clCreateSampler",
                                          "clRetainSampler",
                                          "clReleaseSampler",
                                          "clGetSamplerInfo",
                                          "clCreateProgramWithSource",
                                          "clCreateProgramWithBinary",
                                          "clRetainProgram",
                                          "clReleaseProgram",
                                          "clBuildProgram",
                                          "clUnloadCompiler",
                                          "clGetProgramInfo",
                                          "clGetProgramBuildInfo",
                                          "clCreateKernel",
                                          "clCreateKernelsInProgram",
                                          "clRetainKernel",
                                          "clReleaseKernel",
                                          "clSetKernelArg",
                                          "clGetKernelInfo",
                                          "clGetKernelWorkGroupInfo",
                                          "clWaitForEvents",
                                          "clGetEventInfo",
                                          "clCreateUserEvent",
                                          "clRetainEvent",
                                          "clReleaseEvent",
                                          "clSetUserEventStatus",
                                          "clSetEventCallback",
                                          "clGetEventProfilingInfo",
                                          "clFlush",
                                          "clFinish",
                                          "clEnqueueReadBuffer",
                                          "clEnqueueReadBufferRect",
                                          "clEnqueueWriteBuffer",
                                          "clEnqueueWriteBufferRect",
                                          "clEnqueueCopyBuffer",
                                          "clEnqueueCopyBufferRect",
                                          "clEnqueueReadImage",
                                          "clEnqueueWriteImage",
                                          "clEnqueueCopyImage",
                                          "clEnqueueCopyImageToBuffer",
                                          "clEnqueueCopyBufferToImage",
                                          "clEnqueueMapBuffer",
                                          "clEnqueueMapImage",
                                          "clEnqueueUnmapMemObject",
                                          "clEnqueueNDRangeKernel",
                                          "clEnqueueTask",
                                          "clEnqueueNativeKernel",
                                          "clEnqueueMarker",
                                          "clEnqueueWaitForEvents",
                                          "clEnqueueBarrier",
                                          "clGetExtensionFunctionAddress"};

// F is deduced from the slot, so each pointer keeps its own signature, but nothing ties the name
// to the slot: a mismatched pair still compiles. Library must already be open.
template <typename F>
void Bind(F& slot, const char* name) {
  BindRuntimeEntry(Library, slot, name);
}

}  // namespace

int OpenCLLookedUpEntryPoints() { return static_cast<int>(std::size(AllEntryPoints)); }
int OpenCLBoundEntryPoints() { return BoundCount; }

// The reference outlives a reload because Binding is overwritten in place; a pointer copied out of
// it does not follow.
const TOpenCLBinding& CLApi() { return Binding; }

void UnloadOpenCL() {
  // The pointers are cleared before the handle is closed, so the table never refers to a library
  // already given up. With nothing loaded this merely resets values, which lets LoadOpenCL start
  // with it every time.
  Binding = TOpenCLBinding{};
  BoundCount = 0;
  if (Library) dlclose(Library);
  Library = nullptr;
  OpenCLAvailable = false;
}

bool LoadOpenCL(const std::string& LibraryName) {
  UnloadOpenCL();
  // The loader and its drivers keep threads and state that do not survive
  // being unmapped, so a released library stays mapped.
  Library = dlopen(LibraryName.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  // The earlier library is already gone here, so a failed load leaves null pointers and a count of
  // 0, not the previous binding.
  if (!Library) return false;
  // A missing name only leaves the count lower and does not fail the load: true means the library
  // opened, not that it is complete. With one name absent, OpenCLBoundEntryPoints is one less than
  // OpenCLLookedUpEntryPoints.
  for (const char* name : AllEntryPoints)
    if (dlsym(Library, name)) ++BoundCount;
  Bind(Binding.clGetPlatformIDs, "clGetPlatformIDs");
  Bind(Binding.clGetPlatformInfo, "clGetPlatformInfo");
  Bind(Binding.clGetDeviceIDs, "clGetDeviceIDs");
  Bind(Binding.clGetDeviceInfo, "clGetDeviceInfo");
  Bind(Binding.clCreateContext, "clCreateContext");
  Bind(Binding.clCreateCommandQueue, "clCreateCommandQueue");
  Bind(Binding.clCreateImage2D, "clCreateImage2D");
  Bind(Binding.clCreateBuffer, "clCreateBuffer");
  Bind(Binding.clReleaseMemObject, "clReleaseMemObject");
  Bind(Binding.clCreateProgramWithSource, "clCreateProgramWithSource");
  Bind(Binding.clBuildProgram, "clBuildProgram");
  Bind(Binding.clGetProgramBuildInfo, "clGetProgramBuildInfo");
  Bind(Binding.clCreateKernel, "clCreateKernel");
  Bind(Binding.clSetKernelArg, "clSetKernelArg");
  Bind(Binding.clEnqueueNDRangeKernel, "clEnqueueNDRangeKernel");
  Bind(Binding.clEnqueueReadImage, "clEnqueueReadImage");
  Bind(Binding.clFinish, "clFinish");
  Bind(Binding.clReleaseKernel, "clReleaseKernel");
  Bind(Binding.clReleaseProgram, "clReleaseProgram");
  Bind(Binding.clReleaseCommandQueue, "clReleaseCommandQueue");
  Bind(Binding.clReleaseContext, "clReleaseContext");
  return true;
}

bool OpenCLPlatformPresent() {
  cl_uint count = 0;
  // Zero entries and a null list ask only for the number of platforms. The tests run left to
  // right: with nothing bound the null pointer ends them before the call, and count matters only
  // after CL_SUCCESS.
  return Binding.clGetPlatformIDs && Binding.clGetPlatformIDs(0, nullptr, &count) == CL_SUCCESS && count > 0;
}

bool InitOpenCL() {
  static std::once_flag once;
  // A loader with no driver registered is no OpenCL: the renderer would only
  // meet "platform not found" on every pass.
  std::call_once(once, [] {
    // If the library does not open, the platform query is skipped. The atomic store of the result
    // comes after the plain writes to Binding, so a thread that reads true also sees the bound
    // pointers. A loader without a platform gives false while its library stays open and its slots
    // stay bound, so callers must test the flag, not the slots.
    OpenCLAvailable = LoadOpenCL(OpenCLLibraryName) && OpenCLPlatformPresent();
    DebugLog(std::string("LoadOpenCL ") + OpenCLLibraryName + ": " + (OpenCLAvailable ? "OK" : "No OpenCL found"));
  });
  // UnloadOpenCL does not reset the once flag, so after an unload this returns false without
  // probing again.
  return OpenCLAvailable;
}
