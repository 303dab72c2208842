// What the program needs from the operating system. One implementation file per
// platform (platform_posix.cpp, platform_win32.cpp); nothing else includes a system
// header of one platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessarwick::platform {

// Makes the standard streams safe before anything is opened: each of standard input,
// output and error that is closed is opened onto the null device, so that no file the run
// opens can take its number and receive text meant for the console; and a write to a pipe
// whose reader has gone fails (and ends the run with its status) instead of killing the
// process.
void prepareStandardStreams();

// Milliseconds since system start, wrapping after 2^32 ms (as GetTickCount counts).
uint32_t tickMilliseconds();

// Lowers the scheduling priority of the process and of the running thread to below
// normal. The result is not checked: a refusal leaves the run at its priority.
void lowerPriority();

// The command-line arguments after the program's own name, in order and whole: the option
// parser cuts them to 255 bytes (cutText) and must see which ones it cut. POSIX hands them
// over split, as bytes; Windows hands one UTF-16 text, which is turned into UTF-8 and then
// split. Names go back to the system the same way, so a name is the same bytes in the report
// on both platforms.
void collectArguments(int argc, char** argv, std::vector<std::string>& arguments);

// Writes the usage text to standard output; a failed write ends the run with 101.
void writeStandardOutput(std::string_view text);

// Whether standard error is a terminal (POSIX) or a console window (Windows). Only then
// does the program say more there than its run-time error diagnostic; redirected to a file
// or a pipe, standard error gets exactly the bytes it always got.
bool standardErrorIsConsole();

// Writes UTF-8 text to standard error as the console shows it (on Windows through the
// UTF-16 console call, so any name shows right). Failures are ignored: what goes to the
// console is a courtesy, and the exit status says the same.
void writeConsole(std::string_view text);

// The line end the console expects.
std::string_view consoleLineEnd();

// An open file: the video file or the report target.
struct FileHandle {
    intptr_t value = -1;
};

// How an opening of the video file ended. A file that another run (or any program that
// holds it for writing) has open is told apart, so that the run leaves that run's report
// alone.
enum class VideoOpening { opened, heldElsewhere, refused };

// Opens an existing video file for reading and writing, held against other writers
// for as long as it is open. Refuses anything that is not an existing, writable, regular
// file that nobody else holds; nothing is created then.
VideoOpening openVideoFile(std::string_view name, FileHandle& file);

// Size of an open file in bytes.
uint64_t fileSizeBytes(FileHandle file);

// Tells the kernel the file is read from start to end once.
void adviseSequentialRead(FileHandle file);

// Outcome of a read of several blocks: how many bytes arrived before the read stopped,
// and 0 or the run-time error status that ends the run once those bytes are handled.
struct ReadOutcome {
    size_t bytesRead = 0;
    int failureStatus = 0;
};

// Reads up to `size` bytes from the current position into `buffer`, going on after a
// partial read. Fewer bytes than asked is a short read (status 100); a failing call gives
// its own status. It never ends the run itself, so the caller can handle what arrived.
ReadOutcome readFully(FileHandle file, uint8_t* buffer, size_t size);

// Writes `size` bytes at byte `offset` without moving the read position; a failure or a
// short write (101) ends the run.
void writeAt(FileHandle file, uint64_t offset, const uint8_t* data, size_t size);

// Puts the file's written data on the disk (fdatasync, FlushFileBuffers); a failure ends
// the run.
void flushVideoFile(FileHandle file);

// Closes the video file; a failure ends the run.
void closeVideoFile(FileHandle file);

// How an opening of the report file ended: inUse when another run holds it open for
// writing (Windows tells this at the opening, POSIX when the report is claimed).
enum class ReportOpening { opened, inUse, refused };

// Opens the report file for writing without changing it, creating it if there is none
// (`created` says so). Only a regular file with a single link, reached without following a
// symbolic link, is opened: a link, a FIFO, a socket, a device or a directory at that name
// is refused without being written, truncated or waited for.
ReportOpening openReportFile(std::string_view name, FileHandle& file, bool& created);

// The report becomes this run's: held against other runs' reports of the same name and
// emptied. Answers false, with the file unchanged, when another run holds it.
bool claimReportFile(FileHandle file);

// Opens the null device for the report.
bool openNullDevice(FileHandle& file);

// Writes report bytes out; any failure, short writes included, ends the run with 101.
void writeReport(FileHandle file, const char* data, size_t size);

// Closes the report target; a failure ends the run with 101.
void closeReport(FileHandle file);

// Closes the report without writing anything more into it; used when the run leaves a
// report alone that it never claimed. Its own failure is of no consequence then.
void abandonReport(FileHandle file);

// Interruption (Ctrl-C, Ctrl-Break and a closed console on Windows; SIGINT, SIGTERM and
// SIGHUP on POSIX): the handlers only set a flag, which the scan polls where no header is
// half-written. Interrupted system calls are retried.
void catchInterruptions();
bool interruptionRequested();

// What a failed I/O call of the video file writes into the report before the process
// ends: the text still buffered there and a last line of `lastLinePrefix` and the status.
// Kept by the report sink from the claim until it is closed.
struct ReportOnFailure {
    FileHandle target;
    const char* buffer = nullptr;
    const std::size_t* buffered = nullptr;
    std::string_view lastLinePrefix;
};
void keepReportForFailure(const ReportOnFailure& report);
void dropReportForFailure();

// Ends the process at once after a failed I/O operation: a "Runtime error" line with the
// status and the code address, a short stack trace and an empty line on standard error;
// then, after a failure of the video file, the kept report's last words; then the exit
// status. Nothing else is flushed or closed.
[[noreturn]] void failRun(int status);

}  // namespace tessarwick::platform
