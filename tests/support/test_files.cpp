/*
 * Builds and inspects the bytes and files that tests work with. TempDir makes a directory with a
 * random free name and removes it, with everything in it, when it is destroyed. readFile and
 * writeFile move whole files as bytes. putStartCode, putSequenceHeader and putSequenceExtension
 * write a start code and its field values at an offset through writeField, using the
 * sequence_header and sequence_extension layouts and growing the buffer when needed.
 * putMpeg2Header and putMpeg1Header chain these at fixed offsets. The remaining helpers list,
 * print, compare and generate bytes for assertions.
 */
#include "support/test_files.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "scan/bit_field.h"
#include "scan/sequence_syntax.h"

namespace tessarwick::testing {

// The generic form uses forward slashes, so file() can join names with "/" on every platform.
TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path().generic_string()) {}

TempDir::TempDir(const std::string& parent) {
    // A fresh name until one is free (mkdtemp's way, written so that it builds for Windows too).
    static std::mt19937_64 names{std::random_device{}()};
    const std::filesystem::path base = parent;
    // Up to 100 random names below one billion are tried. create_directory returns false for a
    // name that is already taken, so the loop moves on to another name; after 100 misses the
    // constructor throws.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path candidate = base / ("tessarwick-test-" + std::to_string(names() % 1000000000u));
        std::error_code error;
        if (std::filesystem::create_directory(candidate, error)) {
            path_ = candidate.generic_string();
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary directory");
}

TempDir::~TempDir() {
    // All errors go to an error_code, so the destructor never throws, even when the removal fails.
    std::error_code ignored;
    // A test may have left a file without permissions; give them back before removing.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    std::filesystem::remove_all(path_, ignored);
}

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    // Binary mode keeps CR LF pairs as they are, so the bytes match the file exactly.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The stream is checked only after the write, so a path that cannot be opened and a write that
    // fails both end in the same exception.
    if (!out) throw std::runtime_error("cannot write " + path);
}

void writeText(const std::string& path, const std::string& text) {
    writeFile(path, Bytes(text.begin(), text.end()));
}

