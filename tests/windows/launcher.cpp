// Starts a program with an exact command line by CreateProcessW, as cmd.exe and Explorer
// do, so that tests can hand tessarwick.exe command lines that no POSIX argv (and no wine
// translation of one) could express, and set up what only Windows has. Usage:
//   tessarwick_launcher [OPTION FILE]... [--no-stdout] HEX-COMMAND-LINE
//   tessarwick_launcher --show-resources FILE
// HEX-COMMAND-LINE is the command line as UTF-8 bytes in hexadecimal pairs, so that no
// quoting or code page on the way touches it. A surrogate code unit written as its own
// three bytes (ED A0..BF ..) becomes that unit alone: an unpaired surrogate, which Windows
// allows in a command line and in a file name and UTF-8 cannot hold. Options, done in order
// before the start (FILE is ASCII):
//   --hold-write FILE  keep FILE open for writing (sharing reading and writing) meanwhile,
//                      as another program that writes the file would
//   --hold-read FILE   keep FILE open for reading (sharing reading and writing) meanwhile
//   --read-only FILE   give FILE the read-only attribute
//   --no-stdout        start the program without a standard output handle
// The exit status is the program's; 250 to 255 when the launcher itself failed.
// --show-resources prints what Windows itself reads from FILE's resources, as Explorer's
// Details tab shows them: "Fixed: A.B.C.D" (the binary file version), a "Name: value" line
// for each version string, then "Manifest:" and the embedded manifest.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

int hexValue(char digit) {
    if (digit >= '0' && digit <= '9') return digit - '0';
    if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
    if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
    return 0;
}

// UTF-8 to UTF-16 by hand, so that encoded surrogates come through as single units.
std::wstring utf16Of(const std::string& bytes) {
    std::wstring text;
    for (std::size_t i = 0; i < bytes.size();) {
        auto byte = static_cast<unsigned char>(bytes[i]);
        int length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
        uint32_t code = length == 1   ? byte
                        : length == 2 ? byte & 0x1F
                        : length == 3 ? byte & 0x0F
                                      : byte & 0x07;
        for (int k = 1; k < length && i + k < bytes.size(); ++k)
            code = (code << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
        i += length;
        if (code >= 0x10000) {
            code -= 0x10000;
            text.push_back(static_cast<wchar_t>(0xD800 + (code >> 10)));
            text.push_back(static_cast<wchar_t>(0xDC00 + (code & 0x3FF)));
        } else {
            text.push_back(static_cast<wchar_t>(code));
        }
    }
    return text;
}

std::string utf8Of(const wchar_t* text) {
    int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(length > 0 ? length - 1 : 0, '\0');
    if (length > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.data(), length, nullptr, nullptr);
    return bytes;
}

HANDLE openShared(const char* name, DWORD access) {
    return CreateFileA(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

int showResources(const char* file) {
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(file, &ignored);
    if (size == 0) return 1;
    std::vector<char> block(size);
    if (!GetFileVersionInfoA(file, 0, size, block.data())) return 1;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize) ||
        fixed == nullptr)
        return 1;
    std::printf("Fixed: %lu.%lu.%lu.%lu\n", fixed->dwFileVersionMS >> 16, fixed->dwFileVersionMS & 0xFFFF,
                fixed->dwFileVersionLS >> 16, fixed->dwFileVersionLS & 0xFFFF);
    for (const wchar_t* name : {L"CompanyName", L"FileDescription", L"FileVersion", L"InternalName",
                                L"LegalCopyright", L"OriginalFilename", L"ProductName", L"ProductVersion"}) {
        std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
        wchar_t* value = nullptr;
        UINT length = 0;
        if (VerQueryValueW(block.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) &&
            value != nullptr)
            std::printf("%s: %s\n", utf8Of(name).c_str(), utf8Of(value).c_str());
    }
    HMODULE module = LoadLibraryExA(file, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (module == nullptr) return 1;
    HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
    HGLOBAL loaded = resource != nullptr ? LoadResource(module, resource) : nullptr;
    const void* manifest = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (manifest == nullptr) return 1;
    std::printf("Manifest:\n");
    std::fwrite(manifest, 1, SizeofResource(module, resource), stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--show-resources") return showResources(argv[2]);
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
    std::string bytes;
    for (const char* digits = argv[next]; digits[0] != '\0' && digits[1] != '\0'; digits += 2)
        bytes.push_back(static_cast<char>(hexValue(digits[0]) * 16 + hexValue(digits[1])));
    std::wstring commandLine = utf16Of(bytes);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (withoutOutput) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = nullptr;
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    }
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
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
