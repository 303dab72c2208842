#include "run/driver.h"

#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/platform.h"
#include "report/progress_line.h"
#include "report/report_sink.h"
#include "report/run_counters.h"
#include "report/run_summary.h"
#include "run/options.h"
#include "run/parameter_echo.h"
#include "scan/scan_window.h"

namespace tessarwick {

namespace {

constexpr std::string_view buildText = "2017.04.14";

// Shown when the program is started without any argument, or with a help form alone.
constexpr std::string_view usageText =
    "Tessarwick build 2017.04.14\r\n"
    "changes video basics in mpg-video files\r\n"
    "patches video headers only, does no reencoding\r\n"
    ": /f=filename (mpg-video file)\r\n"
    ": /hs=horizontal size (px | multiple of 8)\r\n"
    ": /vs=vertical size (px | multiple of 8)\r\n"
    ": /ar=aspect ratio (1=1:1 2=4:3 3=16:9 4=2.21:1)\r\n"
    ": /fr=frame rate (1=23.976 2=24 3=25 4=29.97 5=30 6=50 7=59.94 8=60 fps)\r\n"
    ": /br=bit rate (bps | multiple of 400)\r\n"
    ": /vbv=vbv buffer size (2 kByte/unit)\r\n"
    ": /cp=constrained parameters (0=false 1=true)\r\n"
    ": /pr=profile (1=HP 2=SPT 3=SNR 4=MP 5=SP 8=Escape P@L, see level)\r\n"
    ": /lv=level (2=HPL 4=HL 6=H-14 8=ML 10=LL)\r\n"
    "   (Escape P@L: 2=422P@HL 5=422P@ML 10=MVP@HL 11=MVP@H-14 13=MVP@ML 14=MVP@LL)\r\n"
    ": /ps=progressiv sequence (0=false 1=true)\r\n"
    ": /cs=chroma subsampling (1=4:2:0 2=4:2:2 3=4:4:4)\r\n"
    ": /all (patch all headers instead of first header only)\r\n"
    ": /log (write logfile)\r\n"
    "example: Tessarwick /f=video.mpg /log\r\n"
    "         writes logfile only, nothing patched\r\n"
    "example: Tessarwick /f=video.mpg /ar=3 /br=9000000 /log\r\n"
    "         patches aspect ratio to 3 (16:9), bit rate to 9000000 bps, wrt. logf.\r\n"
    "example: Tessarwick /f=video.mpg /hs=720 /vs=576 /all\r\n"
    "         patches horizontal size to 720 px, vertical size to 576 px, all hdrs.\r\n";

constexpr std::string_view headerLinePrefix = "# Tessarwick build ";
constexpr std::string_view fileLinePrefix = "* File: ";
constexpr std::string_view noFileNameLine = "# Terminating due to no filename given";
constexpr std::string_view illegalFileNameLine = "# Terminating due to illegal filename given";
constexpr std::string_view fileTooSmallLine =
    "# Terminating due to file to small (maybe not an mpg-video file?)";
constexpr std::string_view illegalParameterLine = "# Terminating due to illegal parameter(s) given";
constexpr std::string_view interruptionLine = "# Terminating due to interruption";

// The scan needs a whole block to search and a whole block of look-ahead beyond it, and a
// file this short holds no MPEG video anyway.
constexpr uint64_t minimumBlockCount = 3;

// `--version` and `/version`: the program, the package version and the build text.
constexpr std::string_view versionLine = "Tessarwick " TESSARWICK_VERSION " build 2017.04.14\r\n";
static_assert(versionLine.find(buildText) != std::string_view::npos, "one build text");

// At a console, one line that says why the run was refused, its exit status and where its
// report is; scripts that redirect standard error see nothing of it.
void tellRefusal(const PatchRequest& request, int status) {
    if (!consoleIsOpen()) return;
    ShortText reportName;
    reportFileName(request.fileName, reportName);
    const std::string_view name = request.fileName;
    std::string line = "tessarwick: ";
    auto append = [&line](std::initializer_list<std::string_view> parts) {
        for (std::string_view part : parts) line.append(part);
    };
    switch (status) {
        case statusNoFileName:
            append({"no video file named: give it with /f=name (tessarwick /? shows the options)"});
            break;
        case statusCannotOpenFile:
            append({"cannot open \"", name,
                    "\": no such file, not a file, read-only, or in use by another program"});
            break;
        case statusFileTooSmall:
            append({"\"", name, "\" is too small for an MPEG video file (under 12288 bytes)"});
            break;
        case statusCannotCreateReport:
            append({"cannot create the report \"", reportName.view(), "\""});
            break;
        case statusInterrupted:
            append({"interrupted between two headers; run the same command again to finish"});
            break;
        default:
            append({request.writeLog ? "a value is out of range; the report names it"
                                     : "a value is out of range; with /log the report names it"});
            break;
    }
    append({"; exit status ", std::to_string(status)});
    if (request.writeLog && status != statusCannotCreateReport) append({", report: ", reportName.view()});
    tellConsole(line);
}

// Ends a run that has no report, or must leave the one at the report's name alone: nothing
// of its buffered lines is written.
int endWithoutReport(ReportSink& report, const PatchRequest& request, int status) {
    abandonReportSink(report);
    tellRefusal(request, status);
    return status;
}

// Ends a refused or interrupted run with its termination line. A report that another run
// holds is left alone, and the run ends as one without a report.
int refuseRun(ReportSink& report, const PatchRequest& request, std::string_view line, int status) {
    if (!claimReportSink(report)) return endWithoutReport(report, request, statusCannotCreateReport);
    writeText(report, line);
    endLine(report);
    closeReportSink(report);
    tellRefusal(request, status);
    return status;
}

}  // namespace

int runDriver(const std::vector<std::string>& arguments, uint32_t startTick) {
    switch (commandLineRequest(arguments)) {
        case CommandLineRequest::usage:
            platform::writeStandardOutput(usageText);
            return statusFinished;
        case CommandLineRequest::version:
            platform::writeStandardOutput(versionLine);
            return statusFinished;
        case CommandLineRequest::run:
            break;
    }

    PatchRequest request;
    parseOptions(request, arguments);

    // The report is opened first but claimed (emptied and held) only once the video file
    // was tried, so that a second run on a file that a first run holds leaves the first
    // run's report whole. Until then its lines stay in the buffer.
    ReportSink report;
    if (!openReportSink(report, request.writeLog, request.fileName) && !report.inUse)
        return endWithoutReport(report, request, statusCannotCreateReport);
    if (request.writeLog) {
        ShortText reportName;
        noteReportForFailure(reportFileName(request.fileName, reportName));
    }
    writeText(report, headerLinePrefix);
    writeText(report, buildText);
    endLine(report);

    if (request.fileName.empty()) return refuseRun(report, request, noFileNameLine, statusNoFileName);

    // A name that the argument limit cut names another file, which must not be patched.
    platform::FileHandle videoFile;
    const platform::VideoOpening opening = request.fileNameCut
                                               ? platform::VideoOpening::refused
                                               : platform::openVideoFile(request.fileName, videoFile);
    // A report that this run did not create is most likely that of the run holding the file.
    if (opening == platform::VideoOpening::heldElsewhere && !report.created)
        return endWithoutReport(report, request, statusCannotOpenFile);
    if (!claimReportSink(report)) {
        if (opening == platform::VideoOpening::opened) platform::closeVideoFile(videoFile);
        return endWithoutReport(report, request, statusCannotCreateReport);
    }
    writeText(report, fileLinePrefix);
    writeFileNameText(report, request.fileName);
    endLine(report);
    if (opening != platform::VideoOpening::opened)
        return refuseRun(report, request, illegalFileNameLine, statusCannotOpenFile);
    uint64_t startSizeBytes = platform::fileSizeBytes(videoFile);
    if (startSizeBytes / blockSize < minimumBlockCount) {
        platform::closeVideoFile(videoFile);
        return refuseRun(report, request, fileTooSmallLine, statusFileTooSmall);
    }

    if (echoAndFindIllegal(request, report)) {
        platform::closeVideoFile(videoFile);  // opened and measured, never read or written
        return refuseRun(report, request, illegalParameterLine, statusIllegalParameter);
    }
    normaliseRequest(request);

    RunCounters counters;
    ProgressLine progress;
    startProgress(progress, request.patchAll, startTick, startSizeBytes);
    ScanRun run{request, report, counters, &progress};
    uint64_t fileSizeBytes = scanVideoFile(videoFile, startSizeBytes, run);
    endProgress(progress);
    if (run.interrupted) return refuseRun(report, request, interruptionLine, statusInterrupted);

    writeRunSummary(report, counters, request.patchAll, startTick, fileSizeBytes);
    closeReportSink(report);
    return statusFinished;
}

}  // namespace tessarwick
