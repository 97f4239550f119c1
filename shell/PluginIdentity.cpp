/*
 * Fixed identity values for the plug-in: display and bundle names, vendor details, class id and
 * version text, the plug-in type code, and vendor and product codes built by fourCharCode.
 */
#include "shell/PluginIdentity.h"

#include "shell/PluginRecords.h"

namespace cobalt::shell {

const char* pluginName() { return "CobaltMini"; }
const char* shortPluginName() { return "CobaltMini"; }
const char* vendorName() { return "Quillfen Audio"; }
const char* vendorURL() { return "https://www.quillfen-audio.com"; }
const char* vendorEmail() { return "support@quillfen-audio.com"; }
const char* bundleName() { return "Cobaltine"; }
const char* classIdText() { return "{6b1f3c2a-9d4e-4f7a-8c21-5e0d3a7b9c14}"; }
const char* classVersion() { return "1.0.0.001"; }
const char* sdkVersionText() { return "VST 3.7.2"; }
std::uint32_t pluginTypeCode() { return pluginType::audioEffect; }
std::uint32_t vendorCode() { return fourCharCode("Qufn"); }
std::uint32_t productCode() { return fourCharCode("Cblt"); }

}  // namespace cobalt::shell
