#include "lut/formats/IccLut.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>

#include "base/ImageHolder.h"
#include "base/Images64.h"
#include "base/Rounding.h"
#include "colour/LcmsHandles.h"
#include "colour/LogGammaImg.h"
#include "lut/formats/ImageLut.h"
#include "platform/PlatformMessages.h"

namespace {

std::string Format(const char* pattern, const std::string& fileName) {
  std::string s = pattern;
  const size_t at = s.find("%s");
  if (at != std::string::npos) s.replace(at, 2, fileName);
  return s;
}

// Little CMS's default optimisation of a 16-bit transform resamples the
// chain into a grid of 16-bit nodes, clipping every colour outside the work
// space before it interpolates; camera profiles put much of their range
// there (a Sigma profile missed by tens of 8-bit code values). Without it
// each pixel runs through the whole chain in floating point and is clipped
// once, at the end.
constexpr cmsUInt32Number kExact = cmsFLAGS_NOOPTIMIZE;

}  // namespace

void PrepareIccCameraData(TImage64& q, TGammaProfileId gammaId, bool gamma18) {
  Image64GammaToLinear(q, gammaId);
  if (gamma18) Image64ProfileLinearToGamma(q, 10);
  for (int64_t i = 0; i < q.Size; ++i) {
    uint16_t* c[3] = {&q.Data[i].R, &q.Data[i].G, &q.Data[i].B};
    for (uint16_t* v : c) {
      *v = RoundHalfEven<uint16_t>(65535.0 * SaturatingExposureCurve(*v / 65535.0f));
    }
  }
}

bool ICCTo3DLUTFromStream(std::string_view bytes, const std::string& fileName, T3DLut& lut, cmsHPROFILE workProfile,
                          bool showMessages, TGammaProfileId gammaId, bool gamma18) {
  auto fail = [&](const char* pattern) {
    if (showMessages) PlainMessageBox(Format(pattern, fileName));
    return false;
  };
  TProfileHolder ownWork;
  if (!workProfile) {
    ownWork.reset(cmsCreate_sRGBProfile());
    workProfile = ownWork.get();
  }
  TProfileHolder lab(cmsCreateLab2Profile(cmsD50_xyY()));
  TProfileHolder profile(
      bytes.empty() ? nullptr : cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
  if (!profile) return fail("Can't load profile from %s: File corrupt?");
  if (!lab) return fail("Exception in ICCTo3DLUTFromStream, FN=%s");
  const cmsProfileClassSignature cls = cmsGetDeviceClass(profile.get());
  const bool abstract = cls == cmsSigAbstractClass;
  if (!abstract && cls != cmsSigInputClass) return fail("Can't load profile from %s: not Abstract or Input class!");

  TTransformHolder t1, t2;
  if (abstract) {
    t1.reset(
        cmsCreateTransform(workProfile, TYPE_RGBA_16, lab.get(), TYPE_Lab_16, INTENT_ABSOLUTE_COLORIMETRIC, kExact));
    if (!t1) return fail("Can't create transform from profile %s: Wrong profile type?");
    cmsHPROFILE chain[3] = {lab.get(), profile.get(), lab.get()};
    t2.reset(cmsCreateMultiprofileTransform(chain, 3, TYPE_Lab_16, TYPE_Lab_16, INTENT_ABSOLUTE_COLORIMETRIC, kExact));
    if (!t2) return fail("Can't create transform 2 from profile %s: Wrong profile type?");
  } else {
    t1.reset(cmsCreateTransform(profile.get(), TYPE_RGBA_16, workProfile, TYPE_RGBA_16, INTENT_PERCEPTUAL, kExact));
    if (!t1) return fail("Can't create transform from profile %s: Wrong profile type?");
  }

  TImage64Holder q, r;
  TImage64::MakeHaldIdentity(q.I, 9);
  if (!q.I.Data || !TImage64::Alloc(r.I, q.I.Width, q.I.Height))
    return fail("Exception in ICCTo3DLUTFromStream, FN=%s");
  if (!abstract) PrepareIccCameraData(q.I, gammaId, gamma18);
  // Lab pixels are three words; RGBA pixels four. R is sized for the larger.
  cmsDoTransform(t1.get(), q.I.Data, r.I.Data, static_cast<cmsUInt32Number>(q.I.Size));
  if (abstract) {
    cmsDoTransform(t2.get(), r.I.Data, r.I.Data, static_cast<cmsUInt32Number>(r.I.Size));
    TTransformHolder t3(
        cmsCreateTransform(lab.get(), TYPE_Lab_16, workProfile, TYPE_RGBA_16, INTENT_ABSOLUTE_COLORIMETRIC, kExact));
    if (!t3) return fail("Can't create transform 3 from profile %s: Wrong profile type?");
    cmsDoTransform(t3.get(), r.I.Data, q.I.Data, static_cast<cmsUInt32Number>(r.I.Size));
  } else {
    std::swap(q.I, r.I);
  }
  T3DLut fresh;
  if (!LoadFromHaldImage(fresh, q.I, false)) return fail("Exception in ICCTo3DLUTFromStream, FN=%s");
  lut.SetSizeIfDifferent(fresh.NumLevels);
  lut.CopyRGBFrom(fresh);
  lut.Name = fileName;
  return true;
}

bool ICCTo3DLUT(const std::filesystem::path& fileName, T3DLut& lut, cmsHPROFILE workProfile, bool showMessages,
                TGammaProfileId gammaId, bool gamma18) {
  if (fileName.empty()) return false;
  std::error_code ec;
  if (!std::filesystem::exists(fileName, ec)) {
    if (showMessages) PlainMessageBox("Can't load profile from " + fileName.string() + ": File not found");
    return false;
  }
  std::ifstream in(fileName, std::ios::binary);
  if (!in) {
    if (showMessages) PlainMessageBox("Can't load profile from " + fileName.string() + ": File can not be opened");
    return false;
  }
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return ICCTo3DLUTFromStream(bytes, fileName.string(), lut, workProfile, showMessages, gammaId, gamma18);
}
