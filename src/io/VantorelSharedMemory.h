#pragma once
// The link to the host plug-in: two POSIX shared-memory objects that the
// plug-in creates, "$LutShared$" and "$LutSharedImage$" under per-user names
// ("/LutShared.<uid>", "/LutSharedImage.<uid>"). The program never creates
// them; it opens them and checks that the object belongs to this user, is
// closed to writers of other users and is as large as the program expects.
// "$LutShared$" is then mapped (and never touched). An image waits in
// "$LutSharedImage$" behind a 288-byte header (TSharedImageHeader) while its
// request flag is above 0; that object is read through its descriptor with
// the size it has at the moment of each copy, so a plug-in that shrinks it
// gets its image refused and cannot bring the program down.
//
// Everything here runs on the GUI thread; the main window is reached through
// IMainWindowServices.

#include <cstddef>
#include <cstdint>
#include <string>

class T3DLut;

constexpr size_t SharedLutBytes = 3'146'008;  // 280 + 64*64*64*12
constexpr size_t SharedImageBytes = 141'558'048;
constexpr size_t SharedImageHeaderBytes = 288;

// The header as the plug-in writes it (little-endian).
struct TSharedImageHeader {
  int32_t Reserved0 = 0;
  int32_t HostNumber = 0;
  int32_t Reserved8 = 0;
  int32_t Request = 0;
  int32_t Reserved16 = 0;
  char HostName[256] = {};
  int32_t PixelBytes = 0;
  int32_t Width = 0;
  int32_t Height = 0;
};
static_assert(sizeof(TSharedImageHeader) == SharedImageHeaderBytes);

// True when "$LutShared$" is mapped. Without it, ShowErrors reports.
bool VantorelSMOpen(bool showErrors);
void VantorelSMClose();
// The place where the current LUT would go back to the plug-in; nothing yet.
void VantorelSMLutUpdated(const T3DLut& lut);
bool VantorelSMImageOpen();
// Takes the waiting image into the work image (flipped to top-down, Rec. 709
// profile). The request flag is cleared first; a refused image (a header
// that makes no sense, an object too small for it) is reported and keeps the
// previous one, and the renderer runs again afterwards whenever it was
// stopped.
bool VantorelSMImageLoad();
// Loads when the request flag is above 0, then brings the window up.
void VantorelSMImagePoll();
// Closes and forgets the image object.
void VantorelSMImageClose();

// " [Plug-in Connected: <host>/<number>]", " [Plug-in Connected]" when only
// "$LutShared$" is open, empty when neither.
std::string VantorelSMTitleSuffix();

// The names of the two objects; tests point them at their own (empty
// restores the per-user names).
std::string VantorelSMLutName();
std::string VantorelSMImageName();
void SetVantorelSMNames(const std::string& lutName, const std::string& imageName);
