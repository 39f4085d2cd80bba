// The chart finder is tested as the program uses it: loaded at run time by
// file name, getChartPoints looked up by name, called on BGRA pixels.

#include "chartfinder/Tessellon.h"

#include <FreeImage.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kSlots = 24;
using TPoints = std::array<int32_t, 2 * kSlots>;

class TTessellonLibrary
{
public:
    TTessellonLibrary()
    {
        Handle = dlopen(TESSELLON_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        if (Handle != nullptr)
            GetChartPoints = reinterpret_cast<TGetChartPointsProc>(dlsym(Handle, "getChartPoints"));
    }
    ~TTessellonLibrary()
    {
        if (Handle != nullptr)
            dlclose(Handle);
    }
    TTessellonLibrary(const TTessellonLibrary&) = delete;
    TTessellonLibrary& operator=(const TTessellonLibrary&) = delete;

    void* Handle = nullptr;
    TGetChartPointsProc GetChartPoints = nullptr;
};

TTessellonLibrary& Library()
{
    static TTessellonLibrary library;
    return library;
}

struct TCall
{
    int32_t Status = -1;
    TPoints Points{};
};

TCall FindChart(const cv::Mat& bgra)
{
    TCall call;
    call.Status = Library().GetChartPoints(bgra.data, bgra.cols, bgra.rows, 0, call.Points.data());
    return call;
}

// Where the 24 patches of one chart lie in one image: the four outer corners
// of the patch array (at the first patch, the sixth, the black one, and the
// white one) and the gap between patches as a fraction of a patch's side.
struct TChartTruth
{
    std::array<cv::Point2f, 4> Corners;  // slots 0, 5, 23 and 18
    double Gap = 0.2;

