// The echo of the requested values into the report, their limits, and the lowering of
// sizes and bit rate to what the header fields can hold.
#include "run/parameter_echo.h"

#include <cstdint>
#include <string_view>

#include "scan/patch_fields.h"

namespace tessarwick {

namespace {

constexpr std::string_view parameterGivenText = "* Parameter given: ";
constexpr std::string_view patchAllEcho = "* Parameter given: /all";
constexpr std::string_view demuxEcho = "* Parameter given: /demux";

}  // namespace

bool echoAndFindIllegal(const PatchRequest& request, ReportSink& report) {
    bool illegalParameter = false;
    // One line per given field, in the order of the field table whatever the order on the
    // command line; every field is visited even after an illegal one, so that every given
    // value is echoed.
    for (const PatchField& field : patchFields) {
        const uint32_t stored = storedRequest(request, field.request);
        if (stored == 0) continue;  // not given
        writeText(report, parameterGivenText);
        writeText(report, field.option);
        if (field.isFlag) {
            writeSigned(report, static_cast<int32_t>(stored) - 1);
        } else {
            writeUnsigned(report, stored);
        }
        // A flag is stored plus 1, so its limit is one higher.
        if (stored > field.largest + (field.isFlag ? 1u : 0u)) {
            illegalParameter = true;
            writeText(report, field.illegalText);
        } else {
            writeText(report, field.legalText);
        }
        endLine(report);
    }
    // /log and the file name are not echoed; the file name has its own line.
    if (request.patchAll) {
        writeText(report, patchAllEcho);
        endLine(report);
    }
    if (request.demux) {
        writeText(report, demuxEcho);
        endLine(report);
    }
    return illegalParameter;
}

void normaliseRequest(PatchRequest& request) {
    for (const PatchField& field : patchFields)
        storeRequest(request, field.request, storedRequest(request, field.request) & field.keptBits);
}

}  // namespace tessarwick
