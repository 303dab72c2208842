// Windows, through the Win32 API alone: no C runtime file or console I/O, so every byte
// goes out as it is (no text-mode CR LF translation) and every failure has its system code.
// Everything that carries a name or the command line uses the UTF-16 ("W") calls; inside,
// the program keeps names as UTF-8. Nothing goes through the ANSI code page, whose
// conversion would turn a name it cannot hold into '?' or, worse, into another existing
// name by best fit (Łódź.mpg into Lódz.mpg).
#include <windows.h>

#include <cstring>
#include <cwchar>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "platform/runtime_error_text.h"
#include "platform/system_error_status.h"

namespace tessarwick::platform {

namespace {

HANDLE handleOf(FileHandle file) { return reinterpret_cast<HANDLE>(file.value); }

FileHandle fileOf(HANDLE handle) { return FileHandle{reinterpret_cast<intptr_t>(handle)}; }

[[noreturn]] void failWithLastError() { failRun(statusForSystemError(GetLastError())); }

// A name as the W calls take it: UTF-16, NUL-terminated, in a fixed buffer (a name holds at
// most 255 bytes, so at most 255 UTF-16 units). `valid` is false for a name that is not
// UTF-8 (an unpaired surrogate from the command line, see utf8CommandLine): no file has it,
// and it must not be mapped to one that does.
struct WideName {
    wchar_t characters[1024];
    bool valid = false;
    explicit WideName(std::string_view name) {
        characters[0] = L'\0';
        if (name.empty()) {
            valid = true;
            return;
        }
        int length =
            MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), static_cast<int>(name.size()),
                                characters, static_cast<int>(std::size(characters)) - 1);
        // A NUL inside would name another file than the one typed.
        valid = length > 0 && std::wmemchr(characters, L'\0', static_cast<std::size_t>(length)) == nullptr;
        characters[valid ? length : 0] = L'\0';
    }
};

bool isHighSurrogate(wchar_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(wchar_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void appendUtf8(std::wstring_view text, std::string& out) {
    if (text.empty()) return;
    int size = static_cast<int>(text.size());
    int length =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return;  // not reached: the caller hands over whole characters only
    std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(length));
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), size, out.data() + at, length, nullptr,
                        nullptr);
}

