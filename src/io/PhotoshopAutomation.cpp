/*
 * Fetches images from other programs by handing each a script or command line and picking up the
 * file it writes. The script bridges fill a template with quoted paths, write it to the private
 * temporary folder and start the program detached, so the end of the work shows only through a
 * flag file polled every 100 ms. Photoshop's flag is created here and deleted by the script; After
 * Effects' flag is absent until the script writes it. Script, flag and image names are fixed, so
 * two bridge runs must not overlap.
 */
#include "io/PhotoshopAutomation.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "platform/AtomicFileWrite.h"
#include "base/MiscPortable.h"
#include "base/ShowMessageUniversal.h"
#include "io/ExecWait.h"
#include "io/Images_FreeImage.h"
#include "platform/PlatformMessages.h"
#include "platform/PlatformPaths.h"

const char* const COMNotAvailableText = "COM automation is not available on this platform";

// Each template names its files once, as string literals, at the top.
const char* const PhotoshopShortExportTemplate =
    "var vtrlImageFile = #filename;\n"
    "var vtrlFlagFile = #flagfile;\n"
    "if (app.documents.length == 0) {\n"
    "  alert(\"There's no document in Photoshop to load to Vantorel. Please load an image to photoshop before "
    "clicking \\'Image from PS\\'.\");\n"
    "} else {\n"
    "  var vtrlOptions = new TiffSaveOptions();\n"
    "  vtrlOptions.byteOrder = ByteOrder.MACOS;\n"
    "  vtrlOptions.layers = false;\n"
    "  vtrlOptions.alphaChannels = false;\n"
    "  vtrlOptions.transparency = false;\n"
    "  vtrlOptions.embedColorProfile = true;\n"
    "  vtrlOptions.imageCompression = TIFFEncoding.TIFFLZW;\n"
    "  vtrlOptions.saveImagePyramid = false;\n"
    "  app.activeDocument.saveAs(new File(vtrlImageFile), vtrlOptions, true, Extension.LOWERCASE);\n"
    "}\n"
    "new File(vtrlFlagFile).remove();\n";

