// Starts a program with an exact command line by CreateProcessA, so that tests can hand
// tessarwick.exe command lines that no POSIX argv (and no wine translation of one) could
// express, and set up what only Windows has. Usage:
//   tessarwick_launcher [OPTION FILE]... [--no-stdout] HEX-COMMAND-LINE
// HEX-COMMAND-LINE is the command line's bytes as hexadecimal pairs, so that no quoting on
// the way touches it. Options, done in order before the start:
//   --hold-write FILE  keep FILE open for writing (sharing reading and writing) meanwhile,
//                      as another program that writes the file would
//   --hold-read FILE   keep FILE open for reading (sharing reading and writing) meanwhile
//   --read-only FILE   give FILE the read-only attribute
//   --no-stdout        start the program without a standard output handle
// The exit status is the program's; 250 to 255 when the launcher itself failed.
#include <windows.h>

#include <cstring>
#include <string>

namespace {

int hexValue(char digit) {
    if (digit >= '0' && digit <= '9') return digit - '0';
    if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
    if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
    return 0;
}

HANDLE openShared(const char* name, DWORD access) {
    return CreateFileA(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    HANDLE held[8];
    int heldCount = 0;
    bool withoutOutput = false;
    int next = 1;
    for (; next < argc - 1; ++next) {
        std::string option = argv[next];
        if (option == "--no-stdout") {
            withoutOutput = true;
            continue;
        }
        const char* file = argv[++next];
        if (next >= argc - 1 || heldCount == 8) return 250;
        if (option == "--hold-write" || option == "--hold-read") {
            held[heldCount] = openShared(file, option == "--hold-write" ? GENERIC_WRITE : GENERIC_READ);
            if (held[heldCount] == INVALID_HANDLE_VALUE) return 251;
            ++heldCount;
        } else if (option == "--read-only") {
            if (!SetFileAttributesA(file, FILE_ATTRIBUTE_READONLY)) return 252;
        } else {
            return 250;
        }
    }
    if (next != argc - 1) return 250;
    std::string commandLine;
    for (const char* digits = argv[next]; digits[0] != '\0' && digits[1] != '\0'; digits += 2)
        commandLine.push_back(static_cast<char>(hexValue(digits[0]) * 16 + hexValue(digits[1])));

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    if (withoutOutput) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = nullptr;
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    }
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process))
        return 253;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 254;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    for (int i = 0; i < heldCount; ++i) CloseHandle(held[i]);
    return static_cast<int>(status);
}
