/*
 * Runs the validation battery. Each registered check whose name matches the selection and whose
 * minimum strictness is met runs in a forked child, which sends a one-letter status and a detail
 * line back through a pipe. The parent prints a PASS, SKIP or FAIL line for each check, then a
 * summary. CheckContext is what a check works with: it loads the module and the audio class
 * lazily, builds instances with the configured settings, impulses and captures, supplies seeded
 * random numbers and scaled counts, and collects failures, notes or a skip reason, which status
 * and detail turn into the result.
 */
#include "host/validation/Battery.h"

#include "host/ParameterSettings.h"
#include "host/validation/Checks.h"

#include "host/HostMessage.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>

namespace cobalt::validation {

CheckContext::CheckContext(const BatteryOptions& options, std::uint32_t checkSeed)
    : battery(options), generator(checkSeed) {}

CheckContext::~CheckContext() = default;

host::PluginModule& CheckContext::module() {
    // The module is loaded on first use and then kept for the context's lifetime, so a check that
    // never asks for it never loads the bundle.
    if (!loaded) loaded = std::make_unique<host::PluginModule>(battery.bundle);
    return *loaded;
}

int32 CheckContext::audioClass() {
    // -2 is taken as "not yet looked up". A negative answer is stored, so later calls throw again
    // without asking the module.
    if (classIndex == -2) classIndex = module().firstAudioClass();
    if (classIndex < 0) throw host::HostError("the module offers no audio effect class");
    return classIndex;
}

std::unique_ptr<host::PluginInstance> CheckContext::newInstance() {
    auto instance = std::make_unique<host::PluginInstance>(module(), audioClass());
    // Each setting is resolved by parameter title, applied to the controller when there is one,
    // and recorded in startingValues.
    for (const auto& [name, text] : battery.settings) {
        const ParamID id = instance->parameterByTitle(name);
        const ParamValue value = host::settingValue(*instance, id, name, text, "validate");
        if (instance->controller()) instance->controller()->setParamNormalized(id, value);
        instance->startingValues.emplace_back(id, value);
    }
    // A failing impulse or capture throws HostError, which runHere turns into a failed check.
    reloadImpulses(*instance);
    return instance;
}

bool CheckContext::reloadImpulses(host::PluginInstance& instance) {
    for (const auto& [side, path] : battery.impulses) {
        const std::string problem = host::loadCabinetImpulse(instance, side, path);
        if (!problem.empty()) throw host::HostError("impulse " + path + ": " + problem);
    }
    for (const auto& [side, path] : battery.captures) {
        const std::string problem = host::loadCapture(instance, side, path);
        if (!problem.empty()) throw host::HostError("capture " + path + ": " + problem);
    }
    // The result tells whether any impulse or capture was configured, not whether loading changed
    // anything.
    return !battery.impulses.empty() || !battery.captures.empty();
}

int CheckContext::scaled(int full, int least) const {
    // Strictness is clamped to 1..10 and scales full linearly, but never below least. With full
    // 4000 and least 200, strictness 1 (or anything below it) gives 400, and strictness 10 gives
    // 4000.
    return std::max(least, full * std::clamp(battery.strictness, 1, 10) / 10);
}

double CheckContext::uniform(double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(generator);
}

int32 CheckContext::uniformInt(int32 low, int32 high) {
    // Both bounds are inclusive.
    return std::uniform_int_distribution<int32>(low, high)(generator);
}

void CheckContext::fail(const std::string& message) {
    ++failures;
    // Only the first three messages are kept, while failures counts every one, for the "and N
    // more" in the detail.
    if (failureMessages.size() < 3) failureMessages.push_back(message);
}

bool CheckContext::expect(bool condition, const std::string& message) {
    if (!condition) fail(message);
    return condition;
}

void CheckContext::note(const std::string& message) { notes.push_back(message); }

void CheckContext::skip(const std::string& reason) { skipReason = reason; }

CheckStatus CheckContext::status() const {
    // A failure outranks a skip, so a check that skips after failing is reported as failed.
    if (failures > 0) return CheckStatus::failed;
    if (!skipReason.empty()) return CheckStatus::skipped;
    return CheckStatus::passed;
}

std::string CheckContext::detail() const {
    std::string text = composeDetail();
    // One line per check, whatever a message holds.
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

std::string CheckContext::composeDetail() const {
    std::string text;
    auto join = [&text](const std::string& part) {
        if (!text.empty()) text += "; ";
        text += part;
    };
    if (failures > 0) {
        for (const std::string& message : failureMessages) join(message);
        if (failures > static_cast<int>(failureMessages.size()))
            join("and " + std::to_string(failures - static_cast<int>(failureMessages.size())) + " more");
        return text;
    }
    // Notes are shown only for a check that neither failed nor skipped.
    if (!skipReason.empty()) return "skipped: " + skipReason;
    for (const std::string& message : notes) join(message);
    return text;
}

// The order of registration is the order in which checks run and are printed.
std::vector<Check> allChecks() {
    std::vector<Check> checks;
    addFactoryChecks(checks);
    addParameterChecks(checks);
    addLifecycleChecks(checks);
    addProcessingChecks(checks);
    addAutomationChecks(checks);
    addStateChecks(checks);
    addRealtimeChecks(checks);
    addEditorChecks(checks);
    return checks;
}

// The selection is a comma-separated list of substrings, and a name is selected when any non-empty
// part occurs in it. "param,state" selects every name containing either part. Empty parts are
// ignored, so "," selects nothing.
bool selects(const std::string& only, const std::string& name) {
    if (only.empty()) return true;
    size_t start = 0;
    for (;;) {
        const size_t end = only.find(',', start);
        const std::string text = only.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!text.empty() && name.find(text) != std::string::npos) return true;
        if (end == std::string::npos) return false;
        start = end + 1;
    }
}

namespace {

struct Outcome {
    CheckStatus status = CheckStatus::failed;
    std::string detail;
};

/// A seed of its own for every check, so a check draws the same numbers whichever others run.
std::uint32_t checkSeed(std::uint32_t seed, const char* name) {
    // An FNV-1a style hash of the name, with the battery seed mixed into the starting value. A
    // different seed or name gives a different sequence.
    std::uint32_t hash = 2166136261u ^ seed;
    for (const char* c = name; *c; ++c) hash = (hash ^ static_cast<unsigned char>(*c)) * 16777619u;
    return hash;
}

/// Runs one check in this process; never throws.
Outcome runHere(const Check& check, const BatteryOptions& options) {
    CheckContext context(options, checkSeed(options.seed, check.name));
    // Every exception becomes a failure, so the child always has an outcome to send.
    try {
        check.run(context);
    } catch (const std::exception& error) {
        context.fail(std::string("stopped: ") + error.what());
    } catch (...) {
        context.fail("stopped by an unknown exception");
    }
    return {context.status(), context.detail()};
}

bool writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written <= 0) return false;
        done += static_cast<size_t>(written);
    }
    return true;
}