// Saves a flattened duplicate and, when there is a selection or a layer mask, carries the mask
// along as the TIFF's alpha channel. The flag is removed only after the duplicate is saved and
// closed. An error ends in the alert with the flag still in place, so the waiting side runs into
// its timeout, whereas the short template removes the flag even when no document is open.
const char* const PhotoshopMaskedExportTemplate =
    "var vtrlImageFile = #filename;\n"
    "var vtrlFlagFile = #flagfile;\n"
    "function vtrlTiffOptions(withAlpha) {\n"
    "  var o = new TiffSaveOptions();\n"
    "  o.byteOrder = ByteOrder.MACOS;\n"
    "  o.layers = false;\n"
    "  o.alphaChannels = withAlpha;\n"
    "  o.embedColorProfile = true;\n"
    "  return o;\n"
    "}\n"
    "function vtrlMaskedSave(doc) {\n"
    "  var dup = doc.duplicate(\"vtrl_temp\");\n"
    "  var mask = dup.channels.getByName(\"Layer Mask\");\n"
    "  dup.activeChannels = [mask];\n"
    "  dup.selection.selectAll();\n"
    "  dup.selection.copy();\n"
    "  dup.flatten();\n"
    "  dup.channels.removeAll();\n"
    "  var alpha = dup.channels.add();\n"
    "  alpha.kind = ChannelType.MASKEDAREA;\n"
    "  var c = new SolidColor();\n"
    "  c.lab.l = 54.12;\n"
    "  c.lab.a = -52;\n"
    "  c.lab.b = -82;\n"
    "  alpha.color = c;\n"
    "  alpha.opacity = 50;\n"
    "  dup.activeChannels = [alpha];\n"
    "  dup.paste();\n"
    "  dup.activeChannels = [dup.channels[0], dup.channels[1], dup.channels[2]];\n"
    "  dup.saveAs(new File(vtrlImageFile), vtrlTiffOptions(true), true, Extension.LOWERCASE);\n"
    "  dup.close(SaveOptions.DONOTSAVECHANGES);\n"
    "  new File(vtrlFlagFile).remove();\n"
    "}\n"
    "function vtrlExport() {\n"
    "  if (app.documents.length == 0)\n"
    "    throw new Error(\"There's no document in Photoshop to load to Vantorel. Please load an image to photoshop "
    "before clicking \\'Image from PS\\'.\");\n"
    "  var doc = app.activeDocument;\n"
    "  var hasSelection = true;\n"
    "  try { doc.selection.bounds; } catch (e) { hasSelection = false; }\n"
    "  if (hasSelection) {\n"
    "    var saved = doc.channels.add();\n"
    "    doc.selection.store(saved);\n"
    "    doc.selection.selectAll();\n"
    "    var temp = doc.artLayers.add();\n"
    "    temp.name = \"tempLayer\";\n"
    "    doc.selection.copy(true);\n"
    "    doc.paste();\n"
    "    doc.selection.load(saved);\n"
    "    vtrlMaskedSave(doc);\n"
    "    doc.activeLayer.remove();\n"
    "    doc.selection.load(saved);\n"
    "    saved.remove();\n"
    "  } else if (doc.activeLayer.layerMaskDensity !== undefined) {\n"
    "    var visible = doc.activeLayer.visible;\n"
    "    doc.activeLayer.visible = true;\n"
    "    vtrlMaskedSave(doc);\n"
    "    doc.activeLayer.visible = visible;\n"
    "  } else {\n"
    "    var dup = doc.duplicate(\"vtrl_temp\");\n"
    "    dup.flatten();\n"
    "    dup.saveAs(new File(vtrlImageFile), vtrlTiffOptions(false), true, Extension.LOWERCASE);\n"
    "    dup.close(SaveOptions.DONOTSAVECHANGES);\n"
    "    new File(vtrlFlagFile).remove();\n"
    "  }\n"
    "}\n"
    "try { vtrlExport(); } catch (e) { alert(e.message); }\n";

// The flag is the same frame saved a second time, so it exists only once
// the image is complete.
const char* const AfterEffectsFrameGrabTemplate =
    "var vtrlImageFile = #filename;\r\n"
    "var vtrlFlagFile = #flagfile;\r\n"
    "app.project.activeItem.saveFrameToPng(app.project.activeItem.time, new File(vtrlImageFile));\r\n"
    "app.project.activeItem.saveFrameToPng(app.project.activeItem.time, new File(vtrlFlagFile));\r\n";

