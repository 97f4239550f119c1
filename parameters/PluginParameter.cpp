/*
 * Holds one control's declaration and its current value as an atomic float, converts that value
 * between plain, normalised (through tapers::toPlain and toNormalized) and display text, and
 * mirrors it into a bound core variable of float, double or int type. Values come in through
 * setPlainValue or setNormalizedValue, are narrowed to float there, and reach the core member only
 * when writeBoundVariable runs. boundVariableDiffers compares the two the way that write would,
 * and readBoundVariable reads the member back. Copies take the declaration and the value but never
 * touch a binding or attributes. String lists keep the split entries and the comma-joined text
 * side by side.
 */
#include "parameters/PluginParameter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

namespace {

// Truncation toward zero that stays defined for NaN and for values beyond the int range.
int32_t truncateToInt(float v) noexcept {
    // NaN is the only value not equal to itself, and it maps to 0.
    if (!(v == v)) return 0;
    // 2147483647.0f is not representable and rounds up to 2^31, so this catches every float too
    // big for int32_t; 3e9f gives INT32_MAX, while -2.7f reaches the cast below and truncates to
    // -2.
    if (v >= 2147483647.0f) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

}  // namespace

// ---- ParameterAttribute --------------------------------------------------------------------------

ParameterAttribute ParameterAttribute::fromUnsigned(uint32_t attributeID, uint32_t number) noexcept {
    ParameterAttribute attribute;
    // The number's bytes go into the first four bytes in host byte order; the last four keep the
    // zeroes from the default initialiser.
    std::memcpy(attribute.value, &number, sizeof number);
    attribute.attributeID = attributeID;
    return attribute;
}

uint32_t ParameterAttribute::unsignedValue() const noexcept {
    uint32_t number = 0;
    // Reads the same four bytes back, so on the same machine this returns what fromUnsigned
    // stored.
    std::memcpy(&number, value, sizeof number);
    return number;
}

// ---- construction ----------------------------------------------------------------------------------

PluginParameter::PluginParameter() = default;

PluginParameter::PluginParameter(uint32_t id, std::string controlName, std::string controlUnits,
                                 ParameterKind controlKind, double minimumValue, double maximumValue,
                                 double defaultPlain, ValueTaper controlTaper, uint32_t decimals)
    : controlID(id),
      name(std::move(controlName)),
      units(std::move(controlUnits)),
      kind(controlKind),
      minimum(minimumValue),
      maximum(maximumValue),
      defaultValue(defaultPlain),
      taper(controlTaper),
      precision(decimals),
      value(static_cast<float>(defaultPlain)) {}

// Example: text "Off,Low,High" with default "Low" gives three entries, maximum 2, and default and
// value 1; a default that matches no entry gives 0.
PluginParameter::PluginParameter(uint32_t id, std::string controlName, const std::string& text,
                                 const std::string& defaultEntry)
    : controlID(id), name(std::move(controlName)), kind(kindStringList) {
    splitListText(text);
    // splitListText always leaves at least one entry, so size() - 1 cannot wrap; empty text gives
    // one empty entry and maximum 0.
    maximum = static_cast<double>(listEntries.size() - 1);
    const int index = findListEntry(defaultEntry);
    defaultValue = index < 0 ? 0.0 : static_cast<double>(index);
    value.store(static_cast<float>(defaultValue), std::memory_order_relaxed);
}

PluginParameter::PluginParameter(const PluginParameter& other) { copyDeclarationFrom(other); }

PluginParameter& PluginParameter::operator=(const PluginParameter& other) {
    if (this != &other) copyDeclarationFrom(other);
    return *this;
}

void PluginParameter::copyDeclarationFrom(const PluginParameter& other) {
    controlID = other.controlID;
    name = other.name;
    units = other.units;
    listText = other.listText;
    kind = other.kind;
    minimum = other.minimum;
    maximum = other.maximum;
    defaultValue = other.defaultValue;
    // std::atomic has no copy assignment, so the value is loaded from the other object and stored
    // here.
    value.store(other.value.load(std::memory_order_relaxed), std::memory_order_relaxed);
    taper = other.taper;
    precision = other.precision;
    flags = other.flags;
    // The entries and listText are copied together, so the pair stays in step without a rejoin.
    listEntries = other.listEntries;
    sampleAccurate = true;
}

// "a,,b" gives three entries with an empty middle one; joinListEntries then rebuilds listText from
// the entries.
void PluginParameter::splitListText(const std::string& text) {
    listEntries.clear();
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type comma = text.find(',', start);
        if (comma == std::string::npos) {
            listEntries.push_back(text.substr(start));  // a trailing "," leaves a last, empty entry
            break;
        }
        listEntries.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    joinListEntries();
}

// ---- values ----------------------------------------------------------------------------------------

void PluginParameter::setPlainValue(double plain) noexcept {
    // Narrowed to float and not clamped; the bound core variable is not updated until
    // writeBoundVariable runs.
    value.store(static_cast<float>(plain), std::memory_order_relaxed);
}

double PluginParameter::getPlainValue() const noexcept {
    return static_cast<double>(value.load(std::memory_order_relaxed));
}

double PluginParameter::plainOf(double normalized, bool applyTaper) const noexcept {
    return tapers::toPlain(applyTaper ? taper : linearTaper, normalized, minimum, maximum);
}

double PluginParameter::setNormalizedValue(double normalized, bool applyTaper) noexcept {
    const double plain = plainOf(normalized, applyTaper);
    // Returns the double plain value, not the float that was stored, so it can differ from
    // getPlainValue in the last bits.
    setPlainValue(plain);
    return plain;
}

double PluginParameter::getNormalizedValue(bool applyTaper) const noexcept {
    return tapers::toNormalized(applyTaper ? taper : linearTaper, getPlainValue(), minimum, maximum);
}

double PluginParameter::getNormalizedDefault() const noexcept {
    // Uses the declared default rather than the current value, and always goes through the taper.
    return tapers::toNormalized(taper, defaultValue, minimum, maximum);
}

// ---- text ------------------------------------------------------------------------------------------

std::string PluginParameter::getDisplayString() const {
    const float current = value.load(std::memory_order_relaxed);
    if (kind == kindStringList) {
        // The stored float is truncated to an index: 1.9 shows entry 1, while negative, NaN or
        // past-the-end indices give empty text.
        const float index = std::trunc(current);
        if (!(index >= 0.0f) || index >= static_cast<float>(listEntries.size())) return std::string();
        return listEntries[static_cast<size_t>(index)];
    }

    double v = static_cast<double>(current);
    // Anything smaller in magnitude than one step of the precision becomes 0; for example, -0.004
    // at precision 2 prints "0.00".
    if (std::fabs(v) < std::pow(10.0, -static_cast<double>(precision))) v = 0.0;  // no "-0.00"

    char buffer[352];
    // %f prints six decimals, so 1.23456 becomes "1.234560".
    std::snprintf(buffer, sizeof buffer, "%f", v);
    std::string text(buffer);
    // Not-a-number texts are passed through like the infinities rather than padded into "nan.00".
    if (text == "inf" || text == "-inf" || text == "nan" || text == "-nan") return text;

    if (text.find('.') == std::string::npos) text += ".00000000";
    // The zero padding gives a precision above six digits to cut; precision 8 turns "1.234560"
    // into "1.23456000".
    text.append(32, '0');
    const std::string::size_type point = text.find('.');
    // Cut the six-decimal text rather than printing at the precision, so decimals are truncated.
    // No decimals: no decimal point either.
    text.resize(kind == kindInt || precision == 0 ? point : std::min(text.size(), point + 1 + precision));
    // With precision 2 and units "dB", "1.234560" is cut to "1.23" and returned as "1.23 dB"; a
    // kindInt value of 12.9 is cut at the point to "12". Empty units still leave the trailing
    // blank.
    text += ' ';
    text += units;
    return text;
}

std::string PluginParameter::getListEntry(uint32_t index) const {
    return index < listEntries.size() ? listEntries[index] : std::string();
}

int PluginParameter::findListEntry(const std::string& text) const noexcept {
    // Linear scan where the first match wins, so duplicate entries resolve to the lower index.
    for (size_t i = 0; i < listEntries.size(); ++i)
        if (listEntries[i] == text) return static_cast<int>(i);
    return -1;
}

void PluginParameter::joinListEntries() {
    listText.clear();
    for (size_t i = 0; i < listEntries.size(); ++i) {
        if (i > 0) listText += ',';
        listText += listEntries[i];
    }
}

// ---- bound variable --------------------------------------------------------------------------------

void PluginParameter::bindVariable(std::atomic<double>* variable) noexcept {
    boundAddress = variable;
    boundKind = boundDouble;
    // The write happens at once so the member holds the current value from the moment of binding;
    // for a null pointer it returns false and writes nothing.
    writeBoundVariable();
}

void PluginParameter::bindVariable(std::atomic<float>* variable) noexcept {
    boundAddress = variable;
    boundKind = boundFloat;
    writeBoundVariable();
}

void PluginParameter::bindVariable(std::atomic<int32_t>* variable) noexcept {
    boundAddress = variable;
    boundKind = boundInt;
    writeBoundVariable();
}

bool PluginParameter::writeBoundVariable() const noexcept {
    return writeBoundVariable(static_cast<double>(value.load(std::memory_order_relaxed)));
}

bool PluginParameter::writeBoundVariable(double plain) const noexcept {
    if (boundAddress == nullptr) return false;
    // The value is narrowed to float first, so a bound double receives exactly what the stored
    // float would hold.
    const auto current = static_cast<float>(plain);
    switch (boundKind) {
        case boundFloat:
            static_cast<std::atomic<float>*>(boundAddress)->store(current, std::memory_order_relaxed);
            break;
        case boundDouble:
            static_cast<std::atomic<double>*>(boundAddress)
                ->store(static_cast<double>(current), std::memory_order_relaxed);
            break;
        case boundInt:
            // Int members get truncation toward zero: 2.9 gives 2, -2.9 gives -2 and NaN gives 0.
            static_cast<std::atomic<int32_t>*>(boundAddress)->store(truncateToInt(current), std::memory_order_relaxed);
            break;
    }
    return true;
}

bool PluginParameter::boundVariableDiffers() const noexcept {
    if (boundAddress == nullptr) return false;
    const float stored = value.load(std::memory_order_relaxed);
    switch (boundKind) {
        case boundFloat:
            // Written as !(a == b), so a NaN on either side counts as a difference.
            return !(static_cast<const std::atomic<float>*>(boundAddress)->load(std::memory_order_relaxed) == stored);
        case boundDouble:
            // The double is narrowed before comparing, so a double holding 0.1 equals a stored
            // 0.1f.
            return !(static_cast<float>(
                         static_cast<const std::atomic<double>*>(boundAddress)->load(std::memory_order_relaxed)) ==
                     stored);
        case boundInt:
            // Compared against the same truncation that writeBoundVariable stores.
            return static_cast<const std::atomic<int32_t>*>(boundAddress)->load(std::memory_order_relaxed) !=
                   truncateToInt(stored);
    }
    return false;
}

bool PluginParameter::readBoundVariable(double& out) const noexcept {
    if (boundAddress == nullptr) return false;
    switch (boundKind) {
        case boundFloat:
            out = static_cast<double>(
                static_cast<const std::atomic<float>*>(boundAddress)->load(std::memory_order_relaxed));
            break;
        case boundDouble:
            out = static_cast<const std::atomic<double>*>(boundAddress)->load(std::memory_order_relaxed);
            break;
        case boundInt:
            // An int member reads back as its whole number, without the stored float's fraction.
            out = static_cast<double>(
                static_cast<const std::atomic<int32_t>*>(boundAddress)->load(std::memory_order_relaxed));
            break;
    }
    return true;
}

// ---- attributes ------------------------------------------------------------------------------------

size_t PluginParameter::addAttribute(const ParameterAttribute& attribute) {
    // An existing id is overwritten, so adding the same id twice leaves the count unchanged.
    attributes[attribute.attributeID] = attribute;
    return attributes.size();
}

const ParameterAttribute* PluginParameter::getAttribute(uint32_t attributeID) const noexcept {
    const auto found = attributes.find(attributeID);
    // The pointer refers to the map node. Nodes do not move when the map grows, but a later add
    // with the same id changes the value it points at.
    return found == attributes.end() ? nullptr : &found->second;
}
