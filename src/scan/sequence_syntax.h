// The two syntax structures that are read and patched, in bitstream order as ISO/IEC
// 11172-2 (MPEG-1) and ISO/IEC 13818-2 (MPEG-2) lay them out, each element with its
// standard name beside it. Bits are counted from bit 7 of the structure's byte 0, the first
// 00 of its start code. Reading, reporting and patching all go through these descriptors.
#pragma once

#include "scan/bit_field.h"

namespace tessarwick {

// sequence_header(): 00 00 01 B3, then the fixed part to the end of byte 11.
namespace sequence_header {
inline constexpr BitField horizontalSizeValue{32, 12};       // horizontal_size_value
inline constexpr BitField verticalSizeValue{44, 12};         // vertical_size_value
inline constexpr BitField aspectRatioInformation{56, 4};     // aspect_ratio_information
inline constexpr BitField frameRateCode{60, 4};              // frame_rate_code
inline constexpr BitField bitRateValue{64, 18};              // bit_rate_value, units of 400 bit/s
inline constexpr BitField markerBit{82, 1};                  // marker_bit, always 1
inline constexpr BitField vbvBufferSizeValue{83, 10};        // vbv_buffer_size_value, units of 16384 bits
inline constexpr BitField constrainedParametersFlag{93, 1};  // constrained_parameters_flag
inline constexpr BitField loadIntraQuantiserMatrix{94, 1};   // load_intra_quantiser_matrix
// intra_quantiser_matrix: 64 bytes, present when load_intra_quantiser_matrix is 1; then
// load_non_intra_quantiser_matrix follows the matrix instead of lying at bit 95.
inline constexpr BitField loadNonIntraQuantiserMatrix{95, 1};  // load_non_intra_quantiser_matrix
// non_intra_quantiser_matrix: 64 bytes, present when load_non_intra_quantiser_matrix is 1.
// With both matrices the header ends at byte 140 (12 + 2 x 64).
}  // namespace sequence_header

// sequence_extension(): 00 00 01 B5 with extension_start_code_identifier 1. In MPEG-2 it
// follows the sequence header and carries the high-order bits of four header values and a
// scale of the frame rate.
namespace sequence_extension {
inline constexpr BitField extensionStartCodeIdentifier{32, 4};  // extension_start_code_identifier
// profile_and_level_indication: escape bit and 3-bit profile, then the 4-bit level.
inline constexpr BitField profile{36, 4};
inline constexpr BitField level{40, 4};
inline constexpr BitField progressiveSequence{44, 1};      // progressive_sequence
inline constexpr BitField chromaFormat{45, 2};             // chroma_format
inline constexpr BitField horizontalSizeExtension{47, 2};  // horizontal_size_extension
inline constexpr BitField verticalSizeExtension{49, 2};    // vertical_size_extension
inline constexpr BitField bitRateExtension{51, 12};        // bit_rate_extension
inline constexpr BitField markerBit{63, 1};                // marker_bit, always 1
inline constexpr BitField vbvBufferSizeExtension{64, 8};   // vbv_buffer_size_extension
inline constexpr BitField lowDelay{72, 1};                 // low_delay
inline constexpr BitField frameRateExtensionN{73, 2};      // frame_rate_extension_n
inline constexpr BitField frameRateExtensionD{75, 5};      // frame_rate_extension_d
}  // namespace sequence_extension

}  // namespace tessarwick