/// Runs one check in a child process: a crash, an abort or a hang of the plug-in fails that check only.
Outcome runIsolated(const Check& check, const BatteryOptions& options) {
    int channel[2];
    if (pipe(channel) != 0) return {CheckStatus::failed, "cannot create a pipe"};
    // Flushing before fork keeps buffered output from being written twice, once by each process.
    std::cout.flush();
    std::cerr.flush();
    const pid_t child = fork();
    if (child < 0) {
        close(channel[0]);
        close(channel[1]);
        return {CheckStatus::failed, "cannot start a child process"};
    }
    if (child == 0) {
        close(channel[0]);
        // When the alarm fires, the child ends by SIGALRM, which the parent reports as a timeout.
        // A timeout of 0 sets no alarm.
        alarm(static_cast<unsigned>(options.timeoutSeconds));
        const Outcome outcome = runHere(check, options);
        const char code = outcome.status == CheckStatus::passed    ? 'P'
                          : outcome.status == CheckStatus::skipped ? 'S'
                                                                   : 'F';
        // The reply is one status letter followed by the detail text.
        writeAll(channel[1], std::string(1, code) + outcome.detail);
        close(channel[1]);
        // Leave without the parent's exit handlers; the check has already torn its plug-in down.
        _exit(0);
    }
    // The parent closes its write end so that read reports end of file once the child's end
    // closes.
    close(channel[1]);
    std::string reply;
    char buffer[4096];
    // Reads until end of file and retries reads interrupted by a signal. Any other error ends the
    // loop with whatever has arrived so far.
    for (;;) {
        const ssize_t got = ::read(channel[0], buffer, sizeof buffer);
        if (got > 0) reply.append(buffer, static_cast<size_t>(got));
        else if (got == 0 || errno != EINTR) break;
    }
    close(channel[0]);
    int status = 0;
    // Waiting is retried when interrupted, so the exit status is always collected.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        if (signal == SIGALRM)
            return {CheckStatus::failed, "did not finish within " + std::to_string(options.timeoutSeconds) + " s"};
        return {CheckStatus::failed, std::string("crashed: ") + strsignal(signal)};
    }
    // A sanitizer reports a crash itself and ends the process with a status instead of the signal.
    if (reply.empty()) return {CheckStatus::failed, "crashed: exit status " + std::to_string(WEXITSTATUS(status))};
    // Any first letter other than P or S counts as a failure.
    const CheckStatus parsed = reply[0] == 'P'   ? CheckStatus::passed
                               : reply[0] == 'S' ? CheckStatus::skipped
                                                 : CheckStatus::failed;
    return {parsed, reply.substr(1)};
}

}  // namespace

int runBattery(const BatteryOptions& options, std::ostream& out) {
    int passed = 0;
    int failed = 0;
    int skipped = 0;
    for (const Check& check : allChecks()) {
        if (!selects(options.only, check.name)) continue;
        Outcome outcome;
        // A check above the chosen strictness is reported as skipped without forking.
        if (check.minimumStrictness > options.strictness) {
            outcome = {CheckStatus::skipped,
                       "skipped: runs from strictness " + std::to_string(check.minimumStrictness)};
        } else {
            outcome = runIsolated(check, options);
        }
        const char* label = outcome.status == CheckStatus::passed    ? "PASS"
                            : outcome.status == CheckStatus::skipped ? "SKIP"
                                                                     : "FAIL";
        (outcome.status == CheckStatus::passed ? passed : outcome.status == CheckStatus::skipped ? skipped : failed)++;
        out << label << "  " << check.name;
        if (!outcome.detail.empty()) out << "  " << outcome.detail;
        out << std::endl;
    }
    out << passed << " passed, " << failed << " failed";
    if (skipped > 0) out << ", " << skipped << " skipped";
    out << std::endl;
    // Skipped checks do not affect the exit status; only a failure makes it 1.
    return failed == 0 ? 0 : 1;
}

}  // namespace cobalt::validation