namespace {

std::mutex gSleepMutex;
// Empty means the real sleep; guarded by gSleepMutex.
std::function<void(int)> gSleep;

void BridgeSleep(int ms) {
  // The function is copied under the lock and called after it is released, so a long sleep blocks
  // nobody and the replacement may itself call SetBridgeSleep.
  std::function<void(int)> sleep;
  {
    std::lock_guard lock(gSleepMutex);
    sleep = gSleep;
  }
  if (sleep)
    sleep(ms);
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool Exists(const std::filesystem::path& file) {
  std::error_code ec;
  // symlink_status looks at the link itself, so a dangling link still counts as present. A status
  // that can't be read counts as absent.
  return std::filesystem::exists(std::filesystem::symlink_status(file, ec));
}

// Rounds of 100 ms until Done holds; a condition met only in the last round
// counts as a timeout.
bool WaitRounds(int seconds, const std::function<bool()>& done) {
  // 25 seconds make 250 rounds: a condition met in round 249 succeeds, in round 250 it fails. Zero
  // seconds fail without testing the condition once.
  const int rounds = 10 * seconds;
  for (int round = 1; round <= rounds; ++round) {
    BridgeSleep(100);
    if (done()) return round < rounds;
  }
  return false;
}

bool WriteScript(const std::string& script, std::filesystem::path& file) {
  // The path is handed back even when the write fails, so that callers can name it in their
  // message; it is empty when there is no private folder. Each run replaces the previous script.
  file = BridgeFile("Vantorel.jsx");
  return !file.empty() && WriteFileAtomically(file, std::string_view(script));
}

bool IsFile(const std::string& program) {
  std::error_code ec;
  // Unlike Exists this follows links, so a link to a program passes, while a folder or an
  // unreadable path does not.
  return !program.empty() && std::filesystem::is_regular_file(program, ec);
}

bool StartDetached(const std::string& program, const QStringList& args) {
  // True means only that the process started. The arguments go as a list, so paths with spaces
  // need no quoting.
  return QProcess::startDetached(QString::fromStdString(program), args);
}

void RemoveFile(const std::filesystem::path& file) {
  std::error_code ec;
  // Errors are dropped on purpose: a file that is already gone is the normal case before a run.
  if (!file.empty()) std::filesystem::remove(file, ec);
}

bool LoadHandedImage(const std::filesystem::path& file, TImage64& image, TICCProfileBlob& profile) {
  // The profile is read into a local one first, so the caller's profile stays as it was when
  // loading fails.
  TICCProfileBlob own;
  if (!Exists(file) || !LoadImage64FromFileConvertToProfile(image, file, own, 1.0f)) return false;
  profile = own;
  return true;
}

}  // namespace

namespace {

// The report's line break: a line feed, then a carriage return.
const char* const ReportBreak = "\n\r";

}  // namespace

std::string GetPathsByClassName(const std::string& progId) {
  // No class registry to read: the class has no class id, and the program
  // paths it would name are empty, so neither file exists.
  const std::string classId, path32, path64;
  // With both paths empty the lines read "32bit:   - MISSING!!!" and "64bit:   - MISSING!!!".
  const auto checked = [](const std::string& path) { return IsFile(path) ? path : path + "  - MISSING!!!"; };
  return "--------" + progId + "-------" + ReportBreak + classId + ReportBreak + "32bit: " + checked(path32) +
         ReportBreak + "64bit: " + checked(path64) + ReportBreak;
}

std::string GetExePathByClassID(const std::string&) { return {}; }

void CheckPhotoshopClassID(bool showReport) {
  // Neither the system nor the registry knows a class id for the
  // application object; the version is then an unknown one.
  const std::string fromSystem = "<Class Photoshop.Application not found!>", fromRegistry, progId;
  const auto report = [](const std::string& name) { return GetPathsByClassName(name); };
  const std::string lines[] = {COMNotAvailableText,
                               fromSystem,
                               fromRegistry,
                               "",
                               "ProgID:" + progId,
                               "Unknown photoshop version",
                               report("Photoshop.Application"),
                               "Photoshop.Application.70: " + report("Photoshop.Application.70"),
                               "PS6:" + report("Photoshop.ActionReference.60"),
                               "PS6:" + report("Photoshop.ActionDescriptor.60"),
                               "PS7:" + report("Photoshop.ActionReference.70"),
                               "PS7:" + report("Photoshop.ActionDescriptor.70"),
                               "PS:" + report("Photoshop.ActionReference"),
                               "PS:" + report("Photoshop.ActionDescriptor")};
  // The program the class names would be where the bridge starts it.
  const std::string program = GetExePathByClassID(fromRegistry);
  // Without ShowReport the call has no visible effect; the lines above are built either way.
  if (!showReport) return;
  std::string text;
  for (const std::string& line : lines) text += line + ReportBreak;
  text += "Program: " + (program.empty() ? std::string("not found") : program);
  PlainMessageBox(text);
}

// Gives a path in the private temporary folder without creating the file. On failure it has
// already told the user why, so callers test for an empty path and can return quietly.
std::filesystem::path BridgeFile(const std::string& name) {
  std::string problem;
  const std::filesystem::path folder = PrivateTempFolder(&problem);
  if (folder.empty()) {
    PlainMessageBox("No private temporary folder: " + problem);
    return {};
  }
  return folder / name;
}

// Returns the text with its surrounding quotes, which is why the templates carry their
// placeholders bare. For example C:\a becomes "C:\\a". UTF-8 bytes outside the cases below pass
// through unchanged.
std::string JSStringLiteral(const std::string& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size(); ++i) {
    // Unsigned, because a UTF-8 byte of 0x80 or above could be negative as plain char and would
    // then fall under the control character test below.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\'':
        out += "\\'";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          // The escape takes four characters and a terminator, for example \x1B, so eight bytes
          // are enough.
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02X", c);
          out += hex;
        } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                    static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
          // U+2028 and U+2029 end a line inside older script engines.
          out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
          // Skips the two remaining bytes of the three-byte sequence; the loop's own increment
          // skips the first.
          i += 2;
        } else {
          out += char(c);
        }
    }
  }
  return out + "\"";
}

