// Linux and other POSIX systems.
#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

#include "platform/console.h"
#include "platform/path_text.h"
#include "platform/platform.h"
#include "platform/runtime_error_text.h"
#include "platform/system_error_status.h"
#include "platform/text_limit.h"

namespace tessarwick::platform {

namespace {

enum class CallKind { read, write, other };

// errno read as the Windows system error code it stands for, so that one table gives the
// statuses of both platforms.
uint32_t systemErrorCode(int error, CallKind kind) {
    switch (error) {
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return errorDiskFull;
        case EROFS:
            return errorWriteProtect;
        case EIO:
            return kind == CallKind::read    ? errorReadFault
                   : kind == CallKind::write ? errorWriteFault
                                             : errorGenFailure;
        case ENXIO:
        case ENODEV:
            return errorNotReady;
        case ESPIPE:
            return errorSeek;
        case EACCES:
        case EPERM:
        case EBUSY:
        case ETXTBSY:
        case EAGAIN:
            return errorAccessDenied;
        case EEXIST:
            return errorAlreadyExists;
        case ENOTEMPTY:
            return errorDirectoryNotEmpty;
        case ENAMETOOLONG:
            return errorFileNameTooLong;
        case EBADF:
            return errorInvalidHandle;
        case ENOMEM:
            return errorNotEnoughMemory;
        case EINVAL:
            return errorInvalidParameter;
        default:
            return errorGenFailure;
    }
}

int statusForError(int error, CallKind kind) { return statusForSystemError(systemErrorCode(error, kind)); }

int descriptor(FileHandle file) { return static_cast<int>(file.value); }

void writeError(const char* text, std::size_t length) {
    ssize_t ignored = write(2, text, length);
    (void)ignored;
}

// An interruption's handler only sets this flag; the scan polls it.
volatile sig_atomic_t interrupted = 0;

void noteInterruption(int) { interrupted = 1; }

// The report that a failed I/O call of the video file finishes before the process ends.
ReportOnFailure reportOnFailure;
bool reportKept = false;

// Writes all of `size` bytes, going on after a partial write and an interrupted call;
// answers false when the target refuses.
bool writeWhole(int fd, const char* data, std::size_t size) {
    while (size != 0) {
        ssize_t written = write(fd, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// A report write-out that failed: the report cannot take a last line either.
[[noreturn]] void failReportWrite() {
    dropReportForFailure();
    failRun(reportWriteStatus);
}

// Holds the whole file with an exclusive open-file-description lock for the run, so that
// two runs (or any program that takes fcntl locks) never interleave their writes. Refused
// only when another holder really has the file; where the file system cannot lock at all
// (NFS without a lock daemon, some FUSE and SMB mounts, kernels without these locks) the
// run goes on without the lock.
enum class Locking { locked, heldElsewhere, failed };

Locking lockForTheRun(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    int result = 0;
    do {
        result = fcntl(fd, F_OFD_SETLK, &lock);
    } while (result != 0 && errno == EINTR);
    if (result == 0) return Locking::locked;
    switch (errno) {
        case ENOLCK:
        case EOPNOTSUPP:
        case ENOSYS:
        case EINVAL:
            return Locking::locked;  // no lock to be had here
        case EAGAIN:
        case EACCES:
            return Locking::heldElsewhere;
        default:
            return Locking::failed;
    }
}

// open(2), again after an interruption.
int openRetrying(const char* path, int flags, mode_t mode = 0) {
    int fd = -1;
    do {
        fd = open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// A close whose call was interrupted has closed the descriptor all the same (Linux), so
// it is never repeated.
bool closeOnce(int fd) { return close(fd) == 0 || errno == EINTR; }

}  // namespace

void prepareStandardStreams() {
    for (int standard = 0; standard <= 2; ++standard) {
        if (fcntl(standard, F_GETFD) >= 0 || errno != EBADF) continue;
        // open answers the lowest free number, which is this one.
        int opened = open("/dev/null", O_RDWR | O_NOCTTY);
        if (opened != standard) {
            // Without the null device the video file could become a standard stream; the
            // run must not go on. Nothing can be shown: the streams are closed.
            _exit(statusForError(opened < 0 ? errno : EBADF, CallKind::other));
        }
    }
    // Writes to a pipe without a reader then fail with EPIPE and are handled like any
    // failed write, instead of ending the process by SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
}

uint32_t tickMilliseconds() {
    timespec now{};
    if (clock_gettime(CLOCK_BOOTTIME, &now) != 0) clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t milliseconds =
        static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(milliseconds);  // wraps like GetTickCount
}

void lowerPriority() {
    // Below normal: ten steps nicer than now. Refused or not, the run goes on.
    errno = 0;
    int niceness = getpriority(PRIO_PROCESS, 0);
    if (errno == 0) setpriority(PRIO_PROCESS, 0, niceness + 10);
}

void collectArguments(int argc, char** argv, std::vector<std::string>& arguments) {
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
}

void writeStandardOutput(std::string_view text) {
    ssize_t written = write(1, text.data(), text.size());
    if (written != static_cast<ssize_t>(text.size())) failRun(shortWriteStatus);
}

bool standardErrorIsConsole() { return isatty(2) == 1; }

void writeConsole(std::string_view text) {
    while (!text.empty()) {
        ssize_t written = write(2, text.data(), text.size());
        if (written <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

std::string_view consoleLineEnd() { return "\n"; }

VideoOpening openVideoFile(std::string_view name, FileHandle& file) {
    PathText path(name);
    // Non-blocking, so that opening a FIFO can never hang the run; it is refused below.
    int fd = openRetrying(path.characters, O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return VideoOpening::refused;
    struct stat status {};
    // A file without any write permission bit is one its owner marked read-only: even
    // root, who may write it, must not patch it.
    bool acceptable = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && (status.st_mode & 0222) != 0;
    VideoOpening outcome = acceptable ? VideoOpening::opened : VideoOpening::refused;
    if (acceptable) {
        Locking locking = lockForTheRun(fd);
        if (locking != Locking::locked)
            outcome = locking == Locking::heldElsewhere ? VideoOpening::heldElsewhere : VideoOpening::refused;
    }
    if (outcome == VideoOpening::opened) {
        int flags = fcntl(fd, F_GETFL);
        if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) outcome = VideoOpening::refused;
    }
    if (outcome != VideoOpening::opened) {
        closeOnce(fd);
        return outcome;
    }
    file.value = fd;
    return outcome;
}

uint64_t fileSizeBytes(FileHandle file) {
    struct stat status {};
    if (fstat(descriptor(file), &status) != 0) failRun(statusForError(errno, CallKind::other));
    return static_cast<uint64_t>(status.st_size);
}

void adviseSequentialRead(FileHandle file) { posix_fadvise(descriptor(file), 0, 0, POSIX_FADV_SEQUENTIAL); }

ReadOutcome readFully(FileHandle file, uint8_t* buffer, size_t size) {
    ReadOutcome outcome;
    while (outcome.bytesRead < size) {
        ssize_t got = read(descriptor(file), buffer + outcome.bytesRead, size - outcome.bytesRead);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            outcome.failureStatus = statusForError(errno, CallKind::read);
            return outcome;
        }
        if (got == 0) {
            outcome.failureStatus = shortReadStatus;  // the file ended early
            return outcome;
        }
        outcome.bytesRead += static_cast<size_t>(got);
    }
    return outcome;
}

void writeAt(FileHandle file, uint64_t offset, const uint8_t* data, size_t size) {
    ssize_t written = 0;
    do {
        written = pwrite(descriptor(file), data, size, static_cast<off_t>(offset));
    } while (written < 0 && errno == EINTR);
    if (written < 0) failRun(statusForError(errno, CallKind::write));
    if (static_cast<size_t>(written) != size) failRun(shortWriteStatus);
}

void flushVideoFile(FileHandle file) {
    int result = 0;
    do {
        result = fdatasync(descriptor(file));
    } while (result != 0 && errno == EINTR);
    if (result != 0) failRun(statusForError(errno, CallKind::write));
}

void closeVideoFile(FileHandle file) {
    if (!closeOnce(descriptor(file))) failRun(statusForError(errno, CallKind::other));
}

ReportOpening openReportFile(std::string_view name, FileHandle& file, bool& created) {
    PathText path(name);
    // Whatever is at the name and is not a regular file with one link is refused before it
    // is opened at all: opening a FIFO or a device can block or act on the device.
    struct stat status {};
    if (lstat(path.characters, &status) == 0 && (!S_ISREG(status.st_mode) || status.st_nlink != 1))
        return ReportOpening::refused;
    // O_NOFOLLOW and the check on the open file close the gap between the look and the
    // opening; O_EXCL makes sure a report created here is this run's own new file.
    const int flags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    created = false;
    int fd = openRetrying(path.characters, flags);
    if (fd < 0 && errno == ENOENT) {
        fd = openRetrying(path.characters, flags | O_CREAT | O_EXCL, 0666);
        created = fd >= 0;
    }
    if (fd < 0) return ReportOpening::refused;
    int fileFlags = fcntl(fd, F_GETFL);
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_nlink != 1 || fileFlags < 0 ||
        fcntl(fd, F_SETFL, fileFlags & ~O_NONBLOCK) != 0) {
        closeOnce(fd);
        return ReportOpening::refused;
    }
    file.value = fd;
    return ReportOpening::opened;
}

bool claimReportFile(FileHandle file) {
    if (lockForTheRun(descriptor(file)) != Locking::locked) return false;
    int result = 0;
    do {
        result = ftruncate(descriptor(file), 0);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

bool openNullDevice(FileHandle& file) {
    int fd = openRetrying("/dev/null", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    file.value = fd;
    return true;
}

void writeReport(FileHandle file, const char* data, size_t size) {
    if (!writeWhole(descriptor(file), data, size)) failReportWrite();
}

void closeReport(FileHandle file) {
    dropReportForFailure();
    if (!closeOnce(descriptor(file))) failRun(reportWriteStatus);
}

void abandonReport(FileHandle file) { closeOnce(descriptor(file)); }

void catchInterruptions() {
    struct sigaction action {};
    action.sa_handler = noteInterruption;
    sigemptyset(&action.sa_mask);
    // Calls are restarted where the system can; the others are retried where they are made.
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

bool interruptionRequested() { return interrupted != 0; }

void keepReportForFailure(const ReportOnFailure& report) {
    reportOnFailure = report;
    reportKept = true;
}

void dropReportForFailure() { reportKept = false; }

[[noreturn]] __attribute__((noinline)) void failRun(int status) {
    void* frames[maxDiagnosticFrames];
    int frameCount = backtrace(frames, maxDiagnosticFrames);
    char text[runtimeErrorTextCapacity];
    prepareConsoleForFailure();
    writeError(text, runtimeErrorText(status, frames, frameCount, __builtin_return_address(0), text));
    if (reportKept) {
        // Whether the report takes its last words or not, the status stays the failure's.
        int fd = descriptor(reportOnFailure.target);
        char line[terminationLineCapacity];
        if (writeWhole(fd, reportOnFailure.buffer, *reportOnFailure.buffered))
            writeWhole(fd, line, terminationLine(reportOnFailure.lastLinePrefix, status, line));
    }
    tellFailure(status);
    _exit(status);
}

}  // namespace tessarwick::platform
