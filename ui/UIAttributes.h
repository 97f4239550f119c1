// The attributes of one description element, as text with typed readers.
#pragma once

#include "ui/Geometry.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace VSTGUI {

class UIAttributes {
public:
    using Map = std::map<std::string, std::string>;

    void setAttribute(const std::string& name, const std::string& value) { values[name] = value; }
    bool hasAttribute(const std::string& name) const { return values.count(name) != 0; }
    /// The raw text, or null when the attribute is absent.
    const std::string* getAttributeValue(const std::string& name) const;
    /// "true" or "false".
    bool getBooleanAttribute(const std::string& name, bool& value) const;
    bool getIntegerAttribute(const std::string& name, int32_t& value) const;
    bool getDoubleAttribute(const std::string& name, double& value) const;
    /// Two numbers separated by a comma, e.g. "890, 525".
    bool getPointAttribute(const std::string& name, CPoint& value) const;
    /// Comma-separated texts, kept exactly (blanks included).
    bool getStringArrayAttribute(const std::string& name, std::vector<std::string>& value) const;

    Map::const_iterator begin() const { return values.begin(); }
    Map::const_iterator end() const { return values.end(); }

private:
    Map values;
};

/// Splits comma-separated text; an empty text gives no items.
std::vector<std::string> splitCommaList(const std::string& text);

}  // namespace VSTGUI
