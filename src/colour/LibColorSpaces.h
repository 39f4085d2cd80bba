#pragma once
// Named RGB working and output spaces built as Little CMS profiles in memory,
// each with a description and a copyright tag so that exported files can
// embed them; plus reading a profile's description, measuring its primaries
// and white point, and running one GDI colour through a transform.
// sRGB is not built here: callers use Little CMS's own sRGB profile.

#include <lcms2.h>

#include <cstdint>
#include <string>

// Each builder returns a new profile that the caller closes.
cmsHPROFILE CreateAdobeRGBProfile();
cmsHPROFILE CreateProPhotoProfile();
cmsHPROFILE CreateProPhotoLinearProfile();
cmsHPROFILE CreateMelissaRGBProfile();
cmsHPROFILE CreateSRGBLinearProfile();
cmsHPROFILE CreateRec709Profile();
cmsHPROFILE CreateRec601Profile();
cmsHPROFILE CreateDCIP3Profile();
cmsHPROFILE CreateDisplayP3Profile();
cmsHPROFILE CreateACESLinearProfile();
cmsHPROFILE CreateACESccProfile();
cmsHPROFILE CreateACEScctProfile();

// Tone curves of the builders (the caller frees them).
cmsToneCurve* BuildGamma22ToneCurve();
cmsToneCurve* BuildGamma18ToneCurve();
cmsToneCurve* BuildGamma26ToneCurve();
cmsToneCurve* BuildSRGBToneCurve();
cmsToneCurve* BuildRec709ToneCurve();
cmsToneCurve* BuildACESccToneCurve();
cmsToneCurve* BuildACEScctToneCurve();

// Writes the 'desc' tag and then 'cprt' "No copyright, use freely" (en/US);
// true only when both were written.
bool SetProfileDescription(cmsHPROFILE profile, const std::string& description);
// The 'desc' text (en/US, at most 128 characters); empty when there is none.
std::string GetProfileDescription(cmsHPROFILE profile);
// Whether colours convert with the profile: from its colours to Lab
// (FromDevice) and from Lab to its colours (ToDevice). A profile cut short
// still opens, its tags being read only when a transform asks for them, so
// only a transform made tells that the profile can be used.
bool ProfileConverts(cmsHPROFILE profile, bool fromDevice, bool toDevice);
// Whether the program's RGB colours go through the profile as
// ProfileConverts says: a monitor's profile takes them into the display's
// colours, an image's reads them. A CMYK, grey or Lab profile converts
// colours of its own kind, never the program's RGB ones.
bool ProfileTakesRGB(cmsHPROFILE profile, bool fromDevice, bool toDevice);
// Primaries (R, G, B) and white point of a profile, measured through a
// transform to XYZ; false, outputs untouched, when it cannot be made.
bool GetProfilePrimaries(cmsHPROFILE profile, cmsCIExyYTRIPLE& primaries, cmsUInt32Number intent);
bool GetProfileWhitePoint(cmsHPROFILE profile, cmsCIExyY& white, cmsUInt32Number intent);
// Runs a GDI colour 0x00BBGGRR through an 8-bit B, G, R transform; without a
// transform the colour comes back unchanged. The top byte of a transformed
// colour is 0.
uint32_t cmsProcessTColor(uint32_t color, cmsHTRANSFORM transform);
