// A stored setting as each build is given it: the LV2 port and value, and the VST3 build's value.
#pragma once

#include <string>

namespace lv2test {

/// One setting: the port of the parameter titled `title` and the value the LV2 build gets for
/// `value` (an entry text of a list or a plain number), chosen as the float the VST3 build stores
/// for `--set title=value` (that build's controller maps the value through its normalised range).
struct Setting {
    std::string symbol;
    float lv2Value = 0.0f;
};

/// The setting for a parameter title and a value as `cobalt-host render --set` takes it; fails the
/// test (and answers an empty symbol) for an unknown title or entry.
Setting settingFor(const std::string& title, const std::string& value);

}  // namespace lv2test
