// The data side of the peer comparison of the profile LUT (run through
// bench/profilelut_vs_peers.sh):
//
//   profilelut_compare export DIR COUNT [unsmoothed]
//     writes DIR/train.txt (COUNT pairs: camera R G B, reference R G B, grey
//     flag), DIR/train.ti3 (the same pairs for ArgyllCMS: device RGB 0..100,
//     reference L*a*b* D50), DIR/heldout.txt (other colours of the same
//     camera: camera R G B, reference R G B, 1 when inside the sources'
//     mesh) and DIR/ours.txt (our 33-level profile LUT applied to the
//     held-out camera colours, sRGB; smoothed as the matching command
//     builds it, unless "unsmoothed", as with Shift held);
//   profilelut_compare score DIR PREDICTIONS
//     prints the mean and 95th percentile Delta E 2000 of predicted sRGB
//     colours (one R G B line per held-out colour) against the references,
//     inside and outside the hull;
//   profilelut_compare icc DIR PROFILE
//     the same for an input profile applied to the held-out camera colours
//     through Little CMS (relative colorimetric to L*a*b* D50).
#include <lcms2.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "ProfileLUTCamera.h"
#include "colour/ColorLab.h"
#include "matching/ProfileLUT.h"

namespace {

using vantorel::bench::CameraResponse;

struct THeldOut {
  TBGRAPixel128 Camera, Reference;
  bool Inside = false;
};

std::vector<THeldOut> ReadHeldOut(const std::string& dir) {
  std::vector<THeldOut> rows;
  std::ifstream in(dir + "/heldout.txt");
  THeldOut h;
  int inside = 0;
  while (in >> h.Camera.R >> h.Camera.G >> h.Camera.B >> h.Reference.R >> h.Reference.G >> h.Reference.B >> inside) {
    h.Inside = inside != 0;
    rows.push_back(h);
  }
  return rows;
}

TLabRecord Lab(const TChartColourSpace& space, const TBGRAPixel128& rgb) {
  TLabRecord lab;
  space.RGBToLab(rgb, lab.L, lab.a, lab.b);
  return lab;
}

void PrintScores(const std::vector<THeldOut>& rows, const std::vector<TLabRecord>& predicted) {
  TChartColourSpace space;
  std::vector<double> inside, outside;
  for (size_t i = 0; i < rows.size() && i < predicted.size(); ++i)
    (rows[i].Inside ? inside : outside).push_back(LabDeltaE2000(Lab(space, rows[i].Reference), predicted[i]));
  for (auto* set : {&inside, &outside}) {
    std::sort(set->begin(), set->end());
    double mean = 0;
    for (double d : *set) mean += d;
    mean /= std::max<size_t>(set->size(), 1);
    const double p95 = set->empty() ? 0 : (*set)[std::min(set->size() - 1, size_t(0.95 * double(set->size())))];
    std::printf("%s %zu %.4f %.4f\n", set == &inside ? "inside" : "outside", set->size(), mean, p95);
  }
}

int Export(const std::string& dir, int32_t count, bool smooth) {
  TImage128Holder src, dst;
  std::vector<bool> neutral;
  vantorel::bench::CameraPairs(count, src.I, dst.I, neutral);
  TChartColourSpace space;
  {
    std::ofstream train(dir + "/train.txt"), ti3(dir + "/train.ti3");
    ti3 << "CTI3\n\nDESCRIPTOR \"synthetic camera\"\nORIGINATOR \"profilelut_compare\"\nDEVICE_CLASS \"INPUT\"\n"
           "COLOR_REP \"LAB_RGB\"\n\nNUMBER_OF_FIELDS 7\nBEGIN_DATA_FORMAT\n"
           "SAMPLE_ID LAB_L LAB_A LAB_B RGB_R RGB_G RGB_B\nEND_DATA_FORMAT\n\nNUMBER_OF_SETS "
        << src.I.Size << "\nBEGIN_DATA\n";
    for (int64_t i = 0; i < src.I.Size; ++i) {
      const TBGRAPixel128 &s = src.I.Data[i], &d = dst.I.Data[i];
      train << s.R << ' ' << s.G << ' ' << s.B << ' ' << d.R << ' ' << d.G << ' ' << d.B << ' ' << int(neutral[size_t(i)])
            << '\n';
      const TLabRecord lab = Lab(space, d);
      ti3 << i + 1 << ' ' << lab.L << ' ' << lab.a << ' ' << lab.b << ' ' << s.R * 100 << ' ' << s.G * 100 << ' '
          << s.B * 100 << '\n';
    }
    ti3 << "END_DATA\n";
  }
  // The hull test: a mesh over the sources alone, without the anchors.
  TTetrahedralization hull;
  hull.Init();
  hull.SetData(src.I, dst.I, neutral);
  if (!CalcTetrahedralization(hull, false, false, nullptr, 0, false)) return 1;
  std::vector<TBGRAPixel128> refs;
  std::vector<bool> greys;
  vantorel::bench::ReferenceColours(2000, refs, greys, 5000);
  T3DLut lut;
  lut.SetSize(33);
  TProfileLUTSettings settings;  // as the matching command builds it: grey-axis order
  settings.Smooth = smooth;
  if (!CreateProfileLUT(lut, src.I, dst.I, neutral, settings)) return 1;
  std::ofstream held(dir + "/heldout.txt"), ours(dir + "/ours.txt");
  for (const TBGRAPixel128& ref : refs) {
    TBGRAPixel128 cam = CameraResponse(ref);
    cam.A = 0;
    const bool inside = FindTetrahedronInTetrahedralization(hull, cam) >= 0;
    held << cam.R << ' ' << cam.G << ' ' << cam.B << ' ' << ref.R << ' ' << ref.G << ' ' << ref.B << ' ' << int(inside)
         << '\n';
    float r = cam.R, g = cam.G, b = cam.B;
    lut.ProcessColorTetrahedralSingle(r, g, b);
    ours << r << ' ' << g << ' ' << b << '\n';
  }
  return 0;
}

int Score(const std::string& dir, const std::string& file) {
  const std::vector<THeldOut> rows = ReadHeldOut(dir);
  TChartColourSpace space;
  std::vector<TLabRecord> predicted;
  std::ifstream in(file);
  TBGRAPixel128 p;
  while (in >> p.R >> p.G >> p.B) {
    PixelSetF(p, std::clamp(p.R, 0.0f, 1.0f), std::clamp(p.G, 0.0f, 1.0f), std::clamp(p.B, 0.0f, 1.0f), 0);
    predicted.push_back(Lab(space, p));
  }
  if (predicted.size() != rows.size()) return 1;
  PrintScores(rows, predicted);
  return 0;
}

int ScoreProfile(const std::string& dir, const std::string& file) {
  const std::vector<THeldOut> rows = ReadHeldOut(dir);
  cmsHPROFILE profile = cmsOpenProfileFromFile(file.c_str(), "r");
  cmsHPROFILE lab = cmsCreateLab4Profile(cmsD50_xyY());
  if (!profile || !lab) return 1;
  cmsHTRANSFORM transform =
      cmsCreateTransform(profile, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
  if (!transform) return 1;
  std::vector<TLabRecord> predicted;
  for (const THeldOut& h : rows) {
    // Device RGB of a floating-point transform runs 0..1.
    const double rgb[3] = {h.Camera.R, h.Camera.G, h.Camera.B};
    cmsCIELab out;
    cmsDoTransform(transform, rgb, &out, 1);
    predicted.push_back(TLabRecord{float(out.L), float(out.a), float(out.b)});
  }
  cmsDeleteTransform(transform);
  cmsCloseProfile(lab);
  cmsCloseProfile(profile);
  PrintScores(rows, predicted);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if ((args.size() == 3 || args.size() == 4) && args[0] == "export")
    return Export(args[1], std::stoi(args[2]), args.size() == 3 || args[3] != "unsmoothed");
  if (args.size() == 3 && args[0] == "score") return Score(args[1], args[2]);
  if (args.size() == 3 && args[0] == "icc") return ScoreProfile(args[1], args[2]);
  std::cerr << "usage: profilelut_compare export DIR COUNT [unsmoothed] | score DIR FILE | icc DIR PROFILE\n";
  return 2;
}