// The command line as UTF-8. Windows lets a command line (and a file name) hold an unpaired
// surrogate, which has no UTF-8 form; it becomes the three bytes its code unit would take
// (ED A0..BF ..), which no UTF-8 decoder accepts, so the name that holds it is refused when
// it goes back to the system (WideName) instead of being replaced by a '?' or a near name.
std::string utf8CommandLine(std::wstring_view line) {
    std::string out;
    std::size_t runStart = 0;
    for (std::size_t index = 0; index < line.size(); ++index) {
        wchar_t unit = line[index];
        if (isHighSurrogate(unit) && index + 1 < line.size() && isLowSurrogate(line[index + 1])) {
            ++index;  // a pair: one character outside the basic plane, such as an emoji
            continue;
        }
        if (!isHighSurrogate(unit) && !isLowSurrogate(unit)) continue;
        appendUtf8(line.substr(runStart, index - runStart), out);
        out.push_back(static_cast<char>(0xE0 | (unit >> 12)));
        out.push_back(static_cast<char>(0x80 | ((unit >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
        runStart = index + 1;
    }
    appendUtf8(line.substr(runStart), out);
    return out;
}

void writeError(const char* text, std::size_t length) {
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (error == nullptr || error == INVALID_HANDLE_VALUE) return;
    DWORD ignored = 0;
    WriteFile(error, text, static_cast<DWORD>(length), &ignored, nullptr);
}

bool writeWhole(HANDLE handle, const char* data, std::size_t size) {
    DWORD written = 0;
    return WriteFile(handle, data, static_cast<DWORD>(size), &written, nullptr) && written == size;
}

// Set by the console control handler, polled by the scan.
volatile LONG interrupted = 0;

// The report that a failed I/O call of the video file finishes before the process ends.
ReportOnFailure reportOnFailure;
bool reportKept = false;

BOOL WINAPI noteInterruption(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            InterlockedExchange(&interrupted, 1);
            return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            // The system ends the process as soon as this handler returns, so it waits
            // (at most the few seconds the system grants) while the run reaches its next
            // stop and ends the process itself.
            InterlockedExchange(&interrupted, 1);
            Sleep(INFINITE);
            return TRUE;
        default:
            return FALSE;
    }
}

// A sharing violation or a lock conflict: another process holds the file.
bool heldByAnother(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION; }

}  // namespace

// Nothing to do: a Windows handle is no small number that a file opened later could take
// over, and a missing standard output handle is a failed write when the usage text goes out.
void prepareStandardStreams() {}

uint32_t tickMilliseconds() { return GetTickCount(); }

void lowerPriority() {
    // Refused or not, the run goes on.
    SetPriorityClass(GetCurrentProcess(), BELOW_NORMAL_PRIORITY_CLASS);
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
}

void collectArguments(int, char**, std::vector<std::string>& arguments) {
    // The C runtime's argv treats backslashes before double quotes specially; the command
    // line's own text is split by the program's simpler rule instead.
    const wchar_t* commandLine = GetCommandLineW();
    splitCommandLine(utf8CommandLine(commandLine != nullptr ? commandLine : L""), arguments);
}

void writeStandardOutput(std::string_view text) {
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    // No standard output at all (a program started without one) is a failed write too.
    if (output == nullptr || output == INVALID_HANDLE_VALUE) failRun(shortWriteStatus);
    DWORD written = 0;
    if (!WriteFile(output, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
        written != text.size())
        failRun(shortWriteStatus);
}

bool standardErrorIsConsole() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

void writeConsole(std::string_view text) {
    // The console shows UTF-16; bytes that are not UTF-8 show as U+FFFD.
    wchar_t characters[1024];
    int length = text.empty() ? 0
                              : MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                                    characters, static_cast<int>(std::size(characters)));
    DWORD ignored = 0;
    if (length > 0)
        WriteConsoleW(GetStdHandle(STD_ERROR_HANDLE), characters, static_cast<DWORD>(length), &ignored,
                      nullptr);
}

std::string_view consoleLineEnd() { return "\r\n"; }

VideoOpening openVideoFile(std::string_view name, FileHandle& file) {
    WideName path(name);
    if (!path.valid) return VideoOpening::refused;
    // Shared for reading only: nobody else may write while the run patches, and a file
    // another process holds open for writing is refused with a sharing violation.
    HANDLE handle = CreateFileW(path.characters, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return heldByAnother(GetLastError()) ? VideoOpening::heldElsewhere : VideoOpening::refused;
    // Only a disk file is a video file: not NUL, CON or a pipe. A file marked read-only is
    // refused even where the system lets this process write it (an administrator, or wine
    // run as root), so the attribute is read from the open handle itself.
    BY_HANDLE_FILE_INFORMATION information{};
    bool acceptable =
        GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &information) &&
        (information.dwFileAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) == 0;
    if (!acceptable) {
        CloseHandle(handle);
        return VideoOpening::refused;
    }
    file = fileOf(handle);
    return VideoOpening::opened;
}

uint64_t fileSizeBytes(FileHandle file) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handleOf(file), &size)) failWithLastError();
    return static_cast<uint64_t>(size.QuadPart);
}

void adviseSequentialRead(FileHandle) {}  // FILE_FLAG_SEQUENTIAL_SCAN at the opening says it

ReadOutcome readFully(FileHandle file, uint8_t* buffer, size_t size) {
    ReadOutcome outcome;
    while (outcome.bytesRead < size) {
        std::size_t left = size - outcome.bytesRead;
        DWORD chunk = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
        DWORD got = 0;
        if (!ReadFile(handleOf(file), buffer + outcome.bytesRead, chunk, &got, nullptr)) {
            outcome.failureStatus = statusForSystemError(GetLastError());
            return outcome;
        }
        if (got == 0) {
            outcome.failureStatus = shortReadStatus;  // the file ended early
            return outcome;
        }
        outcome.bytesRead += got;
    }
    return outcome;
}

