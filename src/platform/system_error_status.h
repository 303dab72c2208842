// The exit status of a run ended by a failing system call, from the Windows system error
// code the failure is (the POSIX layer first reads errno as the Windows code it stands for).
#pragma once

#include <cstdint>

namespace tessarwick {

// Windows system error codes the program names.
enum SystemErrorCode : uint32_t {
    errorAccessDenied = 5,         // ERROR_ACCESS_DENIED
    errorInvalidHandle = 6,        // ERROR_INVALID_HANDLE
    errorNotEnoughMemory = 8,      // ERROR_NOT_ENOUGH_MEMORY
    errorWriteProtect = 19,        // ERROR_WRITE_PROTECT
    errorNotReady = 21,            // ERROR_NOT_READY
    errorSeek = 25,                // ERROR_SEEK
    errorWriteFault = 29,          // ERROR_WRITE_FAULT
    errorReadFault = 30,           // ERROR_READ_FAULT
    errorGenFailure = 31,          // ERROR_GEN_FAILURE
    errorSharingViolation = 32,    // ERROR_SHARING_VIOLATION
    errorInvalidParameter = 87,    // ERROR_INVALID_PARAMETER
    errorDiskFull = 112,           // ERROR_DISK_FULL
    errorDirectoryNotEmpty = 145,  // ERROR_DIR_NOT_EMPTY
    errorAlreadyExists = 183,      // ERROR_ALREADY_EXISTS
    errorFileNameTooLong = 206,    // ERROR_FILENAME_EXCED_RANGE
};

// Fixed numbers of the run-time errors that are not a system call's own failure.
inline constexpr int shortReadStatus = 100;
inline constexpr int shortWriteStatus = 101;
inline constexpr int reportWriteStatus = 101;

// The status for a failing call's system error code: the code itself, except that the
// device errors 19 to 31 become 150 to 162, a sharing violation, a directory that is not
// empty and an existing file become access denied (5), a full disk becomes 101 and a name
// too long 3. A code that an exit status cannot carry everywhere (0, or above 255) is the
// general failure's 162, so a failure never reads as success and every platform's parent
// sees the same number.
int statusForSystemError(uint32_t code);

}  // namespace tessarwick
