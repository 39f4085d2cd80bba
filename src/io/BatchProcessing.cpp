#include "io/BatchProcessing.h"

#include <FreeImage.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <exception>
#include <map>
#include <memory>

#include "base/FileLists.h"
#include "base/ImageHolder.h"
#include "base/Images64.h"
#include "base/MiscPortable.h"
#include "base/MiscPortableFiles.h"
#include "base/ShowMessageUniversal.h"
#include "base/WideStringList.h"
#include "colour/ColorContrast.h"
#include "colour/LibColorSpaces.h"
#include "io/Images_FreeImage.h"
#include "io/Images_LibRaw.h"
#include "io/MainWindowServices.h"
#include "lut/Lib3DLUT.h"
#include "lut/Lib3DLUTReaders.h"
#include "lut/Lib3DLUTStatistics.h"

const char* const BatchImageMasks = "*.jpg;*.jpeg;*.tif;*.tiff;*.png;*.bmp;*.exr";
const char* const BatchPresetFilter = "Vantorel Pro batch preset (*.lub)|*.lub|All files (*.*)|*.*";

std::string BatchAllInputMasks() { return std::string(BatchImageMasks) + ";" + RawFileMasks; }

std::string BatchOpenFilter() {
  return "All images (" + std::string(BatchImageMasks) + ")|" + BatchImageMasks + "|RAW files (" + RawFileMasks +
         ")|" + RawFileMasks + "|*.*|*.*";
}

