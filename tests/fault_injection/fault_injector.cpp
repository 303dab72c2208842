// A fault injector preloaded into the tool (LD_PRELOAD): it lets the Nth call of read,
// pwrite, fstat, write, fcntl, fdatasync or close fail with a chosen errno, come back short,
// wait while the test does something to the file from outside, or have a signal arrive
// just before it. Every other call goes through unchanged. Configured by environment
// variables:
//   TESSARWICK_FAULT_CALL     read | pwrite | fstat | write | fcntl | fdatasync | close
//   TESSARWICK_FAULT_NTH      which of its calls, counted from 1 (default 1)
//   TESSARWICK_FAULT_ERRNO    the call fails with -1 and this errno, doing nothing
//   TESSARWICK_FAULT_SHORT    read, pwrite, write: the call moves at most this many bytes
//   TESSARWICK_FAULT_HOLD     a file name: before the call is made, the file is created
//                             holding the process id, and the call waits until the test
//                             removes it (at most 30 s)
//   TESSARWICK_FAULT_HOLD_NTH the call of that kind to hold at, when not the faulted one
//   TESSARWICK_FAULT_SIGNAL   a signal number: the process sends it to itself before the
//                             call is made, as a user's Ctrl-C or a kill would arrive there
//   TESSARWICK_FAULT_FCNTL_COMMAND  count only fcntl calls with this command number
//   TESSARWICK_FAULT_TRACE    a file name: every call of these kinds is logged there by
//                             name, a pwrite with its offset and size
// It is built without sanitizers and, under a sanitizer build, preloaded after the
// sanitizer's runtime, whose own wrappers then call through to these.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

enum Call { readCall, pwriteCall, fstatCall, writeCall, fcntlCall, fdatasyncCall, closeCall, noCall };
const char* const callNames[] = {"read", "pwrite", "fstat", "write", "fcntl", "fdatasync", "close"};

struct Settings {
    bool loaded = false;
    Call call = noCall;
    long nth = 1;
    int error = 0;
    long shortBytes = -1;
    const char* holdPath = nullptr;
    long holdNth = 0;
    int signal = 0;
    long fcntlCommand = -1;
    int traceFile = -1;
    long seen = 0;
};
Settings settings;

using ReadFunction = ssize_t (*)(int, void*, size_t);
using PwriteFunction = ssize_t (*)(int, const void*, size_t, off_t);
using WriteFunction = ssize_t (*)(int, const void*, size_t);
using FstatFunction = int (*)(int, struct stat*);
using FcntlFunction = int (*)(int, int, ...);
using DescriptorFunction = int (*)(int);

template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

long numberFrom(const char* name, long fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::strtol(text, nullptr, 0) : fallback;
}