void writeAt(FileHandle file, uint64_t offset, const uint8_t* data, size_t size) {
    HANDLE handle = handleOf(file);
    // On a handle opened for synchronous I/O a write at an OVERLAPPED offset leaves the file
    // pointer after the bytes written; the sequential reads go on from where they were.
    LARGE_INTEGER readPosition{};
    if (!SetFilePointerEx(handle, LARGE_INTEGER{}, &readPosition, FILE_CURRENT)) failWithLastError();
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD written = 0;
    if (!WriteFile(handle, data, static_cast<DWORD>(size), &written, &at)) failWithLastError();
    if (written != size) failRun(shortWriteStatus);
    if (!SetFilePointerEx(handle, readPosition, nullptr, FILE_BEGIN)) failWithLastError();
}

void flushVideoFile(FileHandle file) {
    if (!FlushFileBuffers(handleOf(file))) failWithLastError();
}

void closeVideoFile(FileHandle file) {
    if (!CloseHandle(handleOf(file))) failWithLastError();
}

ReportOpening openReportFile(std::string_view name, FileHandle& file, bool& created) {
    WideName path(name);
    if (!path.valid) return ReportOpening::refused;
    // OPEN_ALWAYS leaves an existing report as it is until the run claims it. A symbolic
    // link or junction at the name is opened itself, not followed, and then refused.
    HANDLE handle = CreateFileW(path.characters, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return heldByAnother(GetLastError()) ? ReportOpening::inUse : ReportOpening::refused;
    created = GetLastError() != ERROR_ALREADY_EXISTS;
    // Only a disk file with one link: not a device (NUL, CON, COM1), not a pipe, not a
    // link, not a second name of the video file or of any other file.
    BY_HANDLE_FILE_INFORMATION information{};
    bool acceptable =
        GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &information) &&
        (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
        information.nNumberOfLinks == 1;
    if (!acceptable) {
        CloseHandle(handle);
        return ReportOpening::refused;
    }
    file = fileOf(handle);
    return ReportOpening::opened;
}

// The handle shares the report for reading only, so no other run holds it for writing.
bool claimReportFile(FileHandle file) {
    LARGE_INTEGER start{};
    return SetFilePointerEx(handleOf(file), start, nullptr, FILE_BEGIN) && SetEndOfFile(handleOf(file));
}

bool openNullDevice(FileHandle& file) {
    HANDLE handle = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    file = fileOf(handle);
    return true;
}

void writeReport(FileHandle file, const char* data, size_t size) {
    if (!writeWhole(handleOf(file), data, size)) {
        dropReportForFailure();  // the report cannot take a last line either
        failRun(reportWriteStatus);
    }
}

void closeReport(FileHandle file) {
    dropReportForFailure();
    if (!CloseHandle(handleOf(file))) failRun(reportWriteStatus);
}

void abandonReport(FileHandle file) { CloseHandle(handleOf(file)); }

void catchInterruptions() { SetConsoleCtrlHandler(noteInterruption, TRUE); }

bool interruptionRequested() { return interrupted != 0; }

void keepReportForFailure(const ReportOnFailure& report) {
    reportOnFailure = report;
    reportKept = true;
}

void dropReportForFailure() { reportKept = false; }

[[noreturn]] __attribute__((noinline)) void failRun(int status) {
    void* frames[maxDiagnosticFrames];
    int frameCount = CaptureStackBackTrace(0, maxDiagnosticFrames, frames, nullptr);
    char text[runtimeErrorTextCapacity];
    prepareConsoleForFailure();
    writeError(text, runtimeErrorText(status, frames, frameCount, __builtin_return_address(0), text));
    if (reportKept) {
        // Whether the report takes its last words or not, the status stays the failure's.
        HANDLE report = handleOf(reportOnFailure.target);
        char line[terminationLineCapacity];
        if (writeWhole(report, reportOnFailure.buffer, *reportOnFailure.buffered))
            writeWhole(report, line, terminationLine(reportOnFailure.lastLinePrefix, status, line));
    }
    tellFailure(status);
    ExitProcess(static_cast<UINT>(status));
}

}  // namespace tessarwick::platform
