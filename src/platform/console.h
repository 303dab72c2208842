// What the program says on a console (standard error at a terminal or a console window):
// one line when a run is refused or fails, and a progress line drawn in place during a long
// scan. Nothing here writes anything when standard error is redirected.
#pragma once

#include <string_view>

namespace tessarwick {

// Whether standard error is a console; asked of the system once.
bool consoleIsOpen();

// Writes `line` and a line end at a console, after erasing the status line.
void tellConsole(std::string_view line);

// Draws `text` as the status line, over the one shown before; erases it. A status line
// is never ended: a later line, or the end of the run, erases it first.
void showStatusLine(std::string_view text);
void eraseStatusLine();

// The report's name, named in the line that tells of a failed run ("" for none).
void noteReportForFailure(std::string_view reportName);

// At a console: erases the status line before the run-time error diagnostic goes out.
void prepareConsoleForFailure();
// At a console: the line that tells of a run ended by a failed I/O call with `status`.
void tellFailure(int status);

}  // namespace tessarwick