namespace {

bool IsSep(char c) { return c == '/' || c == '\\'; }

void AddTrailingSep(std::string& path) {
  if (!path.empty() && !IsSep(path.back())) path += '/';
}

// --- presets ---

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return {};
  const size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

// The keys of section "Main" by upper-cased name; the first of a repeated key counts.
std::map<std::string, std::string> MainSection(const std::vector<std::string>& lines) {
  std::map<std::string, std::string> keys;
  bool inMain = false;
  for (const std::string& raw : lines) {
    const std::string line = Trim(raw);
    if (line.empty() || line[0] == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      inMain = UpperAscii(Trim(line.substr(1, line.size() - 2))) == "MAIN";
      continue;
    }
    const size_t eq = line.find('=');
    if (!inMain || eq == std::string::npos) continue;
    const std::string key = UpperAscii(Trim(line.substr(0, eq)));
    if (!keys.count(key)) keys[key] = line.substr(eq + 1);
  }
  return keys;
}

// Every key a preset stores.
constexpr std::array<const char*, 11> BatchPresetKeys = {
    "ProcessFolder", "Subfolders",    "Folder",           "SaveTo",        "DestinationFolder", "DestinationSubfolder",
    "SkipExisting",  "TargetFormat",  "AttachToFilename", "PrefixPostfix", "ProcessByLUT"};

class TIniReader {
public:
  explicit TIniReader(std::map<std::string, std::string> keys) : FKeys(std::move(keys)) {}
  std::string Text(const char* key, const std::string& fallback) const {
    const auto it = FKeys.find(UpperAscii(key));
    return it == FKeys.end() ? fallback : it->second;
  }
  // A value that is not a whole decimal number counts as missing.
  int Integer(const char* key, int fallback) const {
    const auto it = FKeys.find(UpperAscii(key));
    if (it == FKeys.end()) return fallback;
    const std::string v = Trim(it->second);
    int value = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
    return (ec == std::errc() && end == v.data() + v.size() && !v.empty()) ? value : fallback;
  }
  bool Boolean(const char* key, bool fallback) const { return Integer(key, fallback ? 1 : 0) != 0; }
  // The index of a choice of Last + 1 items, brought into their range.
  int Choice(const char* key, int fallback, int last) const { return std::clamp(Integer(key, fallback), 0, last); }
  template <size_t N>
  bool HasAny(const std::array<const char*, N>& keys) const {
    return std::any_of(keys.begin(), keys.end(), [&](const char* key) { return FKeys.count(UpperAscii(key)) > 0; });
  }

private:
  std::map<std::string, std::string> FKeys;
};

// Why a preset's texts may not steer output paths; empty when they may.
std::string UnsafePresetText(const TBatchSettings& s) {
  const std::string& sub = s.DestinationSubfolder;
  if (!sub.empty() && (IsSep(sub[0]) || std::filesystem::path(sub).is_absolute()))
    return "DestinationSubfolder is an absolute path";
  std::string part;
  for (size_t i = 0; i <= sub.size(); ++i) {
    if (i == sub.size() || IsSep(sub[i])) {
      if (part == "..") return "DestinationSubfolder leaves the folder";
      part.clear();
    } else {
      part += sub[i];
    }
  }
  if (s.PrefixPostfix.find_first_of("/\\") != std::string::npos) return "PrefixPostfix holds a path separator";
  return {};
}

// --- conversion ---

struct BitmapDeleter {
  void operator()(FIBITMAP* b) const { UnloadBitmap(b); }
};
using BitmapPtr = std::unique_ptr<FIBITMAP, BitmapDeleter>;

uint16_t FloatToWord(float v) {
  if (!(v > 0)) return 0;
  if (v >= 1) return 65535;
  return uint16_t(std::lround(v * 65535.0f));
}

uint8_t WordToByte(uint16_t v) { return uint8_t((v * 255u + 32767u) / 65535u); }

// Applies the LUT to the bitmap in place, a row at a time through a 16-bit
// row. 8-bit samples widen by 257 and narrow with rounding, so an identity
// LUT gives the bitmap back unchanged. False for a pixel type it cannot take.
bool ApplyLutToBitmap(FIBITMAP* b, const T3DLut& lut) {
  const FREE_IMAGE_TYPE type = FreeImage_GetImageType(b);
  const unsigned bpp = FreeImage_GetBPP(b);
  const bool bytes = type == FIT_BITMAP && (bpp == 24 || bpp == 32);
  const bool words = type == FIT_RGB16 || type == FIT_RGBA16;
  const bool floats = type == FIT_RGBF || type == FIT_RGBAF;
  if (!bytes && !words && !floats) return false;
  const int w = int(FreeImage_GetWidth(b)), h = int(FreeImage_GetHeight(b));
  const int step = bytes ? int(bpp / 8) : (type == FIT_RGB16 || type == FIT_RGBF) ? 3 : 4;
  auto toWords = [&](const uint8_t* line, TRGBAPixel64* p) {
    for (int x = 0; x < w; ++x) {
      if (bytes) {
        const uint8_t* s = line + x * step;
        p[x] = {uint16_t(s[FI_RGBA_RED] * 257), uint16_t(s[FI_RGBA_GREEN] * 257), uint16_t(s[FI_RGBA_BLUE] * 257),
                65535};
      } else if (words) {
        const uint16_t* s = reinterpret_cast<const uint16_t*>(line) + x * step;
        p[x] = {s[0], s[1], s[2], 65535};
      } else {
        // The LUT's domain is 0..1: values beyond it are clipped on the way.
        const float* s = reinterpret_cast<const float*>(line) + x * step;
        p[x] = {FloatToWord(s[0]), FloatToWord(s[1]), FloatToWord(s[2]), 65535};
      }
    }
  };
  auto fromWords = [&](const TRGBAPixel64* p, uint8_t* line) {
    for (int x = 0; x < w; ++x) {
      if (bytes) {
        uint8_t* s = line + x * step;
        s[FI_RGBA_RED] = WordToByte(p[x].R);
        s[FI_RGBA_GREEN] = WordToByte(p[x].G);
        s[FI_RGBA_BLUE] = WordToByte(p[x].B);
      } else if (words) {
        uint16_t* s = reinterpret_cast<uint16_t*>(line) + x * step;
        s[0] = p[x].R;
        s[1] = p[x].G;
        s[2] = p[x].B;
      } else {
        float* s = reinterpret_cast<float*>(line) + x * step;
        s[0] = p[x].R / 65535.0f;
        s[1] = p[x].G / 65535.0f;
        s[2] = p[x].B / 65535.0f;
      }
    }
  };
  // A band of rows at a time: the LUT's loop then runs over spans long
  // enough to read the LUT's nodes interleaved, one load a node.
  constexpr int64_t kBandPixels = int64_t{1} << 18;
  const int rows = int(std::clamp<int64_t>(kBandPixels / w, 1, h));
  TImage64Holder band(w, rows);
  if (!band->Data) return false;
  for (int first = 0; first < h; first += rows) {
    const int count = std::min(rows, h - first);
    for (int y = 0; y < count; ++y) toWords(FreeImage_GetScanLine(b, first + y), band->Data + int64_t{y} * w);
    TImage64 view = band.I;
    view.Height = count;
    view.Size = int64_t{count} * w;
    lut.ProcessImage64(view, view, false);
    for (int y = 0; y < count; ++y) fromWords(band->Data + int64_t{y} * w, FreeImage_GetScanLine(b, first + y));
  }
  return true;
}

cmsHPROFILE CreateRawOutputProfile(TRawOutputProfile profile) {
  switch (profile) {
    case TRawOutputProfile::AdobeRGB:
      return CreateAdobeRGBProfile();
    case TRawOutputProfile::ProPhoto:
      return CreateProPhotoProfile();
    case TRawOutputProfile::SRGB:
      break;
  }
  return cmsCreate_sRGBProfile();
}

BitmapPtr LoadLutInput(const std::string& input, IMainWindowServices& main) {
  const TImage64& current = main.SourceImage16();
  if (TImage64::IsEmpty(current)) {
    ShowMessageProc("Can not batch process LUT because you didn't load any image.");
    return nullptr;
  }
  T3DLut lut;
  if (!LoadFromFile(lut, input, true, {}, LutImageFileIO())) {
    ShowMessageProc("Failed to load image: " + input);
    return nullptr;
  }
  TImage64Holder processed(current.Width, current.Height);
  if (!processed->Data) return nullptr;
  lut.ProcessImage64OnWorkers(current, processed.I, false);
  return BitmapPtr(CreateFreeBitmapFromImage64(processed.I));
}

// An 8-bit picture with alpha at 16 bits a channel, each byte v as v * 257
// as the program's own loader widens it: FreeImage's conversion shifts, so
// white would come out as 65280. Its profile and resolution go with it.
BitmapPtr WidenBytesToRGBA16(FIBITMAP* picture) {
  const unsigned w = FreeImage_GetWidth(picture), h = FreeImage_GetHeight(picture);
  BitmapPtr wide(FreeImage_AllocateT(FIT_RGBA16, int(w), int(h)));
  if (!wide) return nullptr;
  for (unsigned y = 0; y < h; ++y) {
    const BYTE* s = FreeImage_GetScanLine(picture, int(y));
    auto* d = reinterpret_cast<FIRGBA16*>(FreeImage_GetScanLine(wide.get(), int(y)));
    for (unsigned x = 0; x < w; ++x, s += 4)
      d[x] = {WORD(s[FI_RGBA_RED] * 257u), WORD(s[FI_RGBA_GREEN] * 257u), WORD(s[FI_RGBA_BLUE] * 257u),
              WORD(s[FI_RGBA_ALPHA] * 257u)};
  }
  FreeImage_CloneMetadata(wide.get(), picture);
  FreeImage_SetDotsPerMeterX(wide.get(), FreeImage_GetDotsPerMeterX(picture));
  FreeImage_SetDotsPerMeterY(wide.get(), FreeImage_GetDotsPerMeterY(picture));
  KeepBitmapProfile(picture, wide.get());
  return wide;
}

BitmapPtr LoadImageInput(const std::string& input) {
  std::string problem;
  BitmapPtr picture(LoadBitmapFromFile(input, &problem));
  if (!picture || FreeImage_GetWidth(picture.get()) < 2 || FreeImage_GetHeight(picture.get()) < 2) {
    ShowMessageProc("Failed to load image: " + input + (problem.empty() ? "" : "\n" + problem));
    return nullptr;
  }
  const FREE_IMAGE_TYPE type = FreeImage_GetImageType(picture.get());
  const unsigned bpp = FreeImage_GetBPP(picture.get());
  const bool isFloat = type == FIT_FLOAT || type == FIT_RGBF || type == FIT_RGBAF;
  BitmapPtr converted;
  if (!isFloat && bpp < 24)
    converted.reset(FreeImage_ConvertTo24Bits(picture.get()));
  else if (!isFloat && type == FIT_BITMAP && bpp == 32)
    converted = WidenBytesToRGBA16(picture.get());
  else if (!isFloat && bpp > 24 && bpp < 64)
    converted.reset(FreeImage_ConvertToType(picture.get(), FIT_RGBA16, TRUE));
  if (converted) {
    KeepBitmapProfile(picture.get(), converted.get());
    picture = std::move(converted);
  }
  return picture;
}

BitmapPtr LoadRawInput(const std::string& input, const TRawColourChoice& colour, IMainWindowServices& main) {
  TRawDecodeSettings decode = main.RawDecodePreferences();
  decode.OutputColor = colour.OutputColor;
  TRawColourResult result;
  TImage64Holder image;
  if (!LoadImage64FromRawFile(image.I, input, decode, nullptr, result)) {
    ShowMessageProc("Failed to load image: " + input);
    return nullptr;
  }
  Image64ConvertLinearToLogC(image.I, 8.0f);
  return BitmapPtr(CreateFreeBitmapFromImage64(image.I));
}

// The picture without its alpha channel, its profile kept; one without
// alpha as it is.
BitmapPtr WithoutAlpha(BitmapPtr picture) {
  const FREE_IMAGE_TYPE type = FreeImage_GetImageType(picture.get());
  BitmapPtr opaque;
  if (type == FIT_RGBA16)
    opaque.reset(FreeImage_ConvertToType(picture.get(), FIT_RGB16, TRUE));
  else if (type == FIT_RGBAF)
    opaque.reset(FreeImage_ConvertToType(picture.get(), FIT_RGBF, TRUE));
  else if (type == FIT_BITMAP && FreeImage_GetBPP(picture.get()) == 32)
    opaque.reset(FreeImage_ConvertTo24Bits(picture.get()));
  if (!opaque) return picture;
  KeepBitmapProfile(picture.get(), opaque.get());
  return opaque;
}

// Whether every pixel of the picture is opaque: one without an alpha
// channel, or one whose alpha channel holds nothing but full alpha.
bool OpaquePicture(FIBITMAP* picture) {
  const FREE_IMAGE_TYPE type = FreeImage_GetImageType(picture);
  const unsigned w = FreeImage_GetWidth(picture), h = FreeImage_GetHeight(picture);
  for (unsigned y = 0; y < h; ++y) {
    const BYTE* line = FreeImage_GetScanLine(picture, int(y));
    for (unsigned x = 0; x < w; ++x) {
      if (type == FIT_RGBA16 && reinterpret_cast<const FIRGBA16*>(line)[x].alpha != 65535) return false;
      if (type == FIT_RGBAF && !(reinterpret_cast<const FIRGBAF*>(line)[x].alpha >= 1.0f)) return false;
      if (type == FIT_BITMAP && FreeImage_GetBPP(picture) == 32 && line[4 * x + FI_RGBA_ALPHA] != 255) return false;
    }
  }
  return true;
}

bool ConvertBatchFileUnguarded(const std::string& input, const std::string& output, const TBatchSettings& settings,
                               const T3DLut* runLut, IMainWindowServices& main) {
  const bool raw = IsRawFileName(input);
  const bool lutInput = !raw && LutOpenDialogFilter(input) && !IsImageFileExt(input);
  const TRawColourChoice colour = RawColourChoice(main.RawColourItem());
  BitmapPtr picture = lutInput ? LoadLutInput(input, main) : raw ? LoadRawInput(input, colour, main) : LoadImageInput(input);
  if (!picture) return false;

  // The run's LUT shapes the converted picture before any resize, so every
  // output pixel is an input pixel through the LUT. A LUT input already is
  // the main window's image through that LUT.
  if (runLut && settings.ProcessByLUT && !lutInput && !ApplyLutToBitmap(picture.get(), *runLut)) {
    ShowMessageProc("Vantorel Pro Batch error: can not apply the LUT to " + input);
    return false;
  }

  if (settings.Resize == 1 || settings.Resize == 2) {
    const int div = settings.Resize == 1 ? 2 : 4;
    const int w = int(FreeImage_GetWidth(picture.get())) / div, h = int(FreeImage_GetHeight(picture.get())) / div;
    BitmapPtr scaled(w > 0 && h > 0 ? FreeImage_Rescale(picture.get(), w, h, FILTER_BICUBIC) : nullptr);
    if (!scaled) {
      ShowMessageProc("Vantorel Pro Batch error: can not resize " + input);
      return false;
    }
    picture = std::move(scaled);
  }

  if (raw) {
    TICCProfileBlob blob;
    if (cmsHPROFILE profile = CreateRawOutputProfile(colour.Profile)) {
      SaveProfileToBlob(profile, blob);
      cmsCloseProfile(profile);
    }
    FreeImage_DestroyICCProfile(picture.get());
    if (blob.HasData()) FreeImage_CreateICCProfile(picture.get(), blob.Data.data(), long(blob.Size()));
  }

  // A JPEG takes the picture at 8 bits a channel without alpha, with the
  // quality the preference names.
  // An opaque picture is written without an alpha channel, as the window's
  // save writes an opaque photo.
  if (!main.SaveAlphaChannel() || OpaquePicture(picture.get())) picture = WithoutAlpha(std::move(picture));
  if (!SaveBitmapToFile(picture.get(), output, ImageSaveFlags(output, main.JPEGQualityItem()), "BatchProcessing")) {
    ShowMessageProc("Vantorel Pro Batch error: Failed to save " + output);
    return false;
  }
  return true;
}

}  // namespace