void load() {
    if (settings.loaded) return;
    settings.loaded = true;
    if (const char* name = std::getenv("TESSARWICK_FAULT_CALL")) {
        for (int call = 0; call < noCall; ++call)
            if (std::strcmp(name, callNames[call]) == 0) settings.call = static_cast<Call>(call);
    }
    settings.nth = numberFrom("TESSARWICK_FAULT_NTH", 1);
    settings.error = static_cast<int>(numberFrom("TESSARWICK_FAULT_ERRNO", 0));
    settings.shortBytes = numberFrom("TESSARWICK_FAULT_SHORT", -1);
    settings.holdNth = numberFrom("TESSARWICK_FAULT_HOLD_NTH", settings.nth);
    settings.signal = static_cast<int>(numberFrom("TESSARWICK_FAULT_SIGNAL", 0));
    settings.fcntlCommand = numberFrom("TESSARWICK_FAULT_FCNTL_COMMAND", -1);
    const char* hold = std::getenv("TESSARWICK_FAULT_HOLD");
    if (hold != nullptr && *hold != '\0') settings.holdPath = hold;
    const char* trace = std::getenv("TESSARWICK_FAULT_TRACE");
    if (trace != nullptr && *trace != '\0')
        settings.traceFile = open(trace, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

ssize_t realWrite(int fd, const void* data, size_t size) {
    static WriteFunction real = next<WriteFunction>("write");
    return real(fd, data, size);
}

int realClose(int fd) {
    static DescriptorFunction real = next<DescriptorFunction>("close");
    return real(fd);
}

// Decimal digits of `value` at `out`; answers how many.
std::size_t decimal(unsigned long long value, char* out) {
    char digits[24];
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (std::size_t i = 0; i < count; ++i) out[i] = digits[count - 1 - i];
    return count;
}

void holdUntilReleased() {
    int flag = open(settings.holdPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (flag >= 0) {
        char pid[24];
        ssize_t ignored = realWrite(flag, pid, decimal(static_cast<unsigned long long>(getpid()), pid));
        (void)ignored;
        realClose(flag);
    }
    for (int wait = 0; wait < 3000 && access(settings.holdPath, F_OK) == 0; ++wait) {
        timespec tenMilliseconds{0, 10000000};
        nanosleep(&tenMilliseconds, nullptr);
    }
}

// Counts the call and answers whether this one is to be faulted. errno is kept as it was,
// so that the call itself sees the caller's errno.
bool faultThisCall(Call call, long long offset = -1, size_t size = 0) {
    int savedErrno = errno;
    load();
    if (settings.traceFile >= 0) {
        char line[64];
        std::size_t length = std::strlen(callNames[call]);
        std::memcpy(line, callNames[call], length);
        if (offset >= 0) {
            line[length++] = ' ';
            length += decimal(static_cast<unsigned long long>(offset), line + length);
            line[length++] = ' ';
            length += decimal(size, line + length);
        }
        line[length++] = '\n';
        ssize_t ignored = realWrite(settings.traceFile, line, length);
        (void)ignored;
    }
    const bool counted = call == settings.call;
    if (counted) ++settings.seen;
    bool fault = counted && settings.seen == settings.nth;
    if (counted && settings.seen == settings.holdNth && settings.holdPath != nullptr) holdUntilReleased();
    if (fault && settings.signal != 0) raise(settings.signal);
    errno = savedErrno;
    return fault;
}

size_t shortened(size_t size) {
    return settings.shortBytes >= 0 && static_cast<size_t>(settings.shortBytes) < size
               ? static_cast<size_t>(settings.shortBytes)
               : size;
}

}  // namespace

extern "C" {

ssize_t read(int fd, void* buffer, size_t size) {
    static ReadFunction real = next<ReadFunction>("read");
    if (faultThisCall(readCall)) {
        if (settings.error != 0) {
            errno = settings.error;
            return -1;
        }
        size = shortened(size);
    }
    return real(fd, buffer, size);
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
    static PwriteFunction real = next<PwriteFunction>("pwrite");
    if (faultThisCall(pwriteCall, static_cast<long long>(offset), size)) {
        if (settings.error != 0) {
            errno = settings.error;
            return -1;
        }
        size = shortened(size);
    }
    return real(fd, data, size, offset);
}

ssize_t pwrite64(int fd, const void* data, size_t size, off_t offset) {
    return pwrite(fd, data, size, offset);
}

ssize_t write(int fd, const void* data, size_t size) {
    if (faultThisCall(writeCall)) {
        if (settings.error != 0) {
            errno = settings.error;
            return -1;
        }
        size = shortened(size);
    }
    return realWrite(fd, data, size);
}

int fdatasync(int fd) {
    static DescriptorFunction real = next<DescriptorFunction>("fdatasync");
    if (faultThisCall(fdatasyncCall) && settings.error != 0) {
        errno = settings.error;
        return -1;
    }
    return real(fd);
}

// A failing close has closed the descriptor all the same, as Linux does.
int close(int fd) {
    if (faultThisCall(closeCall) && settings.error != 0) {
        realClose(fd);
        errno = settings.error;
        return -1;
    }
    return realClose(fd);
}

int fstat(int fd, struct stat* status) {
    static FstatFunction real = next<FstatFunction>("fstat");
    if (faultThisCall(fstatCall) && settings.error != 0) {
        errno = settings.error;
        return -1;
    }
    return real(fd, status);
}

int fstat64(int fd, struct stat64* status) {
    static_assert(sizeof(struct stat64) == sizeof(struct stat), "one layout on this platform");
    return fstat(fd, reinterpret_cast<struct stat*>(status));
}

// Every fcntl command the tool uses takes one argument of at most a pointer's size, or none.
int fcntl(int fd, int command, ...) {
    static FcntlFunction real = next<FcntlFunction>("fcntl");
    va_list arguments;
    va_start(arguments, command);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    load();
    const bool counted = settings.fcntlCommand < 0 || settings.fcntlCommand == command;
    if (counted && faultThisCall(fcntlCall) && settings.error != 0) {
        errno = settings.error;
        return -1;
    }
    return real(fd, command, argument);
}

int fcntl64(int fd, int command, ...) {
    va_list arguments;
    va_start(arguments, command);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    return fcntl(fd, command, argument);
}

}  // extern "C"
