#include "app/commands/LookBundle.h"

#include <exception>
#include <memory>
#include <system_error>

#include "app/commands/LutExport.h"
#include "app/commands/PresetSession.h"
#include "app/document/DocumentLut.h"
#include "app/document/PreferencesModel.h"
#include "app/document/VantorelDocument.h"
#include "lut/Lib3DLUTStatistics.h"
#include "lut/formats/LutFormats.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_Basic.h"
#include "pipeline/units/LUTProcessing_ModelSaturation.h"
#include "pipeline/units/LUTProcessing_RGBContrast.h"

namespace {

// Every value below is a parameter position, 0.5 the neutral one: the
// temperature scales the warm-cool gain ratio by 2^(4.6 (v - 0.5)), the
// saturation multiplies chroma by 2v, the contrast bends an S-curve whose
// strength rises above 0.5 around a pivot at 0.8 v^2 + 0.1 (mid grey at
// about 0.71), the blacks lift the floor by 0.4 v - 0.2.
constexpr float MidGreyPivot = 0.707f;

void Contrast(TVantorelPreset& p, float amount) {
  p.RGBContrast->Contrast->SetValue(amount);
  p.RGBContrast->Pivot->SetValue(MidGreyPivot);
}

void Warm(TVantorelPreset& p) {
  p.Basic->Temperature->SetValue(0.55f);
  p.ModelSaturation->Saturation->SetValue(0.52f);
}

void Cool(TVantorelPreset& p) {
  p.Basic->Temperature->SetValue(0.45f);
  p.ModelSaturation->Saturation->SetValue(0.48f);
}

void Desaturated(TVantorelPreset& p) { p.ModelSaturation->Saturation->SetValue(0.3f); }

void BlackAndWhite(TVantorelPreset& p) {
  p.ModelSaturation->Saturation->SetValue(0.0f);
  Contrast(p, 0.6f);
}

void HighContrast(TVantorelPreset& p) {
  Contrast(p, 0.7f);
  p.ModelSaturation->Saturation->SetValue(0.54f);
}

// A print film's tone: an S-curve around mid grey with a lifted toe, a
// little less colour and a touch of warmth. (The adjustments a preset
// keeps in its stored controls only: the page switches are not stored.)
void FilmCurve(TVantorelPreset& p) {
  Contrast(p, 0.62f);
  p.Basic->Blacks->SetValue(0.53f);
  p.ModelSaturation->Saturation->SetValue(0.44f);
  p.Basic->Temperature->SetValue(0.52f);
}

void Faded(TVantorelPreset& p) {
  p.Basic->Blacks->SetValue(0.58f);
  Contrast(p, 0.4f);
  p.ModelSaturation->Saturation->SetValue(0.4f);
}

// While the bundle is written every LUT carries its preset and a file
// written again leaves no backup beside it; both are what they were
// afterwards.
class TBundleExportSettings {
public:
  TBundleExportSettings()
      : FNoPreset(VantorelPreferences().Checked(NoPreset)), FBackup(VantorelPreferences().Checked(Backup)) {
    VantorelPreferences().SetChecked(NoPreset, false);
    VantorelPreferences().SetChecked(Backup, false);
  }
  ~TBundleExportSettings() {
    VantorelPreferences().SetChecked(NoPreset, FNoPreset);
    VantorelPreferences().SetChecked(Backup, FBackup);
  }
  TBundleExportSettings(const TBundleExportSettings&) = delete;
  TBundleExportSettings& operator=(const TBundleExportSettings&) = delete;

private:
  static constexpr const char* NoPreset = "DontSavePresetsToLUTsCheckBox";
  static constexpr const char* Backup = "SaveBackupFilesCheckBox";
  bool FNoPreset, FBackup;
};

bool WriteLook(TVantorelDocument& doc, TPresetSession& session, const TBundledLook& look,
               const std::filesystem::path& file, int32_t size, std::string& error) {
  session.ResetPreset(false);
  TVantorelPreset* preset = doc.Preset.get();
  if (!preset || !preset->Basic || !preset->ModelSaturation || !preset->RGBContrast) {
    error = "the default preset lacks an adjustment of the look " + std::string(look.Name);
    return false;
  }
  {
    const TVantorelDocument::TCalculatorPause pause = doc.PauseCalculator();
    look.Grade(*preset);
    doc.InvalidateLutStages(0);
  }
  // The controls take the graded values (switches included), and a preset
  // keeps its values in them.
  session.ShowReplacedPreset(look.Name);
  const TLutFormat* format = LutFormatForFile(file);
  if (!format) {
    error = "no LUT format for " + file.string();
    return false;
  }
  if (!ExportLutToFile(doc, CompileDocumentLut(doc, size).get(), file, *format, HeldLutExportOptions(*format), size,
                       error)) {
    error = file.string() + ": " + error;
    return false;
  }
  return true;
}

}  // namespace

const std::vector<TBundledLook>& BundledLooks() {
  static const std::vector<TBundledLook> looks = {
      {"Warm", Warm},
      {"Cool", Cool},
      {"Desaturated", Desaturated},
      {"Black and White", BlackAndWhite},
      {"High Contrast", HighContrast},
      {"Film Curve", FilmCurve},
      {"Faded", Faded},
  };
  return looks;
}

std::filesystem::path BundledLookFile(const std::filesystem::path& folder, const TBundledLook& look) {
  return folder / (std::string(look.Name) + ".cube");
}

bool WriteLookBundle(TVantorelDocument& doc, TPresetSession& session, const std::filesystem::path& folder,
                     int32_t size, std::string& error) {
  error.clear();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    error = "cannot make " + folder.string() + ": " + ec.message();
    return false;
  }
  const TBundleExportSettings settings;
  try {
    for (const TBundledLook& look : BundledLooks())
      if (!WriteLook(doc, session, look, BundledLookFile(folder, look), size, error)) return false;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
  session.ResetPreset(false);
  return true;
}
