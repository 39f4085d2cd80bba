#pragma once
// Splitting the rows (or columns) of a large image, or any other run of
// independent pieces of work, across worker threads: the one place in the
// program that starts such workers. Each worker gets one contiguous range and
// the ranges never overlap, so a filter whose every output depends only on its
// input gives the same result whatever the number of workers.

#include <cstdint>
#include <functional>
#include <vector>

namespace vantorel::detail {

// Workers a large image is split across; 0 (the start value) means one per
// hardware thread, at most 8.
void SetImageFilterThreads(int count);
int ImageFilterThreads();
// Images with fewer pixels than this are filtered on the caller's thread.
void SetImageFilterParallelMinPixels(int64_t pixels);
int64_t ImageFilterParallelMinPixels();

// Where 0 .. count - 1 is cut into Parts pieces of nearly equal length:
// bounds[0] = 0 < bounds[1] < ... = count. Parts is limited to 1 .. count;
// empty for count <= 0.
std::vector<int64_t> SplitEvenly(int64_t count, int64_t parts);
// The same with one part per worker; a single part when Pixels (the image's
// pixel count) is below the threshold.
std::vector<int64_t> SplitRowRanges(int64_t count, int64_t pixels);
// Runs body(part) for every part 0 .. parts - 1 at once, each on a thread of
// its own (the caller's thread takes part 0; a part whose thread cannot be
// had runs there too), and returns when all are done. The first exception a
// part throws is rethrown here after every part has finished.
void RunParts(int64_t parts, const std::function<void(int64_t)>& body);
// Runs body(bounds[p], bounds[p + 1]) for every part and returns when all
// are done; the caller's thread takes the first part. The first exception a
// part throws is rethrown here after every part has finished.
void ForEachRange(const std::vector<int64_t>& bounds, const std::function<void(int64_t, int64_t)>& body);
// Runs body(begin, end) over contiguous parts of 0 .. count - 1 and returns
// when all are done; the caller's thread takes the first part. Pixels (the
// image's pixel count) decides whether to split at all. The first exception
// a part throws is rethrown here after every part has finished.
void ForEachRowRange(int64_t count, int64_t pixels, const std::function<void(int64_t, int64_t)>& body);
// The same with one part per worker however small the count: for loops
// whose every item costs as much as hundreds of pixels (the nodes and
// samples of the profile writers' fits).
void ForEachSlice(int64_t count, const std::function<void(int64_t, int64_t)>& body);

// Runs Job on a thread of the pool and returns once it is done, the
// caller's thread meanwhile running Meanwhile, which is handed Done (true
// once Job has finished) and must return once Done holds: a GUI thread
// keeps serving its events there while a worker does the long job. Without
// a thread to be had Job runs on the caller's thread and Meanwhile is not
// called. An exception of Job is rethrown here, once Job has ended.
void RunAside(const std::function<void()>& job, const std::function<void(const std::function<bool()>& done)>& meanwhile);

// Parts a worker gets on average from SplitSharedRanges: a worker the
// system holds back leaves the parts it has not taken to the others.
inline constexpr int64_t kSharedPartsPerWorker = 4;
// Where 0 .. count - 1 is cut for ForEachRangeShared: kSharedPartsPerWorker
// parts a worker, or a single part when Pixels is below the threshold or
// there is one worker.
std::vector<int64_t> SplitSharedRanges(int64_t count, int64_t pixels);
// Runs body(bounds[p], bounds[p + 1]) for every part on at most Workers
// threads (the caller's among them), each taking the next part no thread
// has taken, and returns when all parts are done: a worker the system holds
// back finds nothing left when it comes and never holds the call up. While
// another call holds the pool's threads it starts no more threads than the
// machine runs at once (the caller takes what no worker takes). For parts
// that never wait on each other. The first exception a part throws is
// rethrown here after the others have finished.
void ForEachRangeShared(const std::vector<int64_t>& bounds, int workers,
                        const std::function<void(int64_t, int64_t)>& body);
// ForEachSlice cut into kSharedPartsPerWorker parts a worker, taken in turn:
// for passes repeated many times over the same items, each of which would
// otherwise wait for whichever worker the system held back.
void ForEachSliceShared(int64_t count, const std::function<void(int64_t, int64_t)>& body);

}  // namespace vantorel::detail
