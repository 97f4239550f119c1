// Base64 as used for the bitmaps embedded in a description.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace VSTGUI {

/// Decodes base64 text, skipping white space; false on any other character or bad padding.
bool base64Decode(std::string_view text, std::vector<uint8_t>& bytes);
/// Encodes bytes as base64 without line breaks.
std::string base64Encode(const uint8_t* data, size_t size);

}  // namespace VSTGUI