// --- presets ---

std::string BatchPresetIniText(const TBatchSettings& s) {
  auto b = [](bool v) { return std::string(v ? "1" : "0"); };
  std::string t = "[Main]\n";
  t += "ProcessFolder=" + b(s.ProcessFolder) + "\n";
  t += "Subfolders=" + b(s.Subfolders) + "\n";
  t += "Folder=" + s.Folder + "\n";
  t += "SaveTo=" + std::to_string(s.SaveTo) + "\n";
  t += "DestinationFolder=" + s.DestinationFolder + "\n";
  t += "DestinationSubfolder=" + s.DestinationSubfolder + "\n";
  t += "SkipExisting=" + b(s.SkipExisting) + "\n";
  t += "TargetFormat=" + std::to_string(s.TargetFormat) + "\n";
  t += "AttachToFilename=" + std::to_string(s.AttachToFilename) + "\n";
  t += "PrefixPostfix=" + s.PrefixPostfix + "\n";
  t += "ProcessByLUT=" + b(s.ProcessByLUT) + "\n";
  t += "\n";
  return t;
}

bool LoadBatchFile(const std::filesystem::path& fileName, TBatchSettings& settings) {
  TWideStringList list;
  try {
    list.LoadFromFile(fileName.string());
  } catch (const std::exception&) {
    ShowMessageProc("Failed to load batch preset " + fileName.string());
    return false;
  }
  const TIniReader ini(MainSection(list.ToStringList()));
  // Defaults stand in for keys a preset lacks, but a file with none of them
  // is no batch preset: taking it would reset every batch setting.
  if (!ini.HasAny(BatchPresetKeys)) {
    ShowMessageProc("Batch preset " + fileName.string() + " refused: it holds no batch setting (section [Main])");
    return false;
  }
  TBatchSettings read = settings;
  read.ProcessFolder = ini.Boolean("ProcessFolder", true);
  read.Subfolders = ini.Boolean("Subfolders", false);
  read.Folder = ini.Text("Folder", "");
  read.SaveTo = ini.Choice("SaveTo", 0, 2);
  read.DestinationFolder = ini.Text("DestinationFolder", "");
  read.DestinationSubfolder = ini.Text("DestinationSubfolder", "");
  read.SkipExisting = ini.Boolean("SkipExisting", true);
  read.TargetFormat = ini.Choice("TargetFormat", 0, 2);
  read.AttachToFilename = ini.Choice("AttachToFilename", 0, 2);
  read.PrefixPostfix = ini.Text("PrefixPostfix", "Proc");
  read.ProcessByLUT = ini.Boolean("ProcessByLUT", true);
  if (const std::string why = UnsafePresetText(read); !why.empty()) {
    ShowMessageProc("Batch preset " + fileName.string() + " refused: " + why);
    return false;
  }
  settings = read;
  return true;
}

