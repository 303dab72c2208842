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

// Holds the whole file with an exclusive open-file-description lock for the run, so that
// two runs (or any program that takes fcntl locks) never interleave their writes. Refused
// only when another holder really has the file; where the file system cannot lock at all
// (NFS without a lock daemon, some FUSE and SMB mounts, kernels without these locks) the
// run goes on without the lock.
bool lockForTheRun(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;
    switch (errno) {
        case ENOLCK:
        case EOPNOTSUPP:
        case ENOSYS:
        case EINVAL:
            return true;  // no lock to be had here
        default:
            return false;  // EAGAIN, EACCES: another holder; anything else: refuse too
    }
}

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
    for (int i = 1; i < argc; ++i) {
        arguments.emplace_back(cutText(argv[i]));
    }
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

std::string_view nullDeviceName() { return "/dev/null"; }

bool openVideoFile(std::string_view name, FileHandle& file) {
    PathText path(name);
    // Non-blocking, so that opening a FIFO can never hang the run; it is refused below.
    int fd = open(path.characters, O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat status {};
    // A file without any write permission bit is one its owner marked read-only: even
    // root, who may write it, must not patch it.
    bool acceptable = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && (status.st_mode & 0222) != 0;
    if (acceptable) {
        acceptable = lockForTheRun(fd);
    }
    if (acceptable) {
        int flags = fcntl(fd, F_GETFL);
        acceptable = flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
    }
    if (!acceptable) {
        close(fd);
        return false;
    }
    file.value = fd;
    return true;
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
    ssize_t written = pwrite(descriptor(file), data, size, static_cast<off_t>(offset));
    if (written < 0) failRun(statusForError(errno, CallKind::write));
    if (static_cast<size_t>(written) != size) failRun(shortWriteStatus);
}

void closeVideoFile(FileHandle file) {
    if (close(descriptor(file)) != 0) failRun(statusForError(errno, CallKind::other));
}

bool createReportFile(std::string_view name, FileHandle& file) {
    PathText path(name);
    int fd = open(path.characters, O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    file.value = fd;
    return true;
}

void writeReport(FileHandle file, const char* data, size_t size) {
    ssize_t written = write(descriptor(file), data, size);
    if (written != static_cast<ssize_t>(size)) failRun(reportWriteStatus);
}

void closeReport(FileHandle file) {
    if (close(descriptor(file)) != 0) failRun(reportWriteStatus);
}

[[noreturn]] __attribute__((noinline)) void failRun(int status) {
    void* frames[maxDiagnosticFrames];
    int frameCount = backtrace(frames, maxDiagnosticFrames);
    char text[runtimeErrorTextCapacity];
    prepareConsoleForFailure();
    writeError(text, runtimeErrorText(status, frames, frameCount, __builtin_return_address(0), text));
    tellFailure(status);
    _exit(status);
}

}  // namespace tessarwick::platform
