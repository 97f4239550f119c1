// Reading a host's log of component-handler calls ("beginEdit ID", "performEdit ID VALUE",
// "endEdit ID", "restartComponent FLAGS"): whether the gestures pair up, and their shape.
#pragma once

#include <string>
#include <vector>

namespace editlog {

/// The log's lines, without line ends and without empty lines.
std::vector<std::string> lines(const std::string& text);

/// The first way the calls break the gesture rules, or empty when they keep them: every
/// performEdit of an id lies between a beginEdit and an endEdit of that id, a gesture of an id
/// does not begin while one of it is open, an endEdit ends an open gesture, and none stays open.
std::string pairingFault(const std::vector<std::string>& lines);

/// Whether some gesture is still open at the end of the lines.
bool gestureOpen(const std::vector<std::string>& lines);

/// The calls with each run of performEdits of one id as one line "performEdit ID xN": the shape
/// of the gestures, whatever values a drag passed through.
std::vector<std::string> shape(const std::vector<std::string>& lines);

}  // namespace editlog
