// One row for every command of the window's table: where it stands, its
// caption and key, and what reaching it by its key, button or item does to
// the started program holding a work and a reference image.

#include <gtest/gtest.h>
#include <lcms2.h>

#include <QAction>
#include <QClipboard>
#include <QDialog>
#include <QDockWidget>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <functional>
#include <map>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <sstream>
#include <string>
#include <vector>

#include "app/CommandTableTestSupport.h"
#include "app/view/ImageViewFeed.h"
#include "app/commands/FileCommands.h"
#include "app/MainFormTestSupport.h"
#include "app/VantorelSettings.h"
#include "app/commands/CommandTable.h"
#include "app/commands/ExtLutCommands.h"
#include "app/dialogs/VantorelColorMatchDlg.h"
#include "app/dialogs/VantorelLutSaveDialogs.h"
#include "app/dialogs/VantorelPreferencesForm.h"
#include "app/pages/ChartPanel.h"
#include "app/pages/MaskPage.h"
#include "app/commands/MainFormPages.h"
#include "app/view/DisplayColor.h"
#include "colour/LcmsHandles.h"
#include "colour/LibColorSpaces.h"
#include "controls/GlyphSwitch.h"
#include "controls/ImageWithZoom.h"
#include "controls/QelFileDialogs.h"
#include "controls/QelRadioGroup.h"
#include "pipeline/UndoRedoList.h"
#include "platform/PlatformProcess.h"
#include "support/ExifJpeg.h"

using namespace vantorel::test;

