// How a run starts and how it is refused, seen from outside: the real binary in a
// temporary directory, the whole report and the whole video file compared byte for byte,
// and the directory listed afterwards to show what was (not) created.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

// The FIFO and the file locks that stand in the tool's way are made by the test itself.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/run_tool.h"
#include "support/test_files.h"

namespace tessarwick::testing {
namespace {

// These are the exact report lines that every refused run ends with; the expected reports below
// are built from them, and reportText turns the lines into the text that the report must match
// byte for byte.
const std::string headerLine = "# Tessarwick build 2017.04.14";
const std::string noFileNameLine = "# Terminating due to no filename given";
const std::string illegalFileNameLine = "# Terminating due to illegal filename given";
const std::string tooSmallLine = "# Terminating due to file to small (maybe not an mpg-video file?)";
const std::string illegalParameterLine = "# Terminating due to illegal parameter(s) given";

// A run with no arguments at all only prints the usage text to standard output and ends with
// status 0, with no report and no file.
TEST(RunControl, NoArgumentShowsTheUsageTextAndTouchesNothing) {
    const std::string usage =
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
    TempDir directory;

    // An empty argument list differs from one empty argument: the refusal cases below show that
    // {""} starts a run and ends with status 1.
    const RunResult result = runTool({}, directory.path());

    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.standardOutput, usage);
    // The usage text has 24 lines, each ended by CR LF; counting them as well as comparing the
    // text shows that none of them is lost or doubled.
    EXPECT_EQ(reportLines(result.standardOutput).size(), 24u);
    EXPECT_EQ(result.standardError, "");
    // The temporary directory was empty and must still be empty afterwards: without /log no report
    // may be created.
    EXPECT_EQ(entriesOf(directory.path()), std::vector<std::string>{});
}

// A refused run: its status and the one report it leaves (`reportName` empty: none at
// all). Nothing else in the directory may appear, and a video file keeps its bytes.
struct RefusalCase {
    // Names the case in failure messages, together with its arguments.
    const char* name;
    std::vector<std::string> arguments;
    // The process status that the tool must end with for this refusal.
    int expectedStatus;
    // The report file's name relative to the directory; if it is empty, the run must leave no
    // report at all.
    std::string reportName;
    // The report's lines in order, without line ends.
    std::vector<std::string> expectedReport;
};

// Checks one refused run: the status, silent standard output and standard error, the directory
// listing against the listing taken before the run plus at most the report, the report's text, and
// that the video file is unchanged.
void expectRefusal(const RefusalCase& c, const TempDir& directory,
                   const std::vector<std::string>& entriesBefore, const Bytes& videoBefore,
                   const RunResult& result) {
    const std::string context = std::string(c.name) + ": arguments " + joined(c.arguments);
    EXPECT_EQ(result.status, c.expectedStatus) << context;
    EXPECT_EQ(result.standardOutput, "") << context;
    EXPECT_EQ(result.standardError, "") << context;
    std::vector<std::string> expectedEntries = entriesBefore;
    // The report name is added only if it was not listed before, so a report that replaces an
    // existing file is not counted twice. The list is then sorted, because the equality with the
    // listing below holds only when both are in the same order.
    if (!c.reportName.empty()) {
        if (std::find(expectedEntries.begin(), expectedEntries.end(), c.reportName) == expectedEntries.end())
            expectedEntries.push_back(c.reportName);
        std::sort(expectedEntries.begin(), expectedEntries.end());
        // ASSERT_TRUE returns from this helper at once when the report is missing, so a missing
        // report is reported once and not also as a text mismatch.
        ASSERT_TRUE(fileExists(directory.file(c.reportName))) << context;
        EXPECT_EQ(textOf(directory.file(c.reportName)), reportText(c.expectedReport)) << context;
    }
    EXPECT_EQ(entriesOf(directory.path()), expectedEntries) << context;
    // An empty videoBefore means that there is no video file to compare; a 0-byte video from
    // videoOfSize(0) also skips this check.
    if (!videoBefore.empty()) {
        EXPECT_EQ(readFile(directory.file("clip.mpg")), videoBefore) << context;
    }
}

// Every case below ends with status 1 because no usable /f= name is given. Only /log, or an option
// that acts as /log, leaves a report, and that report is named "-Tessarwick.log" because the file
// name is empty.
TEST(RunControl, WithoutAFileNameTheRunEndsWithStatus1) {
    const RefusalCase cases[] = {
        {"/log alone: the report lies in the current directory",
         {"/log"},
         1,
         "-Tessarwick.log",
         {headerLine, noFileNameLine}},
        {"/f= empty, with /log", {"/f=", "/log"}, 1, "-Tessarwick.log", {headerLine, noFileNameLine}},
        {"/f= empty, without /log: nothing stored", {"/f=", "/ar=3"}, 1, "", {}},
        {"a bare file name matches no option: nothing stored", {"clip.mpg"}, 1, "", {}},
        {"a bare file name and a malformed option", {"clip.mpg", "-f=clip.mpg", "/x=1", "/ar=3"}, 1, "", {}},
        {"one empty argument still starts a run", {""}, 1, "", {}},
        {"/logfile is /log", {"/logfile", "/ar=3"}, 1, "-Tessarwick.log", {headerLine, noFileNameLine}},
    };
    // Each case gets a fresh directory.
    for (const RefusalCase& c : cases) {
        TempDir directory;
        // A real video file lies beside every run. A tool that took a bare "clip.mpg" or the
        // malformed "-f=clip.mpg" as the file name would open it, and expectRefusal would see the
        // changed bytes or an extra report.
        const Bytes video = videoOfSize(12288);
        writeFile(directory.file("clip.mpg"), video);
        const std::vector<std::string> entriesBefore = entriesOf(directory.path());

        const RunResult result = runTool(c.arguments, directory.path());

        expectRefusal(c, directory, entriesBefore, video, result);
    }
}

// Each kind stands at the video file's name something that the tool cannot open for patching.
// Every run ends with status 2, and a report is left only when /log is given.
TEST(RunControl, AVideoFileThatCannotBeOpenedEndsWithStatus2) {
    const std::vector<std::string> refused = {headerLine, "* File: clip.mpg", illegalFileNameLine};
    // The two read-only modes differ: 0444 leaves read access to everyone, while 0400 leaves it to
    // the owner only. Both lack write permission.
    enum class Kind { missing, directory, fifo, readOnly0444, readOnly0400 };
    struct OpenCase {
        Kind kind;
        RefusalCase refusal;
    };
    const OpenCase cases[] = {
        {Kind::missing,
         {"a missing file, with /log", {"/f=clip.mpg", "/log"}, 2, "clip.mpg-Tessarwick.log", refused}},
        {Kind::missing, {"a missing file, without /log: nothing created", {"/f=clip.mpg"}, 2, "", {}}},
        {Kind::missing,
         {"a path whose directory does not exist, without /log", {"/f=nowhere/clip.mpg"}, 2, "", {}}},
        {Kind::directory, {"a directory", {"/f=clip.mpg", "/log"}, 2, "clip.mpg-Tessarwick.log", refused}},
        {Kind::fifo,
         {"a FIFO (must not hang)", {"/f=clip.mpg", "/log"}, 2, "clip.mpg-Tessarwick.log", refused}},
        // The tests run as root in CI, who could write such a file: the tool must still refuse.
        {Kind::readOnly0444,
         {"a file of mode 0444", {"/f=clip.mpg", "/ar=3", "/log"}, 2, "clip.mpg-Tessarwick.log", refused}},
        {Kind::readOnly0400,
         {"a file of mode 0400, even for a report-only run",
          {"/f=clip.mpg", "/log"},
          2,
          "clip.mpg-Tessarwick.log",
          refused}},
    };
    // Each case builds its own directory.
    for (const OpenCase& c : cases) {
        TempDir directory;
        const std::string videoPath = directory.file("clip.mpg");
        // This stays empty for the missing file, the directory and the FIFO, so expectRefusal
        // skips its byte comparison for those.
        Bytes video;
        switch (c.kind) {
            case Kind::missing:
                break;
            case Kind::directory:
                std::filesystem::create_directory(videoPath);
                break;
            case Kind::fifo:
                // If the FIFO cannot be made, this case cannot test anything, so the test stops
                // here.
                ASSERT_EQ(mkfifo(videoPath.c_str(), 0666), 0);
                break;
            case Kind::readOnly0444:
            case Kind::readOnly0400:
                video = videoOfSize(12288);
                writeFile(videoPath, video);
                // The mode is set after writing, so the test itself can still create the file.
                std::filesystem::permissions(videoPath, c.kind == Kind::readOnly0444
                                                            ? std::filesystem::perms(0444)
                                                            : std::filesystem::perms(0400));
                break;
        }
        // The listing is taken after the kind is set up, so the directory or FIFO counts as
        // already present and only the report may be added.
        const std::vector<std::string> entriesBefore = entriesOf(directory.path());

        // A run that blocked on the FIFO would be killed and show status 124.
        std::vector<std::string> commandLine{"timeout", "20"};
        // The timeout command comes first, then the tool's own command line, then the case's
        // arguments.
        for (const std::string& part : toolCommand()) commandLine.push_back(part);
        commandLine.insert(commandLine.end(), c.refusal.arguments.begin(), c.refusal.arguments.end());
        const RunResult result = runProgram(commandLine, directory.path());

        expectRefusal(c.refusal, directory, entriesBefore, video, result);
        // For the read-only kinds, the file's mode must also be as it was. Refusing is not enough;
        // the tool must not have changed the mode to get write access.
        if (!video.empty()) {
            EXPECT_EQ(std::filesystem::status(videoPath).permissions(),
                      std::filesystem::perms(c.kind == Kind::readOnly0444 ? 0444 : 0400))
                << c.refusal.name;
        }
    }
}

// Each device is named by its absolute path with no /log, so a correct refusal leaves the
// directory empty and prints nothing.
TEST(RunControl, ADeviceIsNotAVideoFile) {
    // Both devices open for reading and writing and measure 0 bytes: a tool that took them
    // for files would end with status 4 instead.
    for (const char* device : {"/dev/null", "/dev/zero"}) {
        TempDir directory;
        // status 2 is the same refusal as for a file that cannot be opened.
        const RunResult result = runTool({std::string("/f=") + device}, directory.path());
        EXPECT_EQ(result.status, 2) << device;
        EXPECT_EQ(result.standardOutput + result.standardError, "") << device;
        EXPECT_EQ(entriesOf(directory.path()), std::vector<std::string>{}) << device;
    }
}

// Another process (here: this test process, through a second open file description) holds
// a lock on the video file. The tool takes an fcntl write lock, which conflicts with any
// fcntl lock another holder has, OFD or POSIX record lock, read or write.
TEST(RunControl, AFileLockedByAnotherProcessIsRefusedUntilTheLockIsGone) {
    // The test is skipped for the Windows binary.
    if (toolIsWindows())
        GTEST_SKIP() << "fcntl locks are POSIX; on Windows the sharing mode refuses other writers "
                        "(tested by the Windows-only suite)";
    struct LockCase {
        const char* name;
        int command;
        short type;
    };
    const LockCase cases[] = {
        {"open-file-description write lock", F_OFD_SETLK, F_WRLCK},
        {"open-file-description read lock", F_OFD_SETLK, F_RDLCK},
        {"POSIX record write lock", F_SETLK, F_WRLCK},
        {"POSIX record read lock of a part of the file", F_SETLK, F_RDLCK},
    };
    for (const LockCase& c : cases) {
        TempDir directory;
        const std::string videoPath = directory.file("clip.mpg");
        const Bytes video = videoOfSize(12288);
        writeFile(videoPath, video);
        // The descriptor is closed on exec, so the tool started below does not inherit it. The
        // lock therefore stays with this process's own open file description.
        int holder = open(videoPath.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(holder, 0);
        // The struct is zero-initialised, so l_start 0 and l_len 0 lock the whole file, unless the
        // case below narrows the range.
        struct flock lock {};
        lock.l_type = c.type;
        lock.l_whence = SEEK_SET;
        // Only the POSIX read lock is narrowed to bytes 100 through 4099. The test expects the
        // tool's write lock to cover those bytes and so conflict even with a partial lock.
        if (c.command == F_SETLK && c.type == F_RDLCK) {
            lock.l_start = 100;  // the bytes of the first block only
            lock.l_len = 4000;
        }
        // A lock that cannot be taken would leave nothing to test, so the case stops here.
        ASSERT_EQ(fcntl(holder, c.command, &lock), 0) << c.name;

        const RunResult locked = runTool({"/f=clip.mpg", "/ar=3", "/log"}, directory.path());

        // The locked file is refused like a file that cannot be opened: status 2 and the same
        // three report lines, while its bytes stay unchanged.
        EXPECT_EQ(locked.status, 2) << c.name;
        EXPECT_EQ(locked.standardOutput + locked.standardError, "") << c.name;
        EXPECT_EQ(textOf(directory.file("clip.mpg-Tessarwick.log")),
                  reportText({headerLine, "* File: clip.mpg", illegalFileNameLine}))
            << c.name;
        EXPECT_EQ(readFile(videoPath), video) << c.name;

        // With the lock gone, the same run opens the file and patches it.
        close(holder);
        const RunResult unlocked = runTool({"/f=clip.mpg", "/ar=3", "/log"}, directory.path());
        EXPECT_EQ(unlocked.status, 0) << c.name;
        // A file that differs now shows that the second run took its lock and patched the file.
        EXPECT_NE(readFile(videoPath), video) << c.name;
    }
}

// 12288 bytes are three blocks of 4096. Every size here is smaller, down to an empty file, and
// each one ends with status 4 and the "too small" line.
TEST(RunControl, AFileOfFewerThanThreeBlocksEndsWithStatus4) {
    // 12287 is the size just below the gate.
    for (std::size_t size : {std::size_t{0}, std::size_t{100}, std::size_t{8192}, std::size_t{12287}}) {
        TempDir directory;
        const Bytes video = videoOfSize(size);
        writeFile(directory.file("clip.mpg"), video);
        const RefusalCase c{"a file too small",
                            {"/f=clip.mpg", "/ar=3", "/log"},
                            4,
                            "clip.mpg-Tessarwick.log",
                            {headerLine, "* File: clip.mpg", tooSmallLine}};
        const std::vector<std::string> entriesBefore = entriesOf(directory.path());

        const RunResult result = runTool(c.arguments, directory.path());

        // The trace adds the size to every failure that expectRefusal reports for this iteration.
        SCOPED_TRACE("file of " + std::to_string(size) + " bytes");
        expectRefusal(c, directory, entriesBefore, video, result);
    }
}

// Sizes from exactly three blocks up to one byte below four all pass the gate.
TEST(RunControl, AFileOfThreeBlocksPassesTheSizeGate) {
    for (std::size_t size : {std::size_t{12288}, std::size_t{12289}, std::size_t{16383}}) {
        TempDir directory;
        // A file of zero bytes holds no sequence header, so the run patches nothing and writes
        // only the report.
        const Bytes video(size, 0x00);  // no sequence header: a report-only run
        writeFile(directory.file("clip.mpg"), video);

        const RunResult result = runTool({"/f=clip.mpg", "/log"}, directory.path());

        const std::string context = "file of " + std::to_string(size) + " bytes";
        EXPECT_EQ(result.status, 0) << context;
        EXPECT_EQ(result.standardOutput + result.standardError, "") << context;
        std::vector<std::string> lines = reportLines(textOf(directory.file("clip.mpg-Tessarwick.log")));
        ASSERT_FALSE(lines.empty()) << context;
        // The time taken is measured, so only its form is known.
        EXPECT_TRUE(std::regex_match(lines.back(), std::regex(R"(# time taken [0-9]+\.[0-9]{2} sec\.)")))
            << context << ": " << lines.back();
        // Without the time line, the rest of the report must match the expected lines exactly: two
        // zero counts and the zeros of every field.
        lines.pop_back();
        const std::vector<std::string> expected = {
            headerLine,
            "* File: clip.mpg",
            "# Sequenceheader found 0, maybe not an mpg-video file?",
            "  horizontal size pat.  : 0",
            "  vertical size patched : 0",
            "  aspect ratio patched  : 0",
            "  frame rate patched    : 0",
            "  bit rate patched      : 0",
            "  vbv buffer size pat.  : 0",
            "  constrained param.pat.: 0",
            "# Sequence extension found 0, maybe not an mpg2-video file?",
            "  profile patched       : 0",
            "  level patched         : 0",
            "  progressive seq. pat. : 0",
            "  chroma subsampl. pat. : 0",
        };
        // Both header kinds are reported as found 0 times, with every field count 0.
        EXPECT_EQ(lines, expected) << context;
        EXPECT_EQ(readFile(directory.file("clip.mpg")), video) << context;
    }
}

// When the report cannot be created, the run ends with status 8. It creates nothing else and
// leaves the video file alone.
TEST(RunControl, AReportThatCannotBeCreatedEndsWithStatus8AndNothingElse) {
    struct CreateCase {
        const char* name;
        std::vector<std::string> arguments;
        bool reportPlaceIsADirectory;
    };
    const CreateCase cases[] = {
        {"the video file's directory does not exist", {"/f=nowhere/clip.mpg", "/ar=3", "/log"}, false},
        {"a directory stands where the report would go", {"/f=clip.mpg", "/ar=3", "/log"}, true},
        {"the same with an illegal value, which is only checked later",
         {"/f=clip.mpg", "/ar=99", "/log"},
         true},
    };
    for (const CreateCase& c : cases) {
        TempDir directory;
        const Bytes video = videoOfSize(12288);
        writeFile(directory.file("clip.mpg"), video);
        if (c.reportPlaceIsADirectory)
            std::filesystem::create_directory(directory.file("clip.mpg-Tessarwick.log"));
        // The listing taken here already holds the directory that stands in the report's place.
        const std::vector<std::string> entriesBefore = entriesOf(directory.path());

        const RunResult result = runTool(c.arguments, directory.path());

        const std::string context = std::string(c.name) + ": arguments " + joined(c.arguments);
        EXPECT_EQ(result.status, 8) << context;
        EXPECT_EQ(result.standardOutput, "") << context;
        EXPECT_EQ(result.standardError, "") << context;
        // The same listing as before means that no report or other file was made under any other
        // name.
        EXPECT_EQ(entriesOf(directory.path()), entriesBefore) << context;
        EXPECT_EQ(readFile(directory.file("clip.mpg")), video) << context;
        // Nothing may be created inside the directory that stands at the report's name.
        if (c.reportPlaceIsADirectory) {
            // The directory must still be empty.
            EXPECT_EQ(entriesOf(directory.file("clip.mpg-Tessarwick.log")), std::vector<std::string>{})
                << context;
        }
    }
}

// An old report at the report's name is replaced, whatever the run ends with: the new text is all
// that remains.
TEST(RunControl, AnExistingReportIsReplacedWhateverTheEnd) {
    struct ReplaceCase {
        const char* name;
        std::vector<std::string> arguments;
        std::size_t videoSize;  // 0: no video file
        int expectedStatus;
        std::string reportName;
        std::vector<std::string> expectedReport;
    };
    const ReplaceCase cases[] = {
        {"no file name", {"/log"}, 0, 1, "-Tessarwick.log", {headerLine, noFileNameLine}},
        {"missing file",
         {"/f=clip.mpg", "/log"},
         0,
         2,
         "clip.mpg-Tessarwick.log",
         {headerLine, "* File: clip.mpg", illegalFileNameLine}},
        {"file too small",
         {"/f=clip.mpg", "/log"},
         100,
         4,
         "clip.mpg-Tessarwick.log",
         {headerLine, "* File: clip.mpg", tooSmallLine}},
        {"illegal value",
         {"/f=clip.mpg", "/cs=4", "/log"},
         12288,
         16,
         "clip.mpg-Tessarwick.log",
         {headerLine, "* File: clip.mpg", "* Parameter given: /cs=4 (illegal due to > 3)",
          illegalParameterLine}},
    };
    // An old report longer than any new one, so a report written over it without
    // truncation would keep a tail of it.
    std::string oldReport;
    // Each old line takes at least 19 bytes, so 40 of them are much longer than any expected
    // report. A report written over them without truncation would therefore keep a tail that the
    // equality below would catch.
    for (int i = 0; i < 40; ++i) oldReport += "old report line " + std::to_string(i) + "\r\n";
    for (const ReplaceCase& c : cases) {
        TempDir directory;
        Bytes video;
        if (c.videoSize != 0) {
            video = videoOfSize(c.videoSize);
            writeFile(directory.file("clip.mpg"), video);
        }
        // The old report is written after the video file, at the exact name the run will use.
        writeText(directory.file(c.reportName), oldReport);

        const RunResult result = runTool(c.arguments, directory.path());

        const std::string context = std::string(c.name) + ": arguments " + joined(c.arguments);
        EXPECT_EQ(result.status, c.expectedStatus) << context;
        // An exact match shows that the old text is gone, not just overwritten at its start.
        EXPECT_EQ(textOf(directory.file(c.reportName)), reportText(c.expectedReport)) << context;
        // Refused runs leave the video file as it was.
        if (!video.empty()) {
            EXPECT_EQ(readFile(directory.file("clip.mpg")), video) << context;
        }
    }
}

// The report's name is the file name and "-Tessarwick.log", cut to 255 bytes. An argument
// is cut to 255 bytes first, so a file name has at most 252; a cut that would split a UTF-8
// character goes back to the character's first byte.
TEST(RunControl, TheReportNameIsCutTo255Characters) {
    // typed is what follows "/f=", stored is the name that the report's file line must show, and
    // keptSuffix is what remains of "-Tessarwick.log" after the cut to 255 bytes.
    struct NameCase {
        std::string typed;  // after "/f="
        std::string stored;
        std::string keptSuffix;
    };
    // v(n) is a name of n 'v' bytes. The three characters below take 2, 3 and 4 bytes in UTF-8.
    const auto v = [](std::size_t count) { return std::string(count, 'v'); };
    const std::string ju = "\xD0\x96";               // Ж
    const std::string ei = "\xE6\x98\xA0";           // 映
    const std::string clapper = "\xF0\x9F\x8E\xAC";  // 🎬
    // Worked cuts: 240 + 15 = 255 keeps the whole suffix, while 241 + 15 = 256 drops its last
    // byte. For v(253), "/f=" plus 253 bytes is 256, so the argument is cut to 255 and the name to
    // 252. For v(250) + a 3-byte character, the 252-byte cut would split the character, so the
    // name goes back to 250 bytes, leaving 5 bytes for "-Tess".
    const NameCase cases[] = {
        {v(239), v(239), "-Tessarwick.log"},
        {v(240), v(240), "-Tessarwick.log"},
        {v(241), v(241), "-Tessarwick.lo"},
        {v(245), v(245), "-Tessarwic"},
        {v(252), v(252), "-Te"},
        {v(253), v(252), "-Te"},
        {v(300), v(252), "-Te"},
        {v(250) + ju, v(250) + ju, "-Te"},
        {v(251) + ju + "x", v(251), "-Tes"},
        {v(250) + ei, v(250), "-Tess"},
        {v(248) + ei + ei, v(248) + ei, "-Tes"},
        {v(249) + clapper, v(249), "-Tessa"},
    };
    for (const NameCase& c : cases) {
        TempDir directory;
        // The expected report name is the stored name plus the part of the suffix that fits.
        const std::string reportName = c.stored + c.keptSuffix;

        // /log comes before /f= here, so the report's name does not depend on the order of the two
        // options.
        const RunResult result = runTool({"/log", "/f=" + c.typed}, directory.path());

        const std::string context =
            "file name " + c.typed + " (" + std::to_string(c.typed.size()) + " bytes)";
        // No file of the typed name exists, so every run is refused with status 2 after the report
        // has been created.
        EXPECT_EQ(result.status, 2) << context;
        // The report must be the only entry, and named exactly as the cut gives.
        EXPECT_EQ(entriesOf(directory.path()), std::vector<std::string>{reportName}) << context;
        // The text is checked only if the name is right; if it is not, the listing check above has
        // already failed.
        if (fileExists(directory.file(reportName))) {
            // The file line shows the stored, cut name, not the typed one.
            EXPECT_EQ(textOf(directory.file(reportName)),
                      reportText({headerLine, "* File: " + c.stored, illegalFileNameLine}))
                << context;
        }
    }
}

}  // namespace
}  // namespace tessarwick::testing
