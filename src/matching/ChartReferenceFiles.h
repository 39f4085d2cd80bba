#pragma once
// Reference values of chart cards read at run time. The values of most
// cards may not be compiled into the program; where Debian's argyll-ref
// package installs a reference file for a card (CGATS text, "SpyderChecker.cie"
// and the like), the card's template takes its values from that file, and the
// patch centres of a card from its chart recognition file (".cht") when the
// template asks for them.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

// Where the reference files are looked for: /usr/share/color/argyll/ref
// unless set.
std::filesystem::path ChartReferenceFolder();
// Points the templates at another folder (tests use a temporary one); an
// empty path goes back to the default. Returns the previous setting.
std::filesystem::path SetChartReferenceFolder(const std::filesystem::path& folder);

// What the XYZ columns of a file without L*a*b* columns are relative to.
enum class TReferenceWhite { D50, D65 };

struct TChartReferenceSample {
  std::string Name;  // as the file gives it ("A01", "SAT3")
  float L = 0, A = 0, B = 0;  // CIE L*a*b*, D50
};

// The samples of a CGATS reference file: names from its SAMPLE_LOC,
// SAMPLE_ID or SAMPLE_NAME column (the first that holds names rather than
// running numbers), values from LAB_L, LAB_A, LAB_B or else from XYZ_X,
// XYZ_Y, XYZ_Z (0..100, relative to White, adapted to D50 by Bradford).
// False with Error ("file:line: reason") for a missing or oversized file, a
// line that does not hold its fields, a value out of range or a name given
// twice; Samples is then untouched.
bool ReadChartReferenceFile(const std::filesystem::path& file, TReferenceWhite white,
                            std::vector<TChartReferenceSample>& samples, std::string& error);

// The centre of every box of an Argyll chart recognition file's "X" and "Y"
// box lines (a run of labelled boxes from an origin by a fixed step), by
// normalised patch name, in the file's millimetre-like units. False with
// Error as above; Centres is then untouched.
struct TChartBoxCentre {
  double X = 0, Y = 0;
};
bool ReadChartBoxCentres(const std::filesystem::path& file, std::map<std::string, TChartBoxCentre>& centres,
                         std::string& error);

// The two readers on a text already read; File names it in the errors.
bool ParseChartReferenceText(const std::string& text, const std::filesystem::path& file, TReferenceWhite white,
                             std::vector<TChartReferenceSample>& samples, std::string& error);
bool ParseChartBoxCentres(const std::string& text, const std::filesystem::path& file,
                          std::map<std::string, TChartBoxCentre>& centres, std::string& error);

// One cell's name in the form two files agree on: its letters and its
// number without leading zeros ("A01" and "A1" are "A1", "SAT03" "SAT3").
std::string NormalizedPatchName(const std::string& name);
