// The validation battery: checks that any VST3 plug-in must pass, run one by one in child
// processes so that a crash or a hang fails its own check and the battery carries on.
#pragma once

#include "host/PluginModule.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace cobalt::validation {

using namespace Steinberg;
using namespace Steinberg::Vst;

/// How the battery runs.
struct BatteryOptions {
    std::string bundle;
    int strictness = 5;        ///< 1..10: 10 runs everything at full length, lower levels less
    std::uint32_t seed = 1;    ///< fixes every random choice of every check
    std::string only;          ///< when set, only checks whose name contains one of its comma-separated texts
    int timeoutSeconds = 900;  ///< a check still running after this long fails
    /// (side, file): cabinet impulses every new instance loads (LoadCabinetImpulse message)
    std::vector<std::pair<int, std::string>> impulses;
    /// (side, file): captures every new instance loads (LoadCapture message)
    std::vector<std::pair<int, std::string>> captures;
    /// Parameters set by title (NAME, VALUE text) on every new instance before its checks run.
    std::vector<std::pair<std::string, std::string>> settings;
};

enum class CheckStatus { passed, failed, skipped };

/// What one check sees: the loaded module, its options, a random generator of its own, and the
/// record of its outcome. Lives in the child process that runs the check.
class CheckContext {
public:
    CheckContext(const BatteryOptions& options, std::uint32_t checkSeed);
    ~CheckContext();
    CheckContext(const CheckContext&) = delete;
    CheckContext& operator=(const CheckContext&) = delete;

    /// The plug-in module, loaded on first use.
    host::PluginModule& module();
    /// Index of the audio effect class under test; throws HostError when there is none.
    int32 audioClass();
    /// A new, initialised instance of the class under test, with the battery's settings on its
    /// controller and in its startingValues and its impulses loaded (throws HostError when one fails
    /// to load).
    std::unique_ptr<host::PluginInstance> newInstance();
    /// Loads the battery's impulses and captures into `instance` again (between blocks: a change in
    /// flight); false when there are none. Throws HostError when one fails to load.
    bool reloadImpulses(host::PluginInstance& instance);

    int strictness() const { return battery.strictness; }
    /// `full` at strictness 10, proportionally less below, never below `least`.
    int scaled(int full, int least = 1) const;
    std::mt19937& random() { return generator; }
    /// A seed for a generator of the check's own (a block driver's noise, say).
    std::uint32_t nextSeed() { return static_cast<std::uint32_t>(generator()); }
    /// A uniform number in [low, high).
    double uniform(double low = 0.0, double high = 1.0);
    /// A uniform integer in [low, high].
    int32 uniformInt(int32 low, int32 high);

    /// Records a failure (the first few are shown); the check carries on unless it returns.
    void fail(const std::string& message);
    /// `condition`, recording `message` as a failure when it is false.
    bool expect(bool condition, const std::string& message);
    /// Adds a remark to the check's line (shown after a pass, e.g. counts or a warning).
    void note(const std::string& message);
    /// Marks the check as not applicable to this plug-in, with the reason shown on its line.
    void skip(const std::string& reason);
    bool failed() const { return failures > 0; }

    CheckStatus status() const;
    /// The text shown after the check's name.
    std::string detail() const;

private:
    std::string composeDetail() const;

    const BatteryOptions& battery;
    std::mt19937 generator;
    std::unique_ptr<host::PluginModule> loaded;
    int32 classIndex = -2;
    int failures = 0;
    std::vector<std::string> failureMessages;
    std::vector<std::string> notes;
    std::string skipReason;
};

/// One check of the battery.
struct Check {
    const char* name;       ///< "group.what", e.g. "state.round-trip"
    int minimumStrictness;  ///< skipped below this level
    void (*run)(CheckContext&);
};

/// Every check in battery order.
std::vector<Check> allChecks();

/// Whether a battery run with `--only only` runs the check `name`: every check when `only` is empty,
/// otherwise those whose name contains one of its comma-separated texts.
bool selects(const std::string& only, const std::string& name);

/// Runs the battery and prints one line per check and a closing "N passed, M failed" line.
/// Returns 0 when nothing failed, 1 otherwise.
int runBattery(const BatteryOptions& options, std::ostream& out);

}  // namespace cobalt::validation
