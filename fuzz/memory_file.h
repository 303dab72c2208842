// An anonymous file in memory (memfd) that the program's real file code reads and writes
// like a file on disk, reused from one fuzz input to the next.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/platform.h"

namespace tessarwick::fuzzing {

class MemoryFile {
  public:
    explicit MemoryFile(const char* name) : descriptor_(memfd_create(name, MFD_CLOEXEC)) {
        if (descriptor_ < 0) std::abort();
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // Empties the file and fills it with `bytes`, position at the start.
    void reset(const uint8_t* bytes, std::size_t size) {
        if (ftruncate(descriptor_, 0) != 0) std::abort();
        std::size_t done = 0;
        while (done < size) {
            ssize_t written = pwrite(descriptor_, bytes + done, size - done, static_cast<off_t>(done));
            if (written <= 0) std::abort();
            done += static_cast<std::size_t>(written);
        }
        if (lseek(descriptor_, 0, SEEK_SET) != 0) std::abort();
    }

    // A handle of its own for code that closes what it is given; the file lives on.
    platform::FileHandle lend() const {
        platform::FileHandle handle;
        handle.value = dup(descriptor_);
        if (handle.value < 0) std::abort();
        return handle;
    }

    std::vector<uint8_t> contents() const {
        off_t size = lseek(descriptor_, 0, SEEK_END);
        if (size < 0) std::abort();
        std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
        std::size_t done = 0;
        while (done < bytes.size()) {
            ssize_t got =
                pread(descriptor_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
            if (got <= 0) std::abort();
            done += static_cast<std::size_t>(got);
        }
        return bytes;
    }

  private:
    int descriptor_;
};

}  // namespace tessarwick::fuzzing