namespace {

// What a command is seen to change.
enum class TSeen {
  // Read as the step's index and caption together, so two steps with one caption in a row still
  // read as a change.
  Step,        // the current undo step's caption
  FileDialog,  // a file dialog asked, by its filter
  Dialog,      // a modal form shown, by its title
  Question,    // a confirmation asked
  Window,      // a window shown or hidden, by its class
  Image,       // the work image: size and pixels
  Reference,   // the reference image
  // Read as "1" or "0". A row that expects "0" names an item that starts out checked, since the
  // value must change as well as match.
  Checked,     // the item's check mark
  Page,        // the page in front
  IccMode,     // the monitor profile mode
  Note,        // the popup note
  Message,     // a message box
  Clipboard,   // an image on the clipboard
  Closed,      // the window closed
  // Also the way selection rows are seen: "Select All" and the "Select color" items expect this
  // text to change, so the dots selected on the grids are part of it.
  Preset,      // the preset's parameters
  Profile,     // the work image's profile name
  Background,  // the image view's background colour
  Zoom,        // the image view's scale
  ReferenceZoom,
  Tool,      // the tool (and sub-tool) selected
  Picker,    // the picker's readout format
  Total,     // the Discrete Colors page's "Total" mode
  Url,       // a web page opened
  ExtLut,    // the external LUT's file
  // Takes a path of its own in the test: nothing is pressed or clicked, the item must be off and
  // running the command by name must be refused.
  Disabled,  // its enabled rule keeps it off in this state
  // The one kind of row whose readings before and after must be equal. What is compared is the
  // work image, the preset and the number of messages, so a row of this kind says nothing about
  // windows, notes or check marks.
  Nothing,   // by design no change to the document (see the row)
};

// One expected command, held as pointers to string literals, so copying a row into a vector or a
// test parameter is cheap and the copy stays valid. The fields up to Key describe how the command
// looks; Seen, Expect and Before describe how its effect is brought about and recognised.
struct TRow {
  // The name the command table knows the command by, spelled exactly. It also becomes the test's
  // name with each character other than a letter or digit turned into "_", so two names that
  // differ just in punctuation would collide there.
  const char* Name;
  // Compared in full with where the item stands. A command that has an item but stands in no menu,
  // such as a page key, gives an empty place too, and a command with no item at all must have it
  // empty.
  const char* Place;    // top menu title, pop-up name, or empty (a button or a key)
  // Compared character by character, so the leading spaces of "   Split compare" and the trailing
  // space of "Undo " count. For a command without an item it is the command's own caption that is
  // compared.
  const char* Caption;  // as the item shows it
  // Used in both directions: the item's shortcut must print as this text, and the text is parsed
  // back to make the key press. Two commands may share a key: both "Pin All" items have Ctrl+F,
  // and the C/L one runs PageKey4 first so that its own page is in front.
  const char* Key;      // as QKeySequence writes it; empty when none
  TSeen Seen;
  // Looked for as a substring, because many readings carry more than the row can know: a running
  // number before a caption, a hash after an image size, or six decimals after a scale. "1.0" is
  // found in "1.000000" and "40x20" in "40x20#" with its hash. An empty text is found in every
  // string, which leaves just the demand that the reading changed.
  const char* Expect;  // a part of the changed value; empty: any change
  // Split at commas with no trimming, so a space after a comma would become part of the next name.
  // Steps run from left to right. They are often needed because the command would otherwise set
  // what is already set: "RGB Composite" goes through "Red" first, and D50 through D65.
  const char* Before;  // commands run first (comma-separated); "@..." sets a state up
};

// Turns an image into text that holds its size in clear and its pixels as a hash. A row can ask
// for the size, while a command that keeps the size, such as a flip, still shows as a change
// through the hash.
std::string ImageText(const TImage64& im) {
  size_t h = 0;
  // Both factors are widened before the multiplication, so the pixel count is not computed in a
  // narrower type.
  const size_t n = size_t(im.Width) * size_t(im.Height);
  // Checking Data in the condition lets an image without pixels through: the loop does not run and
  // the hash stays 0.
  for (size_t i = 0; i < n && im.Data; ++i) {
    const TRGBAPixel64& p = im.Data[i];
    // The product is taken before the XOR, so the hash depends on the order of the pixels and not
    // just on which ones occur; a mirrored picture hashes differently. The channels are widened to
    // 64 bits before shifting, because a shift by 48 would not fit an int, and lie 16 bits apart
    // so that values up to 65535 do not overlap.
    h = h * 1000003u ^ (uint64_t(p.R) | uint64_t(p.G) << 16 | uint64_t(p.B) << 32 | uint64_t(p.A) << 48);
  }
  return std::to_string(im.Width) + "x" + std::to_string(im.Height) + "#" + std::to_string(h);
}

// The expected sizes follow from the pictures SetUp loads, a work image of 40x20 and a reference
// of 30x30. Halving gives 20x10, a turn 20x40, the two splits 20x20 and 40x10, and the swap brings
// 30x30 into the work image. The window starts on page index 2: "Next tab" expects 3 and "Prev.
// tab" 1, and this is why PageKey3, which leads to 2, has to leave by PageKey1 first. Changing
// those pictures or the starting page means changing these rows.
const TRow Rows[] = {
    // ---- File ----
    {"Automaticcolorprofile1", "File", "Automatic monitor color profile", "", TSeen::IccMode, "0", "mnuDisableCMS"},
    {"Discardmonitorcolorprofile1", "File", "Discard monitor color profile", "", TSeen::Checked, "1", ""},
    {"Export3DLUTFile1", "File", "Export 3DLUT File...", "Ctrl+E", TSeen::FileDialog, "Cube|*.cube", ""},
    {"FileMonitorCurrentprofileloaded", "File", "Current profile loaded: <none>", "", TSeen::Disabled, "", ""},
    {"ImportimagefromPhotoshop1", "File", "Import image from Photoshop", "Ctrl+I", TSeen::Message,
     "COM automation is not available", ""},
    {"LoadColorProfile1", "File", "Load monitor color profile...", "", TSeen::FileDialog, "*.icc;*.icm", ""},
    {"MenuExit", "File", "Exit", "", TSeen::Closed, "closed", ""},
    {"MenuFile.Copyprocessedimage", "File", "Copy processed image", "Ctrl+C", TSeen::Clipboard, "40x20", ""},
    {"MenuFile.FileInformation", "File", "File Information...", "Ctrl+Alt+I", TSeen::Message, "Image Width: 40", ""},
    {"MenuFile.Import3DLFileexperimental", "File", "Import 3DL File (experimental)", "", TSeen::FileDialog, "",
     "@experimental"},
    {"MenuFile.ImportimagefromPocketlume", "File", "Import image from Pocketlume", "", TSeen::Message, "", ""},
    {"MenuFile.Loadchannelmixersettings", "File", "Load channel mixer settings...", "", TSeen::FileDialog,
     "Photoshop Channel Mixer Preset (*.cha)", ""},
    {"MenuFile.Loadnextimageinfolder", "File", "Load next image in folder", "Alt+Right", TSeen::Note,
     "No next image found in the folder", ""},
    {"MenuFile.Loadnextreferenceimageinfolder", "File", "Load next reference image in folder", "Alt+Shift+Right",
     TSeen::Reference, "24x12", ""},
    {"MenuFile.Loadpreset", "File", "Load preset...", "Ctrl+Alt+O", TSeen::FileDialog,
     "Vantorel Pro presets (*.vrp;*.lux;*.3dl;", ""},
    {"MenuFile.Loadpreviousimageinfolder", "File", "Load previous image in folder", "Alt+Left", TSeen::Image, "24x12",
     ""},
    {"MenuFile.Loadpreviousreferenceimageinfolder", "File", "Load previous reference image in folder", "Alt+Shift+Left",
     TSeen::Note, "No previous image found in the folder", ""},
    {"MenuFile.Loadreferenceimage", "File", "Load reference image", "Ctrl+Shift+R", TSeen::FileDialog,
     "*.jpg;*.jpeg;*.tif;*.tiff;*.png;*.bmp;*.", ""},
    {"MenuFile.Pasteimage", "File", "Paste image", "Ctrl+V", TSeen::Image, "16x8", "@clipboard"},
    {"MenuFile.Pasteimageasreference", "File", "Paste image as reference", "Ctrl+Shift+V", TSeen::Reference, "16x8",
     "@clipboard"},
    {"MenuFile.Savechannelmixersettings", "File", "Save channel mixer settings...", "", TSeen::FileDialog,
     "Photoshop Channel Mixer Preset (*.cha)", ""},
    {"MenuFile.Savepresetas", "File", "Save preset as...", "Ctrl+Alt+S", TSeen::FileDialog, "*.vrp", ""},
    {"MenuFile.SendProcessedImagetoPhotoshopLayer", "File", "Send Processed Image to Photoshop Layer", "Ctrl+Alt+L",
     TSeen::Message, "COM automation is not available", ""},
    {"MenuFileBatchprocessing", "File", "Batch processing...", "Ctrl+B", TSeen::Window, "BatchProcessingForm", ""},
    {"MenuFileDiscardImageProfilesForDisplay", "File", "Discard image profiles for displaying (for video editing)", "",
     TSeen::Checked, "", ""},
    {"MenuFileLoadimage1", "File", "Open image...", "Ctrl+O", TSeen::FileDialog, "All images", ""},
    {"MenuFileNew1", "File", "New preset (Reset all)", "Ctrl+N", TSeen::Step, "Start new preset", ""},
    {"MenuFilePreferences", "File", "Preferences...", "Ctrl+T", TSeen::Dialog, "Preferences", ""},
    {"Photoshopdiagnostics1", "File", "Photoshop diagnostics...", "", TSeen::Disabled, "", ""},
    {"SaveImage1", "File", "Save Image", "Ctrl+S", TSeen::Note, "Processed image is saved to ", ""},
    {"SaveImageas1", "File", "Save Image as...", "Ctrl+Shift+S", TSeen::FileDialog, "TIFF image", ""},
    {"Send3DLUTtoPhotoshop1", "File", "Send 3DLUT to Photoshop", "Ctrl+P", TSeen::Message,
     "COM automation is not available", ""},
    {"SendLUTtoPhotoshopwithcustomname1", "File", "Send 3DLUT to Photoshop with custom name", "Ctrl+Alt+P",
     TSeen::Message, "COM automation is not available", ""},
    // Changes nothing: no upload service stands behind it.
    {"SubmitLUTtoOnlineLUTStorage1", "File", "Upload 3DLUT to Online Cirrovault...", "Ctrl+Shift+E", TSeen::Nothing, "",
     ""},
    {"mnuDisableCMS", "File", "Disable CMS", "", TSeen::Checked, "1", ""},
    // ---- Edit ----
    {"Deselect1", "Edit", "Deselect", "Ctrl+D", TSeen::Preset, "", "SelectAll1"},
    {"Editmastercurve1", "Edit", "Edit Luminance curve", "Alt+1", TSeen::Page, "4", ""},
    {"Editmastercurve2", "Edit", "Edit Master curve", "Alt+2", TSeen::Page, "4", ""},
    {"Editmastercurve3", "Edit", "Edit Red curve", "Alt+3", TSeen::Page, "4", ""},
    {"Editmastercurve4", "Edit", "Edit Green curve", "Alt+4", TSeen::Page, "4", ""},
    {"Editmastercurve5", "Edit", "Edit Blue curve", "Alt+5", TSeen::Page, "4", ""},
    {"MenuEdit.Compile3DLUTandcopyitasexternalLUT", "Edit", "Compile 3DLUT and copy it as external LUT", "",
     TSeen::Step, "Compile 3DLUT to external LUT", ""},
    {"MenuEdit.Compile3DLUTloaditasexternalLUTandreset", "Edit", "Compile 3DLUT, load it as external LUT and reset", "",
     TSeen::Step, "Compile 3DLUT to external LUT", ""},
    {"MenuEdit.SwapcurrentandexternalLUT", "Edit", "Swap current and external LUT", "Ctrl+W", TSeen::Step,
     "Swap current and external LUT", ""},
    {"MenuEdit.Versions.Copyfromotherversion.FromVersion3", "Edit", "From Version 3", "", TSeen::Step,
     "Copy state from the other version", ""},
    {"MenuEdit.Versions.Copyfromotherversion.Fromversion1", "Edit", "From version 1", "", TSeen::Step,
     "Copy state from the other version", ""},
    {"MenuEdit.Versions.Copyfromotherversion.Fromversion2", "Edit", "From version 2", "", TSeen::Step,
     "Copy state from the other version", ""},
    {"MenuEdit.Versions.Version1", "Edit", "Version 1", "Ctrl+Alt+1", TSeen::Checked, "1",
     "MenuEdit.Versions.Version2"},
    {"MenuEdit.Versions.Version2", "Edit", "Version 2", "Ctrl+Alt+2", TSeen::Checked, "1", ""},
    {"MenuEdit.Versions.Version3", "Edit", "Version 3", "Ctrl+Alt+3", TSeen::Checked, "1", ""},
    {"MenuEditAutoMatchcolorgradienttoReference", "Edit", "Match color gradient to reference...", "", TSeen::Message,
     "No source swatches found", ""},
    {"MenuEditAutoMatchcolorstoReference1", "Edit", "Match colors to reference...", "Ctrl+M", TSeen::Dialog,
     "Color Match", ""},
    {"MenuEditCreateColorPaletteFromImage", "Edit", "Create Color Palette From Image", "", TSeen::Window,
     "AnalyzerForm", ""},
    {"MenuEditImportcurvesfromfile", "Edit", "Import curves from file...", "Ctrl+G", TSeen::FileDialog,
     "*.jpg;*.jpeg;*.tif;*.tiff;*.png", ""},
    {"MenuEditInverseSelection", "Edit", "Inverse selection", "Ctrl+Shift+I", TSeen::Preset, "", ""},
    {"MenuEditRedo", "Edit", "Redo ", "Ctrl+Shift+Z", TSeen::Step, "Turn on Channels tab", "PageSwitchKey1,@undo"},
    {"MenuEditUndo", "Edit", "Undo ", "Ctrl+Z", TSeen::Step, "Default preset", "PageSwitchKey1"},
    {"MenuRandomizeCurrentPage", "Edit", "Randomize current tab", "Ctrl+R", TSeen::Step, "Randomize A/B grid", ""},
    {"Randomizecurves1", "Edit", "Randomize curves", "", TSeen::Step, "Randomize curves", ""},
    {"SelectAll1", "Edit", "Select All", "Ctrl+A", TSeen::Preset, "", ""},
    {"Turncurrenttabonoff1", "Edit", "Turn current tab on/off", "Ctrl+\\", TSeen::Step, "Turn on A/B tab", ""},
    // ---- Image ----
    {"CreateAlphaChannelfromMask1", "Image", "Create Alpha Channel from Mask", "", TSeen::Image, "40x20", ""},
    {"EditAssignToProfileCustom1", "Image", "Custom...", "", TSeen::FileDialog, "*.icc;*.icm", ""},
    {"EditConvertToProfileCustom1", "Image", "Custom...", "", TSeen::FileDialog, "*.icc;*.icm", ""},
    {"FillAlphaChannel1", "Image", "Fill Alpha Channel", "", TSeen::Image, "8x6", "@alpha"},
    {"Filltransparentareas1", "Image", "Fill transparent areas with white", "", TSeen::Image, "8x6", "@alpha"},
    {"FlipHorizontal1", "Image", "Flip Horizontal", "", TSeen::Image, "40x20", ""},
    {"FlipVertical1", "Image", "Flip Vertical", "", TSeen::Image, "40x20", ""},
    {"InvertAlphaChannel1", "Image", "Invert Alpha Channel", "", TSeen::Image, "40x20", ""},
    {"MedianFilter1", "Image", "Median Filter", "", TSeen::Image, "8x6", "@alpha"},
    {"MenuEditAssign.ACESLinear", "Image", "ACES Linear", "", TSeen::Profile, "", ""},
    {"MenuEditAssign.ACESccAP1", "Image", "ACEScc AP1", "", TSeen::Profile, "", ""},
    {"MenuEditAssign.ACEScctAP1", "Image", "ACEScct AP1", "", TSeen::Profile, "", ""},
    {"MenuEditAssign.AdobeRGB1998", "Image", "AdobeRGB (1998)", "", TSeen::Profile, "", ""},
    {"MenuEditAssign.DCIP3", "Image", "DCI-P3", "", TSeen::Profile, "", ""},
    {"MenuEditAssign.DisplayP3", "Image", "Display P3", "", TSeen::Profile, "", ""},
    {"MenuEditAssign.MelissaRGB", "Image", "MelissaRGB", "", TSeen::Profile, "", ""},
    {"MenuEditAssign.ProPhotoRGB", "Image", "ProPhoto RGB", "", TSeen::Profile, "", ""},
    {"MenuEditAssign.ProPhotoRGBLinear", "Image", "ProPhoto RGB Linear", "", TSeen::Profile, "", ""},
    {"MenuEditAssign.Rec601SMPTE170M", "Image", "Rec. 601 (SMPTE 170M)", "", TSeen::Profile, "", ""},
    {"MenuEditAssign.Rec709HDTVSMPTE274M", "Image", "Rec. 709 (HDTV) (SMPTE 274M)", "", TSeen::Profile, "", ""},
    {"MenuEditAssign.sRGB", "Image", "sRGB", "", TSeen::Profile, "", ""},
    {"MenuEditAssign.sRGBLinear", "Image", "sRGB Linear", "", TSeen::Profile, "", ""},
    {"MenuEditConvert.ACESLinear", "Image", "ACES Linear", "", TSeen::Image, "40x20", ""},
    {"MenuEditConvert.ACESccAP1", "Image", "ACEScc AP1", "", TSeen::Image, "40x20", ""},
    {"MenuEditConvert.ACEScctAP1", "Image", "ACEScct AP1", "", TSeen::Image, "40x20", ""},
    {"MenuEditConvert.AdobeRGB1998", "Image", "AdobeRGB (1998)", "", TSeen::Image, "40x20", ""},
    {"MenuEditConvert.DCIP3", "Image", "DCI-P3", "", TSeen::Image, "40x20", ""},
    {"MenuEditConvert.DisplayP3", "Image", "Display P3", "", TSeen::Image, "40x20", ""},
    {"MenuEditConvert.MelissaRGB", "Image", "MelissaRGB", "", TSeen::Image, "40x20", ""},
    {"MenuEditConvert.ProPhotoRGB", "Image", "ProPhoto RGB", "", TSeen::Image, "40x20", ""},
    {"MenuEditConvert.ProPhotoRGBLinear", "Image", "ProPhoto RGB Linear", "", TSeen::Image, "40x20", ""},
    {"MenuEditConvert.Rec601SMPTE170M", "Image", "Rec. 601 (SMPTE 170M)", "", TSeen::Image, "40x20", ""},
    {"MenuEditConvert.Rec709HDTVSMPTE274M", "Image", "Rec. 709 (HDTV) (SMPTE 274M)", "", TSeen::Image, "40x20", ""},
    {"MenuEditConvert.sRGB", "Image", "sRGB", "", TSeen::Image, "40x20", ""},
    {"MenuEditConvert.sRGBLinear", "Image", "sRGB Linear", "", TSeen::Image, "40x20", ""},
    {"MenuImage.Cropcenterpartonimageandreference", "Image", "Crop center part on image and reference", "",
     TSeen::Image, "20x10", ""},
    {"MenuImage.Croptoalphachannelselection", "Image", "Crop to alpha channel selection", "Ctrl+Alt+Y", TSeen::Image,
     "4x6", "@alpha"},
    {"MenuImage.Snapshotprocessedimageasreference", "Image", "Snapshot processed image as reference", "",
     TSeen::Reference, "40x20", ""},
    {"MenuImage.Splitimagetoimageandreferencehorizontally", "Image", "Split image to image and reference horizontally",
     "", TSeen::Image, "20x20", ""},
    {"MenuImage.Splitimagetoimageandreferencevertically", "Image", "Split image to image and reference vertically", "",
     TSeen::Image, "40x10", ""},
    {"MenuImage.Swapworkandreferenceimages", "Image", "Swap work and reference images", "Alt+=", TSeen::Image, "30x30",
     ""},
    {"MenuImageExpandAlphaChannelSelection1", "Image", "Expand Alpha Channel Selection", "", TSeen::Image, "8x6",
     "@alpha"},
    {"MenuImageExportimageprofile", "Image", "Export image profile...", "", TSeen::Note,
     "No image profile loaded, can't export.", ""},
    {"MenuImageShrinkAlphaChannelSelection1", "Image", "Contract Alpha Channel Selection", "", TSeen::Image, "8x6",
     "@alpha"},
    {"ProcessimagewithcurrentLUTandresetsettings1", "Image", "Process image with current LUT and reset settings", "",
     TSeen::Step, "Start new preset", ""},
    {"Resizeimageto501", "Image", "Resize image to 50%", "", TSeen::Image, "20x10", ""},
    // ---- View ----
    {"ColorChangeArrow1", "View", "A/B and C/L color change arrow", "", TSeen::Checked, "0", ""},
    {"ColorCheckerpoints1", "View", "Color Chart points", "", TSeen::Checked, "1", ""},
    {"Compare1", "View", "Compare", "C", TSeen::Checked, "1", ""},
    {"Comparevertical1", "View", "   Compare vertical", "V", TSeen::Checked, "1", ""},
    {"Gamutwarning1", "View", "Gamut warning", "Ctrl+Shift+Y", TSeen::Checked, "1", "@proofprofile"},
    {"Loadproofingprofile1", "View", "Load proofing profile...", "", TSeen::FileDialog, "*.icc;*.icm", ""},
    {"MenuImageTurnCCW", "View", "Turn CCW", "Ctrl+[", TSeen::Image, "20x40", ""},
    {"MenuImageUseAlphaChannel", "View", "Use Alpha Channel", "", TSeen::Checked, "0", ""},
    {"MenuImageZoom1", "View", "Zoom in", "Ctrl+=", TSeen::Zoom, "", ""},
    {"MenuImageZoom111", "View", "Zoom 1:1", "Ctrl+1", TSeen::Zoom, "1.0", ""},
    {"MenuImageZoomfull1", "View", "Zoom full", "Ctrl+0", TSeen::Zoom, "", "MenuImageZoom1"},
    {"MenuImageZoomout1", "View", "Zoom out", "Ctrl+-", TSeen::Zoom, "", ""},
    {"MenuLookmanager", "View", "Look manager", "F3", TSeen::Window, "LutManagerForm", ""},
    {"MenuView.3DLUTCurves", "View", "  3DLUT Curves", "", TSeen::Checked, "1", ""},
    {"MenuView.3DLUTStatistics", "View", "  3DLUT Statistics", "", TSeen::Checked, "1", ""},
    {"MenuView.ABandCLcolordistribution", "View", "A/B and C/L color distribution", "", TSeen::Checked, "0", ""},
    {"MenuView.Analyzerwindow", "View", "Analyzer window", "F7", TSeen::Checked, "", ""},
    {"MenuView.Averages", "View", "  Averages", "F11", TSeen::Checked, "0", ""},
    {"MenuView.ColorSwatches", "View", "  Color Swatches", "F12", TSeen::Checked, "1", ""},
    {"MenuView.Colorcircle", "View", "  Color circle", "Alt+F12", TSeen::Checked, "1", ""},
    {"MenuView.Colorsort", "View", "  Color sort", "Alt+F11", TSeen::Checked, "1", ""},
    {"MenuView.GradientAnalyzer", "View", "  Gradient Analyzer", "", TSeen::Checked, "1", ""},
    {"MenuView.Histogram", "View", "  Histogram", "F8", TSeen::Checked, "1", ""},
    {"MenuView.Swatchespoints", "View", "Swatches points", "", TSeen::Checked, "1", ""},
    {"MenuView.Switchpickerformat", "View", "Switch picker format", "M", TSeen::Picker, "", ""},
    // Changes nothing: no histogram window is open to redraw.
    {"MenuView.Updatehistograms", "View", "Update histograms", "F5", TSeen::Nothing, "", ""},
    {"MenuView.Vectorscope", "View", "  Vectorscope", "F10", TSeen::Checked, "1", ""},
    {"MenuView.Waveform", "View", "  Waveform", "F9", TSeen::Checked, "1", ""},
    {"MenuViewBlackPointCompensation", "View", "Black Point Compensation", "", TSeen::Checked, "1", "@proofprofile"},
    {"MenuViewColorPlane", "View", "Color plane", "F6", TSeen::Checked, "0", ""},
    {"MenuViewSeparateimageWindow", "View", "Separate image window", "F4", TSeen::Window, "ImageWindowForm", ""},
    {"MenuViewShowBefore1", "View", "Show Before", "\\", TSeen::Checked, "1", ""},
    {"MenuViewSyncReferenceZoom", "View", "Sync Reference Zoom", "", TSeen::Checked, "1", ""},
    {"ShowReference1", "View", "Show Reference", "=", TSeen::Checked, "1", ""},
    {"ShowResult1", "View", "Show Result", "", TSeen::Checked, "1", "ShowReference1"},
    {"Showclipwarnings1", "View", "Show clip warnings", "J", TSeen::Checked, "1", ""},
    {"Showstartpoints1", "View", "A/B and C/L Show start points", "S", TSeen::Checked, "0", ""},
    {"SingleChannelAlpha", "View", "Alpha channel", "Ctrl+6", TSeen::Checked, "1", ""},
    {"SingleChannelBlacksWhites", "View", "Blacks / Whites", "Ctrl+8", TSeen::Checked, "1", ""},
    {"SingleChannelBlue", "View", "Blue", "Ctrl+5", TSeen::Checked, "1", ""},
    {"SingleChannelCMYKBlack", "View", "CMYK Black", "Ctrl+Shift+9", TSeen::Checked, "1", ""},
    {"SingleChannelFalseColors", "View", "False colors", "Ctrl+9", TSeen::Checked, "1", ""},
    {"SingleChannelGrayscale", "View", "Grayscale", "Ctrl+7", TSeen::Checked, "1", ""},
    {"SingleChannelGreen", "View", "Green", "Ctrl+4", TSeen::Checked, "1", ""},
    {"SingleChannelRGB", "View", "RGB Composite", "Ctrl+2", TSeen::Checked, "1", "SingleChannelRed"},
    {"SingleChannelRed", "View", "Red", "Ctrl+3", TSeen::Checked, "1", ""},
    {"Softproofing1", "View", "Soft proofing", "Ctrl+Y", TSeen::Checked, "0", "@proofprofile"},
    {"Splitcompare1", "View", "   Split compare", "X", TSeen::Checked, "1", ""},
    {"Startpointsonlyforpinnedpoints1", "View", "   Start points only for pinned points", "", TSeen::Checked, "1", ""},
    {"TurnCW1", "View", "Turn CW", "Ctrl+]", TSeen::Image, "20x40", ""},
    {"ViewSwapBeforeAfter1", "View", "   Swap Before/After", "A", TSeen::Checked, "1", ""},
    {"Zoomreferencefull1", "View", "Zoom reference full", "Ctrl+Shift+0", TSeen::ReferenceZoom, "",
     "ShowReference1,Zoomreferenceout1"},
    {"Zoomreferencein1", "View", "Zoom reference in", "Ctrl+Shift+=", TSeen::ReferenceZoom, "",
     "ShowReference1,Zoomreferenceout1"},
    {"Zoomreferenceout1", "View", "Zoom reference out", "Ctrl+Shift+-", TSeen::ReferenceZoom, "", "ShowReference1"},
    // ---- Window ----
    {"MenuWindowHistory", "Window", "History", "Ctrl+H", TSeen::Window, "HistoryForm", ""},
    {"MenuWindowNextPage", "Window", "Next tab", "Ctrl+PgDown", TSeen::Page, "3", ""},
    {"MenuWindowPrevPage", "Window", "Prev. tab", "Ctrl+PgUp", TSeen::Page, "1", ""},
    // Changes nothing: the main window is the only window.
    {"Nextwindow1", "Window", "Next window", "Ctrl+Tab", TSeen::Nothing, "", ""},
    // ---- Help ----
    {"About1", "Help", "About...", "", TSeen::Dialog, "", ""},
    {"Visitsite1", "Help", "Visit site...", "", TSeen::Url, "vantorel.example", ""},
    {"WhatsNew1", "Help", "What's New...", "", TSeen::Dialog, "", ""},
    // ---- Buttons ----
    {"CurvesAutoBlackButton", "", "Auto Black", "", TSeen::Step, "Curves Auto Black", "@dim"},
    {"CurvesAutoWhiteButton", "", "Auto White", "", TSeen::Step, "Curves Auto White", "@dim"},
    {"CurvesGradeGlyphSwitch", "", "Grade", "", TSeen::Step, "RGB curves grade to reference", ""},
    {"CurvesMasterToRGBGlyphSwitch", "", "M->RGB", "", TSeen::Step, "Extract Master curve from RGB curves", ""},
    {"CurvesRGBInvertGlyphSwitch", "", "De-grade", "", TSeen::Step, "", "@dim"},
    {"CurvesSmoothGlyphSwitch", "", "Smooth", "", TSeen::Step, "Smooth Master curve", ""},
    {"CurvesTransposeGlyphSwitch", "", "Invert", "", TSeen::Step, "Master curve Invert", ""},
    {"ExtLUTMenuGlyphSwitch", "", "Ext. LUT menu", "", TSeen::Window, "ExternalLutPopupMenu", ""},
    {"ExtLutNextGlyphSwitch", "", ">", "", TSeen::ExtLut, "b.cube", "@extlut"},
    {"ExtLutPrevGlyphSwitch", "", "<", "", TSeen::ExtLut, "a.cube", "@extlut,ExtLutNextGlyphSwitch"},
    {"ImageFromPhotoshopGlyphSwitch", "", "Image from PS", "", TSeen::Message, "COM automation is not available", ""},
    {"LoadUtilityLutButton", "", "Load LUT...", "", TSeen::FileDialog, "All LUT types (*.3dl;*.cube;*.png;*.tif;", ""},
    {"MakeLightnessCurveGlyphSwitch", "", "Make Luminance curve", "", TSeen::Step, "Make Luminance curve", ""},
    {"ModeTotalRadioButton", "", "Total", "", TSeen::Total, "", ""},
    {"PasteImageGlyphSwitch", "", "Paste", "", TSeen::Image, "16x8", "@clipboard"},
    {"SaveImageButton", "", "Save image", "", TSeen::Note, "work+.jpg", ""},
    // ---- CLPopupMenu ----
    {"CLPopupMenu.Expandselection", "CLPopupMenu", "Expand selection", "", TSeen::Preset, "",
     "CLPopupMenu.Selectallpinneddots"},
    {"CLPopupMenu.PinAll", "CLPopupMenu", "Pin All", "Ctrl+F", TSeen::Step, "Turn Pin All On", "PageKey4"},
    {"CLPopupMenu.Removeoverlappings", "CLPopupMenu", "Remove overlappings", "", TSeen::Step,
     "Remove overlappings on A/B grid", ""},
    {"CLPopupMenu.ResetGrid1", "CLPopupMenu", "Reset Grid 1", "", TSeen::Step, "Reset C/L grid 1", ""},
    {"CLPopupMenu.ResetGrid1Chroma", "CLPopupMenu", "Reset Grid 1 Chroma", "", TSeen::Step, "Reset C/L grid 1 chroma",
     ""},
    {"CLPopupMenu.ResetGrid1Depthchanges", "CLPopupMenu", "Reset Grid 1 Depth changes", "", TSeen::Step,
     "Reset C/L grid 1 depth changes", ""},
    {"CLPopupMenu.ResetGrid1Luma", "CLPopupMenu", "Reset Grid 1 Luma", "", TSeen::Step, "Reset C/L grid 1 luma", ""},
    {"CLPopupMenu.ResetGrid2", "CLPopupMenu", "Reset Grid 2", "", TSeen::Step, "Reset C/L grid 2", ""},
    {"CLPopupMenu.ResetGrid2Chroma", "CLPopupMenu", "Reset Grid 2 Chroma", "", TSeen::Step, "Reset C/L grid 2 chroma",
     ""},
    {"CLPopupMenu.ResetGrid2Depthchanges", "CLPopupMenu", "Reset Grid 2 Depth changes", "", TSeen::Step,
     "Reset C/L grid 2 depth changes", ""},
    {"CLPopupMenu.ResetGrid2Luma", "CLPopupMenu", "Reset Grid 2 Luma", "", TSeen::Step, "Reset C/L grid 2 luma", ""},
    {"CLPopupMenu.ResetLumachanges", "CLPopupMenu", "Reset Luma changes", "", TSeen::Step, "Reset C/L luminance", ""},
    {"CLPopupMenu.Resetall", "CLPopupMenu", "Reset all", "", TSeen::Step, "Reset C/L grids", ""},
    {"CLPopupMenu.SaveCLgridpresettofile", "CLPopupMenu", "Save C/L grid preset to file...", "", TSeen::FileDialog,
     "Vantorel XML Preset (*.lux)", ""},
    {"CLPopupMenu.Selectallmoveddots", "CLPopupMenu", "Select all moved dots", "", TSeen::Preset, "",
     "TransformPopupMenu.RandomizeABgrid"},
    {"CLPopupMenu.Selectallpinneddots", "CLPopupMenu", "Select all pinned dots", "", TSeen::Preset, "", ""},
    {"CLPopupMenu.Smoothtensions", "CLPopupMenu", "Smooth tensions", "", TSeen::Step, "C/L grid smooth tensions", ""},
    // ---- ChannelMixerPopupMenu ----
    {"Autooffset1", "ChannelMixerPopupMenu", "Auto offset", "", TSeen::Step, "Channel Mixer Auto Offset", ""},
    {"ChannelMixerPopupMenu.Invertmatrix", "ChannelMixerPopupMenu", "Invert matrix", "", TSeen::Step,
     "Invert channel mixer matrix", ""},
    {"ChannelMixerPopupMenu.Randomizematrix", "ChannelMixerPopupMenu", "Randomize matrix", "", TSeen::Step,
     "Randomize Channel Mixer", ""},
    {"ChannelMixerPopupMenu.Resetchannelmixerwhitebalance", "ChannelMixerPopupMenu",
     "Reset channel mixer white balance", "", TSeen::Step, "Reset channel mixer white balance", ""},
    {"ChannelMixerPopupMenu.Resetexposure", "ChannelMixerPopupMenu", "Reset exposure", "", TSeen::Step,
     "Reset channel mixer exposure", ""},
    {"Createcolorspacetransformmatrix1", "ChannelMixerPopupMenu", "Create color space transform matrix...", "",
     TSeen::Dialog, "Create color matrix", ""},
    {"Resetall1", "ChannelMixerPopupMenu", "Reset all", "", TSeen::Step, "Channel mixer reset", ""},
    // ---- Curves2DPopupMenu ----
    {"Curves2DPopupMenu.ResetAll", "Curves2DPopupMenu", "Reset All", "", TSeen::Step, "",
     "PageKey6,MenuRandomizeCurrentPage"},
    {"Curves2DPopupMenu.SaveTabpresettofile", "Curves2DPopupMenu", "Save Tab preset to file...", "", TSeen::FileDialog,
     "Vantorel XML Preset (*.lux)", ""},
    // ---- CurvesPopupMenu ----
    {"CurvesPopupMenu.ApplySaturationcurvetoABgrid", "CurvesPopupMenu", "Apply Saturation curve to A/B grid", "",
     TSeen::Step, "Apply Saturation curve to A/B grid", ""},
    {"CurvesPopupMenu.EqualizeLuminancecurve", "CurvesPopupMenu", "Equalize Luminance curve", "", TSeen::Step,
     "Equalize Luminance curve", ""},
    {"CurvesPopupMenu.ExtractSaturationcurvefromABgrid", "CurvesPopupMenu", "Extract Saturation curve from A/B grid",
     "", TSeen::Step, "Extract Saturation curve from A/B grid", ""},
    {"CurvesPopupMenu.Loadsinglecurve", "CurvesPopupMenu", "Load single curve...", "", TSeen::FileDialog, "*.acv", ""},
    {"CurvesPopupMenu.Removeluminanceshelfareas", "CurvesPopupMenu", "Remove luminance shelf areas", "", TSeen::Step,
     "Remove Luminance curve shelf areas", ""},
    {"CurvesPopupMenu.Resetall", "CurvesPopupMenu", "Reset all", "", TSeen::Step, "Model Curves Reset", ""},
    {"CurvesPopupMenu.Savesinglecurve", "CurvesPopupMenu", "Save single curve...", "", TSeen::FileDialog,
     "Adobe Photoshop Curve (*.acv)", ""},
    {"CurvesPopupMenu.SwapLuminanceMastercurves", "CurvesPopupMenu", "Swap Luminance / Master curves", "", TSeen::Step,
     "Swap Master and Luminance curves", ""},
    // ---- ExternalLutPopupMenu ----
    {"ExternalLutPopupMenu.ConvertLUTColorProfile.sRGBtoAdobeRGB", "ExternalLutPopupMenu", "sRGB to AdobeRGB", "",
     TSeen::Preset, "", "@extlut"},
    {"ExternalLutPopupMenu.ConvertLUTColorProfile.sRGBtoMelissaRGB", "ExternalLutPopupMenu", "sRGB to MelissaRGB", "",
     TSeen::Preset, "", "@extlut"},
    {"ExternalLutPopupMenu.ConvertLUTColorProfile.sRGBtoProPhoto", "ExternalLutPopupMenu", "sRGB to ProPhoto", "",
     TSeen::Preset, "", "@extlut"},
    {"ExternalLutPopupMenu.DeleteExternalLUTPreset", "ExternalLutPopupMenu", "Delete External LUT Preset", "",
     TSeen::Disabled, "", ""},
    {"ExternalLutPopupMenu.ExtractRGBCurvesfromExtLUT", "ExternalLutPopupMenu", "Extract RGB Curves from Ext. LUT", "",
     TSeen::Message, "Can't extract RGB curves from 3DLUT because it's empty.", ""},
    {"ExternalLutPopupMenu.ExtractchannelmixerfromExtLUT", "ExternalLutPopupMenu",
     "Extract channel mixer from Ext. LUT", "", TSeen::Message,
     "Can not extract channel mixer matrix: External LUT is empty.", ""},
    // Changes nothing: a .cube file holds no preset.
    {"ExternalLutPopupMenu.LoadExtLUTPresetDiscardingcurrentpresettools", "ExternalLutPopupMenu",
     "Load Ext.LUT Preset (Discarding current preset tools)", "", TSeen::Nothing, "", "@extlut"},
    {"ExternalLutPopupMenu.ProcessExtLUTbyitselfDoubleeffect", "ExternalLutPopupMenu",
     "Process Ext. LUT by itself (Double effect)", "", TSeen::Preset, "", "@extlut"},
    {"ExternalLutPopupMenu.ResetExternalLUT", "ExternalLutPopupMenu", "Reset External LUT", "", TSeen::Step,
     "Reset External LUT", ""},
    {"ExternalLutPopupMenu.SelectnextExtLUT", "ExternalLutPopupMenu", "Select next Ext. LUT", "]", TSeen::ExtLut,
     "b.cube", "@extlut"},
    {"ExternalLutPopupMenu.SelectpreviousExtLUT", "ExternalLutPopupMenu", "Select previous Ext. LUT", "[",
     TSeen::ExtLut, "a.cube", "@extlut,ExtLutNextGlyphSwitch"},
    {"ExternalLutPopupMenu.SmoothExtLUT", "ExternalLutPopupMenu", "Smooth Ext. LUT...", "Ctrl+Shift+M", TSeen::Message,
     "You can not smooth External LUT because it is empty.", ""},
    {"ExtractABgridfromExtLUT1", "ExternalLutPopupMenu", "Extract A/B grid from Ext. LUT", "", TSeen::Step, "",
     "@experimental,@extlut"},
    {"ExtractRGBCurvesABgridfromExtLUT1", "ExternalLutPopupMenu", "Extract RGB Curves + A/B grid from Ext. LUT", "",
     TSeen::Message, "", "@experimental"},
    {"LUTStatistics1", "ExternalLutPopupMenu", "Show LUT Statistics...", "", TSeen::Message, "LUT Name: ExternalLUT",
     ""},
    // ---- ImagePopupMenu ----
    {"ImagePopupMenu.SingleChannelAlpha", "ImagePopupMenu", "Alpha channel", "", TSeen::Checked, "1", ""},
    {"ImagePopupMenu.SingleChannelBlacksWhites", "ImagePopupMenu", "Blacks / Whites", "", TSeen::Checked, "1", ""},
    {"ImagePopupMenu.SingleChannelBlue", "ImagePopupMenu", "Blue", "", TSeen::Checked, "1", ""},
    {"ImagePopupMenu.SingleChannelCMYKBlack", "ImagePopupMenu", "CMYK Black", "", TSeen::Checked, "1", ""},
    {"ImagePopupMenu.SingleChannelFalseColors", "ImagePopupMenu", "False colors", "", TSeen::Checked, "1", ""},
    {"ImagePopupMenu.SingleChannelGrayscale", "ImagePopupMenu", "Grayscale", "", TSeen::Checked, "1", ""},
    {"ImagePopupMenu.SingleChannelGreen", "ImagePopupMenu", "Green", "", TSeen::Checked, "1", ""},
    {"ImagePopupMenu.SingleChannelRGB", "ImagePopupMenu", "RGB Composite", "", TSeen::Checked, "1",
     "ImagePopupMenu.SingleChannelRed"},
    {"ImagePopupMenu.SingleChannelRed", "ImagePopupMenu", "Red", "", TSeen::Checked, "1", ""},
    {"ImagePopupMenuBlack", "ImagePopupMenu", "Black", "", TSeen::Background, "", "White1"},
    {"N20grey1", "ImagePopupMenu", "20% grey", "", TSeen::Background, "", ""},
    {"N40grey1", "ImagePopupMenu", "40% grey", "", TSeen::Background, "", ""},
    {"N50grey1", "ImagePopupMenu", "50% grey", "", TSeen::Background, "", ""},
    {"N60grey1", "ImagePopupMenu", "60% grey", "", TSeen::Background, "", ""},
    {"N80grey1", "ImagePopupMenu", "80% grey", "", TSeen::Background, "", ""},
    {"White1", "ImagePopupMenu", "White", "", TSeen::Background, "", ""},
    // ---- Keys ----
    {"ExternalLUTSwitchKey", "", "Ext. LUT on/off", "Shift+8", TSeen::Step, "Switch Ext. LUT On", ""},
    {"MasterSwitchKey", "", "Master on/off", "Shift+9", TSeen::Step, "Switch Master", ""},
    {"PageKey1", "", "Page 1", "1", TSeen::Page, "0", ""},
    {"PageKey2", "", "Page 2", "2", TSeen::Page, "1", ""},
    {"PageKey3", "", "Page 3", "3", TSeen::Page, "2", "PageKey1"},
    {"PageKey4", "", "Page 4", "4", TSeen::Page, "3", ""},
    {"PageKey5", "", "Page 5", "5", TSeen::Page, "4", ""},
    {"PageKey6", "", "Page 6", "6", TSeen::Page, "5", ""},
    {"PageKey7", "", "Page 7", "7", TSeen::Page, "6", ""},
    {"PageSwitchKey1", "", "Page switch 1", "Shift+1", TSeen::Step, "Turn on Channels tab", ""},
    {"PageSwitchKey2", "", "Page switch 2", "Shift+2", TSeen::Step, "Turn on Volume tab", ""},
    {"PageSwitchKey3", "", "Page switch 3", "Shift+3", TSeen::Step, "Turn on A/B tab", ""},
    {"PageSwitchKey4", "", "Page switch 4", "Shift+4", TSeen::Step, "Turn on C/L tab", ""},
    {"PageSwitchKey5", "", "Page switch 5", "Shift+5", TSeen::Step, "Turn on Curves tab", ""},
    {"PageSwitchKey6", "", "Page switch 6", "Shift+6", TSeen::Step, "Turn on 2DCurves tab", ""},
    {"PageSwitchKey7", "", "Page switch 7", "Shift+7", TSeen::Step, "Turn on Mask tab", ""},
    {"ToolKeyE", "", "Tool 3", "E", TSeen::Tool, "", ""},
    {"ToolKeyEShift", "", "Next sub-tool of tool 3", "Shift+E", TSeen::Tool, "", "ToolKeyE"},
    {"ToolKeyI", "", "Tool 8", "I", TSeen::Tool, "", ""},
    {"ToolKeyQ", "", "Tool 1", "Q", TSeen::Tool, "", "ToolKeyW"},
    {"ToolKeyR", "", "Tool 4", "R", TSeen::Tool, "", ""},
    {"ToolKeyT", "", "Tool 5", "T", TSeen::Tool, "", ""},
    {"ToolKeyU", "", "Tool 7", "U", TSeen::Tool, "", ""},
    {"ToolKeyUShift", "", "Next sub-tool of tool 7", "Shift+U", TSeen::Tool, "6", ""},
    {"ToolKeyW", "", "Tool 2", "W", TSeen::Tool, "", ""},
    {"ToolKeyY", "", "Tool 6", "Y", TSeen::Tool, "", ""},
    {"ToolKeyYShift", "", "Next sub-tool of tool 6", "Shift+Y", TSeen::Tool, "", "ToolKeyY"},
    // ---- MRGBCurvesPopupMenu ----
    {"MRGBCurvesPopupMenu.Loadcurves", "MRGBCurvesPopupMenu", "Load curves...", "", TSeen::FileDialog,
     "All Curves Formats(*.acv;*.lrtemplate;*.", ""},
    {"MRGBCurvesPopupMenu.Savecurves", "MRGBCurvesPopupMenu", "Save curves...", "", TSeen::FileDialog,
     "Photoshop Curves (*.acv)", ""},
    {"MakeRGBcurvesmonotonous1", "MRGBCurvesPopupMenu", "Make RGB curves monotonous", "", TSeen::Step,
     "Make RGB curves monotonous", ""},
    {"RemoveMastercurveshelfareas1", "MRGBCurvesPopupMenu", "Remove Master curve shelf areas", "", TSeen::Step,
     "Remove Master curve shelf areas", ""},
    {"RemoveRGBcurvesshelfareas1", "MRGBCurvesPopupMenu", "Remove RGB curves shelf areas", "", TSeen::Step,
     "Remove RGB curves shelf areas", ""},
    {"RemoveRGBnonmonotonicdots1", "MRGBCurvesPopupMenu", "Remove RGB non-monotonic dots", "", TSeen::Step,
     "Remove non-monotonic points in RGB curves", ""},
    {"ResetallMasterRGBcurves1", "MRGBCurvesPopupMenu", "Reset all Master & RGB curves", "", TSeen::Step,
     "Curves Reset", ""},
    // ---- MaskMenu ----
    {"MaskMenu.ResetMask", "MaskMenu", "Reset Mask", "", TSeen::Step, "Reset Mask", ""},
    {"MaskMenu.SaveTabpresettofile", "MaskMenu", "Save Tab preset to file...", "", TSeen::FileDialog,
     "Vantorel XML Preset (*.lux)", ""},
    {"MenuEdit.Create3DHSLMaskfromAlphaSelection", "MaskMenu", "Create 3DHSL Mask from Alpha Selection", "",
     TSeen::Step, "Create 3DHSL Mask from Alpha Selection", ""},
    {"MenuView.Showmaskpreview", "MaskMenu", "Show mask preview", "", TSeen::Step, "Toggle Mask Preview", ""},
    // ---- TessellonPopupMenu ----
    {"TessellonPopupMenu.Addcolorstoswatches", "TessellonPopupMenu", "Add colors to swatches", "", TSeen::Window, "",
     ""},
    {"TessellonPopupMenu.ApplyBlackWhitecompensationtoimage", "TessellonPopupMenu",
     "Apply Black/White compensation to image", "", TSeen::Disabled, "", ""},
    {"TessellonPopupMenu.Autopreserveexposure", "TessellonPopupMenu", "Auto preserve exposure", "", TSeen::Checked, "1",
     ""},
    {"TessellonPopupMenu.MarkpatcheswithbigDeltaE", "TessellonPopupMenu", "Mark patches with big Delta E", "",
     TSeen::Checked, "1", ""},
    {"TessellonPopupMenu.Referenceexposureshift000", "TessellonPopupMenu", "Reference exposure shift: 0.00 ...", "",
     TSeen::Dialog, "Enter color chart exposure shift", ""},
    {"TessellonPopupMenu.Sampleblacks", "TessellonPopupMenu", "Sample blacks", "", TSeen::Disabled, "", ""},
    {"TessellonPopupMenu.Samplewhites", "TessellonPopupMenu", "Sample whites", "", TSeen::Disabled, "", ""},
    {"TessellonPopupMenu.Showpatchestags", "TessellonPopupMenu", "Show patches tags", "", TSeen::Checked, "1", ""},
    {"TessellonPopupMenu.Whitepoint.D50", "TessellonPopupMenu", "D50", "", TSeen::Checked, "1",
     "TessellonPopupMenu.Whitepoint.D65"},
    {"TessellonPopupMenu.Whitepoint.D60", "TessellonPopupMenu", "D60", "", TSeen::Checked, "1", ""},
    {"TessellonPopupMenu.Whitepoint.D65", "TessellonPopupMenu", "D65", "", TSeen::Checked, "1", ""},
    // ---- TransformPopupMenu ----
    {"EqualizeAB1", "TransformPopupMenu", "Equalize A/B", "", TSeen::Step, "A/B equalize", ""},
    {"EqualizeHue1", "TransformPopupMenu", "Equalize Hue", "", TSeen::Step, "A/B Hues Equalize", ""},
    {"MatchABtoreference1", "TransformPopupMenu", "Match A/B to Reference", "", TSeen::Step, "A/B equalize", ""},
    {"TransformPopupMenu.Expandselection", "TransformPopupMenu", "Expand selection", "", TSeen::Preset, "",
     "TransformPopupMenu.Selectcolor.Red"},
    {"TransformPopupMenu.LoadABgridpreset", "TransformPopupMenu", "Load A/B grid preset...", "", TSeen::FileDialog,
     "*.lux", ""},
    {"TransformPopupMenu.PinAll", "TransformPopupMenu", "Pin All", "Ctrl+F", TSeen::Step, "Turn Pin All On", ""},
    {"TransformPopupMenu.PinAllSelectedPoints", "TransformPopupMenu", "Pin All Selected Points", "Ctrl+Alt+F",
     TSeen::Step, "Pin all selected dots", ""},
    {"TransformPopupMenu.RandomizeABgrid", "TransformPopupMenu", "Randomize A/B grid", "", TSeen::Step,
     "Randomize A/B grid", ""},
    {"TransformPopupMenu.Removeoverlappings", "TransformPopupMenu", "Remove overlappings", "", TSeen::Step,
     "Remove overlappings on A/B grid", ""},
    {"TransformPopupMenu.ResetLumachanges", "TransformPopupMenu", "Reset Luma changes", "", TSeen::Step,
     "Reset Luma changes on AB grid", ""},
    {"TransformPopupMenu.Resetall", "TransformPopupMenu", "Reset all", "", TSeen::Step, "Reset grid", ""},
    {"TransformPopupMenu.Restoreselection", "TransformPopupMenu", "Restore selection", "", TSeen::Message,
     "Can not restore selection", ""},
    {"TransformPopupMenu.SaveABgridpresettofile", "TransformPopupMenu", "Save A/B grid preset to file...", "",
     TSeen::FileDialog, "Vantorel XML Preset (*.lux)", ""},
    // Changes nothing: kept for "Restore selection" only.
    {"TransformPopupMenu.Saveselection", "TransformPopupMenu", "Save selection", "", TSeen::Nothing, "", ""},
    {"TransformPopupMenu.SelectAllMovedPoints", "TransformPopupMenu", "Select All Moved Points", "Ctrl+Alt+A",
     TSeen::Preset, "", "TransformPopupMenu.RandomizeABgrid"},
    {"TransformPopupMenu.SelectAllPinnedPoints", "TransformPopupMenu", "Select All Pinned Points", "Ctrl+Shift+A",
     TSeen::Preset, "", ""},
    {"TransformPopupMenu.Selectcolor.Aqua", "TransformPopupMenu", "Aqua", "", TSeen::Preset, "", ""},
    {"TransformPopupMenu.Selectcolor.Blue", "TransformPopupMenu", "Blue", "", TSeen::Preset, "", ""},
    {"TransformPopupMenu.Selectcolor.Cold", "TransformPopupMenu", "Cold", "", TSeen::Preset, "", ""},
    {"TransformPopupMenu.Selectcolor.Green", "TransformPopupMenu", "Green", "", TSeen::Preset, "", ""},
    {"TransformPopupMenu.Selectcolor.Highsaturation", "TransformPopupMenu", "High saturation", "", TSeen::Preset, "",
     ""},
    {"TransformPopupMenu.Selectcolor.Magenta", "TransformPopupMenu", "Magenta", "", TSeen::Preset, "", ""},
    {"TransformPopupMenu.Selectcolor.Midsaturation", "TransformPopupMenu", "Mid saturation", "", TSeen::Preset, "", ""},
    {"TransformPopupMenu.Selectcolor.Neutrals", "TransformPopupMenu", "Neutrals", "", TSeen::Preset, "", ""},
    // Changes nothing: nothing orange in the picture.
    {"TransformPopupMenu.Selectcolor.Orange", "TransformPopupMenu", "Orange", "", TSeen::Nothing, "", ""},
    {"TransformPopupMenu.Selectcolor.Purple", "TransformPopupMenu", "Purple", "", TSeen::Preset, "", ""},
    {"TransformPopupMenu.Selectcolor.Red", "TransformPopupMenu", "Red", "", TSeen::Preset, "", ""},
    {"TransformPopupMenu.Selectcolor.Warm", "TransformPopupMenu", "Warm", "", TSeen::Preset, "", ""},
    {"TransformPopupMenu.Selectcolor.Yellow", "TransformPopupMenu", "Yellow", "", TSeen::Preset, "", ""},
    {"TransformPopupMenu.Smoothtensions", "TransformPopupMenu", "Smooth tensions", "", TSeen::Step,
     "A/B grid smooth tensions", ""},
    // ---- VolumePopupMenu ----
    {"VolumePopupMenu.MakeLuminancecurve", "VolumePopupMenu", "Make Luminance curve", "", TSeen::Step,
     "Make Luminance curve", ""},
    {"VolumePopupMenu.Resetvolume", "VolumePopupMenu", "Reset volume", "", TSeen::Step, "Volume Reset", ""},
    {"VolumePopupMenu.SaveTabpresettofile", "VolumePopupMenu", "Save Tab preset to file...", "", TSeen::FileDialog,
     "Vantorel XML Preset (*.lux)", ""},
};

// Starts the program with a work and a reference image and puts recorders in place of whatever
// would wait for a user. A test built on it calls Prepare for the row's steps, takes a reading
// with Seen, presses or clicks, and reads again. The recorders write into the fixture's lists, and
// Seen reads those lists together with the live form.
class CommandRowFixture : public MainFormTest {
protected:
  // The recorders go in before the form is started, so a dialog shown during the start is recorded
  // as well and cannot hold up the test. The picture files are written before they are loaded, and
  // the third one is in the folder before a row looks for a neighbour.
  void SetUp() override {
    MainFormTest::SetUp();
    // A copy of the settings taken before the program starts, so TearDown can put back whatever
    // the start and the row change.
    savedSettings = MainSettings();
    // Each setter hands back the routine it replaces, and that is kept for TearDown. The colour
    // match and preferences forms have runners of their own, so replacing this one alone would not
    // catch them; the three lead to the same Shown.
    previousRunner = SetModalRunner([this](QDialog& d) { return Shown(d); });
    previousMatch = SetColorMatchDialogRunner([this](TVantorelColorMatchDlg& d) { return Shown(d); });
    previousPreferences = SetPreferencesDialogRunner([this](TVantorelPreferencesForm& d) { return Shown(d); });
    // A prompt for text is recorded among the dialog titles, so the row for the exposure shift can
    // be seen as TSeen::Dialog. Unlike the forms it gets an answer, "0.5", and the command goes on
    // with it.
    previousInput = SetChartInputProc([this](const std::string& caption, const std::string&, const std::string&) {
      dialogTitles.push_back(caption);
      return std::optional<std::string>("0.5");
    });
    // Only the filter is kept, since that is what the rows recognise a file dialog by. The answer
    // goes back with nothing filled in, so no file name is supplied to the command.
    previousDialog = SetFileDialogRoutine([this](const TFileDialogRequest& r) {
      fileDialogs.push_back(r.Filter);
      return TFileDialogAnswer{};
    });
    // Opening a web page is the desktop's business: a recorder takes the address.
    const std::filesystem::path launcher = dir / "open.sh";
    // Missing until a page is opened, and its mere presence is what the test waits for.
    opened = dir / "opened.txt";
    // The script writes the address to a temporary name and then renames it. The test polls for
    // the final name and reads the file at once, so writing there directly could let it read an
    // empty or half-written address. The address is quoted and printed with '%s', which keeps
    // spaces and percent signs as they are.
    WriteFileBytes(launcher, "#!/bin/sh\nprintf '%s' \"$1\" > \"" + opened.string() + ".tmp\"\nmv \"" +
                                 opened.string() + ".tmp\" \"" + opened.string() + "\"\n");
    ::chmod(launcher.c_str(), 0700);
    SetAssociatedProgramLauncher(launcher.string());
    // The clipboard belongs to the application and outlives a single test. An image left by an
    // earlier "Copy processed image" would have the same 40x20 size and hide the change the row
    // looks for.
    QGuiApplication::clipboard()->clear();
    // The names set the order of the folder: reference.jpg, second.jpg, work.jpg. From the work
    // image there is no next picture and the previous one is 24x12; from the reference the next
    // one is 24x12 and there is no previous one. The four "in folder" rows rest on this, so
    // another picture in this folder or a renamed one would alter them.
    const std::filesystem::path work = dir / "work.jpg";
    const std::filesystem::path reference = dir / "reference.jpg";
    WriteFileBytes(work, QuadrantJpeg(40, 20, 1));
    WriteFileBytes(reference, QuadrantJpeg(30, 30, 1));
    // Between the two in the folder's order.
    WriteFileBytes(dir / "second.jpg", QuadrantJpeg(24, 12, 1));
    form = StartedForm();
    // Borrowed from the form, which has to stay alive as long as the table is used.
    table = Parts(*form).CommandTable();
    // A fatal failure in SetUp makes GoogleTest skip the test body but still call TearDown, so
    // TearDown has to cope with a fixture that is only partly built.
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(Parts(*form).FileOpening()->LoadPicture(work.string(), true, true, false));
    ASSERT_TRUE(Parts(*form).FileOpening()->LoadReferencePicture(reference.string()));
    // Both loads are settled here, so that a test's first reading is not taken while they are
    // still under way.
    SettleThreads(*form);
  }
  // The form is closed and destroyed while the recorders are still in place, because closing may
  // itself show something and the recorders point into this fixture. Next the routines go back in
  // the reverse order of their setting, and then the settings, once no form is left that could
  // write to them. The base class comes last.
  void TearDown() override {
    SetAssociatedProgramLauncher("");
    // There is no form when SetUp stopped before making one.
    if (form) CloseAndWait(*form);
    form.reset();
    SetFileDialogRoutine(previousDialog);
    SetChartInputProc(previousInput);
    SetPreferencesDialogRunner(previousPreferences);
    SetColorMatchDialogRunner(previousMatch);
    SetModalRunner(previousRunner);
    // Rows that load a proofing profile or switch a display mode leave the
    // program's settings as they found them.
    MainSettings() = savedSettings;
    // The display colour is program-wide state beside the settings, and holds the image profile
    // name that the "Assign" rows read. It is reset after the settings are back, so it does not
    // carry one row's profile into the next.
    ResetDisplayColor();
    MainFormTest::TearDown();
  }
  // Stands in for running a dialog: it notes the title and reports a cancel without showing the
  // dialog or entering its event loop. What a command does after its dialog is accepted is
  // therefore not reached by these rows.
  int Shown(QDialog& d) {
    dialogTitles.push_back(d.windowTitle().toStdString());
    return int(QDialog::Rejected);
  }

