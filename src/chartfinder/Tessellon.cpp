// The chart finder. Many roughly square, convex quadrilaterals are collected
// from the photo and from recoloured copies of it; those of the typical patch
// size give a set of centres. The closest pair of centres gives the lattice
// spacing and orientation; centres joined by lattice steps form groups, and a
// group of at least half a chart is completed to the 6 x 4 lattice, anchored
// at its darkest, most neutral corner (the black patch) and walked from
// there. When that fails at the given size, four other sizes are tried.
//
// Nothing here keeps state between calls; every image a stage changes is its
// own copy, and the caller's pixels are only read.

#include "chartfinder/Tessellon.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <future>
#include <system_error>
#include <utility>
#include <vector>

namespace vantorel::detail {

using TSquare = std::array<cv::Point, 4>;
using TSquareList = std::vector<TSquare>;
using TCentreList = std::vector<cv::Point>;

constexpr int kChartPatches = 24;
constexpr int kChartLongSide = 6;
constexpr int kChartShortSide = 4;
constexpr int kAttempts = 5;
constexpr int kRounds = 21;
// Fewest patches of one lattice group that must be found as squares.
constexpr int kLeastFoundPatches = 12;
// Walked points allowed to fall where no centre was found.
constexpr int kMostMissedPatches = 2;

// The program halves large photos itself before it calls; anything still
// above 4 megapixels is halved here the same way, so that a huge photo costs
// no more than the program's own calls and the lattice spacing stays within
// the range the closest-pair search expects.
constexpr long long kLargestDirectPixels = 0x400000;

// Messages from inside a library would land in the host's standard output;
// they are written (to standard error) only when the environment asks for it.
bool DiagnosticsEnabled()
{
    const char* value = std::getenv("TESSELLON_DEBUG");
    return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

void Diagnostic(const char* text)
{
    if (DiagnosticsEnabled())
        std::fprintf(stderr, "%s\n", text);
}

cv::Point SquareCentre(const TSquare& s)
{
    // Integer division truncates toward zero, as the centre is defined.
    return {s[0].x + (s[2].x - s[0].x) / 2, s[0].y + (s[2].y - s[0].y) / 2};
}

int TruncDistance(cv::Point a, cv::Point b)
{
    const double dx = double(a.x) - double(b.x);
    const double dy = double(a.y) - double(b.y);
    return int(std::sqrt(dx * dx + dy * dy));
}

// Absolute cosine of the angle at pt0 between the directions to pt1 and pt2.
double AbsCosine(cv::Point pt1, cv::Point pt2, cv::Point pt0)
{
    const double dx1 = pt1.x - pt0.x;
    const double dy1 = pt1.y - pt0.y;
    const double dx2 = pt2.x - pt0.x;
    const double dy2 = pt2.y - pt0.y;
    return std::fabs(dx1 * dx2 + dy1 * dy2) /
           std::sqrt((dx1 * dx1 + dy1 * dy1) * (dx2 * dx2 + dy2 * dy2) + 1e-10);
}

// A patch outline: four convex corners near right angles, neighbouring sides
// of similar extent, clear of the image's top and left border.
bool IsSquare(const std::vector<cv::Point>& poly)
{
    if (poly.size() != 4)
        return false;
    if (std::fabs(cv::contourArea(poly)) <= 50 || !cv::isContourConvex(poly))
        return false;
    for (int j = 2; j < 5; ++j)
        if (AbsCosine(poly[j % 4], poly[j - 2], poly[j - 1]) >= 0.5)
            return false;

    const float lo = 0.7f;
    const float hi = 1.3f;
    const float h01 = float(std::abs(poly[1].y - poly[0].y));
    const float w12 = float(std::abs(poly[2].x - poly[1].x));
    const float h23 = float(std::abs(poly[3].y - poly[2].y));
    const float w30 = float(std::abs(poly[3].x - poly[0].x));
    if (!(lo * h01 < w12 && w12 < hi * h01))
        return false;
    if (!(lo * h23 < w30 && w30 < hi * h23))
        return false;

    return std::abs(poly[2].x - poly[0].x) > 5 && std::abs(poly[2].y - poly[0].y) > 5 &&
           poly[0].x > 5 && poly[0].y > 5;
}

bool IsDuplicate(const TSquare& candidate, const TSquareList& squares)
{
    const cv::Point centre = SquareCentre(candidate);
    const int limit =
        std::abs(candidate[2].x - candidate[0].x) + std::abs(candidate[2].y - candidate[0].y) / 100;
    for (const TSquare& s : squares)
        if (TruncDistance(SquareCentre(s), centre) < limit)
            return true;
    return false;
}

// Planes already searched during one attempt. Searching a plane a second time
// can add nothing (every square it yields is a duplicate of one already in
// the list), so such searches are skipped; the recolourings repeat planes a lot.
class TSearchedPlanes
{
public:
    bool Contains(const cv::Mat& plane) const
    {
        const size_t bytes = plane.total() * plane.elemSize();
        for (const cv::Mat& p : Planes)
            if (p.size() == plane.size() && std::memcmp(p.data, plane.data, bytes) == 0)
                return true;
        return false;
    }
    void Add(const cv::Mat& plane) { Planes.push_back(plane); }

private:
    std::vector<cv::Mat> Planes;
};

// The polygon approximation keeps a subset of the contour's points, so its
// extent never exceeds the contour's, and a convex polygon's area never
// exceeds its bounding box. Most contours of a busy photo are specks that fail
// the size tests whatever their approximation; they are dropped before it.
bool MayHoldSquare(const std::vector<cv::Point>& contour)
{
    if (contour.size() < 4)
        return false;
    int left = contour[0].x;
    int right = left;
    int top = contour[0].y;
    int bottom = top;
    for (const cv::Point& p : contour) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    // IsSquare asks for |p2 - p0| > 5 in both directions, an area above 50
    // and p0 beyond 5 pixels from the top and left borders.
    const int width = right - left;
    const int height = bottom - top;
    return width > 5 && height > 5 && static_cast<long long>(width) * height > 50 && right > 5 &&
           bottom > 5;
}

// The square-looking outlines of one 8-bit plane, in the order found: the
// edges of the plane, then the plane cut at four levels.
TSquareList SearchPlane(const cv::Mat& plane)
{
    TSquareList candidates;
    cv::Mat mask;
    std::vector<std::vector<cv::Point>> contours;
    std::vector<cv::Point> approx;
    for (int level = 0; level < 5; ++level) {
        if (level == 0) {
            cv::Canny(plane, mask, 0, 100, 5);
            cv::dilate(mask, mask, cv::Mat(), cv::Point(-1, -1));
        } else {
            cv::compare(plane, cv::Scalar((level + 1) * 255 / 5), mask, cv::CMP_GE);
        }
        cv::findContours(mask, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
        for (const auto& contour : contours) {
            if (!MayHoldSquare(contour))
                continue;
            cv::approxPolyDP(contour, approx, cv::arcLength(contour, true) * 0.03, true);
            if (IsSquare(approx))
                candidates.push_back({approx[0], approx[1], approx[2], approx[3]});
        }
    }
    return candidates;
}

int SquareArea(const TSquare& s)
{
    const auto side = [](cv::Point a, cv::Point b) {
        const float dx = float(a.x - b.x);
        const float dy = float(a.y - b.y);
        return std::sqrt(dx * dx + dy * dy);
    };
    const auto heron = [](float a, float b, float c) {
        const float half = (a + b + c) / 2.0f;
        const double product =
            double(half) * (double(half) - a) * (double(half) - b) * (double(half) - c);
        return product > 0 ? std::sqrt(product) : 0.0;
    };
    const float a01 = side(s[0], s[1]);
    const float a12 = side(s[1], s[2]);
    const float a23 = side(s[2], s[3]);
    const float a30 = side(s[3], s[0]);
    const float d13 = side(s[1], s[3]);
    return int(heron(a01, a30, d13) + heron(a12, a23, d13));
}

bool HasEntryWithin(const TCentreList& list, cv::Point p, int q)
{
    for (const cv::Point& e : list)
        if (TruncDistance(e, p) <= q)
            return true;
    return false;
}

bool Inside(const cv::Mat& image, cv::Point p)
{
    return p.x >= 0 && p.y >= 0 && p.x < image.cols && p.y < image.rows;
}

struct TLattice
{
    cv::Point E1;
    cv::Point E2;
    int Dmin = 0;
};

// Closest pair among the interior centres (those with exactly four others
// nearer than r); false when no centre is interior.
bool MeasureLattice(const TCentreList& centres, int r, TLattice& lattice)
{
    int best = 1000;
    bool found = false;
    cv::Point bestN;
    cv::Point bestP;
    std::vector<size_t> neighbours;
    for (size_t n = 0; n < centres.size(); ++n) {
        neighbours.clear();
        for (size_t p = 0; p < centres.size(); ++p)
            if (p != n && TruncDistance(centres[n], centres[p]) < r)
                neighbours.push_back(p);
        if (neighbours.size() != 4)
            continue;
        for (size_t p : neighbours) {
            const int d = TruncDistance(centres[n], centres[p]);
            if (d < best) {
                best = d;
                bestN = centres[n];
                bestP = centres[p];
                found = true;
            }
        }
    }
    if (!found)
        return false;

    const int dx = bestP.x - bestN.x;
    const int dy = bestP.y - bestN.y;
    int w;
    int v;
    if (std::abs(dx) < std::abs(dy)) {
        w = std::abs(dy);
        v = bestP.y < bestN.y ? -dx : dx;
    } else {
        w = std::abs(dx);
        v = bestN.x < bestP.x ? -dy : dy;
    }
    lattice.E1 = {w, -v};
    lattice.Dmin = best;

    // A tilted chart is foreshortened along one axis: the step across is
    // measured too, as the nearest neighbour of N square to E1, rather than
    // assumed equal to E1 turned by a right angle.
    lattice.E2 = {v, w};
    const double e1Length = std::sqrt(double(lattice.E1.dot(lattice.E1)));
    double nearest = 0;
    for (const cv::Point& c : centres) {
        const cv::Point d = c - bestN;
        const double length = std::sqrt(double(d.dot(d)));
        if (length <= 0 || TruncDistance(c, bestN) >= r)
            continue;
        const double cosine = double(d.dot(lattice.E1)) / (length * e1Length);
        if (std::fabs(cosine) >= 0.5 || (nearest > 0 && length >= nearest))
            continue;
        nearest = length;
        lattice.E2 = d.dot(cv::Point(v, w)) > 0 ? d : -d;
    }
    return true;
}

// Index of the entry nearest to p within q that is not within q of any
// result; -1 when there is none.
int FreeEntryNear(const TCentreList& list, const TCentreList& results, cv::Point p, int q)
{
    int best = -1;
    int bestDistance = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        const int d = TruncDistance(list[i], p);
        if (d <= q && (best < 0 || d < bestDistance) && !HasEntryWithin(results, list[i], q)) {
            best = int(i);
            bestDistance = d;
        }
    }
    return best;
}

// Steps from `from` along `step` while an entry follows within q, each step
// taken from the last one found, so that the walk follows a chart seen in
// perspective. Returns the number of steps, at most `limit`.
int RunLength(const TCentreList& list, cv::Point from, cv::Point step, int q, int limit)
{
    const TCentreList none;
    int steps = 0;
    while (steps < limit) {
        const int next = FreeEntryNear(list, none, from + step, q);
        if (next < 0)
            break;
        step = list[next] - from;
        from = list[next];
        ++steps;
    }
    return steps;
}

// Centres joined by single lattice steps form one group; a second chart page
// or a patterned object beside the chart forms groups of its own, which do
// not sit on the chart's lattice. Largest groups first.
std::vector<TCentreList> LatticeGroups(const TCentreList& centres, const TLattice& lattice, int q)
{
    const cv::Point steps[4] = {lattice.E1, -lattice.E1, lattice.E2, -lattice.E2};
    std::vector<int> group(centres.size(), -1);
    std::vector<TCentreList> groups;
    for (size_t seed = 0; seed < centres.size(); ++seed) {
        if (group[seed] >= 0)
            continue;
        const int id = int(groups.size());
        groups.emplace_back();
        std::vector<size_t> pending{seed};
        group[seed] = id;
        while (!pending.empty()) {
            const size_t n = pending.back();
            pending.pop_back();
            for (size_t p = 0; p < centres.size(); ++p) {
                if (group[p] >= 0)
                    continue;
                for (const cv::Point& step : steps) {
                    if (TruncDistance(centres[n] + step, centres[p]) <= q) {
                        group[p] = id;
                        pending.push_back(p);
                        break;
                    }
                }
            }
        }
    }
    // Members keep the order in which the squares were found.
    for (size_t i = 0; i < centres.size(); ++i)
        groups[group[i]].push_back(centres[i]);
    std::stable_sort(groups.begin(), groups.end(), [](const TCentreList& a, const TCentreList& b) {
        return a.size() > b.size();
    });
    return groups;
}

// Per-channel median over a square window, robust against marks and
// reflections on the patch.
cv::Vec3i WindowMedian(const cv::Mat& image, cv::Point centre, int radius)
{
    const cv::Rect window =
        cv::Rect(centre.x - radius, centre.y - radius, 2 * radius + 1, 2 * radius + 1) &
        cv::Rect(0, 0, image.cols, image.rows);
    std::array<std::vector<uchar>, 3> values;
    for (int y = window.y; y < window.y + window.height; ++y) {
        const auto* row = image.ptr<cv::Vec4b>(y);
        for (int x = window.x; x < window.x + window.width; ++x)
            for (int c = 0; c < 3; ++c)
                values[c].push_back(row[x][c]);
    }
    cv::Vec3i median;
    for (int c = 0; c < 3; ++c) {
        auto& v = values[c];
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        median[c] = v[v.size() / 2];
    }
    return median;
}

// The anchor is the darkest, most neutral corner of the completed 6 x 4
// lattice: on a checker that is the black end of the neutral row. Only
// corners are candidates; dark patches inside the chart (and completed
// points outside the photo) never are.
bool ChooseAnchor(const TCentreList& list, const TLattice& lattice, int q, const cv::Mat& image,
                  cv::Point& anchor)
{
    const int radius = std::max(1, int(0.3 * lattice.Dmin));
    int best = 0;
    bool found = false;
    for (const cv::Point& entry : list) {
        if (!Inside(image, entry))
            continue;
        const int alongE1 = int(HasEntryWithin(list, entry + lattice.E1, q)) +
                            int(HasEntryWithin(list, entry - lattice.E1, q));
        const int alongE2 = int(HasEntryWithin(list, entry + lattice.E2, q)) +
                            int(HasEntryWithin(list, entry - lattice.E2, q));
        if (alongE1 != 1 || alongE2 != 1)
            continue;
        const cv::Vec3i m = WindowMedian(image, entry, radius);
        const int spread = std::max({m[0], m[1], m[2]}) - std::min({m[0], m[1], m[2]});
        const int score = m[0] + m[1] + m[2] + 3 * spread;
        if (!found || score <= best) {
            best = score;
            anchor = entry;
            found = true;
        }
    }
    return found;
}

// Completes one group to the 24 lattice points, anchors and walks it.
bool WalkChart(TCentreList list, const TLattice& lattice, int q, const cv::Mat& image,
               TCentreList& results)
{
    const cv::Point e1 = lattice.E1;
    const cv::Point e2 = lattice.E2;
    if (list.size() != size_t(kChartPatches)) {
        const cv::Point steps[4] = {e1, -e1, e2, -e2};
        for (size_t i = 0; i < list.size() && list.size() < kChartPatches + 1; ++i) {
            const cv::Point entry = list[i];
            for (const cv::Point& step : steps) {
                const cv::Point n = entry + step;
                if (HasEntryWithin(list, n, q))
                    continue;
                int supported = 0;
                for (const cv::Point& s : steps)
                    if (HasEntryWithin(list, n + s, q))
                        ++supported;
                if (supported >= 2)
                    list.push_back(n);
            }
        }
    }
    cv::Point anchor;
    if (list.size() != size_t(kChartPatches) || !ChooseAnchor(list, lattice, q, image, anchor))
        return false;

    // From the corner, one axis runs five steps (the row of six), the other three.
    const int longest = kChartLongSide - 1;
    const int shortest = kChartShortSide - 1;
    const auto run = [&](cv::Point step) { return RunLength(list, anchor, step, q, longest + 1); };
    const int plusE1 = run(e1);
    const int minusE1 = run(-e1);
    const int plusE2 = run(e2);
    const int minusE2 = run(-e2);
    const cv::Point alongE1 = plusE1 >= minusE1 ? e1 : -e1;
    const cv::Point alongE2 = plusE2 >= minusE2 ? e2 : -e2;
    const int lengthE1 = std::max(plusE1, minusE1);
    const int lengthE2 = std::max(plusE2, minusE2);
    cv::Point along;
    cv::Point across;
    if (lengthE1 == longest && lengthE2 == shortest) {
        along = alongE1;
        across = alongE2;
    } else if (lengthE2 == longest && lengthE1 == shortest) {
        along = alongE2;
        across = alongE1;
    } else {
        return false;
    }

    // Walk row by row from the anchor; every point snaps to the nearest free
    // entry, and each step is taken from the previous one found.
    int misses = 0;
    results.clear();
    cv::Point rowStart = anchor;
    cv::Point acrossStep = across;
    cv::Point firstStep = along;
    for (int row = 0; row < kChartShortSide; ++row) {
        cv::Point point = row == 0 ? anchor : rowStart + acrossStep;
        cv::Point step = firstStep;
        for (int column = 0; column < kChartLongSide; ++column) {
            const cv::Point predicted = column == 0 ? point : point + step;
            const int index = FreeEntryNear(list, results, predicted, q);
            if (index < 0 && ++misses > kMostMissedPatches)
                return false;
            const cv::Point found = index >= 0 ? list[index] : predicted;
            if (column == 0) {
                if (row > 0)
                    acrossStep = found - rowStart;
                rowStart = found;
            } else {
                step = found - point;
                if (column == 1)
                    firstStep = step;
            }
            point = found;
            results.push_back(point);
        }
    }
    return true;
}

// Round k of the fit: the radius that tells interior centres and the snap
// distance both grow with k.
bool TryRound(const TCentreList& centres, int area, int k, const cv::Mat& image,
              TCentreList& results)
{
    const int r = int(std::sqrt(double(area)) * (0.2 * k + 0.1));
    TLattice lattice;
    if (!MeasureLattice(centres, r, lattice))
        return false;
    const int q = int((k + 1) * 0.05 * lattice.Dmin);
    for (const TCentreList& group : LatticeGroups(centres, lattice, q)) {
        // Completing a lattice from a handful of squares invents a chart.
        if (group.size() < size_t(kLeastFoundPatches) || group.size() > size_t(kChartPatches))
            continue;
        if (WalkChart(group, lattice, q, image, results))
            return true;
    }
    return false;
}

// Channels 0..2 of an 8-bit image, each as a plane of its own.
std::vector<cv::Mat> ChannelPlanes(const cv::Mat& image)
{
    const int channels = std::min(image.channels(), 3);
    std::vector<cv::Mat> planes(static_cast<size_t>(channels));
    std::vector<int> fromTo;
    for (int c = 0; c < channels; ++c) {
        planes[c].create(image.size(), CV_8U);
        fromTo.push_back(c);
        fromTo.push_back(c);
    }
    cv::mixChannels(&image, 1, planes.data(), planes.size(), fromTo.data(), planes.size());
    return planes;
}

// Noise suppression: down one pyramid level and back up. The pyramid filters
// treat every channel on its own, so smoothing the planes one by one gives
// the planes of the smoothed image, with one exception that matters: OpenCV
// 4.6 leaves the last column of a multi-channel pyrUp of odd width unwritten
// (whatever the allocation held, so searches differed from run to run),
// while for one channel it repeats the column before it.
cv::Mat Smoothed(const cv::Mat& plane)
{
    cv::Mat pyr;
    cv::Mat smoothed;
    cv::pyrDown(plane, pyr, cv::Size(plane.cols / 2, plane.rows / 2));
    cv::pyrUp(pyr, smoothed, plane.size());
    return smoothed;
}

cv::Mat Saturated(const cv::Mat& sized)
{
    cv::Mat hsv;
    cv::cvtColor(sized, hsv, cv::COLOR_RGB2HSV_FULL);
    std::vector<cv::Mat> planes;
    cv::split(hsv, planes);
    cv::add(planes[1], cv::Scalar(25000), planes[1]);
    cv::merge(planes, hsv);
    cv::Mat result;
    cv::cvtColor(hsv, result, cv::COLOR_HSV2BGR_FULL);
    return result;
}

// Halves with a 2 x 2 box average until the image is small enough.
cv::Mat Reduced(const cv::Mat& image)
{
    cv::Mat current = image;
    while (static_cast<long long>(current.cols) * current.rows > kLargestDirectPixels &&
           current.cols >= 2 && current.rows >= 2) {
        const cv::Mat even = current(cv::Rect(0, 0, current.cols & ~1, current.rows & ~1));
        cv::Mat half;
        cv::resize(even, half, cv::Size(even.cols / 2, even.rows / 2), 0, 0, cv::INTER_AREA);
        current = half;
    }
    return current;
}

}  // namespace vantorel::detail

using namespace vantorel::detail;

// Appends the squares found in the given 8-bit planes, each smoothed first;
// true when it added any.
bool FindSquares(const std::vector<cv::Mat>& planes, TSquareList& squares,
                 TSearchedPlanes& searched)
{
    // Squares need a margin of 5 pixels and a diagonal of more than 5.
    if (planes.empty() || planes[0].cols < 12 || planes[0].rows < 12)
        return false;

    std::vector<cv::Mat> fresh;
    for (const cv::Mat& plane : planes) {
        cv::Mat smoothed = Smoothed(plane);
        if (searched.Contains(smoothed))
            continue;
        searched.Add(smoothed);
        fresh.push_back(smoothed);
    }

    // When OpenCV may use more than one thread (the host has not limited it
    // and the process may run on more than one core), the planes are
    // searched side by side; on one core, extra threads would only compete
    // for it. The duplicate test then runs in plane order, so the list is the
    // same as from one search after another.
    std::vector<TSquareList> candidates(fresh.size());
    std::vector<std::future<TSquareList>> others;
    const bool sideBySide = fresh.size() > 1 && cv::getNumThreads() > 1;
    for (size_t i = 1; i < fresh.size() && sideBySide; ++i) {
        try {
            others.push_back(std::async(std::launch::async, SearchPlane, std::cref(fresh[i])));
        } catch (const std::system_error&) {
            // No thread to spare: this plane is searched here after the first.
            others.push_back(std::async(std::launch::deferred, SearchPlane, std::cref(fresh[i])));
        }
    }
    for (size_t i = 0; i < fresh.size(); ++i)
        candidates[i] = i == 0 || !sideBySide ? SearchPlane(fresh[i]) : others[i - 1].get();
    const size_t before = squares.size();
    for (const TSquareList& found : candidates)
        for (const TSquare& square : found)
            if (!IsDuplicate(square, squares))
                squares.push_back(square);
    return squares.size() > before;
}

// Histogram equalisation of bytes 0, 1 and 2; byte 3 is kept.
cv::Mat EqualizeChannels(const cv::Mat& image)
{
    if (image.type() != CV_8UC4) {
        Diagnostic("ERROR: image input is not a BGRA image!");
        return {};
    }
    std::vector<cv::Mat> planes;
    cv::split(image, planes);
    for (int c = 0; c < 3; ++c)
        cv::equalizeHist(planes[c], planes[c]);
    cv::Mat result;
    cv::merge(planes, result);
    return result;
}

// Fits the 6 x 4 lattice to the squares; on success writes the 24 centres,
// scaled back to the caller's image and clamped into it, to points.
bool FitChartGrid(const TSquareList& squares, const cv::Mat& image, int32_t* points, float sx,
                  float sy, int callerWidth, int callerHeight)
{
    std::vector<int> areas;
    areas.reserve(squares.size());
    for (const TSquare& s : squares)
        areas.push_back(SquareArea(s));

    // The typical area is the one whose band (about half to one and a half
    // times it) holds the most squares; the latest such area wins a tie.
    const auto bandOf = [](int a) {
        const float fa = float(a);
        const float spread = (1.0f / fa + 0.5f) * fa;
        return std::pair<int, int>(int(fa - spread), int(fa + spread));
    };
    int topCount = 0;
    int area = 0;
    for (const int a : areas) {
        if (a <= 0)
            continue;
        const auto [lo, hi] = bandOf(a);
        const int count = int(std::count_if(areas.begin(), areas.end(),
                                            [lo, hi](int b) { return b > 0 && b > lo && b < hi; }));
        if (count >= topCount) {
            topCount = count;
            area = a;
        }
    }
    if (area <= 0)
        return false;

    const auto [lower, upper] = bandOf(area);
    TCentreList centres;
    for (size_t i = 0; i < squares.size(); ++i)
        if (areas[i] > 0 && areas[i] > lower && areas[i] < upper)
            centres.push_back(SquareCentre(squares[i]));

    TCentreList results;
    for (int k = 0; k < kRounds; ++k) {
        if (!TryRound(centres, area, k, image, results))
            continue;
        for (int i = 0; i < kChartPatches; ++i) {
            // A completed lattice point may fall just outside the photo; the
            // caller gets a point on its edge rather than a wrapped-around value.
            const float x = float(results[i].x) * sx;
            const float y = float(results[i].y) * sy;
            const int slot = kChartPatches - 1 - i;
            points[2 * slot] = int32_t(std::clamp(x, 0.0f, float(callerWidth - 1)));
            points[2 * slot + 1] = int32_t(std::clamp(y, 0.0f, float(callerHeight - 1)));
        }
        return true;
    }
    return false;
}

namespace vantorel::detail {

bool FindChart(const cv::Mat& input, int32_t* points)
{
    const cv::Mat base = Reduced(input);
    for (int b = 0; b < kAttempts; ++b) {
        cv::Mat sized;
        if (b == 0) {
            sized = base;
        } else {
            int newWidth;
            int newHeight;
            const float side = 256.0f * float(b);
            if (base.rows < base.cols) {
                newWidth = int(side);
                newHeight = int(side / (float(base.cols) / float(base.rows)));
            } else {
                newHeight = int(side);
                newWidth = int(side / (float(base.rows) / float(base.cols)));
            }
            if (newWidth <= 0 || newHeight <= 0) {
                Diagnostic("Could not open or find the image");
                return false;
            }
            cv::resize(base, sized, cv::Size(newWidth, newHeight), 0, 0, cv::INTER_LINEAR);
        }
        const float sx = float(input.cols) / float(sized.cols);
        const float sy = float(input.rows) / float(sized.rows);

        // The lattice is fitted whenever a search has added squares, so that a
        // chart found by the first searches does not wait for the others.
        TSquareList squares;
        TSearchedPlanes searched;
        cv::Mat working;
        const auto fit = [&] {
            if (working.empty())
                working = EqualizeChannels(sized);
            return !working.empty() &&
                   FitChartGrid(squares, working, points, sx, sy, input.cols, input.rows);
        };
        if (FindSquares(ChannelPlanes(sized), squares, searched) && fit())
            return true;
        const std::vector<cv::Mat> saturated = ChannelPlanes(Saturated(sized));
        if (FindSquares(saturated, squares, searched) && fit())
            return true;
        // The three recolourings, each applied to the result of the one
        // before, map a pixel (c0, c1, c2) of the saturated copy to
        // (255 - c0, c0, c0), then (255 - c1, 255 - c1, c1), then
        // (255 - c2, 255 - c2, 255 - c2): every channel they produce is c0 or
        // 255 - c0 of the saturated copy. c0 has been searched, so 255 - c0 is
        // the one plane they add; a search of the others finds nothing new.
        cv::Mat inverted;
        cv::bitwise_not(saturated[0], inverted);
        if (FindSquares({inverted}, squares, searched) && fit())
            return true;
    }
    return false;
}

}  // namespace vantorel::detail

extern "C" TESSELLON_API int32_t getChartPoints(const uint8_t* pixels, int32_t width,
                                                int32_t height, int32_t chartType, int32_t* points)
{
    (void)chartType;
    if (pixels == nullptr || points == nullptr || width <= 0 || height <= 0) {
        Diagnostic("Could not open or find the image");
        return 0;
    }
    try {
        // The caller's pixels are only read; every stage that changes an image
        // works on its own copy.
        const cv::Mat input(height, width, CV_8UC4, const_cast<uint8_t*>(pixels));
        int32_t found[2 * kChartPatches];
        if (!FindChart(input, found))
            return 0;
        std::memcpy(points, found, sizeof(found));
        return 1;
    } catch (const std::exception& e) {
        // Nothing may escape through a C interface.
        if (DiagnosticsEnabled())
            std::fprintf(stderr, "Exception in getChartPoints: %s\n", e.what());
        return 0;
    } catch (...) {
        Diagnostic("Exception in getChartPoints");
        return 0;
    }
}
