/*
 * Writes the status line and messages to standard error, only when it is a console. The console
 * state is looked up once and cached, and statusWidth records what the status line covers, so that
 * later output can blank it first. Lines are built in a fixed LineText buffer, so a failure can be
 * reported without allocating. noteReportForFailure stores a report name that a later tellFailure
 * adds to its line.
 */
#include "platform/console.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/platform.h"
#include "platform/system_error_status.h"
#include "platform/text_limit.h"

namespace tessarwick {

namespace {

enum class ConsoleState : uint8_t { unknown, open, redirected };

// Set on the first call of consoleIsOpen and never asked of the platform again.
ConsoleState consoleState = ConsoleState::unknown;
std::size_t statusWidth = 0;  // bytes of the status line on the console, 0 for none
char noteName[maxTextLength];
std::size_t noteNameLength = 0;

// A line put together in a fixed buffer: the failure line is built while the run ends, when
// nothing should be allocated.
struct LineText {
    char characters[640];
    std::size_t length = 0;
    void append(std::string_view text) {
        // Text past the 640-byte buffer is dropped without notice.
        std::size_t room = sizeof characters - length;
        std::size_t taken = text.size() < room ? text.size() : room;
        std::memcpy(characters + length, text.data(), taken);
        length += taken;
    }
    void appendNumber(unsigned value) {
        char digits[10];
        std::size_t count = 0;
        // Digits come out lowest first and are appended in reverse: 205 collects 5, 0, 2 and
        // appends 2, 0, 5.
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (count > 0) append({&digits[--count], 1});
    }
    std::string_view view() const { return {characters, length}; }
};

// Why a run-time error status ended the run, in words for the console.
std::string_view failureReason(int status) {
    if (status == shortReadStatus)
        return "the video file ended early while it was read (was it changed meanwhile?)";
    if (status == shortWriteStatus) return "a write failed; is the disk full?";
    if (status == statusForSystemError(errorAccessDenied))
        return "access was denied, or another program holds the file";
    if (status == statusForSystemError(errorFileNameTooLong)) return "a file name is too long";
    // Every status from that of errorWriteProtect to that of errorGenFailure gets this one reason.
    if (status >= statusForSystemError(errorWriteProtect) && status <= statusForSystemError(errorGenFailure))
        return "the device failed (write-protected, not ready, or a read or write fault)";
    return "an input/output error";
}

}  // namespace

bool consoleIsOpen() {
    if (consoleState == ConsoleState::unknown)
        consoleState = platform::standardErrorIsConsole() ? ConsoleState::open : ConsoleState::redirected;
    return consoleState == ConsoleState::open;
}

void eraseStatusLine() {
    if (statusWidth == 0) return;
    // Back to the line's start, blanks over what was shown, and back again.
    char blanks[1 + 128 + 1];
    // showStatusLine cuts its text to 128 bytes, so this cap is a guard, not a cut.
    std::size_t width = statusWidth < 128 ? statusWidth : 128;
    blanks[0] = '\r';
    std::memset(blanks + 1, ' ', width);
    blanks[1 + width] = '\r';
    platform::writeConsole({blanks, width + 2});
    statusWidth = 0;
}

void showStatusLine(std::string_view text) {
    if (!consoleIsOpen()) return;
    // Keeps statusWidth within the 128 blanks that eraseStatusLine can write.
    if (text.size() > 128) text = text.substr(0, 128);
    LineText line;
    line.append("\r");
    line.append(text);
    // Blanks over the rest of a longer line shown before.
    for (std::size_t column = text.size(); column < statusWidth; ++column) line.append(" ");
    platform::writeConsole(line.view());
    statusWidth = text.size();
}

void tellConsole(std::string_view text) {
    if (!consoleIsOpen()) return;
    // Without this, the message would be written after the remains of the status line.
    eraseStatusLine();
    LineText line;
    line.append(text);
    line.append(platform::consoleLineEnd());
    platform::writeConsole(line.view());
}

void noteReportForFailure(std::string_view reportName) {
    reportName = cutText(reportName);
    std::memcpy(noteName, reportName.data(), reportName.size());
    noteNameLength = reportName.size();
}

void prepareConsoleForFailure() {
    // Reads only the cached state. A status line can exist only after consoleIsOpen has found the
    // console open, so an unknown state has nothing to erase.
    if (consoleState == ConsoleState::open) eraseStatusLine();
}

void tellFailure(int status) {
    if (!consoleIsOpen()) return;
    LineText line;
    line.append("tessarwick: the run failed: ");
    line.append(failureReason(status));
    line.append("; exit status ");
    line.appendNumber(static_cast<unsigned>(status));
    if (noteNameLength != 0) {
        line.append(", report so far: ");
        line.append({noteName, noteNameLength});
    }
    // tellConsole also blanks the status line and ends the line.
    tellConsole(line.view());
}

}  // namespace tessarwick