  // Reduces one aspect of the program to text, so one pair of comparisons serves for the different
  // kinds of effect. It changes nothing itself and is called twice per row, before and after the
  // command. A new TSeen value needs a case here, or it falls through to the empty string and its
  // rows report that nothing changed.
  std::string Seen(TSeen seen, const std::string& name) {
    TVantorelMainForm& f = *form;
    // Null for a command that is just a button; the check mark case allows for that.
    QAction* item = table->Item(name);
    switch (seen) {
      case TSeen::Step: {
        // A missing or empty undo list reads as an empty string. Otherwise the index goes before
        // the caption: smoothing a curve twice would read, say, "3:Smooth Master curve" and then
        // "4:Smooth Master curve". Undo shows as well, since it moves CurrentIndex back and the
        // caption with it.
        const TUndoRedoList* list = f.Doc.ActiveUndoList;
        return list && list->Count() > 0 ? std::to_string(list->CurrentIndex) + ":" + list->Caption(list->CurrentIndex)
                                         : std::string();
      }
      case TSeen::FileDialog:
        // The count goes before the last filter so that a second dialog with the same filter still
        // differs from the first. With none asked the reading is "0:", and after one it is, for
        // example, "1:*.icc;*.icm". Dialog titles, questions and messages are read in the same
        // way.
        return std::to_string(fileDialogs.size()) + ":" + (fileDialogs.empty() ? "" : fileDialogs.back());
      case TSeen::Dialog:
        return std::to_string(dialogTitles.size()) + ":" + (dialogTitles.empty() ? "" : dialogTitles.back());
      case TSeen::Question:
        return std::to_string(questions.size()) + ":" + (questions.empty() ? "" : questions.back());
      case TSeen::Window: {
        // A set, because Qt lists its top-level widgets in no promised order. Sorted entries read
        // the same before and after when nothing was opened or closed.
        std::set<std::string> shown;
        // The main window is left out and hidden windows are skipped, so opening, closing and
        // hiding each alter the text. An entry joins the object name and the type's name, and the
        // row may match either. Pop-up menus are top-level widgets too, which is how the "Ext. LUT
        // menu" button is seen.
        for (QWidget* w : QApplication::topLevelWidgets())
          if (w->isVisible() && w != form.get()) shown.insert(w->objectName().toStdString() + "/" + typeid(*w).name());
        // The tool windows in their docks, in the window or taken out of it.
        for (QDockWidget* d : f.findChildren<QDockWidget*>(QString(), Qt::FindDirectChildrenOnly))
          if (QWidget* w = d->widget(); w && d->isVisible() && w->isVisible())
            shown.insert(w->objectName().toStdString() + "/" + typeid(*w).name());
        // The whole list is returned rather than the newest window, so the row's class name is
        // searched for among all that are shown, and a window that disappears also counts as a
        // change.
        std::string out;
        for (const std::string& s : shown) out += s + ";";
        return out;
      }
      case TSeen::Image:
        return ImageText(f.Doc.SourceImage.Image64);
      case TSeen::Reference:
        return ImageText(*Parts(f).ReferenceImage());
      case TSeen::Checked:
        return item && item->isChecked() ? "1" : "0";
      case TSeen::Page:
        return std::to_string(Parts(f).Navigation()->PageIndex());
      case TSeen::IccMode:
        return std::to_string(MainSettings().ICCMode);
      case TSeen::Note:
        return LastNote(f);
      case TSeen::Message:
        return std::to_string(sink->Texts().size()) + ":" + (sink->Texts().empty() ? "" : sink->Texts().back());
      case TSeen::Clipboard: {
        // An empty clipboard gives a null image and an empty reading, so a copied picture shows as
        // a step from "" to "40x20".
        const QImage im = QGuiApplication::clipboard()->image();
        return im.isNull() ? "" : std::to_string(im.width()) + "x" + std::to_string(im.height());
      }
      case TSeen::Closed:
        // Closing the window leaves the object in place, since the fixture owns it, so it can
        // still be asked whether it is visible.
        return f.isVisible() ? "open" : "closed";
      case TSeen::Preset:
        return f.Doc.PresetSnapshot(true);
      case TSeen::Profile:
        return DisplayColor().ImageProfileName;
      case TSeen::Background:
        return std::to_string(Parts(f).ViewFeed()->ImageView()->BackgroundColor());
      case TSeen::Zoom:
        // std::to_string writes six decimals, so a scale of 1 reads "1.000000". A change smaller
        // than that would not be seen.
        return std::to_string(Parts(f).ViewFeed()->ImageView()->MainView.Scale);
      case TSeen::ReferenceZoom:
        return std::to_string(Parts(f).ViewFeed()->ImageView()->ReferenceView.Scale);
      case TSeen::Tool:
        // The index takes sub-tools into account, so the Shift keys that step through the
        // sub-tools of one tool change the reading too.
        return std::to_string(Parts(f).EditorTools().ToolQelRadioGroup->ItemIndexWithSubtools());
      case TSeen::Picker:
        return std::to_string(Parts(f).ToolState().PickerMode);
      case TSeen::Total:
        return Parts(f).MasterControls().ModeTotalRadioButton->State() ? "1" : "0";
      case TSeen::Url:
        // A page not opened yet reads as an empty string instead of failing on the missing file.
        return std::filesystem::exists(opened) ? ReadFileBytes(opened) : std::string();
      case TSeen::ExtLut:
        return Parts(f).ExternalLut()->FileName;
      case TSeen::Disabled:
      case TSeen::Nothing:
        // Three parts side by side, so that a change in one of them is enough to break the
        // equality. The message count catches a command that should stay silent but reports
        // something.
        return ImageText(f.Doc.SourceImage.Image64) + "|" + f.Doc.PresetSnapshot(true) + "|" +
               std::to_string(sink->Texts().size());
    }
    return {};
  }