bool fileExists(const std::string& path) {
    std::error_code ignored;
    // symlink_status is used instead of status, so a dangling symbolic link still counts as
    // existing. On error the status it returns makes exists() false.
    return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

void putStartCode(Bytes& bytes, std::size_t offset, uint8_t code) {
    // The buffer only grows, zero-filled, when the four bytes would run past its end; it is never
    // shrunk.
    if (bytes.size() < offset + 4) bytes.resize(offset + 4);
    bytes[offset] = 0x00;
    bytes[offset + 1] = 0x00;
    bytes[offset + 2] = 0x01;
    bytes[offset + 3] = code;
}

void putSequenceHeader(Bytes& bytes, std::size_t offset, const HeaderSpec& description) {
    // The size is 4 bytes of start code plus 8 bytes of fields. The buffer is sized before the
    // pointer below is taken, so the later writes cannot move the data.
    if (bytes.size() < offset + 12) bytes.resize(offset + 12);
    putStartCode(bytes, offset, 0xB3);
    uint8_t* header = bytes.data() + offset;
    namespace h = sequence_header;
    writeField(header, h::horizontalSizeValue, description.horizontalSize);
    writeField(header, h::verticalSizeValue, description.verticalSize);
    writeField(header, h::aspectRatioInformation, description.aspectRatio);
    writeField(header, h::frameRateCode, description.frameRate);
    writeField(header, h::bitRateValue, description.bitRateValue);
    writeField(header, h::markerBit, description.markerBit);
    writeField(header, h::vbvBufferSizeValue, description.vbvBufferSize);
    writeField(header, h::constrainedParametersFlag, description.constrainedParameters);
    // Bits 1-0 of byte 11 are set straight from lowBits, while the upper six bits keep what
    // writeField put there.
    header[11] = static_cast<uint8_t>((header[11] & 0xFC) | (description.lowBits & 0x03));
}

void putSequenceExtension(Bytes& bytes, std::size_t offset, const ExtensionSpec& description) {
    // The size is 4 bytes of start code plus 6 bytes of extension fields.
    if (bytes.size() < offset + 10) bytes.resize(offset + 10);
    putStartCode(bytes, offset, 0xB5);
    uint8_t* extension = bytes.data() + offset;
    namespace e = sequence_extension;
    writeField(extension, e::extensionStartCodeIdentifier, description.identifier);
    writeField(extension, e::profile, description.profile);
    writeField(extension, e::level, description.level);
    writeField(extension, e::progressiveSequence, description.progressiveSequence);
    writeField(extension, e::chromaFormat, description.chromaFormat);
    writeField(extension, e::horizontalSizeExtension, description.horizontalSizeExtension);
    writeField(extension, e::verticalSizeExtension, description.verticalSizeExtension);
    writeField(extension, e::bitRateExtension, description.bitRateExtension);
    writeField(extension, e::markerBit, description.markerBit);
    writeField(extension, e::vbvBufferSizeExtension, description.vbvBufferSizeExtension);
    writeField(extension, e::lowDelay, description.lowDelay);
    writeField(extension, e::frameRateExtensionN, description.frameRateExtensionN);
    writeField(extension, e::frameRateExtensionD, description.frameRateExtensionD);
}

void putMpeg2Header(Bytes& bytes, std::size_t offset, const HeaderSpec& header,
                    const ExtensionSpec& extension) {
    putSequenceHeader(bytes, offset, header);
    // The header fills bytes 0-11 and the extension bytes 12-21, so the GOP start code takes bytes
    // 22-25: 26 bytes in all.
    putSequenceExtension(bytes, offset + 12, extension);
    putStartCode(bytes, offset + 22, 0xB8);
}

void putMpeg1Header(Bytes& bytes, std::size_t offset, const HeaderSpec& header) {
    putSequenceHeader(bytes, offset, header);
    // Without an extension, the GOP start code follows the header directly, at bytes 12-15: 16
    // bytes in all.
    putStartCode(bytes, offset + 12, 0xB8);
}

Bytes videoOfSize(std::size_t size) {
    Bytes bytes(size, 0x00);
    // Files under 64 bytes stay all zeros. For larger ones the 26 header bytes fit inside, so the
    // resize that follows leaves the size unchanged.
    if (size >= 64) putMpeg2Header(bytes, 0);
    bytes.resize(size);
    return bytes;
}

std::vector<std::string> entriesOf(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    // directory_iterator yields entries in no fixed order, so sorting makes results comparable
    // across runs and platforms.
    std::sort(names.begin(), names.end());
    return names;
}

std::string textOf(const std::string& path) {
    Bytes bytes = readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

std::string joined(const std::vector<std::string>& arguments) {
    std::string text;
    for (const std::string& argument : arguments) text += "[" + argument + "] ";
    return text;
}

std::string hexBytes(const Bytes& bytes, std::size_t from, std::size_t count) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    // The caller must keep from + count within the buffer, because nothing is checked here. For
    // example, 0x2D gives "2" from the high nibble and "D" from the low nibble 13.
    for (std::size_t i = from; i < from + count; ++i) {
        if (!text.empty()) text += ' ';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

PatchRequest makeRequest(void (*fill)(PatchRequest&)) {
    PatchRequest request;
    // With a null fill the request stays default-constructed.
    if (fill != nullptr) fill(request);
    return request;
}

std::vector<std::size_t> differingOffsets(const Bytes& a, const Bytes& b) {
    std::vector<std::size_t> offsets;
    // Only the common length is compared, so a difference in size by itself yields no offsets.
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i]) offsets.push_back(i);
    return offsets;
}

Bytes deterministicNoise(std::size_t size, uint32_t seed) {
    Bytes bytes(size);
    uint32_t state = seed;
    for (uint8_t& byte : bytes) {
        // A xorshift step with shifts 13, 17 and 5 on a fixed 32-bit unsigned state, so the
        // results are the same on every platform. Each byte takes the low 8 bits of the state. A
        // seed of 0 stays 0 and gives all zeros.
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<uint8_t>(state);
    }
    return bytes;
}

}  // namespace tessarwick::testing
