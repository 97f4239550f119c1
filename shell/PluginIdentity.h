// The plug-in's identity constants: names, vendor, codes and class identifier.
#pragma once

#include <cstdint>

namespace cobalt::shell {

const char* pluginName();        ///< "CobaltMini": factory class name and traits name
const char* shortPluginName();   ///< "CobaltMini"
const char* vendorName();        ///< "Quillfen Audio"
const char* vendorURL();         ///< the vendor's home page
const char* vendorEmail();       ///< the vendor's contact address
const char* bundleName();        ///< "Cobaltine": the bundle is "Cobaltine.vst3"
const char* classIdText();       ///< the class GUID as 38 characters, in braces, lower-case
const char* classVersion();      ///< "1.0.0.001"
const char* sdkVersionText();    ///< "VST 3.7.2"
std::uint32_t pluginTypeCode();  ///< pluginType::audioEffect
std::uint32_t vendorCode();      ///< "Qufn", lowest byte first in memory
std::uint32_t productCode();     ///< "Cblt", lowest byte first in memory

/// Packs four ASCII characters so that they spell the code in memory order (lowest byte first).
constexpr std::uint32_t fourCharCode(const char (&code)[5]) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[3])) << 24;
}

}  // namespace cobalt::shell