  // A state the row needs first.
  void Prepare(const std::string& step) {
    // Replaces the loaded picture by a small one of 8x6, which is why the rows using this step
    // expect 8x6, or 4x6 after cropping to the selection, and not sizes derived from 40x20.
    if (step == "@alpha") {
      MakeWorkImage(*form, 8, 6);
    } else if (step == "@dim") {
      // A dull photo: the automatic levels have room to move.
      QImage dull(32, 16, QImage::Format_RGB32);
      // With x up to 31 and y up to 15, red runs from 60 to 153, green from 70 to 145 and blue
      // from 90 to 182. No channel comes near 0 or 255, so Auto Black and Auto White both have
      // something to stretch.
      for (int y = 0; y < dull.height(); ++y)
        for (int x = 0; x < dull.width(); ++x) dull.setPixel(x, y, qRgb(60 + x * 3, 70 + y * 5, 90 + (x + y) * 2));
      // PNG is lossless, so the levels chosen above reach the program unchanged.
      const std::filesystem::path photo = dir / "dull.png";
      ASSERT_TRUE(dull.save(QString::fromStdString(photo.string())));
      ASSERT_TRUE(Parts(*form).FileOpening()->LoadPicture(photo.string(), true, true, false));
    } else if (step == "@extlut") {
      // Two LUTs in one folder, the first loaded as the external LUT.
      const std::filesystem::path folder = dir / "luts";
      std::filesystem::create_directories(folder);
      for (const char* name : {"a.cube", "b.cube"}) {
        // A size of 2 needs 2 x 2 x 2 = 8 lines, with red changing fastest as the .cube format
        // asks, hence the innermost loop over r. The first line is "0.100000 0.000000 0" and the
        // second "0.900000 0.000000 0". Red is squeezed to 0.1..0.9 and green to 0..0.7, so the
        // LUT is not neutral and the rows that convert it or apply it twice have an effect to
        // show.
        std::string text = "LUT_3D_SIZE 2\n";
        for (int b = 0; b < 2; ++b)
          for (int g = 0; g < 2; ++g)
            for (int r = 0; r < 2; ++r)
              text += std::to_string(r * 0.8 + 0.1) + " " + std::to_string(g * 0.7) + " " + std::to_string(b) + "\n";
        // Both files get the same contents. The next and previous commands are recognised by the
        // file name alone, so the contents need not differ.
        WriteFileBytes(folder / name, text);
      }
      // Starting on a.cube makes b.cube the next one. The rows for the previous LUT therefore step
      // forward first and then expect a.cube.
      ASSERT_TRUE(Parts(*form).ExternalLut()->LoadExternalLUT((folder / "a.cube").string()));
    } else if (step == "@clipboard") {
      // 16x8 is the size of none of the pictures in the folder, so finding it after a paste shows
      // that the image came from the clipboard.
      QImage im(16, 8, QImage::Format_RGB32);
      im.fill(Qt::darkCyan);
      QGuiApplication::clipboard()->setImage(im);
    } else if (step == "@proofprofile") {
      // A proofing profile loaded as its menu item would.
      TProfileHolder adobe(CreateAdobeRGBProfile());
      const std::filesystem::path file = dir / "proof.icc";
      // The profile goes through a file because the loading routine takes a path.
      ASSERT_TRUE(cmsSaveProfileToFile(adobe.get(), file.string().c_str()));
      ASSERT_TRUE(Parts(*form).ColourManagement()->LoadProofingProfile(file.string()));
      // The routine is called directly and not through the menu command, so the items that depend
      // on a proofing profile are refreshed by hand. "Soft proofing" expects "0" after this step,
      // so it is already checked at this point and the row turns it off.
      form->UpdateProofingItems();
    } else if (step == "@experimental") {
      // Ctrl+Shift+Q twice.
      Press(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Q));
      Press(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Q));
    } else if (step == "@undo") {
      // Makes something to redo: the Redo row switches a tab on, takes that back here, and then
      // expects "Turn on Channels tab" to return.
      table->Run("MenuEditUndo");
    } else {
      // Any other step is a command name, run directly without a key or click. The run must be
      // accepted, so a misspelled or disabled step is reported by its name. An ASSERT here leaves
      // this helper and marks the test as failed; it does not end the calling test by itself.
      ASSERT_TRUE(table->Run(step)) << step;
    }
    // Settling after each step lets the next one, or the reading that follows, start from the
    // finished state.
    SettleThreads(*form);
  }

  // The key as the user's keyboard sends it to the window ("Ctrl+Shift+9"
  // arrives as Ctrl+Shift+"(").
  void Press(const QKeySequence& key) {
    // Only the first chord is sent, so a key of several chords would not be pressed in full. The
    // keys in the table have one chord each.
    PressOnWindow(*form, key[0]);
    SettleThreads(*form);
  }

  // Owned here and released in TearDown, before the recorders are taken out.
  std::unique_ptr<TVantorelMainForm> form;
  TCommandTable* table = nullptr;
  TModalRunner previousRunner;
  TColorMatchDialogRunner previousMatch;
  TPreferencesDialogRunner previousPreferences;
  TFileDialogRoutine previousDialog;
  TChartInputProc previousInput;
  TMainSettings savedSettings;
  // Filters in the order the dialogs were asked for. The list grows through the whole test, so its
  // size serves as the running number in the reading.
  std::vector<std::string> fileDialogs;
  // Titles of the modal forms and captions of the text prompt, in one list and in order of
  // appearance.
  std::vector<std::string> dialogTitles;
  std::filesystem::path opened;
};