    // True when the point lies on the patch of the given slot.
    bool OnPatch(int slot, cv::Point2f point) const
    {
        const cv::Point2f unit[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        const cv::Mat toChart = cv::getPerspectiveTransform(Corners.data(), unit);
        std::vector<cv::Point2f> in{point};
        std::vector<cv::Point2f> out;
        cv::perspectiveTransform(in, out, toChart);
        const double x = out[0].x * (6 + 5 * Gap);
        const double y = out[0].y * (4 + 3 * Gap);
        const int row = slot / 6;
        const int column = slot % 6;
        const double left = column * (1 + Gap);
        const double top = row * (1 + Gap);
        return x >= left && x <= left + 1 && y >= top && y <= top + 1;
    }
};

// Every slot on its own patch (so slot 23 on the black one) and every point
// inside the image.
void ExpectOnPatches(const TCall& call, const TChartTruth& truth, const cv::Mat& image,
                     const std::string& what)
{
    for (int slot = 0; slot < kSlots; ++slot) {
        const int x = call.Points[2 * slot];
        const int y = call.Points[2 * slot + 1];
        EXPECT_TRUE(x >= 0 && y >= 0 && x < image.cols && y < image.rows)
            << what << ": slot " << slot << " at (" << x << ", " << y << ") is outside the image";
        EXPECT_TRUE(truth.OnPatch(slot, cv::Point2f(float(x), float(y))))
            << what << ": slot " << slot << " at (" << x << ", " << y << ") is off its patch";
    }
}

// ---------------------------------------------------------------------------
// Synthetic charts

// Published sRGB values of the classic 24-patch checker, row by row with the
// neutral row last, as red, green, blue.
constexpr std::array<std::array<uint8_t, 3>, kSlots> kCheckerSrgb = {{
    {115, 82, 68},   {194, 150, 130}, {98, 122, 157}, {87, 108, 67},   {133, 128, 177},
    {103, 189, 170}, {214, 126, 44},  {80, 91, 166},  {193, 90, 99},   {94, 60, 108},
    {157, 188, 64},  {224, 163, 46},  {56, 61, 150},  {70, 148, 73},   {175, 54, 60},
    {231, 199, 31},  {187, 86, 149},  {8, 133, 161},  {243, 243, 242}, {200, 200, 200},
    {160, 160, 160}, {122, 122, 121}, {85, 85, 85},   {52, 52, 52},
}};

// Chart geometry in patch sides: gap between patches and frame around them.
constexpr double kSyntheticGap = 0.25;
constexpr double kSyntheticFrame = 0.45;
constexpr double kChartUnitsWide = 2 * kSyntheticFrame + 6 + 5 * kSyntheticGap;
constexpr double kChartUnitsHigh = 2 * kSyntheticFrame + 4 + 3 * kSyntheticGap;

struct TScene
{
    const char* Name;
    int Width;
    int Height;
    double ChartShare;  // untilted chart width / image width
    double Roll;        // degrees, in the image plane
    double TiltX;       // degrees, about the chart's horizontal axis
    double TiltY;       // degrees, about its vertical axis
    double Noise;       // standard deviation in 8-bit steps
    double Falloff;     // light lost from one side of the picture to the other
    bool Clutter;       // coloured squares beside the chart
};

void PrintTo(const TScene& scene, std::ostream* os) { *os << scene.Name; }

// Chart units to image pixels: the chart is turned in space and seen through
// a pinhole camera centred on the picture.
cv::Mat ChartToImage(const TScene& scene)
{
    const double k = scene.ChartShare * scene.Width / kChartUnitsWide;
    const double rad = CV_PI / 180.0;
    const cv::Matx33d rz(std::cos(scene.Roll * rad), -std::sin(scene.Roll * rad), 0,
                         std::sin(scene.Roll * rad), std::cos(scene.Roll * rad), 0, 0, 0, 1);
    const cv::Matx33d rx(1, 0, 0, 0, std::cos(scene.TiltX * rad), -std::sin(scene.TiltX * rad), 0,
                         std::sin(scene.TiltX * rad), std::cos(scene.TiltX * rad));
    const cv::Matx33d ry(std::cos(scene.TiltY * rad), 0, std::sin(scene.TiltY * rad), 0, 1, 0,
                         -std::sin(scene.TiltY * rad), 0, std::cos(scene.TiltY * rad));
    const cv::Matx33d r = rx * ry * rz;
    const double focal = 1.5 * std::max(scene.Width, scene.Height);
    cv::Point2f from[4];
    cv::Point2f to[4];
    const double corners[4][2] = {
        {0, 0}, {kChartUnitsWide, 0}, {kChartUnitsWide, kChartUnitsHigh}, {0, kChartUnitsHigh}};
    for (int i = 0; i < 4; ++i) {
        from[i] = cv::Point2f(float(corners[i][0]), float(corners[i][1]));
        const cv::Vec3d p = r * cv::Vec3d((corners[i][0] - kChartUnitsWide / 2) * k,
                                          (corners[i][1] - kChartUnitsHigh / 2) * k, 0.0);
        const double z = p[2] + focal;
        to[i] = cv::Point2f(float(focal * p[0] / z + scene.Width / 2.0),
                            float(focal * p[1] / z + scene.Height / 2.0));
    }
    return cv::getPerspectiveTransform(from, to);
}

TChartTruth SyntheticTruth(const cv::Mat& chartToImage)
{
    const double f = kSyntheticFrame;
    const std::vector<cv::Point2f> in = {{float(f), float(f)},
                                         {float(kChartUnitsWide - f), float(f)},
                                         {float(kChartUnitsWide - f), float(kChartUnitsHigh - f)},
                                         {float(f), float(kChartUnitsHigh - f)}};
    std::vector<cv::Point2f> out;
    cv::perspectiveTransform(in, out, chartToImage);
    TChartTruth truth;
    std::copy(out.begin(), out.end(), truth.Corners.begin());
    truth.Gap = kSyntheticGap;
    return truth;
}

// Renders the scene as the program hands it over (blue, green, red, alpha).
cv::Mat RenderScene(const TScene& scene, bool withChart, TChartTruth* truth)
{
    cv::RNG rng(uint64_t(scene.Width) * 7919u + uint64_t(scene.Height));
    cv::Mat image(scene.Height, scene.Width, CV_8UC3, cv::Scalar(150, 160, 170));

    const int side = std::max(8, scene.Width / 20);
    if (scene.Clutter) {
        for (int i = 0; i < 12; ++i) {
            const cv::Point at(rng.uniform(0, scene.Width), rng.uniform(0, scene.Height / 5));
            cv::rectangle(image, cv::Rect(at.x, at.y, side, side),
                          cv::Scalar(rng.uniform(0, 256), rng.uniform(0, 256), rng.uniform(0, 256)),
                          cv::FILLED);
        }
    }

    if (withChart) {
        const cv::Mat toImage = ChartToImage(scene);
        // Texture resolution close to the rendered size keeps edges clean.
        const double pixelsPerUnit =
            std::max(8.0, scene.ChartShare * scene.Width / kChartUnitsWide);
        cv::Mat texture(int(std::lround(kChartUnitsHigh * pixelsPerUnit)),
                        int(std::lround(kChartUnitsWide * pixelsPerUnit)), CV_8UC3,
                        cv::Scalar(28, 28, 28));
        for (int slot = 0; slot < kSlots; ++slot) {
            const double x0 = kSyntheticFrame + (slot % 6) * (1 + kSyntheticGap);
            const double y0 = kSyntheticFrame + (slot / 6) * (1 + kSyntheticGap);
            const cv::Point a(int(std::lround(x0 * pixelsPerUnit)),
                              int(std::lround(y0 * pixelsPerUnit)));
            const cv::Point b(int(std::lround((x0 + 1) * pixelsPerUnit)) - 1,
                              int(std::lround((y0 + 1) * pixelsPerUnit)) - 1);
            const auto& rgb = kCheckerSrgb[slot];
            cv::rectangle(texture, a, b, cv::Scalar(rgb[2], rgb[1], rgb[0]), cv::FILLED);
        }
        const cv::Mat scale = (cv::Mat_<double>(3, 3) << 1.0 / pixelsPerUnit, 0, 0, 0,
                               1.0 / pixelsPerUnit, 0, 0, 0, 1);
        cv::warpPerspective(texture, image, toImage * scale, image.size(), cv::INTER_LINEAR,
                            cv::BORDER_TRANSPARENT);
        if (truth != nullptr)
            *truth = SyntheticTruth(toImage);
    }

    // Light falls off across the picture; sensor noise comes from a tile of
    // normal samples (filling 24 megapixels sample by sample would dominate
    // the test's time).
    cv::Mat noise(509, 503, CV_32F, cv::Scalar(0));
    if (scene.Noise > 0)
        rng.fill(noise, cv::RNG::NORMAL, 0.0, scene.Noise);
    for (int y = 0; y < image.rows; ++y) {
        auto* row = image.ptr<cv::Vec3b>(y);
        const float* noiseRow = noise.ptr<float>(y % noise.rows);
        for (int x = 0; x < image.cols; ++x) {
            const float gain =
                float(1.0 - scene.Falloff * (0.6 * x / image.cols + 0.4 * y / image.rows));
            for (int c = 0; c < 3; ++c)
                row[x][c] = cv::saturate_cast<uchar>(row[x][c] * gain +
                                                     noiseRow[(x + 167 * c) % noise.cols]);
        }
    }
    cv::Mat bgra;
    cv::cvtColor(image, bgra, cv::COLOR_BGR2BGRA);
    return bgra;
}

class SyntheticChartTest : public testing::TestWithParam<TScene>
{
protected:
    void SetUp() override
    {
        ASSERT_NE(Library().Handle, nullptr) << dlerror();
        ASSERT_NE(Library().GetChartPoints, nullptr);
    }
};

TEST_P(SyntheticChartTest, FindsEveryPatchWithBlackInSlot23)
{
    const TScene& scene = GetParam();
    TChartTruth truth;
    const cv::Mat image = RenderScene(scene, true, &truth);
    const cv::Mat untouched = image.clone();

    const TCall call = FindChart(image);

    ASSERT_EQ(call.Status, 1) << scene.Name << ": chart not found";
    ExpectOnPatches(call, truth, image, scene.Name);
    EXPECT_EQ(cv::norm(image, untouched, cv::NORM_INF), 0.0) << "the caller's pixels were written";
}

const TScene kScenes[] = {
    // name                  width height share roll  tiltX tiltY noise falloff clutter
    {"Small300", 300, 225, 0.70, 0, 0, 0, 0, 0, false},
    {"Turned12Noisy", 640, 480, 0.60, 12, 0, 0, 5, 0, false},
    {"Tilted30UnevenLight", 1024, 768, 0.55, 4, 30, 0, 3, 0.5, false},
    {"Portrait90Tilted20", 1200, 1600, 0.80, 90, 0, 20, 2, 0.3, false},
    {"TurnedBack25Tilted15", 2000, 1500, 0.50, -25, 15, -10, 6, 0.4, true},
    {"UpsideDown", 3000, 2000, 0.45, 180, 10, 10, 3, 0.2, false},
    {"Turned270", 1500, 2000, 0.70, 270, -20, 0, 4, 0.3, false},
    {"Large6000Tilted30", 6000, 4000, 0.50, 6, 0, 30, 4, 0.5, false},
};

INSTANTIATE_TEST_SUITE_P(Scenes, SyntheticChartTest, testing::ValuesIn(kScenes),
                         [](const testing::TestParamInfo<TScene>& info) {
                             return std::string(info.param.Name);
                         });

// ---------------------------------------------------------------------------
// Real photographs

struct TPhoto
{
    const char* File;
    TChartTruth Truth;  // marked by hand on the photo
};

// Corners in the order of slots 0, 5, 23 and 18 (first patch, sixth patch,
// black, white), outer corners of those patches; gaps measured on the photo.
// Some charts are partly outside the photo or covered; their corners are
// where the chart's lines meet.
const TPhoto kPhotos[] = {
    {"colorchecker-classic-mini.jpg", {{{{46, 401}, {46, 70}, {263, 69}, {263, 401}}}, 0.27}},
    {"find_color_card.jpg", {{{{260, 342}, {214, 342}, {214.5f, 313}, {260, 312.5f}}}, 0.30}},
    {"multiple_color_card.jpg", {{{{167, 58}, {157, 257}, {28, 250.5f}, {35.5f, 51.75f}}}, 0.29}},
    {"partial_card_rgb.png", {{{{600, 335}, {590, 858.5f}, {239, 853}, {245, 330}}}, 0.21}},
    {"seedhead-rgb.jpg", {{{{157, 250.5f}, {313.5f, 255.5f}, {312.5f, 360}, {152.5f, 356}}}, 0.22}},
    {"source1_img.png", {{{{243, 157}, {241, 281}, {159, 281}, {160, 156}}}, 0.12}},
    {"source2_img.png", {{{{272, 147}, {271, 383}, {118, 383}, {118, 148}}}, 0.14}},
    {"target_img.png", {{{{244, 160}, {242, 285}, {160, 285}, {161, 159}}}, 0.12}},
    {"tilted_color_card.jpg", {{{{51.5f, 489}, {65, 96}, {318, 97}, {310, 497}}}, 0.22}},
};

std::filesystem::path PhotoFolder()
{
    return std::filesystem::path(VANTOREL_SHARED_DATA) / "plantcv";
}

// Pixels as the program hands them over: blue, green, red, alpha, top row first.
cv::Mat LoadBgra(const std::filesystem::path& file)
{
    static const bool initialised = [] {
        FreeImage_Initialise();
        return true;
    }();
    (void)initialised;
    const FREE_IMAGE_FORMAT format = FreeImage_GetFileType(file.c_str());
    FIBITMAP* loaded = FreeImage_Load(format, file.c_str());
    if (loaded == nullptr)
        return {};
    FIBITMAP* converted = FreeImage_ConvertTo32Bits(loaded);
    FreeImage_Unload(loaded);
    if (converted == nullptr)
        return {};
    const int width = int(FreeImage_GetWidth(converted));
    const int height = int(FreeImage_GetHeight(converted));
    cv::Mat image(height, width, CV_8UC4);
    for (int y = 0; y < height; ++y)
        std::memcpy(image.ptr(y), FreeImage_GetScanLine(converted, height - 1 - y),
                    size_t(width) * 4);
    FreeImage_Unload(converted);
    return image;
}

TEST(ChartPhotos, FindsMostChartsAndNeverAWrongOne)
{
    ASSERT_NE(Library().GetChartPoints, nullptr) << dlerror();
    if (!std::filesystem::is_directory(PhotoFolder()))
        GTEST_SKIP() << "chart photos not available in " << PhotoFolder();

    int found = 0;
    std::string summary;
    for (const TPhoto& photo : kPhotos) {
        const cv::Mat image = LoadBgra(PhotoFolder() / photo.File);
        ASSERT_FALSE(image.empty()) << "cannot read " << photo.File;
        const TCall call = FindChart(image);
        ASSERT_TRUE(call.Status == 0 || call.Status == 1) << photo.File;
        summary += std::string(photo.File) + (call.Status == 1 ? ": found\n" : ": not found\n");
        if (call.Status == 1) {
            ++found;
            // A chart reported as found must be the chart, patch for patch.
            ExpectOnPatches(call, photo.Truth, image, photo.File);
        } else {
            EXPECT_EQ(call.Points, TPoints{}) << photo.File << ": buffer written without success";
        }
    }
    EXPECT_GE(found, 6) << summary;
    std::printf("%s", summary.c_str());
}

// The exact answer for every photo. The search goes through many OpenCV
// stages and shortcuts that must not change what it finds (a contour dropped
// before its approximation, a plane not searched twice); a shortcut that
// changes a single square shows up here as a moved point or a lost chart.
struct TPhotoAnswer
{
    const char* File;
    int32_t Status;
    TPoints Points;
};

// One line per chart row: six (x, y) pairs, slots 0..5, 6..11 and so on.
const TPhotoAnswer kPhotoAnswers[] = {
    {"colorchecker-classic-mini.jpg",
     1,
     {{
         69,  378, 68,  320, 68,  263, 69,  206, 68,  149, 69,  92,  125, 378, 125, 321,
         125, 263, 127, 207, 125, 149, 125, 91,  182, 378, 182, 320, 182, 264, 183, 205,
         182, 149, 182, 91,  239, 378, 239, 321, 240, 263, 240, 206, 240, 148, 241, 95,
     }}},
    {"find_color_card.jpg", 0, {}},
    {"multiple_color_card.jpg",
     1,
     {{
         152, 71,  150, 105, 148, 139, 146, 173, 144, 208, 142, 242, 118, 69,  116, 103,
         114, 137, 113, 172, 110, 206, 108, 240, 84,  67,  82,  101, 79,  135, 77,  170,
         75,  204, 74,  238, 49,  65,  47,  99,  45,  134, 43,  168, 41,  203, 38,  237,
     }}},
    {"partial_card_rgb.png", 0, {}},
    {"seedhead-rgb.jpg",
     1,
     {{
         169, 262, 194, 262, 221, 262, 250, 264, 275, 264, 302, 265, 166, 289, 195, 291,
         220, 291, 248, 293, 273, 292, 301, 293, 166, 318, 193, 317, 219, 318, 246, 319,
         273, 319, 301, 321, 164, 344, 191, 344, 217, 345, 245, 347, 271, 345, 296, 345,
     }}},
    {"source1_img.png",
     1,
     {{
         233, 166, 232, 187, 232, 209, 231, 230, 231, 251, 231, 272, 212, 166, 211, 187,
         210, 208, 209, 229, 211, 250, 209, 272, 191, 166, 190, 187, 190, 208, 190, 229,
         189, 250, 189, 271, 170, 165, 169, 186, 168, 208, 167, 229, 168, 249, 167, 270,
     }}},
    {"source2_img.png", 0, {}},
    {"target_img.png",
     1,
     {{
         233, 171, 233, 191, 233, 212, 231, 235, 231, 255, 231, 276, 212, 170, 212, 191,
         212, 212, 210, 234, 210, 254, 210, 275, 190, 169, 190, 190, 190, 211, 190, 233,
         189, 254, 189, 274, 170, 169, 170, 190, 169, 211, 169, 231, 169, 254, 169, 274,
     }}},
    {"tilted_color_card.jpg",
     1,
     {{
         74,  466, 80,  393, 82,  325, 84,  257, 87,  189, 90,  121, 141, 468, 147, 395,
         150, 327, 152, 260, 155, 191, 158, 123, 211, 468, 217, 397, 218, 329, 223, 260,
         223, 193, 226, 125, 283, 471, 284, 399, 287, 331, 290, 262, 292, 195, 293, 127,
     }}},
};

TEST(ChartPhotos, AnswersStayPointForPoint)
{
    ASSERT_NE(Library().GetChartPoints, nullptr) << dlerror();
    if (!std::filesystem::is_directory(PhotoFolder()))
        GTEST_SKIP() << "chart photos not available in " << PhotoFolder();

    for (const TPhotoAnswer& answer : kPhotoAnswers) {
        const cv::Mat image = LoadBgra(PhotoFolder() / answer.File);
        ASSERT_FALSE(image.empty()) << "cannot read " << answer.File;
        const TCall call = FindChart(image);
        EXPECT_EQ(call.Status, answer.Status) << answer.File;
        EXPECT_EQ(call.Points, answer.Points) << answer.File;
    }
}

// ---------------------------------------------------------------------------
// Refusals: nothing found, nothing written, nothing crashes

// A pattern no successful call would leave behind.
TPoints Sentinel()
{
    TPoints points;
    points.fill(0x5A5A5A5A);
    return points;
}

TEST(ChartRefusals, ImagesWithoutAChartLeaveTheBufferAlone)
{
    ASSERT_NE(Library().GetChartPoints, nullptr) << dlerror();
    const TScene empty{"NoChart", 800, 600, 0.5, 0, 0, 0, 6, 0.4, true};
    std::vector<std::pair<std::string, cv::Mat>> images = {
        {"noisy scene with coloured squares", RenderScene(empty, false, nullptr)},
        {"flat grey", cv::Mat(480, 640, CV_8UC4, cv::Scalar(128, 128, 128, 255))},
        {"1x1", cv::Mat(1, 1, CV_8UC4, cv::Scalar(10, 20, 30, 255))},
        {"1 pixel high", cv::Mat(1, 2000, CV_8UC4, cv::Scalar(10, 20, 30, 255))},
        {"1 pixel wide", cv::Mat(3000, 1, CV_8UC4, cv::Scalar(10, 20, 30, 255))},
    };
    // A real photo whose chart is painted over.
    const cv::Mat photo = LoadBgra(PhotoFolder() / "target_img.png");
    if (!photo.empty()) {
        cv::Mat covered = photo.clone();
        cv::rectangle(covered, cv::Rect(150, 150, 105, 145), cv::Scalar(235, 235, 235, 255),
                      cv::FILLED);
        images.emplace_back("photo with the chart covered", covered);
    }
    for (const auto& [what, image] : images) {
        TPoints points = Sentinel();
        EXPECT_EQ(Library().GetChartPoints(image.data, image.cols, image.rows, 0, points.data()), 0)
            << what;
        EXPECT_EQ(points, Sentinel()) << what << ": buffer touched";
    }
}

TEST(ChartRefusals, UnusableArgumentsReturnNotFound)
{
    ASSERT_NE(Library().GetChartPoints, nullptr) << dlerror();
    const TGetChartPointsProc getChartPoints = Library().GetChartPoints;
    const std::vector<uint8_t> pixels(64 * 64 * 4, 200);
    struct TCase
    {
        const char* What;
        const uint8_t* Pixels;
        int32_t Width;
        int32_t Height;
    };
    const TCase cases[] = {
        {"null pixels", nullptr, 64, 64},           {"zero width", pixels.data(), 0, 64},
        {"zero height", pixels.data(), 64, 0},      {"zero size", pixels.data(), 0, 0},
        {"negative width", pixels.data(), -64, 64}, {"negative height", pixels.data(), 64, -64},
    };
    for (const TCase& c : cases) {
        TPoints points = Sentinel();
        EXPECT_EQ(getChartPoints(c.Pixels, c.Width, c.Height, 0, points.data()), 0) << c.What;
        EXPECT_EQ(points, Sentinel()) << c.What << ": buffer touched";
    }
    EXPECT_EQ(getChartPoints(pixels.data(), 64, 64, 0, nullptr), 0) << "null buffer";
}

// ---------------------------------------------------------------------------
// Several callers at once

TEST(ChartThreads, ConcurrentCallsGiveTheSameAnswersAsOneAtATime)
{
    ASSERT_NE(Library().GetChartPoints, nullptr) << dlerror();
    std::vector<cv::Mat> images = {
        RenderScene(kScenes[0], true, nullptr),
        RenderScene(kScenes[1], true, nullptr),
        RenderScene({"NoChart", 320, 240, 0.5, 0, 0, 0, 2, 0.3, true}, false, nullptr),
    };
    const cv::Mat photo = LoadBgra(PhotoFolder() / "source1_img.png");
    if (!photo.empty())
        images.push_back(photo);

    std::vector<TCall> expected;
    for (const cv::Mat& image : images)
        expected.push_back(FindChart(image));

    constexpr int kThreads = 4;
    constexpr int kRepeats = 2;
    std::vector<std::vector<TCall>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int r = 0; r < kRepeats; ++r)
                for (size_t i = 0; i < images.size(); ++i)
                    got[t].push_back(FindChart(images[(i + t) % images.size()]));
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(got[t].size(), images.size() * kRepeats);
        for (size_t n = 0; n < got[t].size(); ++n) {
            const TCall& want = expected[(n % images.size() + t) % images.size()];
            EXPECT_EQ(got[t][n].Status, want.Status) << "thread " << t << " call " << n;
            EXPECT_EQ(got[t][n].Points, want.Points) << "thread " << t << " call " << n;
        }
    }
}

}  // namespace
