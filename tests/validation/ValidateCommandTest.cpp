// `cobalt-host validate` as CI runs it, on probe plug-ins that each carry one deliberate fault: the
// battery must fail exactly the check that concerns the fault, pass the rest, and say so in its
// exit status. A clean probe passes everything, its editor check included.
#include "host/validation/Battery.h"
#include "host/validation/CheckSupport.h"
#include "tests/support/Process.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using testprocess::Outcome;

Outcome runHost(const std::vector<std::string>& arguments) {
    const fs::path folder = fs::path(::testing::TempDir()) / ("validate-" + std::to_string(getpid()));
    fs::create_directories(folder);
    Outcome outcome = testprocess::run(COBALT_HOST, arguments, folder);
    fs::remove_all(folder);
    return outcome;
}

std::string probe(const std::string& name) { return std::string(COBALT_PROBES) + "/" + name + ".vst3"; }

/// The battery's report taken apart.
struct Report {
    std::set<std::string> passed, failed, skipped;
    std::string failedLines;
    int summaryPassed = -1, summaryFailed = -1;
};

Report parse(const std::string& output) {
    Report report;
    std::istringstream lines(output);
    const std::regex check(R"(^(PASS|FAIL|SKIP)  (\S+)(  .*)?$)");
    const std::regex summary(R"(^(\d+) passed, (\d+) failed(, \d+ skipped)?$)");
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_match(line, match, check)) {
            const std::string kind = match[1];
            (kind == "PASS" ? report.passed : kind == "FAIL" ? report.failed : report.skipped).insert(match[2]);
            if (kind == "FAIL") report.failedLines += line + "\n";
        } else if (std::regex_match(line, match, summary)) {
            report.summaryPassed = std::stoi(match[1]);
            report.summaryFailed = std::stoi(match[2]);
        }
    }
    return report;
}

/// A probe plug-in and what the battery must say of it.
struct FaultRow {
    const char* bundle;
    std::set<std::string> failing;
    const char* says;  ///< part of the failure lines
    bool view;         ///< the probe has an editor view
};

void PrintTo(const FaultRow& row, std::ostream* out) { *out << row.bundle; }

const std::set<std::string> editorCheck = {"editor.open-resize-close"};

const FaultRow faultRows[] = {
    {"ValidationProbe", {}, "", true},
    {"ProbeAllocates", {"realtime.no-allocation"}, "allocations (the first of", false},
    {"ProbeShortReads", {"state.short-chunks.even", "state.short-chunks.odd"}, "depends on bytes past the end", false},
    {"ProbeKeepsNan", {"processing.non-finite-input"}, "is still felt after a second", false},
    // A crash fails the checks that provoke it (a sanitizer build reports an exit status instead of
    // the signal); the battery itself carries on to the end.
    {"ProbeNoBuffers", {"processing.empty-blocks-and-flushes", "realtime.no-allocation"}, "crashed: ", false},
    // Views that break the VST3 view contract as strict hosts hold it.
    {"ProbeNoXEmbed", editorCheck, "carries no _XEMBED_INFO", true},
    {"ProbeEarlySize", editorCheck, "before onSize", true},
    {"ProbeEarlyWindow", editorCheck, "before the host agreed", true},
};

// One test per probe: each is a whole battery run, long under the sanitizers.
class DeliberateFault : public ::testing::TestWithParam<FaultRow> {};

TEST_P(DeliberateFault, FailsItsOwnCheckAndNothingElse) {
    const bool display = std::getenv("DISPLAY") && *std::getenv("DISPLAY");
    const FaultRow& row = GetParam();
    // Without a display the editor check is skipped, so a view's fault goes unseen.
    const bool opened = row.view && display;
    std::set<std::string> failing = row.failing;
    if (!opened) failing.erase("editor.open-resize-close");
    const Outcome outcome = runHost({"validate", probe(row.bundle), "--strictness", "10", "--seed", "3"});
    const Report report = parse(outcome.out);
    EXPECT_EQ(report.failed, failing) << outcome.out << outcome.err;
    if (!failing.empty()) {
        EXPECT_NE(report.failedLines.find(row.says), std::string::npos) << report.failedLines;
    }
    EXPECT_EQ(outcome.status, failing.empty() ? 0 : 1);
    EXPECT_EQ(report.summaryPassed, static_cast<int>(report.passed.size()));
    EXPECT_EQ(report.summaryFailed, static_cast<int>(report.failed.size()));
    EXPECT_GE(report.passed.size() + report.failed.size() + report.skipped.size(), 25u);
    // Probes without a view report the editor check as skipped; a view is opened and judged.
    EXPECT_EQ(report.skipped.count("editor.open-resize-close"), opened ? 0u : 1u);
    EXPECT_EQ(report.passed.count("editor.open-resize-close") + report.failed.count("editor.open-resize-close"),
              opened ? 1u : 0u);
}