// The parameter is added here and not in the fixture, so the same fixture can also serve tests
// with another parameter type or with none.
class CommandRowTest : public CommandRowFixture, public ::testing::WithParamInterface<TRow> {};

// GoogleTest finds this through the type's own namespace and prints the row's name in a failure.
// Without it the row would be dumped as raw bytes.
void PrintTo(const TRow& row, std::ostream* os) { *os << row.Name; }

// GoogleTest accepts only letters, digits and underscores in these names, so
// "MenuView.3DLUTCurves" becomes "MenuView_3DLUTCurves".
std::string RowName(const ::testing::TestParamInfo<TRow>& info) {
  std::string out;
  // The cast is needed because std::isalnum is undefined for negative values, which a plain char
  // may hold.
  for (const char* c = info.param.Name; *c; ++c) out += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return out;
}

}  // namespace

// Runs in three stages: the command's place, caption and key are compared, the row's steps bring
// the program into the needed state, and the command is set off between two readings. The first
// stage uses EXPECT where it can, so a wrong caption does not keep the effect from being checked.
TEST_P(CommandRowTest, StandsWhereItBelongsAndHasItsEffect) {
  const TRow& row = GetParam();
  const TCommand* command = table->Find(row.Name);
  ASSERT_NE(command, nullptr) << row.Name;
  // Null means that the command has no menu item or key action and is reached by a button.
  QAction* item = table->Item(row.Name);
  const std::vector<TGlyphSwitch*> buttons = table->Buttons(row.Name);
  if (item) {
    EXPECT_EQ(PlaceOf(*form, item), row.Place);
    EXPECT_EQ(item->text().toStdString(), row.Caption);
    EXPECT_EQ(item->shortcut().toString().toStdString(), row.Key);
  } else {
    EXPECT_STREQ(row.Place, "");
    EXPECT_EQ(command->Caption, row.Caption);
    // Needed further down as well: without an item, the first button is the only way left to set
    // the command off.
    ASSERT_FALSE(buttons.empty()) << row.Name << " is neither an item nor a button";
  }
  // An empty list of steps gives no pass through the loop, so the program stays as SetUp left it.
  std::stringstream before(row.Before ? row.Before : "");
  for (std::string step; std::getline(before, step, ',');) Prepare(step);

  // Read after the steps, so that their own effects are not taken for the command's.
  const std::string was = Seen(row.Seen, row.Name);
  if (row.Seen == TSeen::Disabled) {
    // The enabled rules are brought up to date with the prepared state first; otherwise the check
    // could meet an older answer.
    table->UpdateEnabled();
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->isEnabled());
    // Being greyed out in the menu is not enough: a direct run must be refused too, and the next
    // check shows that it left the image, the preset and the message count alone.
    EXPECT_FALSE(table->Run(row.Name));
    EXPECT_EQ(Seen(row.Seen, row.Name), was);
    return;
  }
  // By its key where it has one, else by its button, else by its item.
  const std::string key = row.Key;
  // The key is preferred because it tests the longest way, from the window's key handling to the
  // command. A command with both a key and a menu item is therefore not triggered through its item
  // here.
  if (!key.empty()) {
    Press(QKeySequence(QString::fromStdString(key)));
  } else if (!buttons.empty()) {
    // An unassigned handler is reported here, rather than as a click that changes nothing.
    ASSERT_TRUE(buttons.front()->OnClick);
    buttons.front()->Click();
  } else {
    // QAction::trigger does nothing on a disabled item. Updating the rules and checking them first
    // tells a command that is off from one that ran without effect.
    table->UpdateEnabled();
    ASSERT_TRUE(item->isEnabled()) << row.Name;
    item->trigger();
  }
  SettleThreads(*form);
  // The launcher runs apart from the program: wait a while for it.
  for (int i = 0; row.Seen == TSeen::Url && i < 500 && !std::filesystem::exists(opened); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // For a web page this comes after at most 500 waits of 10 ms, about 5 seconds. If no address has
  // arrived by then the reading is still empty, and the comparison below fails.
  const std::string now = Seen(row.Seen, row.Name);
  if (row.Seen == TSeen::Nothing) {
    EXPECT_EQ(now, was);
    return;
  }
  // Two separate demands: the reading must differ from the one before, and must hold the expected
  // text. The second alone would pass for a state that was already there, the first alone for a
  // wrong effect.
  EXPECT_NE(now, was) << row.Name << " changed nothing";
  EXPECT_NE(now.find(row.Expect), std::string::npos) << now;
}

