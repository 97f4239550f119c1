/*
 * Checks a text log of component-handler calls, one call per line such as "beginEdit 5". `lines`
 * splits the text into non-empty lines, and every check reads each line as a call name followed by
 * an id. `pairingFault` reports the first line that breaks gesture pairing, `gestureOpen` reports
 * whether any gesture was begun more often than ended, and `shape` folds runs of edits on one id
 * into a single line so that logs can be compared without exact edit counts.
 */
#include "tests/support/EditLog.h"

#include <map>
#include <set>
#include <sstream>

namespace editlog {
namespace {

/// A line split into its call and its id ("" and "" when it has neither).
struct Call {
    std::string name;
    std::string id;
};

// Splits the line on whitespace and ignores every word after the second; a missing word leaves its
// field empty.
Call parse(const std::string& line) {
    std::istringstream words(line);
    Call call;
    words >> call.name >> call.id;
    return call;
}

}  // namespace

// `getline` drops the newline but keeps any '\r'; empty lines are skipped.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        if (!line.empty()) result.push_back(line);
    return result;
}

// The message names the 1-based line of the first fault; an empty result means the log pairs up.
// Calls to `restartComponent` may come anywhere. A second `beginEdit` of an open id is a fault.
// When gestures are left open, the id reported is the first in string order, so "10" comes before
// "9".
std::string pairingFault(const std::vector<std::string>& calls) {
    std::set<std::string> open;
    for (size_t i = 0; i < calls.size(); ++i) {
        const Call call = parse(calls[i]);
        const std::string where = "line " + std::to_string(i + 1) + " \"" + calls[i] + "\": ";
        if (call.name == "beginEdit") {
            if (!open.insert(call.id).second) return where + "a gesture of this id is already open";
        } else if (call.name == "performEdit") {
            if (open.count(call.id) == 0) return where + "an edit outside a gesture";
        } else if (call.name == "endEdit") {
            if (open.erase(call.id) == 0) return where + "no gesture of this id is open";
        } else if (call.name != "restartComponent") {
            return where + "not a component-handler call";
        }
    }
    if (!open.empty()) return "the gesture of id " + *open.begin() + " never ends";
    return {};
}

// This only counts begins against ends and ignores order: an `endEdit` before its `beginEdit`
// drives the count negative, which is not reported, so begin, end, end, begin on one id leaves a
// count of 0 and returns false.
bool gestureOpen(const std::vector<std::string>& calls) {
    std::map<std::string, int> depth;
    for (const std::string& line : calls) {
        const Call call = parse(line);
        if (call.name == "beginEdit") ++depth[call.id];
        else if (call.name == "endEdit") --depth[call.id];
    }
    for (const auto& [id, count] : depth)
        if (count > 0) return true;
    return false;
}

// For example, "performEdit 3", "performEdit 3", "endEdit 3" becomes "performEdit 3 x2", "endEdit
// 3"; an edit on another id, or any other call, closes the current run.
std::vector<std::string> shape(const std::vector<std::string>& calls) {
    std::vector<std::string> result;
    std::string runId;
    int runLength = 0;
    auto closeRun = [&] {
        if (runLength > 0) result.push_back("performEdit " + runId + " x" + std::to_string(runLength));
        runLength = 0;
    };
    for (const std::string& line : calls) {
        const Call call = parse(line);
        if (call.name == "performEdit" && runLength > 0 && call.id == runId) {
            ++runLength;
            continue;
        }
        closeRun();
        if (call.name == "performEdit") {
            runId = call.id;
            runLength = 1;
        } else {
            result.push_back(line);
        }
    }
    closeRun();
    return result;
}

}  // namespace editlog