// Named after the probe (ctest shows the printed parameter in place of the row's number).
INSTANTIATE_TEST_SUITE_P(ValidateCommand, DeliberateFault, ::testing::ValuesIn(faultRows));

TEST(ValidateCommand, TheSameSeedGivesTheSameReportAndLowStrictnessSkipsTheHeavyChecks) {
    const std::vector<std::string> arguments = {"validate", probe("ProbeKeepsNan"), "--strictness", "1", "--seed",
                                                "11"};
    const Outcome first = runHost(arguments);
    const Outcome second = runHost(arguments);
    EXPECT_EQ(first.out, second.out);
    EXPECT_NE(first.out.find("SKIP  processing.in-place  skipped: runs from strictness 2"), std::string::npos)
        << first.out;
    EXPECT_EQ(first.status, 1);
}

TEST(ValidateCommand, OnlyRunsTheChecksWhoseNameHoldsOneOfItsTexts) {
    const Outcome outcome = runHost(
        {"validate", probe("ProbeKeepsNan"), "--strictness", "1", "--only", "state.round,midi.,,no-such-check"});
    const Report report = parse(outcome.out);
    std::set<std::string> ran = report.passed;
    ran.insert(report.failed.begin(), report.failed.end());
    ran.insert(report.skipped.begin(), report.skipped.end());
    EXPECT_EQ(ran, (std::set<std::string>{"state.round-trip", "midi.mapping"})) << outcome.out << outcome.err;
    EXPECT_EQ(outcome.status, 0);
}

// The test suite runs the battery on Cobaltine in parts (one test per part); together they must run
// every check, each once.
TEST(ValidateCommand, TheBatteryPartsOfTheTestSuiteTakeEveryCheckOnce) {
    std::vector<std::string> parts;
    std::istringstream list(COBALT_BATTERY_PARTS);
    for (std::string part; std::getline(list, part, '|');) parts.push_back(part);
    ASSERT_GE(parts.size(), 2u);
    for (const cobalt::validation::Check& check : cobalt::validation::allChecks()) {
        const auto taking = std::count_if(parts.begin(), parts.end(), [&check](const std::string& part) {
            return cobalt::validation::selects(part, check.name);
        });
        EXPECT_EQ(taking, 1) << check.name;
    }
}

// The state checks load large chunks (a plug-in's bulk data such as a cabinet impulse) fewer times:
// the bytes loaded stay those of a 16 KB chunk, small chunks keep every round.
TEST(ValidateCommand, StateChecksLoadALargeChunkFewerTimes) {
    struct Row {
        int rounds;
        size_t bytes;
        int least;
        int expected;
    };
    const Row rows[] = {{400, 100, 40, 400},     {400, 16384, 40, 400},  {400, 32768, 40, 200},
                        {3000, 98304, 100, 500}, {400, 1 << 24, 40, 40}, {3000, 1 << 24, 100, 100}};
    for (const Row& row : rows)
        EXPECT_EQ(cobalt::validation::roundsForChunk(row.rounds, row.bytes, row.least), row.expected)
            << row.rounds << " rounds of " << row.bytes << " bytes";
}

// A bad value is one line and a non-zero status; a command line of the wrong shape (no bundle, an option
// without its value, an unknown option) is that line, then the command's usage, and status 2.
TEST(ValidateCommand, UsageErrorsGiveOneLineAndANonZeroStatus) {
    struct Row {
        const char* name;
        std::vector<std::string> arguments;
        const char* message;
        bool usage;
    };
    const Row rows[] = {
        {"no bundle", {"validate"}, "missing BUNDLE", true},
        {"strictness too high", {"validate", probe("ValidationProbe"), "--strictness", "11"}, "--strictness", false},
        {"strictness not a number",
         {"validate", probe("ValidationProbe"), "--strictness", "high"},
         "--strictness",
         false},
        {"seed missing", {"validate", probe("ValidationProbe"), "--seed"}, "needs a value", true},
        {"unknown option", {"validate", probe("ValidationProbe"), "--fast"}, "unknown option '--fast'", true},
        {"no such bundle", {"validate", probe("Nowhere")}, "cannot load plug-in", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Outcome outcome = runHost(row.arguments);
        EXPECT_NE(outcome.status, 0);
        EXPECT_EQ(outcome.out, "");
        const std::string firstLine = outcome.err.substr(0, outcome.err.find('\n'));
        EXPECT_NE(firstLine.find(row.message), std::string::npos) << outcome.err;
        if (row.usage) {
            EXPECT_EQ(outcome.status, 2);
            EXPECT_EQ(outcome.err.find("\n\nusage: cobalt-host validate BUNDLE"), firstLine.size()) << outcome.err;
        } else {
            EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
        }
    }
}

}  // namespace
