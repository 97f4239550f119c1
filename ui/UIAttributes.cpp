/*
 * Reads typed values from an element's text attributes. Each typed getter looks up the name,
 * parses the whole text and writes the output only on success, so a missing or malformed attribute
 * leaves the caller's value unchanged. A number must take up the whole text, apart from blanks.
 */
#include "ui/UIAttributes.h"

#include <cerrno>
#include <cstdlib>

namespace VSTGUI {
namespace {

bool onlyBlanksFrom(const char* p) {
    while (*p == ' ' || *p == '\t') ++p;
    return *p == '\0';
}

bool parseDouble(const std::string& text, double& value) {
    const char* start = text.c_str();
    char* end = nullptr;
    // Cleared first, so that only a range error from this call, for example "1e999", rejects the
    // text.
    errno = 0;
    const double parsed = std::strtod(start, &end);
    if (end == start || errno != 0 || !onlyBlanksFrom(end)) return false;
    value = parsed;
    return true;
}

}  // namespace

std::vector<std::string> splitCommaList(const std::string& text) {
    std::vector<std::string> items;
    if (text.empty()) return items;
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        // On the last item, comma is npos, and npos - start still reaches past the end, so substr
        // takes the rest. "a,,b" gives "a", "" and "b"; "a," gives "a" and "".
        items.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return items;
}

const std::string* UIAttributes::getAttributeValue(const std::string& name) const {
    const auto it = values.find(name);
    return it == values.end() ? nullptr : &it->second;
}

bool UIAttributes::getBooleanAttribute(const std::string& name, bool& value) const {
    const std::string* text = getAttributeValue(name);
    // Only the exact lower-case words count, so "True" and "1" fail.
    if (text == nullptr || (*text != "true" && *text != "false")) return false;
    value = *text == "true";
    return true;
}

bool UIAttributes::getIntegerAttribute(const std::string& name, int32_t& value) const {
    const std::string* text = getAttributeValue(name);
    if (text == nullptr) return false;
    const char* start = text->c_str();
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(start, &end, 10);
    // "12.5" fails on the leftover ".5", and the bounds check rejects a wide long that would not
    // fit in int32_t.
    if (end == start || errno != 0 || !onlyBlanksFrom(end) || parsed < INT32_MIN || parsed > INT32_MAX) return false;
    value = static_cast<int32_t>(parsed);
    return true;
}

bool UIAttributes::getDoubleAttribute(const std::string& name, double& value) const {
    const std::string* text = getAttributeValue(name);
    return text != nullptr && parseDouble(*text, value);
}

bool UIAttributes::getPointAttribute(const std::string& name, CPoint& value) const {
    const std::string* text = getAttributeValue(name);
    if (text == nullptr) return false;
    const std::vector<std::string> parts = splitCommaList(*text);
    CPoint point;
    // Parsed into a local so that a half-read point never reaches value. "890, 525" works because
    // strtod skips the blank before 525; "1,2,3" fails on the count.
    if (parts.size() != 2 || !parseDouble(parts[0], point.x) || !parseDouble(parts[1], point.y)) return false;
    value = point;
    return true;
}

bool UIAttributes::getStringArrayAttribute(const std::string& name, std::vector<std::string>& value) const {
    const std::string* text = getAttributeValue(name);
    if (text == nullptr) return false;
    // Succeeds whenever the attribute exists; an empty value gives an empty list.
    value = splitCommaList(*text);
    return true;
}

}  // namespace VSTGUI