// Makes one test per row, so a single command can be picked by its name in a test filter, for
// example the one ending in "/About1".
INSTANTIATE_TEST_SUITE_P(Commands, CommandRowTest, ::testing::ValuesIn(Rows), RowName);

// ---- every key as each keyboard layout prints it ----

namespace {

// Where a layout makes two of the table's keys one key, its user presses
// another key for one of them, as README says: the key, and what that
// layout's user presses instead (the modifier keys held, and the key by the
// symbol it types; a symbol on a shifted level brings its Shift).
struct TOtherKey {
  // Compared with the layout names the test loops over. The US layout has no entry, so its keys go
  // the general way.
  const char* Layout;
  const char* Key;  // as QKeySequence writes it
  // Joined with whatever the symbol itself needs on that layout, so Shift for a shifted symbol
  // need not be listed here.
  unsigned Held;
  const char* Keysym;
};

// Searched before the general rule, and the first match wins. For German "Ctrl+=" the "plus" key
// is looked up and pressed with Ctrl, and Zoom in must still run. A key that clashes on a newly
// tested layout needs its entry here, otherwise the general rule presses the key that belongs to
// the other command.
const TOtherKey OtherKeys[] = {
    // German: "=" is Shift with the 0 key, which is Zoom reference full's
    // key; "+" has a key of its own.
    {"de", "Ctrl+=", HeldCtrl, "plus"},
    {"de", "Ctrl+Shift+=", HeldCtrl | HeldShift, "plus"},
    // French: "-" is the 6 key alone, whose 6 needs Shift; the numeric pad
    // has a "-" of its own.
    {"fr", "Ctrl+6", HeldCtrl, "6"},
    {"fr", "Ctrl+Shift+-", HeldCtrl | HeldShift, "KP_Subtract"},
};

// One physical key press: the key's number on the keyboard and the modifier keys held down with
// it. It holds no symbol, because what the key types depends on the layout.
struct THandPress {
  uint32_t Code;
  unsigned Held;
};

// What a user of the keyboard's layout presses for Key: the key that
// carries its symbol, with the key's modifier keys and the Shift or AltGr
// the symbol needs; a digit by the key that carries it, and where the layout
// types the digit with Shift, with Shift too unless that is another key of
// the table.
std::vector<THandPress> HandPresses(const TTestKeyboard& keyboard, const std::string& layout, const QKeySequence& key,
                                    const std::set<int>& tableKeys) {
  const QKeyCombination combination = key[0];
  const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
  // Ctrl, Shift and Alt are carried over from Qt's flags to the keyboard's own; other modifiers in
  // a key would be dropped.
  const unsigned held = (modifiers.testFlag(Qt::ControlModifier) ? HeldCtrl : HeldNone) |
                        (modifiers.testFlag(Qt::ShiftModifier) ? HeldShift : HeldNone) |
                        (modifiers.testFlag(Qt::AltModifier) ? HeldAlt : HeldNone);
  // The texts are compared as QKeySequence values, not as strings, so the spelling in the table
  // need not match the caller's letter for letter.
  for (const TOtherKey& other : OtherKeys)
    if (layout == other.Layout && key == QKeySequence(other.Key)) {
      // A symbol the layout lacks gives an empty list, and the test reports that the layout has no
      // key for it.
      const auto place = keyboard.KeyTyping(KeysymNamed(other.Keysym));
      if (!place) return {};
      return {{place->Code, other.Held | place->Held}};
    }
  // Gives the key that types the symbol and the modifiers this takes. On a German keyboard "[" is
  // typed with AltGr, so "Ctrl+[" becomes Ctrl and AltGr with that key.
  const auto place = keyboard.KeyTyping(KeysymOfQtKey(combination.key()));
  if (!place) return {};
  // For anything but a digit, the modifiers of the command and those of the symbol are simply
  // joined.
  if (combination.key() < Qt::Key_0 || combination.key() > Qt::Key_9) return {{place->Code, held | place->Held}};
  // A digit is pressed first by its key with just the command's own modifiers, even where the
  // layout would need Shift to type it. On a French keyboard the page key "1" is thus the
  // unshifted key that carries the 1.
  std::vector<THandPress> presses{{place->Code, held}};
  const QKeyCombination shifted(modifiers | Qt::ShiftModifier, combination.key());
  // The press with Shift is added where a user would take the digit as typed with Shift. French
  // "Ctrl+1" gives two presses, with and without Shift. For the page key "1" the shifted form is
  // left out, because Shift+1 is the key of "Page switch 1", and likewise for "Ctrl+0", whose
  // shifted form zooms the reference.
  if ((place->Held & HeldShift) && !(held & HeldShift) && !tableKeys.count(shifted.toCombined()))
    presses.push_back({place->Code, held | HeldShift});
  return presses;
}

// Used for failure messages and for test names. The order is fixed whatever the order of the
// flags, and no modifiers give an empty string.
std::string HeldText(unsigned held) {
  std::string out;
  for (const auto& [flag, name] : {std::pair{HeldCtrl, "Ctrl+"}, std::pair{HeldShift, "Shift+"},
                                   std::pair{HeldAlt, "Alt+"}, std::pair{HeldAltGr, "AltGr+"}})
    if (held & flag) out += name;
  return out;
}

// The rows with a key that runs a command.
std::vector<TRow> KeyedRows() {
  // Disabled rows are left out because the test expects a command to run. The rows are copied,
  // which is fine as their texts are literals.
  std::vector<TRow> rows;
  for (const TRow& row : Rows)
    if (*row.Key && row.Seen != TSeen::Disabled) rows.push_back(row);
  return rows;
}

// Takes its rows and its started program from CommandRowTest but has its own test body. It needs
// the state made several times in one test, not once.
class KeyboardLayoutRowTest : public CommandRowTest {
protected:
  // The state the row needs, made again where its command went off.
  void Ready(const TRow& row) {
    std::stringstream before(row.Before ? row.Before : "");
    for (std::string step; std::getline(before, step, ',');) Prepare(step);
  }
};

}  // namespace

