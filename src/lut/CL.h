#pragma once
// Run-time binding of the OpenCL installable client driver loader: the
// library is opened by name and every entry point looked up by name, so the
// program runs (on the CPU path) where no OpenCL is installed.

#ifndef CL_TARGET_OPENCL_VERSION
#define CL_TARGET_OPENCL_VERSION 120
#endif
#include <CL/cl.h>

#include <atomic>
#include <string>

// What the probe (InitOpenCL) found: the library opened and offers a
// platform. False until a part first asks for OpenCL; read from any thread.
extern std::atomic<bool> OpenCLAvailable;

// The system name of the loader ("opencl.dll" on Windows).
inline constexpr const char* OpenCLLibraryName = "libOpenCL.so.1";

// Frees a library loaded before, loads LibraryName and binds every entry
// point; false when the library cannot be loaded.
bool LoadOpenCL(const std::string& LibraryName);
// The probe, once per run, made by the first part that asks for OpenCL (the
// renderer's first pass with OpenCL enabled, Preferences showing its status,
// the retouching blur, an OpenCL context): LoadOpenCL(OpenCLLibraryName),
// and the loader must offer a platform; the result goes to OpenCLAvailable.
// Asking the loader for its platforms loads every driver, and a driver may
// bring a whole compiler, so a run that never asks pays nothing. Later calls
// return OpenCLAvailable as it stands. Safe from any thread; a second caller
// waits for the first probe to end.
bool InitOpenCL();
// Whether the loaded library offers at least one platform (the loader is
// often installed without any driver behind it).
bool OpenCLPlatformPresent();
// Closes the library and clears the binding (tests).
void UnloadOpenCL();
// Number of entry points the loaded library provides (of all looked up).
int OpenCLBoundEntryPoints();
int OpenCLLookedUpEntryPoints();

// The entry points the program calls; each null when missing.
struct TOpenCLBinding {
  cl_int (*clGetPlatformIDs)(cl_uint, cl_platform_id*, cl_uint*) = nullptr;
  cl_int (*clGetPlatformInfo)(cl_platform_id, cl_platform_info, size_t, void*, size_t*) = nullptr;
  cl_int (*clGetDeviceIDs)(cl_platform_id, cl_device_type, cl_uint, cl_device_id*, cl_uint*) = nullptr;
  cl_int (*clGetDeviceInfo)(cl_device_id, cl_device_info, size_t, void*, size_t*) = nullptr;
  cl_context (*clCreateContext)(const cl_context_properties*, cl_uint, const cl_device_id*,
                                void (*)(const char*, const void*, size_t, void*), void*, cl_int*) = nullptr;
  cl_command_queue (*clCreateCommandQueue)(cl_context, cl_device_id, cl_command_queue_properties, cl_int*) = nullptr;
  cl_mem (*clCreateImage2D)(cl_context, cl_mem_flags, const cl_image_format*, size_t, size_t, size_t, void*,
                            cl_int*) = nullptr;
  cl_mem (*clCreateBuffer)(cl_context, cl_mem_flags, size_t, void*, cl_int*) = nullptr;
  cl_int (*clReleaseMemObject)(cl_mem) = nullptr;
  cl_program (*clCreateProgramWithSource)(cl_context, cl_uint, const char**, const size_t*, cl_int*) = nullptr;
  cl_int (*clBuildProgram)(cl_program, cl_uint, const cl_device_id*, const char*, void (*)(cl_program, void*),
                           void*) = nullptr;
  cl_int (*clGetProgramBuildInfo)(cl_program, cl_device_id, cl_program_build_info, size_t, void*, size_t*) = nullptr;
  cl_kernel (*clCreateKernel)(cl_program, const char*, cl_int*) = nullptr;
  cl_int (*clSetKernelArg)(cl_kernel, cl_uint, size_t, const void*) = nullptr;
  cl_int (*clEnqueueNDRangeKernel)(cl_command_queue, cl_kernel, cl_uint, const size_t*, const size_t*, const size_t*,
                                   cl_uint, const cl_event*, cl_event*) = nullptr;
  cl_int (*clEnqueueReadImage)(cl_command_queue, cl_mem, cl_bool, const size_t*, const size_t*, size_t, size_t, void*,
                               cl_uint, const cl_event*, cl_event*) = nullptr;
  cl_int (*clFinish)(cl_command_queue) = nullptr;
  // Released when a context goes; bound like the others.
  cl_int (*clReleaseKernel)(cl_kernel) = nullptr;
  cl_int (*clReleaseProgram)(cl_program) = nullptr;
  cl_int (*clReleaseCommandQueue)(cl_command_queue) = nullptr;
  cl_int (*clReleaseContext)(cl_context) = nullptr;
};

// The binding in force; its pointers change only inside LoadOpenCL and
// UnloadOpenCL, which run before (or after) any OpenCL work.
const TOpenCLBinding& CLApi();
