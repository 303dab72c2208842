/*
 * Maps a Windows system error code to an exit status. Device errors shift up by 131, a few codes
 * fold into a shared status, and a code outside 1 to 255 becomes 162.
 */
#include "platform/system_error_status.h"

namespace tessarwick {

int statusForSystemError(uint32_t code) {
    // For example, a write fault (29) becomes 160.
    if (code >= errorWriteProtect && code <= errorGenFailure) return static_cast<int>(code) + 131;
    switch (code) {
        case errorSharingViolation:
        case errorDirectoryNotEmpty:
        case errorAlreadyExists:
            return errorAccessDenied;
        case errorDiskFull:
            return shortWriteStatus;
        case errorFileNameTooLong:
            return 3;
        default:
            break;
    }
    // POSIX keeps only the low 8 bits of an exit status.
    if (code == 0 || code > 255) return errorGenFailure + 131;
    return static_cast<int>(code);
}

}  // namespace tessarwick