// Replaces each occurrence of the placeholder, ignoring ASCII case, by the value as a quoted
// literal. The placeholder must not be empty: an empty one matches without advancing and the loop
// would not end.
std::string FillScriptTemplate(const std::string& script, const std::string& placeholder, const std::string& value) {
  const std::string literal = JSStringLiteral(value);
  // Positions found in the upper-cased copy are used on the original script, so both must keep the
  // same length.
  const std::string upperScript = UpperAscii(script), upperKey = UpperAscii(placeholder);
  std::string out;
  size_t from = 0;
  for (size_t at = upperScript.find(upperKey); at != std::string::npos; at = upperScript.find(upperKey, from)) {
    out += script.substr(from, at - from) + literal;
    // Searching resumes behind the placeholder in the original text, so inserted values aren't
    // searched during this call. In "var a = #filename;" the match is at 8, from becomes 17 and
    // the final ";" is added after the loop.
    from = at + placeholder.size();
  }
  return out + script.substr(from);
}

// Photoshop gets the script file as its only argument. True says the program was started, not that
// the script ran; the caller learns that from the flag file.
bool PhotoshopRunJavascript(const std::string& photoshopProgram, const std::string& script) {
  std::filesystem::path file;
  if (!WriteScript(script, file)) {
    PlainMessageBox("Failed to create " + file.string() +
                    "\nPlease check that path exists and you have permissions to write there");
    return false;
  }
  return StartDetached(photoshopProgram, {QString::fromStdString(file.string())});
}

bool AfterEffectsRunJavascript(const std::string& afterEffectsProgram, const std::string& script) {
  std::filesystem::path file;
  if (!WriteScript(script, file)) {
    PlainMessageBox("Error in AfterEffectsRunJavascript: can not create " + file.string());
    return false;
  }
  // Checked after the script is written, so the script file stays behind when the program isn't
  // found.
  if (!IsFile(afterEffectsProgram)) {
    PlainMessageBox("Error: After Effects not found");
    return false;
  }
  // The -s option takes script text rather than a file, so a one-line script loads the real one.
  // The path is escaped as a literal because it stands inside code.
  const std::string evalFile = "$.evalFile(" + JSStringLiteral(file.string()) + ")";
  return StartDetached(afterEffectsProgram, {"-s", QString::fromStdString(evalFile)});
}

bool CreateFlagFile(const std::filesystem::path& fileName) {
  WriteFileAtomically(fileName, std::string_view());
  // The file's presence decides, not the result of the write, so a flag that already exists counts
  // as created.
  return Exists(fileName);
}

bool WaitFileGone(const std::filesystem::path& fileName, int seconds) {
  return WaitRounds(seconds, [&] { return !Exists(fileName); });
}

bool WaitFileExists(const std::filesystem::path& fileName, int seconds) {
  return WaitRounds(seconds, [&] { return Exists(fileName); });
}

// An empty function brings the real sleep back.
void SetBridgeSleep(std::function<void(int milliseconds)> sleep) {
  std::lock_guard lock(gSleepMutex);
  gSleep = std::move(sleep);
}

