// Draws a scene into an RGBA picture, for the PNG.
#pragma once
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "vokkrender/canvas.h"
#include "vokkrender/scene.h"

namespace zarn2vokk {

// The whole picture.
Canvas rasterize(const Scene &scene);

// The picture in bands of ROWS rows from the top (the last may be fewer),
// each handed to TAKE in order and dropped once taken, so that the picture
// is never held whole; THREADS draw bands side by side. The rows are those
// of rasterize() whatever the bands' height and the number of threads.
// Stops at the first band TAKE returns false for, and returns false then.
bool rasterizeBands(const Scene &scene, int64_t rows, int threads,
                    const std::function<bool(const Canvas &)> &take);

constexpr int64_t BAND_BYTES = 1 << 20;  // of pixels a band holds at most
constexpr int MAX_THREADS = 4;
// The bands' height for a picture drawn by THREADS threads: a few bands
// for each, none over BAND_BYTES (but for a row wider than that).
int64_t bandRows(const Scene &scene, int threads);
// The threads to draw with: the processors there are, up to MAX_THREADS.
int renderThreads();
// Up to N threads running WORK: fewer when some cannot be had (a limit on
// processes, no memory for one), none when none can.
std::vector<std::thread> startThreads(int n, const std::function<void()> &work);

}  // namespace zarn2vokk