// Every key of the table from the keys a user of a US, a German and a
// French keyboard presses: key numbers in, as the window system hands them
// to Qt, the command out.
TEST_P(KeyboardLayoutRowTest, RunsFromTheKeysEachLayoutPrints) {
  const TRow& row = GetParam();
  QAction* item = table->Item(row.Name);
  // The test listens to the item's triggered signal, so a command with a key must have an item.
  ASSERT_NE(item, nullptr) << row.Name;
  std::set<int> tableKeys;
  // Collects the keys of all commands, including further keys beside the one the row shows.
  // HandPresses needs the whole set to tell whether a digit with Shift already means something
  // else.
  for (const std::string& name : table->Names())
    for (const QKeySequence& k : table->Find(name)->Keys) tableKeys.insert(k[0].toCombined());
  std::vector<std::string> ran;
  // Context of the connections below. It is declared after the list the handlers write to, so it
  // is destroyed first and takes the connections with it; nothing can write to the list once that
  // is gone, even while the form closes.
  QObject recorder;
  for (const std::string& name : table->Names())
    QObject::connect(table->Item(name), &QAction::triggered, &recorder, [&ran, name] { ran.push_back(name); });
  // Done once before the first layout. The later presses go on in the same program, so this test
  // checks which command ran and leaves its effect to the test above.
  Ready(row);
  const QKeySequence key(QString::fromStdString(row.Key));
  for (const char* layout : {"us", "de", "fr"}) {
    const TTestKeyboard keyboard(layout);
    ASSERT_TRUE(keyboard.Valid()) << "no keyboard data for " << layout;
    // A named object, so that it lasts through the presses of this layout and ends with the loop's
    // pass.
    const ScopedKeyboardLayout typing(layout);
    const std::vector<THandPress> presses = HandPresses(keyboard, layout, key, tableKeys);
    ASSERT_FALSE(presses.empty()) << layout << " has no key for " << row.Key;
    for (const THandPress& press : presses) {
      // A modal window the last key opened is closed, as its user closes it
      // before going on; a command its own run turned off (Redo, once
      // redone) is made ready.
      if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
      // The rules are refreshed before the item is asked, since the last press may have changed
      // what they depend on.
      table->UpdateEnabled();
      if (!item->isEnabled()) Ready(row);
      // Cleared after the preparation, so that what the steps set off is not counted as the work
      // of the key.
      ran.clear();
      PressOnWindow(*form, keyboard.Press(press.Code, press.Held));
      SettleThreads(*form);
      const std::string pressed =
          std::string(layout) + ": " + HeldText(press.Held) + "key " + std::to_string(press.Code);
      // Fatal, because the next check reads the first entry of the list.
      ASSERT_FALSE(ran.empty()) << pressed << " ran nothing for " << row.Key;
      // The first command to run must be the row's own. For a key that two commands share, such as
      // Ctrl+F, this shows that the page in front decided between them.
      EXPECT_EQ(ran.front(), row.Name) << pressed << " for " << row.Key;
    }
  }
}

