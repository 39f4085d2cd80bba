# Every third-party library comes from Debian's packages (scripts/install-deps.sh).
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Test DBus)
# The X11 root window's monitor profile (_ICC_PROFILE) is read through xcb.
pkg_check_modules(XCB IMPORTED_TARGET xcb)
pkg_check_modules(LCMS2 REQUIRED IMPORTED_TARGET lcms2)
# LibRaw's thread-safe flavour decodes camera raw files.
pkg_check_modules(LIBRAW REQUIRED IMPORTED_TARGET libraw_r)
# zlib inflates the colour profile of a PNG's iCCP chunk.
find_package(ZLIB REQUIRED)

# FreeImage ships neither a CMake config nor a .pc file.
find_path(FREEIMAGE_INCLUDE_DIR FreeImage.h)
find_library(FREEIMAGE_LIBRARY NAMES freeimage)
if(FREEIMAGE_INCLUDE_DIR AND FREEIMAGE_LIBRARY AND NOT TARGET FreeImage::FreeImage)
  add_library(FreeImage::FreeImage UNKNOWN IMPORTED)
  set_target_properties(FreeImage::FreeImage PROPERTIES
    IMPORTED_LOCATION "${FREEIMAGE_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${FREEIMAGE_INCLUDE_DIR}")
endif()

if(VANTOREL_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(VANTOREL_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()

# The HTTP layer: libcurl with OpenSSL underneath; OpenSSL's libcrypto also
# signs the online storage's requests.
find_package(OpenSSL REQUIRED)
find_package(CURL REQUIRED)

# The desktop keyring keeps the online account's password out of the
# settings file. Optional: without it the password lives only in memory.
pkg_check_modules(LIBSECRET IMPORTED_TARGET libsecret-1)
