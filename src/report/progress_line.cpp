#include "report/progress_line.h"

#include <cstdio>

#include "platform/console.h"
#include "platform/platform.h"

namespace tessarwick {

namespace {

// A short run ends before the line would be worth reading.
constexpr uint32_t firstDrawAfterMilliseconds = 1000;
// A few drawings a second: readable, and cheap for a console.
constexpr uint32_t redrawAfterMilliseconds = 250;

}  // namespace

void startProgress(ProgressLine& progress, bool patchAll, uint32_t startTick, uint64_t fileSizeBytes) {
    progress = ProgressLine{};
    progress.wanted = patchAll && consoleIsOpen();
    progress.startTick = startTick;
    progress.fileSizeBytes = fileSizeBytes;
}

void updateProgress(ProgressLine& progress, uint64_t fileBytesRead, const RunCounters& counters) {
    if (!progress.wanted) return;
    const uint32_t now = platform::tickMilliseconds();
    const uint32_t elapsed = now - progress.startTick;  // unsigned: right across the tick's wrap
    if (elapsed < firstDrawAfterMilliseconds) return;
    if (progress.shown && now - progress.lastDrawTick < redrawAfterMilliseconds) return;
    if (fileBytesRead > progress.fileSizeBytes) fileBytesRead = progress.fileSizeBytes;
    const unsigned percent = progress.fileSizeBytes == 0
                                 ? 100u
                                 : static_cast<unsigned>(fileBytesRead * 100 / progress.fileSizeBytes);
    const double megabytes = static_cast<double>(fileBytesRead) / 1048576.0;
    const double rate = megabytes * 1000.0 / static_cast<double>(elapsed);
    // Plain ASCII and under 80 columns, so that it never wraps and "\r" redraws it whole.
    char text[128];
    int length = std::snprintf(
        text, sizeof text, "%3u%%  %.1f MB read  headers found %u, patched %u  %.1f MB/s", percent, megabytes,
        static_cast<unsigned>(counters.headersFound), static_cast<unsigned>(counters.headersPatched), rate);
    if (length <= 0) return;
    showStatusLine({text, static_cast<std::size_t>(length) < sizeof text ? static_cast<std::size_t>(length)
                                                                         : sizeof text - 1});
    progress.shown = true;
    progress.lastDrawTick = now;
}

void endProgress(ProgressLine& progress) {
    if (progress.shown) eraseStatusLine();
    progress.shown = false;
}

}  // namespace tessarwick