// Makes one test per row with a key, and each goes through the three layouts.
INSTANTIATE_TEST_SUITE_P(Keys, KeyboardLayoutRowTest, ::testing::ValuesIn(KeyedRows()), RowName);

namespace {

// A key of a keyboard with a second layout whose letters are not Latin,
// pressed while that layout is in use, and the row whose effect it has.
struct TSecondLayoutPress {
  // The layouts in their order on the keyboard, separated by commas: the first is the one printed
  // on the keys, the second the one in use when the key is pressed.
  const char* Layouts;
  // A symbol the first layout types without a modifier; the test checks this before pressing.
  const char* Key;  // the key pressed, by what the first layout types on it alone
  // What is held during the press. It is given apart from the key, so one key can stand for
  // several commands, as "minus" does with and without Shift.
  unsigned Held;
  // The name of a row in the table at the top, from which the test takes the steps to run first
  // and the effect to expect.
  const char* Row;
};

const TSecondLayoutPress SecondLayoutPresses[] = {
    // The German "-" key types "." in the Russian layout, and "," with
    // Shift: it goes by the German "-".
    {"de,ru", "minus", HeldCtrl, "MenuImageZoomout1"},
    {"de,ru", "minus", HeldCtrl | HeldShift, "Zoomreferenceout1"},
    // The tool keys alone and with Shift type Russian letters; Ctrl with a
    // letter and the "+" key (a Russian letter too) Qt names by the German
    // symbol.
    {"de,ru", "e", HeldNone, "ToolKeyE"},
    {"de,ru", "e", HeldShift, "ToolKeyEShift"},
    {"de,ru", "z", HeldCtrl, "MenuEditUndo"},
    {"de,ru", "plus", HeldCtrl, "MenuImageZoom1"},
    // A symbol of the Russian layout that names a key of the window keeps
    // it: the German ß key types "-" there.
    {"de,ru", "ssharp", HeldCtrl, "MenuImageZoomout1"},
    // Beside a US layout.
    {"us,ru", "i", HeldNone, "ToolKeyI"},
    {"us,ru", "y", HeldShift, "ToolKeyYShift"},
    // Hebrew and Georgian type Latin capitals with Shift, and their own
    // letters (or "'" on the W key) alone: the tool keys alone go by the
    // US letters.
    {"us,il", "w", HeldNone, "ToolKeyW"},
    {"us,il", "e", HeldNone, "ToolKeyE"},
    {"us,il", "r", HeldNone, "ToolKeyR"},
    {"us,il", "t", HeldNone, "ToolKeyT"},
    {"us,il", "y", HeldNone, "ToolKeyY"},
    {"us,ge", "w", HeldNone, "ToolKeyW"},
};

// Uses the same fixture with a press as its parameter, so the state, the readings and the
// recorders work as they do for the table's rows.
class SecondLayoutKeyTest : public CommandRowFixture, public ::testing::WithParamInterface<TSecondLayoutPress> {};

void PrintTo(const TSecondLayoutPress& press, std::ostream* os) {
  *os << press.Layouts << ": " << HeldText(press.Held) << press.Key;
}

std::string PressName(const ::testing::TestParamInfo<TSecondLayoutPress>& info) {
  // The modifiers are part of the name, which keeps apart presses of the same key. "minus" with
  // Ctrl and Shift under "de,ru" becomes "de_ru_Ctrl_Shift_minus".
  std::string out = std::string(info.param.Layouts) + "_" + HeldText(info.param.Held) + info.param.Key;
  for (char& c : out)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return out;
}

}  // namespace

// The keys a German or US keyboard prints, pressed with the keyboard's
// Russian, Hebrew or Georgian layout in use (key numbers in, as the window
// system hands them to Qt): the row's command has its effect, and no other
// command runs.
TEST_P(SecondLayoutKeyTest, RunsFromTheKeyTheFirstLayoutPrints) {
  const TSecondLayoutPress& press = GetParam();
  const TRow* row = nullptr;
  // The row is found by its name and the test stops if there is none, so a renamed command cannot
  // leave a press without its check.
  for (const TRow& r : Rows)
    if (std::string(r.Name) == press.Row) row = &r;
  ASSERT_NE(row, nullptr) << press.Row;
  const TTestKeyboard keyboard(press.Layouts);
  ASSERT_TRUE(keyboard.Valid()) << "no keyboard data for " << press.Layouts;
  const ScopedKeyboardLayout typing(press.Layouts);
  const auto place = keyboard.KeyTyping(KeysymNamed(press.Key));
  // The key must type its symbol without modifiers in the first layout. Otherwise the modifiers
  // listed for the press would not be the full description of what is held.
  ASSERT_TRUE(place && place->Held == HeldNone) << press.Key;
  std::stringstream before(row->Before ? row->Before : "");
  // Some of the presses need this: the Shift tool keys step through sub-tools, so their rows
  // choose the tool first.
  for (std::string step; std::getline(before, step, ',');) Prepare(step);
  std::vector<std::string> ran;
  QObject recorder;
  for (const std::string& name : table->Names())
    QObject::connect(table->Item(name), &QAction::triggered, &recorder, [&ran, name] { ran.push_back(name); });
  const std::string was = Seen(row->Seen, row->Name);
  // The last argument picks the layout by its position, counted from 0, so 1 is the Russian,
  // Hebrew or Georgian one.
  const TTypedKey typed = keyboard.Press(place->Code, press.Held, 1);
  // Makes sure the case tests something. If both layouts gave the same symbol for this press, the
  // command would run without the first layout being consulted.
  ASSERT_NE(typed.Keysym, keyboard.Press(place->Code, press.Held, 0).Keysym) << "the layouts type alike";
  PressOnWindow(*form, typed);
  SettleThreads(*form);
  const std::string now = Seen(row->Seen, row->Name);
  EXPECT_NE(now, was) << HeldText(press.Held) << "key " << place->Code << " changed nothing";
  EXPECT_NE(now.find(row->Expect), std::string::npos) << now;
  // The effect above already shows that the right command worked. This catches a second one set
  // off by the same press, for instance by the symbol of the layout in use.
  for (const std::string& name : ran) EXPECT_EQ(name, row->Name);
}

INSTANTIATE_TEST_SUITE_P(Keys, SecondLayoutKeyTest, ::testing::ValuesIn(SecondLayoutPresses), PressName);

// What the Russian layout types into an edit box is text: the US "/" key
// types "." there and the E key "у", and neither goes on as the US symbol
// to show the mask preview or choose a tool.
TEST_F(CommandRowFixture, AnEditBoxTakesWhatASecondLayoutTypes) {
  const TTestKeyboard keyboard("us,ru");
  ASSERT_TRUE(keyboard.Valid()) << "no keyboard data for us,ru";
  const ScopedKeyboardLayout typing("us,ru");
  // The state the E key would alter if it reached the window as a tool key.
  TQelRadioGroup* tools = Parts(*form).EditorTools().ToolQelRadioGroup;
  // Kept as found, since the check at the end is that the preview did not change, whichever way it
  // started.
  const bool preview = Parts(*form).MaskEditor()->ShowMaskPreview1->isChecked();
  // Sets a known tool, so the last check has a definite index to compare with.
  tools->SetItemIndex(3);
  // Placed inside the window, so that the presses reach it by the window's normal way, and owned
  // by its Qt parent, so it is not deleted here.
  auto* edit = new QLineEdit(Parts(*form).ImagePanel());
  // A child added to a window that is already visible stays hidden until it is shown, and a hidden
  // widget does not take the focus.
  edit->show();
  edit->setFocus();
  // Without the focus the keys would go to the window, and the test would measure something else.
  ASSERT_EQ(QApplication::focusWidget(), edit);
  QString typed;
  for (const char* key : {"slash", "e", "1"}) {
    const auto place = keyboard.KeyTyping(KeysymNamed(key));
    ASSERT_TRUE(place) << key;
    const TTypedKey press = keyboard.Press(place->Code, HeldNone, 1);
    // Gathers what the keyboard itself says the presses type, to be compared with what arrives in
    // the box. The "1" types the same in both layouts and is also the key of "Page 1", so its
    // arrival as text shows that the box goes before the page keys.
    typed += press.Text;
    PressOnWindow(*form, press);
  }
  // ".", the Cyrillic u, "1".
  ASSERT_EQ(typed, QString::fromUtf8("\x2e\xd1\x83\x31")) << "the keys typed in the US layout";
  // Equality covers both directions: no character was lost to a command, and none was put in its
  // US form.
  EXPECT_EQ(edit->text(), typed);
  EXPECT_EQ(Parts(*form).MaskEditor()->ShowMaskPreview1->isChecked(), preview);
  EXPECT_EQ(tools->ItemIndex(), 3);
}

// The table above holds every command of the window, and no command twice.
TEST_F(MainFormTest, EveryCommandHasARow) {
  // Needs just the running program and its table, so it uses the plain fixture without pictures or
  // recorders.
  auto form = StartedForm();
  std::set<std::string> rows;
  // insert reports whether the name was new, so a repeated row is found while the set is being
  // filled.
  for (const TRow& row : Rows) EXPECT_TRUE(rows.insert(row.Name).second) << row.Name << " twice";
  // Checks one direction here and the other below. A new command without a row fails in this loop,
  // and a row left behind by a removed or renamed command in the next one.
  for (const std::string& name : Parts(*form).CommandTable()->Names())
    EXPECT_TRUE(rows.count(name)) << name << " has no row";
  for (const std::string& name : rows)
    EXPECT_NE(Parts(*form).CommandTable()->Find(name), nullptr) << name << " is no command";
  // The form is local, so it is closed here before it is destroyed at the end of the test; no
  // TearDown does it.
  CloseAndWait(*form);
}
