// A minimal JSON writer for the host's machine-readable output.
#pragma once

#include <string>

namespace cobalt::host {

/// Escapes text for a JSON string literal (without the quotes).
std::string jsonEscape(const std::string& text);
/// A JSON string literal.
inline std::string jsonString(const std::string& text) { return "\"" + jsonEscape(text) + "\""; }
/// A JSON number (finite values at full precision; non-finite ones as null).
std::string jsonNumber(double value);

}  // namespace cobalt::host
