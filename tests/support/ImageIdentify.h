#pragma once
// An image file as ImageMagick's identify reads it: another program's word
// on what the file is, how large, at which JPEG quality, with which profile.

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/ProcessRun.h"

namespace vantorel::test {

struct TIdentified {
  std::string Format;  // "JPEG", "TIFF", "PNG"; empty when identify read no image
  int Width = 0, Height = 0;
  int Quality = 0;      // the JPEG quality identify estimates
  std::string Profile;  // the embedded ICC profile's description, empty when none
  std::string Output;   // all identify said, for the failure message
};

// Identify's program, searched on PATH; empty when it is not installed.
inline std::string IdentifyProgram() {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "/usr/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    const std::filesystem::path candidate = std::filesystem::path(folder) / "identify";
    std::error_code ec;
    if (!folder.empty() && std::filesystem::is_regular_file(candidate, ec)) return candidate.string();
  }
  return {};
}

// The fields identify prints for Format ("%m|%w" say) about the file, what
// it said all told in Output; none when it read no image.
inline std::vector<std::string> IdentifyFields(const std::filesystem::path& file, const std::string& format,
                                               std::string& output) {
  const std::string program = IdentifyProgram();
  if (program.empty()) {
    output = "identify (ImageMagick) is not installed";
    return {};
  }
  // A marker ahead of the fields: warnings (a file without a profile has no
  // "profile:icc") come on the same stream.
  const std::string marker = "@identified|";
  const TProcessRun run = RunProcess({program, "-format", marker + format + "\n", file.string()}, {}, true);
  output = run.Output;
  const size_t at = run.Output.find(marker);
  if (run.ExitCode != 0 || at == std::string::npos) return {};
  const size_t from = at + marker.size();
  std::stringstream line(run.Output.substr(from, run.Output.find('\n', at) - from));
  std::vector<std::string> fields;
  for (std::string field; std::getline(line, field, '|');) fields.push_back(field);
  return fields;
}

inline TIdentified Identify(const std::filesystem::path& file) {
  TIdentified seen;
  const std::vector<std::string> fields = IdentifyFields(file, "%m|%w|%h|%Q|%[profile:icc]", seen.Output);
  if (fields.size() < 4) return seen;
  seen.Format = fields[0];
  seen.Width = std::atoi(fields[1].c_str());
  seen.Height = std::atoi(fields[2].c_str());
  seen.Quality = std::atoi(fields[3].c_str());
  if (fields.size() > 4) seen.Profile = fields[4];
  return seen;
}

// Whether identify reads the file as the format, size, JPEG quality and
// profile description a test expects; a size, quality or profile left 0 or
// empty is not asked about.
inline ::testing::AssertionResult IdentifyReads(const std::filesystem::path& file, const std::string& format, int width,
                                                int height, int quality = 0, const std::string& profile = {}) {
  const TIdentified seen = Identify(file);
  std::ostringstream wrong;
  if (seen.Format != format) wrong << " format " << seen.Format << " where " << format;
  if (width && (seen.Width != width || seen.Height != height))
    wrong << " size " << seen.Width << "x" << seen.Height << " where " << width << "x" << height;
  if (quality && seen.Quality != quality) wrong << " quality " << seen.Quality << " where " << quality;
  if (!profile.empty() && seen.Profile != profile)
    wrong << " profile \"" << seen.Profile << "\" where \"" << profile << "\"";
  if (wrong.str().empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << file.filename().string() << ":" << wrong.str() << "\n" << seen.Output;
}

// What identify reads of a file's pixels: the least and greatest value of
// each channel on a 16-bit scale (0..65535), the bits a sample, and whether
// the file has an alpha channel (without one the alpha reads 65535).
struct TChannelSpan {
  double Least = 0, Most = 0;
};
struct TIdentifiedPixels {
  std::string Format;  // empty when identify read no image
  int Depth = 0;
  bool HasAlpha = false;
  TChannelSpan R, G, B, A;
  std::string Output;  // all identify said, for the failure message
};

inline TIdentifiedPixels IdentifyPixels(const std::filesystem::path& file) {
  TIdentifiedPixels seen;
  std::string format = "%m|%z|%A";
  for (const char* channel : {"r", "g", "b", "a"})
    format += std::string("|%[fx:minima.") + channel + "*65535]|%[fx:maxima." + channel + "*65535]";
  const std::vector<std::string> fields = IdentifyFields(file, format, seen.Output);
  if (fields.size() < 11) return seen;
  seen.Depth = std::atoi(fields[1].c_str());
  // ImageMagick 6 says True or False, 7 Blend or Undefined.
  seen.HasAlpha = fields[2] == "True" || fields[2] == "Blend";
  TChannelSpan* spans[] = {&seen.R, &seen.G, &seen.B, &seen.A};
  for (int c = 0; c < 4; ++c) {
    spans[c]->Least = std::atof(fields[3 + 2 * c].c_str());
    spans[c]->Most = std::atof(fields[4 + 2 * c].c_str());
  }
  if (!seen.HasAlpha) seen.A = {65535, 65535};
  seen.Format = fields[0];
  return seen;
}

}  // namespace vantorel::test