bool SaveBatchFile(const std::filesystem::path& fileName, const TBatchSettings& settings) {
  TWideStringList list;
  const std::string text = BatchPresetIniText(settings);
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\n', start);
    list.Add(text.substr(start, end - start));
    start = end + 1;
  }
  return list.SaveToFile(fileName.string());
}

// --- naming ---

bool BatchOutputName(const TBatchSettings& s, const std::string& path, std::string& outputName, std::string& error) {
  std::string folder = ExtractFilePathW(path);
  if (folder.empty()) {
    error = "Vantorel Pro error: file path missing: " + path;
    return false;
  }
  std::string rel;
  if (s.ProcessFolder) {
    std::string source = s.Folder;
    ExcludeTrailingBackslashW(source);
    rel = folder.size() > source.size() ? folder.substr(source.size()) : std::string();
    if (rel.size() == 1 && IsSep(rel[0])) rel.clear();
    folder = source;
    AddTrailingSep(folder);
  }
  std::string affix = s.PrefixPostfix;
  if (IsRawFileName(path)) affix += "LogC";
  std::string out = s.SaveTo == 1 ? folder + s.DestinationSubfolder : s.SaveTo == 2 ? s.DestinationFolder : folder;
  // Checked before the sub-folder part is added: that part alone would name
  // a folder under the file system's root (or the working folder).
  if (out.empty()) {
    error = "Vantorel Pro error: Destination path not set";
    return false;
  }
  AddTrailingSep(out);
  std::string base = StripFileExtW(ExtractFileNameW(path));
  if (s.ConvertSubfoldersToPrefixes && s.Subfolders && s.ProcessFolder) {
    base = rel + base;
    std::replace_if(base.begin(), base.end(), IsSep, '_');
  } else {
    out += !rel.empty() && IsSep(rel[0]) ? rel.substr(1) : rel;
  }
  AddTrailingSep(out);
  static const char* const extensions[] = {".tif", ".png", ".jpg"};
  const char* ext = extensions[std::clamp(s.TargetFormat, 0, 2)];
  outputName = s.AttachToFilename == 1   ? out + affix + base + ext
               : s.AttachToFilename == 2 ? out + base + affix + ext
                                         : out + base + ext;
  return true;
}