// The caller must remove an old image first, since only the flag is cleared here. The flag stays
// after a successful grab and is removed at the start of the next one.
bool AfterEffectsGrabFrame(const std::string& afterEffectsProgram, const std::filesystem::path& imageFile) {
  const std::filesystem::path flag = BridgeFile("VantorelFlag.txt");
  if (flag.empty()) return false;
  // A flag left from an earlier run would end the wait in its first round, before the new frame is
  // saved.
  RemoveFile(flag);
  std::string script = FillScriptTemplate(AfterEffectsFrameGrabTemplate, "#filename", imageFile.string());
  script = FillScriptTemplate(script, "#flagfile", flag.string());
  if (!AfterEffectsRunJavascript(afterEffectsProgram, script)) return false;
  return WaitFileExists(flag, 30);
}

bool ImageFromPhotoshop(const std::string& photoshopProgram, bool masked, TImage64& image, TICCProfileBlob& profile) {
  const std::filesystem::path imageFile = BridgeFile("VantorelImage.tif");
  const std::filesystem::path flag = BridgeFile("VantorelFlag.txt");
  if (imageFile.empty() || flag.empty()) return false;
  // Without this, a failed export could pass off the previous run's image as the new one.
  RemoveFile(imageFile);
  // The flag has to exist before Photoshop starts: the wait takes a missing flag as a finished
  // export.
  if (!CreateFlagFile(flag)) {
    PlainMessageBox("Failed to create " + flag.string());
    return false;
  }
  std::string script = FillScriptTemplate(masked ? PhotoshopMaskedExportTemplate : PhotoshopShortExportTemplate,
                                          "#filename", imageFile.string());
  script = FillScriptTemplate(script, "#flagfile", flag.string());
  if (!PhotoshopRunJavascript(photoshopProgram, script)) {
    RemoveFile(flag);
    PlainMessageBox("Failed to load image from Photoshop");
    return false;
  }
  const bool handed = WaitFileGone(flag, 25);
  // After a timeout the script may not have removed the flag, so it is cleared here in both cases.
  RemoveFile(flag);
  // A vanished flag alone proves no image, since the short template also removes it when no
  // document is open; the missing file is then caught by LoadHandedImage.
  if (!handed || !LoadHandedImage(imageFile, image, profile)) {
    PlainMessageBox("Failed to load image from Photoshop");
    return false;
  }
  return true;
}

bool ImageFromAfterEffects(const std::string& afterEffectsProgram, TImage64& image, TICCProfileBlob& profile) {
  const std::filesystem::path imageFile = BridgeFile("VantorelImage.png");
  if (imageFile.empty()) return false;
  RemoveFile(imageFile);
  // The frame is loaded only when the grab succeeded. A start failure has shown its own message by
  // then, so the user sees a second, general one.
  if (!AfterEffectsGrabFrame(afterEffectsProgram, imageFile) || !LoadHandedImage(imageFile, image, profile)) {
    PlainMessageBox("Failed to load image from After Effects");
    return false;
  }
  return true;
}

bool ImageFromMLVProducer(const std::string& mlvProducerProgram, TImage64& image, TICCProfileBlob& profile) {
  if (mlvProducerProgram.empty()) {
    PlainMessageBox("MLVProducer path not found in registry. Please update MLVProducer and run it.");
    return false;
  }
  if (!IsFile(mlvProducerProgram)) {
    PlainMessageBox("MLVProducer not found at " + mlvProducerProgram + ". Please update MLVProducer and run it.");
    return false;
  }
  const std::filesystem::path imageFile = BridgeFile("VantorelImage.tif");
  if (imageFile.empty()) return false;
  RemoveFile(imageFile);
  // No script or flag is used here, and the call's result is not looked at: the run counts as
  // successful when the image file, removed just before, exists again and can be loaded.
  ExecAndWait(mlvProducerProgram, {"-save-still", imageFile.string()});
  if (!LoadHandedImage(imageFile, image, profile)) {
    PlainMessageBox("Failed to load image from MLVProducer");
    return false;
  }
  return true;
}