bool ConvertBatchFile(const std::string& input, const std::string& output, const TBatchSettings& settings,
                      const T3DLut* runLut, IMainWindowServices& main) {
  try {
    return ConvertBatchFileUnguarded(input, output, settings, runLut, main);
  } catch (const std::exception&) {
    ShowMessageProc("Exception in BatchProcessing.ProcessFile 2");
    return false;
  }
}

// --- the run ---

bool TBatchRunner::ProcessEntry(size_t index, const TBatchSettings& settings, const T3DLut* runLut,
                                IBatchRunHost& host, IMainWindowServices& main) {
  const std::string path = index < FileList.size() ? FileList[index] : std::string();
  try {
    const int line = int(index);
    if (!FileExistsW(path)) {
      ShowMessageProc("File not found: " + path + "\nBatch canceled");
      return false;
    }
    host.SetStatusLine(line, path + " processing...");
    host.ProcessMessages();
    std::string output, error;
    if (!BatchOutputName(settings, path, output, error)) {
      ShowMessageProc(error);
      return false;
    }
    const std::string outFolder = ExtractFilePathW(output);
    if (!DirectoryExistsW(outFolder) && !ForceDirectoriesW(outFolder)) {
      ShowMessageProc("Failed to create directory: " + outFolder);
      return false;
    }
    if (FileExistsW(output)) {
      if (settings.SkipExisting) {
        host.SetStatusLine(line, path + " exists, skipped.");
        return true;
      }
      if (!FOverwriteAll) {
        switch (host.AskOverwrite(output)) {
          case TOverwriteAnswer::Cancel:
            host.SetStatusLine(line, path + " exists, canceled.");
            Aborted = true;
            return false;
          case TOverwriteAnswer::No:
            host.SetStatusLine(line, path + " exists, skipped.");
            return true;
          case TOverwriteAnswer::YesToAll:
            FOverwriteAll = true;
            break;
          case TOverwriteAnswer::Yes:
            break;
        }
      }
    }
    const bool converted = ConvertBatchFile(path, output, settings, runLut, main);
    host.SetStatusLine(line, path + (converted ? " processed." : " failed."));
    return converted;
  } catch (const std::exception&) {
    ShowMessageProc("Exception in ProcessFile1: " + path);
    return false;
  }
}

bool TBatchRunner::Run(const TBatchSettings& settings, IBatchRunHost& host, IMainWindowServices& main) {
  FOverwriteAll = false;
  Aborted = false;
  Paused = false;
  const std::unique_ptr<T3DLUTWithStatistics> runLut =
      settings.ProcessByLUT ? main.CompileLut(main.GetExportLutSize()) : nullptr;

  if (settings.ProcessFolder) {
    if (settings.Folder.empty()) {
      ShowMessageProc("Error: Source folder is not chosen. Nothing to process");
      return false;
    }
    std::string folder = settings.Folder;
    AddTrailingSep(folder);
    TWideStringList found;
    FindFilesW(folder + BatchAllInputMasks(), found, false, settings.Subfolders);
    FileList = found.ToStringList();
    host.FileListChanged();
    host.ProcessMessages();
  }

  const size_t count = FileList.size();
  for (size_t d = 0; d < count; ++d) {
    host.Progress(int(d), int(d * 100 / count));
    host.ProcessMessages();
    if (!ProcessEntry(d, settings, runLut.get(), host, main)) return false;
    while (Paused && !Aborted) host.ProcessMessages();
    if (Aborted) return false;
    if (d + 1 < count) host.WaitBetweenFiles();
  }
  return true;
}
