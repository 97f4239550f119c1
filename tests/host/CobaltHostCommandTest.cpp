// cobalt-host as a user runs it: the built executable on the built bundle, exit status and output
// captured, files kept in a folder of each test's own.
#include "host/AudioFile.h"
#include "parameters/ExtensionParameterTable.h"
#include "tools/signals/Signals.h"

#include "tests/support/GlideResidual.h"
#include "tests/support/ImpulseFiles.h"
#include "tests/support/Process.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using cobalt::host::Audio;

using testprocess::Outcome;
using testprocess::readText;

// Reads the whole file through readText and copies each char into an unsigned byte, so two state
// files compare byte by byte with == and their sizes can be checked exactly.
std::vector<std::uint8_t> readBytes(const fs::path& path) {
    const std::string text = readText(path);
    return {text.begin(), text.end()};
}

// Reads the double in slot `position` of a state chunk: the eight bytes from offset 8 + 8 *
// position, past the chunk's first eight bytes. Slot 19 is bytes 160 to 167, and slot 102 is bytes
// 824 to 831, which still fits the 834-byte chunks checked below. chunk.at throws
// std::out_of_range on a shorter chunk, so a truncated state fails the test instead of reading
// past the end.
double chunkValue(const std::vector<std::uint8_t>& chunk, int position) {
    std::uint64_t bits = 0;
    // Byte i is shifted left by 8 * i, so the first byte is the least significant and the value is
    // read as little-endian whatever the machine's byte order.
    for (int i = 0; i < 8; ++i)
        bits |= static_cast<std::uint64_t>(chunk.at(static_cast<size_t>(8 + 8 * position + i))) << (8 * i);
    double value = 0.0;
    // memcpy moves the assembled bit pattern into the double unchanged, so the checks below can
    // compare the stored value exactly.
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// Builds the stereo test input: the left channel is the guitar riff and the right is noise from
// seed 77 with as many samples as the riff, both narrowed from double to float.
Audio stereoSignal(double seconds, double rate) {
    Audio audio;
    audio.sampleRate = rate;
    const std::vector<double> riff = signals::guitarRiff(rate, seconds, 0.5, 3);
    const std::vector<double> noise = signals::noise(riff.size(), 77, 0.3);
    audio.channels = {std::vector<float>(riff.begin(), riff.end()), std::vector<float>(noise.begin(), noise.end())};
    return audio;
}

// Each test runs the built cobalt-host with a scratch folder of its own as working directory.
// SetUp creates the folder and TearDown deletes it along with everything the test wrote.
class CobaltHostCommand : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        // The name joins the test's name and this process's id, so tests in one run never share
        // files and two runs at once do not clash.
        folder = fs::path(::testing::TempDir()) /
                 ("cobalt-host-" + std::string(test->name()) + "-" + std::to_string(getpid()));
        // Removing first empties any folder of the same name left by a run that ended before
        // TearDown.
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    fs::path file(const std::string& name) const { return folder / name; }

    // Runs the executable COBALT_HOST inside the folder and returns its exit status with the
    // captured stdout and stderr.
    Outcome run(const std::vector<std::string>& arguments) const {
        return testprocess::run(COBALT_HOST, arguments, folder);
    }

    /// A short stereo input file for commands that need one.
    std::string shortInput() const {
        // Every call writes 0.2 s at 44100 Hz to the same short.wav, so repeated calls overwrite
        // one file.
        const std::string path = file("short.wav").string();
        cobalt::host::writeWavFloat(path, stereoSignal(0.2, 44100.0));
        return path;
    }

    fs::path folder;
};

// With status 0 and nothing on stderr, info must name the class in quotes, its "Fx" sub-category
// and the parameter count: 103 + 128 + 4 = 235, plus extensionParameterCount.
TEST_F(CobaltHostCommand, InfoListsTheClassAndEveryParameter) {
    const Outcome outcome = run({"info", COBALT_BUNDLE});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    EXPECT_NE(outcome.out.find("\"CobaltMini\""), std::string::npos);
    EXPECT_NE(outcome.out.find("sub-categories \"Fx\""), std::string::npos);
    // 103 amplifier controls, 128 MIDI controllers, aftertouch, pitch bend, Bypass, MyPresets and the
    // extensions' controls and outputs.
    EXPECT_NE(outcome.out.find("Parameters: " + std::to_string(235 + extensionParameterCount) + "\n"),
              std::string::npos);
}

// The JSON from info is saved and summarised by a Python script whose eight printed lines are
// compared in order, so the test needs python3 on the path. The script also checks that every list
// parameter has stepCount + 1 entries and prints the result as Python's True.
TEST_F(CobaltHostCommand, InfoJsonIsOneDocumentWithEveryPart) {
    const Outcome outcome = run({"info", COBALT_BUNDLE, "--json"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    std::ofstream(file("info.json")) << outcome.out;
    // The script prints the sorted top-level keys, the first class's fields, the factory's vendor
    // and flags, the parameter and list counts, chosen list entries, ids and units of chosen
    // parameters, the first program list and the buses.
    std::ofstream(file("summary.py")) << R"(import json, sys
d = json.load(open(sys.argv[1]))
print(' '.join(sorted(d)))
c = d['classes']
print(len(c), c[0]['name'], c[0]['category'], c[0]['subCategories'], c[0]['version'], c[0]['sdkVersion'])
print(d['factory']['vendor'], d['factory']['flags'])
p = d['parameters']
lists = [x for x in p if 'entries' in x]
print(len(p), len(lists), all(len(x['entries']) == x['stepCount'] + 1 for x in lists))
t = {x['title']: x for x in p}
print(t['ToneL']['entries'][6], t['Scale GUI']['entries'][4], t['VIEW']['entries'][11], t['Volume']['units'] == '' and 'entries' not in t['Volume'])
print(t['OutFCutFreq']['id'], t['OutFCutFreq']['units'], t['Bypass']['id'], t['MyPresets']['id'])
l = d['programLists']
print(len(l), l[0]['id'], l[0]['name'], len(l[0]['programs']), l[0]['programs'][0], l[0]['programs'][-1])
print(len(d['buses']), d['buses'][0]['name'])
)";
    const Outcome python =
        testprocess::run("python3", {file("summary.py").string(), file("info.json").string()}, folder);
    ASSERT_EQ(python.status, 0) << python.err;

    // The expected list count is 27 built-in lists plus every extension row for which isList()
    // holds. With L such rows the counts line reads "235+E 27+L True", where E is
    // extensionParameterCount.
    size_t extensionLists = 0;
    for (const ExtensionParameterRow& row : extensionParameterRows())
        if (row.isList()) ++extensionLists;
    const std::string counts =
        std::to_string(235 + extensionParameterCount) + " " + std::to_string(27 + extensionLists) + " True";
    std::istringstream summary(python.out);
    const std::string expected[] = {
        "buses classes factory latencySamples parameters programLists sampleRate tailSamples",
        "1 CobaltMini Audio Module Class Fx 1.0.0.001 VST 3.7.2",
        "Quillfen Audio 16",
        counts,
        "BR70 Large About True",
        "32 Hz 131072 1886548852",
        "1 131075 Factory Presets 33 Factory Preset Wide High Gain Wall",
        "4 Stereo Input",
    };
    // On an exhausted stream getline leaves actual empty, so a summary that is too short fails on
    // each missing line instead of ending the loop early.
    for (const std::string& line : expected) {
        std::string actual;
        std::getline(summary, actual);
        EXPECT_EQ(actual, line);
    }
}

/// The number after `"key": ` in a JSON document, or -1.
long jsonField(const std::string& json, const std::string& key) {
    // The pattern is the quoted key, a colon and a space, key.size() + 4 characters long, and
    // strtol parses from just after it. For "latencySamples": 127 it reads 14 + 4 = 18 characters
    // past the opening quote and returns 127. Only the first occurrence counts, and a key followed
    // by no digits gives 0, not -1.
    const auto at = json.find("\"" + key + "\": ");
    return at == std::string::npos ? -1 : std::strtol(json.c_str() + at + key.size() + 4, nullptr, 10);
}

// info reads latency and tail through the processor once it is set up and active with the settings.
TEST_F(CobaltHostCommand, InfoReportsLatencyAndTailForTheSettingsAndRate) {
    // The options of each row are added after info BUNDLE --json, and the row gives the latency
    // and tail that info must report for them.
    struct Row {
        std::vector<std::string> options;
        long latency, tail;
    };
    const Row rows[] = {
        {{}, 127, 2175},
        {{"--set", "ToneMode=ZLCrude"}, 0, 128},
        {{"--set", "ToneMode=ZLNorm", "--rate", "44100"}, 0, 2176},
        {{"--set", "CabsONOFF=SWITCH OFF"}, 0, 0},
        {{"--rate", "192000"}, 255, 4351},
        {{"--set", "ToneMode=Norm", "--rate", "384000"}, 511, 8703},
    };
    for (const Row& row : rows) {
        std::vector<std::string> arguments = {"info", COBALT_BUNDLE, "--json"};
        arguments.insert(arguments.end(), row.options.begin(), row.options.end());
        // The trace shows the last argument, "--json" for the first row and "44100" for the third,
        // which identifies the failing row.
        SCOPED_TRACE(arguments.back());
        const Outcome outcome = run(arguments);
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(jsonField(outcome.out, "latencySamples"), row.latency);
        EXPECT_EQ(jsonField(outcome.out, "tailSamples"), row.tail);
    }
    const Outcome text = run({"info", COBALT_BUNDLE, "--rate", "96000"});
    EXPECT_NE(text.out.find("At 96000 Hz: latency 127 samples, tail 2175 samples\n"), std::string::npos);
    // A rate at which the processor does not run is reported in the output, and the status is
    // still 0.
    const Outcome refused = run({"info", COBALT_BUNDLE, "--rate", "4000"});
    EXPECT_EQ(refused.status, 0);
    EXPECT_NE(refused.out.find("At 4000 Hz: not processing"), std::string::npos);
}

/// The lag (0 ... 400 frames) at which `signal` best matches `reference`.
int bestLag(const std::vector<float>& signal, const std::vector<float>& reference) {
    int best = 0;
    double bestScore = -1.0;
    for (int lag = 0; lag <= 400; ++lag) {
        double score = 0.0;
        for (size_t n = static_cast<size_t>(lag); n < signal.size(); ++n)
            score += static_cast<double>(signal[n]) * reference[n - static_cast<size_t>(lag)];
        // Only a strictly higher score replaces the best, so a tie keeps the smaller lag. Because
        // bestScore starts at -1, a lag counts only once its score beats -1, and 0 is returned if
        // none does.
        if (score > bestScore) std::tie(bestScore, best) = std::make_pair(score, lag);
    }
    return best;
}

// What info reports is what a render shows: the "Norm" render lags the zero-latency "ZLNorm" one by
// the reported latency, and a bypassed render is the input delayed by it.
TEST_F(CobaltHostCommand, InfoLatencyIsTheLagOfARenderAndOfABypassedOne) {
    // At the default rate, info with ToneMode=Norm must report 127 samples, and the renders below
    // are held to this reported figure.
    const Outcome info = run({"info", COBALT_BUNDLE, "--json", "--set", "ToneMode=Norm"});
    ASSERT_EQ(info.status, 0) << info.err;
    const long latency = jsonField(info.out, "latencySamples");
    EXPECT_EQ(latency, 127);

    const Audio input = stereoSignal(2.0, 48000.0);
    cobalt::host::writeWavFloat(file("in.wav").string(), input);
    // The status check uses EXPECT because an ASSERT macro returns void on failure, which a lambda
    // returning Audio cannot do.
    auto render = [&](const std::string& name, std::vector<std::string> options) {
        std::vector<std::string> arguments = {"render", COBALT_BUNDLE,      "--in", file("in.wav").string(),
                                              "--out",  file(name).string()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        const Outcome outcome = run(arguments);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        return cobalt::host::readAudioFile(file(name).string());
    };
    const Audio norm = render("norm.wav", {"--set", "ToneMode=Norm"});
    const Audio zeroLatency = render("zl.wav", {"--set", "ToneMode=ZLNorm"});
    // The zero-latency render is the reference, so the lag that best aligns the Norm render with
    // it is the delay Norm adds. That lag must equal the reported latency.
    EXPECT_EQ(bestLag(norm.channels[0], zeroLatency.channels[0]), latency);

    const Audio bypassed = render("bypassed.wav", {"--bypass"});
    EXPECT_EQ(bypassed.sampleRate, input.sampleRate);
    ASSERT_EQ(bypassed.channels.size(), 2u);
    for (size_t c = 0; c < 2; ++c) {
        std::vector<float> expected(input.channels[c].size(), 0.0f);
        // The expected bypass output is the input moved later by `latency` frames, with zeros in
        // front and the last `latency` frames dropped, so the length stays the same. With 127 and
        // 96000 frames, expected[127..95999] holds input[0..95872].
        std::copy(input.channels[c].begin(), input.channels[c].end() - latency, expected.begin() + latency);
        // Vector == requires bit-for-bit equality, so a bypassed render may change nothing except
        // the delay.
        EXPECT_TRUE(bypassed.channels[c] == expected) << "channel " << c;
    }
}

// Ten settings, list ones by entry text, saved after one render and restored in a new process.
TEST_F(CobaltHostCommand, StateSavedAfterSettingsRestoresBitForBitInANewProcess) {
    // Each row holds the title and text given to --set, the slot in the saved chunk, the plain
    // value expected there, and whether that value must match exactly.
    struct Setting {
        const char* title;
        const char* value;
        int position;  ///< in the state chunk
        double plain;
        bool exact;  ///< list entries and values a float holds exactly
    };
    // A list setting is given by its entry text and saved as that entry's index: "SWITCH OFF" as
    // 0, "Modern" as 3, "BR70" as 6.
    const Setting settings[] = {
        {"Volume", "1.1", 0, 1.1, false},
        {"Bass", "0.8", 1, 0.8, false},
        {"LS2Push", "6.25", 17, 6.25, false},
        {"OutFCutFreq", "2000", 19, 2000.0, false},
        {"PAOFFON", "SWITCH OFF", 34, 0.0, true},
        {"VintMod", "Modern", 36, 3.0, true},
        {"OutFLowShelfGaindB", "-7.5", 40, -7.5, false},
        {"InputChannel", "Swap", 43, 3.0, true},
        {"ToneL", "BR70", 93, 6.0, true},
        {"Scale GUI", "Large", 102, 4.0, true},
    };
    const std::string input = shortInput();
    // The first process applies all ten settings, renders once and saves the state after the
    // render.
    std::vector<std::string> first = {"render",      COBALT_BUNDLE,
                                      "--in",        input,
                                      "--out",       file("first.wav").string(),
                                      "--state-out", file("first.state").string()};
    for (const Setting& setting : settings) {
        first.push_back("--set");
        first.push_back(std::string(setting.title) + "=" + setting.value);
    }
    const Outcome saved = run(first);
    ASSERT_EQ(saved.status, 0) << saved.err;
    const std::vector<std::uint8_t> firstState = readBytes(file("first.state"));
    ASSERT_EQ(firstState.size(), 834u);
    for (const Setting& setting : settings) {
        SCOPED_TRACE(setting.title);
        const double value = chunkValue(firstState, setting.position);
        // Exact rows compare with ==. The others allow 1e-5 of max(1, |plain|), which is 1e-5 for
        // Bass at 0.8 and 0.02 for OutFCutFreq at 2000.
        if (setting.exact) {
            EXPECT_EQ(value, setting.plain);
        } else {
            EXPECT_NEAR(value, setting.plain, 1e-5 * std::max(1.0, std::fabs(setting.plain)));
        }
    }

    // A second process loads the saved state, renders and saves again. The new state must equal
    // the first byte for byte, so a save and load round trip changes nothing.
    const Outcome restored =
        run({"render", COBALT_BUNDLE, "--in", input, "--out", file("second.wav").string(), "--state-in",
             file("first.state").string(), "--state-out", file("second.state").string()});
    ASSERT_EQ(restored.status, 0) << restored.err;
    EXPECT_EQ(readBytes(file("second.state")), firstState);
}

// The preset is chosen by index, by its exact name and by its name in lower case, so name matching
// ignores case. Every choice must put the same values in the listed slots.
TEST_F(CobaltHostCommand, PresetIsSelectedByNumberOrByName) {
    for (const char* preset : {"0", "Factory Preset", "factory preset"}) {
        SCOPED_TRACE(preset);
        const Outcome outcome = run({"render", COBALT_BUNDLE, "--in", shortInput(), "--out", file("out.wav").string(),
                                     "--preset", preset, "--state-out", file("preset.state").string()});
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        const std::vector<std::uint8_t> state = readBytes(file("preset.state"));
        ASSERT_EQ(state.size(), 834u);
        // Each pair is a chunk slot and the plain value the preset stores there, compared exactly.
        const std::pair<int, double> presetValues[] = {{19, 808.0},  {81, 808.0}, {23, 7000.0},
                                                       {80, 7000.0}, {42, 1.0},   {87, 1.0}};
        for (const auto& [position, value] : presetValues) {
            SCOPED_TRACE("position " + std::to_string(position));
            EXPECT_EQ(chunkValue(state, position), value);
        }
    }
}

/// The fields of one line of an outputs log: seconds, id, title, plain value, display text.
std::vector<std::string> csvFields(const std::string& line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // Inside quotes, two quotes in a row add one quote and skip the second, so the pair
        // neither ends the quoting nor appears twice.
        if (c == '"' && quoted && i + 1 < line.size() && line[i + 1] == '"') fields.back() += c, ++i;
        else if (c == '"') quoted = !quoted;
        else if (c == ',' && !quoted) fields.emplace_back();
        else fields.back() += c;
    }
    return fields;
}

// A plucked A2 seven cents sharp with the tuner on: the log shows "A2" and 6 to 8 cents from the
// first reading on, within 200 ms of the onset, and never another note.
TEST_F(CobaltHostCommand, RenderLogsTheTunersReadingOfAPluckedStringInItsOutputsLog) {
    Audio input;
    input.sampleRate = 48000.0;
    // A2 is 110 Hz, and 2^(7/1200) raises it by seven cents to about 110.45 Hz. The pluck fills
    // the only channel.
    const std::vector<double> pluck =
        signals::harmonicPluck(110.0 * std::pow(2.0, 7.0 / 1200.0), input.sampleRate, 2.0, 0.3, 5);
    input.channels = {std::vector<float>(pluck.begin(), pluck.end())};
    cobalt::host::writeWavFloat(file("pluck.wav").string(), input);
    const Outcome outcome =
        run({"render", COBALT_BUNDLE, "--in", file("pluck.wav").string(), "--out", file("out.wav").string(), "--set",
             "Tuner=On", "--outputs-log", file("log.csv").string()});
    ASSERT_EQ(outcome.status, 0) << outcome.err;

    std::istringstream log(readText(file("log.csv")));
    std::string line;
    std::getline(log, line);
    EXPECT_EQ(line, "seconds,id,title,plain,display");
    double firstNote = -1.0;
    int notes = 0, cents = 0;
    while (std::getline(log, line)) {
        const std::vector<std::string> fields = csvFields(line);
        ASSERT_EQ(fields.size(), 5u) << line;
        const double seconds = std::stod(fields[0]);
        // Every shown note must be A2, and the time of the first one starts the cents count.
        // Because notes must end at 1, the log may hold only one note row that is not "-".
        if (fields[2] == "Tuner Note" && fields[4] != "-") {
            EXPECT_EQ(fields[4], "A2") << line;
            if (firstNote < 0.0) firstNote = seconds;
            ++notes;
        } else if (fields[2] == "Tuner Cents" && firstNote >= 0.0) {
            EXPECT_GE(std::stod(fields[3]), 6.0) << line;
            EXPECT_LE(std::stod(fields[3]), 8.0) << line;
            ++cents;
        }
    }
    EXPECT_EQ(notes, 1) << "the note is shown once and stays";
    EXPECT_GE(firstNote, 0.0);
    EXPECT_LE(firstNote, 0.2);
    EXPECT_GT(cents, 10);
}

// What a player reads off the outputs log: stiff strings from B0 to E6 with hiss 30 dB under them
// show their note and the fundamental partial's cents within one cent from 300 ms on; tones outside
// B0..E6, a chord and hiss show "-"; a note dying into hiss shows that note or "-".
TEST_F(CobaltHostCommand, RenderLogsTheRightNoteOrNoneForStringsChordsAndTonesOutOfRange) {
    constexpr double rate = 48000.0;
    // Adds hiss belowDb under the signal. The level is the RMS of the first 0.5 s (24000 samples,
    // so the signal must be at least that long), scaled by 10^(-belowDb / 20) and by the square
    // root of 3 before it goes to signals::noise. At 30 dB this is about 0.0316 × 1.732 times that
    // RMS.
    const auto hissed = [&](std::vector<double> signal, double belowDb, std::uint32_t seed) {
        const std::vector<double> head(signal.begin(), signal.begin() + static_cast<std::ptrdiff_t>(0.5 * rate));
        const double amplitude = signals::rms(head) * std::pow(10.0, -belowDb / 20.0) * std::sqrt(3.0);
        const std::vector<double> hiss = signals::noise(signal.size(), seed, amplitude);
        for (std::size_t n = 0; n < signal.size(); ++n) signal[n] += hiss[n];
        return signal;
    };
    // Sums 1.2 s (57600 samples) of one stiff pluck per pitch, and each note must hold at least
    // that many samples. The seed is pre-incremented, so the notes get seeds 81, 82 and so on.
    const auto chord = [&](std::initializer_list<double> pitches) {
        std::vector<double> sum(static_cast<std::size_t>(1.2 * rate), 0.0);
        std::uint32_t seed = 80;
        for (const double hz : pitches) {
            const std::vector<double> note = signals::stiffPluck(hz, 1e-4, rate, 1.2, 0.08, ++seed);
            for (std::size_t n = 0; n < sum.size(); ++n) sum[n] += note[n];
        }
        return sum;
    };
    // A high E falls by a factor of 10^-3 every second, which is 60 dB a second: 0.001 of its
    // level at 1 s and 0.000001 at 2 s. Its hiss sits 40 dB under the level of its first half
    // second, so the string sinks below the hiss before the file ends.
    std::vector<double> dying = signals::stiffPluck(1318.51, 2e-4, rate, 2.0, 0.3, 71);
    for (std::size_t n = 0; n < dying.size(); ++n) dying[n] *= std::pow(10.0, -3.0 * static_cast<double>(n) / rate);
    dying = hissed(dying, 40.0, 72);

    // The note "-" means no note may show at all. Only mustShow rows are also held to their cents.
    struct Row {
        const char* what;
        std::vector<double> signal;
        const char* note;  ///< the note shown ("-": none may show)
        double cents;      ///< the fundamental partial's deviation from the note
        bool mustShow;     ///< the note shows from 300 ms on
    };
    // Detunes hz by offset cents, plucks it with the given inharmonicity and adds hiss 30 dB down,
    // using the next seed for the hiss.
    const auto stiff = [&](double hz, double offset, double inharmonicity, std::uint32_t seed) {
        return hissed(signals::stiffPluck(hz * std::pow(2.0, offset / 1200.0), inharmonicity, rate, 1.2, 0.3, seed),
                      30.0, seed + 1);
    };
    // The expected cents of the fundamental are the detune plus 1200 * log2(sqrt(1 +
    // inharmonicity)). With 5e-4 that shift is about 0.43 cents, so B0 expects about 4.43. With
    // 1e-4 it is about 0.09, so E2 expects about -9.31.
    const auto partialCents = [](double offset, double inharmonicity) {
        return offset + 1200.0 * std::log2(std::sqrt(1.0 + inharmonicity));
    };
    // B0 at 30.87 Hz and E6 at 1318.51 Hz bound the range that must show. A0 at 27.5 Hz falls
    // below it and 1800 Hz above it, and these show nothing, as must the chord, the hiss and the
    // silence.
    const Row rows[] = {
        {"B0 bass string", stiff(30.87, 4.0, 5e-4, 10), "B0", partialCents(4.0, 5e-4), true},
        {"E1 bass string", stiff(41.20, -9.4, 5e-4, 12), "E1", partialCents(-9.4, 5e-4), true},
        {"E2 a little flat", stiff(82.41, -9.4, 1e-4, 14), "E2", partialCents(-9.4, 1e-4), true},
        {"A4", stiff(440.0, 0.0, 1e-4, 16), "A4", partialCents(0.0, 1e-4), true},
        {"E6", stiff(1318.51, 12.0, 2e-4, 18), "E6", partialCents(12.0, 2e-4), true},
        {"A0 (27.5 Hz)", stiff(27.5, 0.0, 5e-4, 20), "-", 0.0, false},
        {"1800 Hz", stiff(1800.0, 0.0, 1e-4, 22), "-", 0.0, false},
        {"E major open chord", chord({82.41, 123.47, 164.81, 207.65, 246.94, 329.63}), "-", 0.0, false},
        {"hiss", signals::noise(static_cast<std::size_t>(rate), 24, 0.01), "-", 0.0, false},
        {"silence", std::vector<double>(static_cast<std::size_t>(rate), 0.0), "-", 0.0, false},
        {"E6 dying into hiss", dying, "E6", 0.0, false},
    };
    // Each row is written to the same tone.wav and rendered with the tuner on. Its log is then
    // replayed, with `shown` holding the latest note text.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Audio input;
        input.sampleRate = rate;
        input.channels = {std::vector<float>(row.signal.begin(), row.signal.end())};
        cobalt::host::writeWavFloat(file("tone.wav").string(), input);
        const Outcome outcome =
            run({"render", COBALT_BUNDLE, "--in", file("tone.wav").string(), "--out", file("out.wav").string(), "--set",
                 "Tuner=On", "--outputs-log", file("log.csv").string()});
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        std::istringstream log(readText(file("log.csv")));
        std::string line;
        std::getline(log, line);
        std::string shown = "-";
        double lastCents = 0.0;
        int centsAfterSettling = 0;
        double shownFrom = -1.0;
        while (std::getline(log, line)) {
            const std::vector<std::string> fields = csvFields(line);
            ASSERT_EQ(fields.size(), 5u) << line;
            const double seconds = std::stod(fields[0]);
            if (fields[2] == "Tuner Note") {
                shown = fields[4];
                // For a "-" row any shown note fails this check, because row.note is "-" too. For
                // the other rows the shown note must be their own.
                if (shown != "-") {
                    EXPECT_EQ(shown, row.note) << line;
                    if (shownFrom < 0.0) shownFrom = seconds;
                } else if (seconds >= 0.3 && seconds < 1.1) {
                    EXPECT_FALSE(row.mustShow) << "the note went at " << line;
                }
            } else if (fields[2] == "Tuner Cents") {
                lastCents = std::stod(fields[3]);
                // Within the same window every cents reading must be within one cent of the
                // expected fundamental, and each one is counted.
                if (row.mustShow && seconds >= 0.3 && seconds < 1.1) {
                    EXPECT_NEAR(lastCents, row.cents, 1.0) << line;
                    ++centsAfterSettling;
                }
            }
        }
        // A mustShow row needs its note on by 0.3 s and more than five cents readings in the
        // window.
        if (row.mustShow) {
            EXPECT_GE(shownFrom, 0.0);
            EXPECT_LE(shownFrom, 0.3);
            EXPECT_GT(centsAfterSettling, 5);
        }
    }
}

// Every bad input must fail in the same way: a nonzero status, nothing on stdout, exactly one line
// on stderr containing the row's message, and no output file.
TEST_F(CobaltHostCommand, FailuresGiveOneLineAndANonZeroStatus) {
    const std::string input = shortInput();
    std::ofstream(file("notaudio.wav")) << "not a sound file\n";
    // A folder laid out like a VST3 bundle whose shared object is plain text, so loading it fails.
    fs::create_directories(file("Broken.vst3/Contents/x86_64-linux"));
    std::ofstream(file("Broken.vst3/Contents/x86_64-linux/Broken.so")) << "not a shared object\n";
    const std::string out = file("out.wav").string();

    struct Row {
        const char* name;
        std::vector<std::string> arguments;
        const char* message;  ///< part of the one line on stderr
    };
    const Row rows[] = {
        {"missing input",
         {"render", COBALT_BUNDLE, "--in", file("missing.wav").string(), "--out", out},
         "cannot read audio file"},
        {"input not a sound",
         {"render", COBALT_BUNDLE, "--in", file("notaudio.wav").string(), "--out", out},
         "cannot read audio file"},
        {"bundle not a module",
         {"render", file("Broken.vst3").string(), "--in", input, "--out", out},
         "cannot load plug-in"},
        {"no such bundle", {"info", file("Nowhere.vst3").string()}, "cannot load plug-in"},
        {"unknown parameter",
         {"render", COBALT_BUNDLE, "--in", input, "--out", out, "--set", "Loudness=1"},
         "unknown parameter 'Loudness'"},
        {"above the range",
         {"render", COBALT_BUNDLE, "--in", input, "--out", out, "--set", "Bass=1.5"},
         "outside the range"},
        {"below the range",
         {"render", COBALT_BUNDLE, "--in", input, "--out", out, "--set", "OutFCutFreq=100"},
         "outside the range"},
        {"list index past the entries",
         {"render", COBALT_BUNDLE, "--in", input, "--out", out, "--set", "ToneL=41"},
         "outside the range"},
        {"unknown entry text",
         {"render", COBALT_BUNDLE, "--in", input, "--out", out, "--set", "ToneL=BR99"},
         "not valid for ToneL"},
        {"not a number",
         {"render", COBALT_BUNDLE, "--in", input, "--out", out, "--set", "Bass=loud"},
         "not valid for Bass"},
        {"no such preset",
         {"render", COBALT_BUNDLE, "--in", input, "--out", out, "--preset", "9999"},
         "does not exist"},
        {"no preset of that name",
         {"render", COBALT_BUNDLE, "--in", input, "--out", out, "--preset", "No Such Sound"},
         "preset 'No Such Sound' does not exist"},
        {"missing state file",
         {"render", COBALT_BUNDLE, "--in", input, "--out", out, "--state-in", file("missing.state").string()},
         "cannot read state file"},
        {"bus layout outside the options",
         {"render", COBALT_BUNDLE, "--in", input, "--out", out, "--inputs", "6"},
         "--inputs"},
        {"validating with an unknown parameter",
         {"validate", COBALT_BUNDLE, "--set", "Gaet=On"},
         "unknown parameter 'Gaet'"},
        {"validating with an entry a list lacks",
         {"validate", COBALT_BUNDLE, "--set", "Tuner=Maybe"},
         "not valid for Tuner"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Outcome outcome = run(row.arguments);
        EXPECT_NE(outcome.status, 0);
        EXPECT_EQ(outcome.out, "");
        ASSERT_FALSE(outcome.err.empty());
        // The first newline must be the last character, which means one line ending in a newline.
        EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
        EXPECT_NE(outcome.err.find(row.message), std::string::npos) << outcome.err;
        // Every row writes to the same out path, so a file created by any row fails this check
        // from then on.
        EXPECT_FALSE(fs::exists(out));
    }
}

// Impulse responses given by path are loaded into the left and right sides and stored in the saved
// state, and they must still play from the state after the file is gone.
TEST_F(CobaltHostCommand, RenderLoadsImpulseFilesIntoTheSidesAndSavesThem) {
    const std::string input = shortInput();
    // A one-channel 24-bit PCM WAV at 48000 Hz holding a 2400-sample impulse.
    ASSERT_TRUE(impulsefiles::write(file("cab.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_24, 48000,
                                    {impulsefiles::cabinetLike(2400, 48000)}));
    std::ofstream(file("notes.wav")) << "not a sound file\n";
    const Outcome loaded = run({"render", COBALT_BUNDLE, "--in", input, "--out", file("user.wav").string(), "--ir-left",
                                file("cab.wav").string(), "--ir-right", file("cab.wav").string(), "--state-out",
                                file("user.state").string(), "--quiet"});
    ASSERT_EQ(loaded.status, 0) << loaded.err;
    // the project keeps both impulses (records after the original 834 bytes) and plays them without the file
    fs::remove(file("cab.wav"));
    // Once cab.wav is deleted, the next render can only take the impulses from the state. The
    // state must exceed 834 + 2 * 4 * 2400 = 20034 bytes, room for two impulses of 2400 four-byte
    // samples after the 834-byte chunk.
    EXPECT_GT(readBytes(file("user.state")).size(), 834u + 2 * 4 * 2400);
    const Outcome again = run({"render", COBALT_BUNDLE, "--in", input, "--out", file("again.wav").string(),
                               "--state-in", file("user.state").string(), "--quiet"});
    ASSERT_EQ(again.status, 0) << again.err;
    // The restored impulses must give the same channels, sample for sample, as the loaded ones.
    EXPECT_EQ(cobalt::host::readAudioFile(file("again.wav").string()).channels,
              cobalt::host::readAudioFile(file("user.wav").string()).channels);

    struct Row {
        const char* option;
        std::string impulse;
        const char* message;
    };
    // Because cab.wav was removed above, the first row fails with "no such file". notes.wav exists
    // but is text.
    const Row rows[] = {{"--ir-left", file("cab.wav").string(), "render: --ir-left: cab.wav: no such file"},
                        {"--ir-right", file("notes.wav").string(), "render: --ir-right: notes.wav: not an audio file"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.option);
        const Outcome failed =
            run({"render", COBALT_BUNDLE, "--in", input, "--out", file("out.wav").string(), row.option, row.impulse});
        EXPECT_NE(failed.status, 0);
        EXPECT_NE(failed.err.find(row.message), std::string::npos) << failed.err;
        EXPECT_FALSE(fs::exists(file("out.wav")));
    }
}

// Two capture model files play on the left and right sides and are kept in the state. The left one
// is copied into the scratch folder so it can be deleted before the restore.
TEST_F(CobaltHostCommand, RenderPlaysCapturesAndTheProjectKeepsThem) {
    const std::string input = shortInput();
    const std::string models = COBALT_CAPTURE_MODELS;
    fs::copy_file(models + "/lstm.nam", file("amp.nam"));
    std::ofstream(file("notes.nam")) << "not a capture\n";
    const Outcome played = run({"render", COBALT_BUNDLE, "--in", input, "--out", file("capture.wav").string(),
                                "--capture-left", file("amp.nam").string(), "--capture-right", models + "/wavenet.nam",
                                "--state-out", file("capture.state").string(), "--quiet"});
    ASSERT_EQ(played.status, 0) << played.err;
    // With amp.nam gone, the second render can only take the left capture from capture.state, and
    // its output must match the first render exactly.
    fs::remove(file("amp.nam"));
    const Outcome again = run({"render", COBALT_BUNDLE, "--in", input, "--out", file("again.wav").string(),
                               "--state-in", file("capture.state").string(), "--quiet"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(cobalt::host::readAudioFile(file("again.wav").string()).channels,
              cobalt::host::readAudioFile(file("capture.wav").string()).channels);

    struct Row {
        const char* option;
        std::string capture;
        const char* message;
    };
    // The first row points at the deleted amp.nam and the second at a text file. Each message must
    // contain its row's text and the file's full path.
    const Row rows[] = {{"--capture-left", file("amp.nam").string(), "render: --capture-left: "},
                        {"--capture-right", file("notes.nam").string(), "notes.nam: the file is not JSON"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.option);
        const Outcome failed =
            run({"render", COBALT_BUNDLE, "--in", input, "--out", file("out.wav").string(), row.option, row.capture});
        EXPECT_NE(failed.status, 0);
        EXPECT_NE(failed.err.find(row.message), std::string::npos) << failed.err;
        EXPECT_NE(failed.err.find(row.capture), std::string::npos) << failed.err;
        EXPECT_FALSE(fs::exists(file("out.wav")));
    }
}

// For each command: --help prints the usage from the first character of stdout with status 0. An
// unknown option gives status 2 with a first stderr line naming it, plus the usage. A missing
// bundle gives status 2 with "missing BUNDLE" and the usage.
TEST_F(CobaltHostCommand, HelpAndUsageForEveryCommand) {
    for (const std::string command : {"info", "render", "editor", "validate", "live"}) {
        SCOPED_TRACE(command);
        const std::string usage = "usage: cobalt-host " + command + " BUNDLE";
        const Outcome help = run({command, "--help"});
        EXPECT_EQ(help.status, 0);
        // rfind(usage, 0) == 0 tests that the output starts with usage, since it only looks for a
        // match at position 0.
        EXPECT_EQ(help.out.rfind(usage, 0), 0u) << help.out;
        EXPECT_EQ(help.err, "");

        const Outcome unknown = run({command, COBALT_BUNDLE, "--frobnicate"});
        EXPECT_EQ(unknown.status, 2);
        EXPECT_EQ(unknown.out, "");
        EXPECT_EQ(unknown.err.rfind("cobalt-host: " + command + ": unknown option '--frobnicate'\n", 0), 0u)
            << unknown.err;
        EXPECT_NE(unknown.err.find(usage), std::string::npos) << unknown.err;

        const Outcome missing = run({command});
        EXPECT_EQ(missing.status, 2);
        EXPECT_NE(missing.err.find("missing BUNDLE"), std::string::npos) << missing.err;
        EXPECT_NE(missing.err.find(usage), std::string::npos) << missing.err;
    }
    // The global help must list each command after a newline and two spaces and before a space, so
    // a command name found inside another word does not count.
    const Outcome overview = run({"--help"});
    EXPECT_EQ(overview.status, 0);
    for (const char* command : {"info", "render", "editor", "validate", "live"})
        EXPECT_NE(overview.out.find(std::string("\n  ") + command + " "), std::string::npos) << command;
    const Outcome nothing = run({});
    EXPECT_EQ(nothing.status, 2);
    EXPECT_NE(nothing.err.find("usage: cobalt-host COMMAND"), std::string::npos);
    const Outcome unknownCommand = run({"frobnicate"});
    EXPECT_EQ(unknownCommand.status, 2);
    EXPECT_NE(unknownCommand.err.find("unknown command 'frobnicate'"), std::string::npos);
}

// The habits of command-line tools: a version, "--option=value" wherever "--option value" works,
// parameter names regardless of case and spaces with a suggestion for a near miss, the valid entries
// of a list named, and messages in this host's words.
TEST_F(CobaltHostCommand, CommandLineFollowsTheCommonHabits) {
    const Outcome version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("cobalt-host 1.", 0), 0u) << version.out;
    EXPECT_EQ(version.out.find('\n'), version.out.size() - 1) << version.out;

    const Outcome spaced =
        run({"info", COBALT_BUNDLE, "--rate", "96000", "--set", "ToneMode=Norm", "--set", "Gain=0.4"});
    ASSERT_EQ(spaced.status, 0) << spaced.err;
    // The same run written with '=' joins, a title in other case, and a space in it ("tone mode"
    // for ToneMode) must produce output identical to the spaced form.
    const Outcome joined = run({"info", COBALT_BUNDLE, "--rate=96000", "--set=tone mode=Norm", "--set", "gain=0.4"});
    EXPECT_EQ(joined.status, 0) << joined.err;
    EXPECT_EQ(joined.out, spaced.out);

    const std::string input = shortInput();
    const std::string out = file("out.wav").string();
    struct Row {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        std::string message;  ///< part of the one line on stderr
    };
    // Status 2 marks misuse of the command line and 1 a failure of the work. Every row carries its
    // message, and none may contain "System error".
    const Row rows[] = {
        {"a value for a flag",
         {"render", COBALT_BUNDLE, "--in", input, "--out", out, "--quiet=yes"},
         2,
         "render: --quiet takes no value"},
        {"a near miss",
         {"render", COBALT_BUNDLE, "--in", input, "--out", out, "--set", "Gian=0.4"},
         1,
         "unknown parameter 'Gian'; did you mean 'Gain'?"},
        {"a near miss with spaces",
         {"info", COBALT_BUNDLE, "--set", "gate treshold=-40"},
         1,
         "did you mean 'Gate Threshold'?"},
        {"an entry a list lacks",
         {"render", COBALT_BUNDLE, "--in", input, "--out", out, "--set", "ToneMode=Fast"},
         1,
         "value 'Fast' is not valid for ToneMode; it takes one of ZLCrude, Norm, ZLNorm"},
        {"a missing input",
         {"render", COBALT_BUNDLE, "--in=" + file("missing.wav").string(), "--out", out},
         1,
         "missing.wav': no such file"},
        {"an output in a missing folder",
         {"render", COBALT_BUNDLE, "--in", input, "--out", file("nowhere/out.wav").string()},
         1,
         "nowhere/out.wav': the folder " + file("nowhere").string() + " does not exist"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Outcome outcome = run(row.arguments);
        EXPECT_EQ(outcome.status, row.status);
        EXPECT_NE(outcome.err.find(row.message), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.err.find("System error"), std::string::npos) << outcome.err;
        // Only status-1 rows are held to one line, so a status-2 message may have more lines after
        // it, such as the usage.
        if (row.status == 1) {
            EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
        }
        EXPECT_FALSE(fs::exists(out));
    }

    // With "-" as --out the WAV goes to standard output, which must therefore start with its
    // "RIFF" header.
    const Outcome toStdout = run({"render", COBALT_BUNDLE, "--in", input, "--out", "-", "--quiet"});
    EXPECT_EQ(toStdout.status, 0) << toStdout.err;
    EXPECT_EQ(toStdout.out.rfind("RIFF", 0), 0u);
    EXPECT_NE(run({"render", "--help"}).out.find("'-' writes it to standard output"), std::string::npos);
}

// The manual page is made from the help texts: every option a command prints with --help is in it,
// and man(1) formats it without a warning.
TEST_F(CobaltHostCommand, ManualPageHoldsEveryCommandsHelp) {
    // COBALT_MANUAL holds the roff source of the page, which must start with its .TH line. Roff
    // writes a minus sign as \-, hence the escaped "COBALT\\-HOST" and option names.
    const std::string manual = readText(COBALT_MANUAL);
    ASSERT_FALSE(manual.empty()) << COBALT_MANUAL;
    EXPECT_EQ(manual.rfind(".TH COBALT\\-HOST 1", 0), 0u);
    for (const std::string command : {"info", "render", "editor", "validate", "live"}) {
        SCOPED_TRACE(command);
        const Outcome help = run({command, "--help"});
        std::istringstream words(help.out);
        std::string word;
        int options = 0;
        // Each help word starting with "--" is cut at its first character that is neither a
        // lowercase letter nor '-', so "--state-out=FILE" becomes "state-out", looked up as
        // \-\-state\-out. When no such character exists, find_first_not_of returns npos and substr
        // keeps the rest of the word.
        while (words >> word) {
            if (word.rfind("--", 0) != 0) continue;
            word = word.substr(2, word.find_first_not_of("abcdefghijklmnopqrstuvwxyz-", 2) - 2);
            std::string marked = "\\-\\-";  // as the page writes minus signs
            for (const char c : word) marked += c == '-' ? std::string("\\-") : std::string(1, c);
            EXPECT_NE(manual.find(marked), std::string::npos) << word;
            ++options;
        }
        // Each command's help must mention at least three options, so a help text without its
        // option list fails.
        EXPECT_GT(options, 2);
    }
    // Without /usr/bin/man the formatting half of the test is skipped rather than failed.
    if (::access("/usr/bin/man", X_OK) != 0) GTEST_SKIP() << "no man(1) to format the page";
    // The order 2>&1 >/dev/null sends man's warnings to the captured stdout and throws the
    // formatted page away, so any warning makes out non-empty.
    const Outcome formatted = testprocess::run(
        "/bin/sh", {"-c", std::string("MANWIDTH=80 man --warnings -l ") + COBALT_MANUAL + " 2>&1 >/dev/null"}, folder);
    EXPECT_EQ(formatted.status, 0);
    EXPECT_EQ(formatted.out, "") << formatted.out;
}

// The progress bar is for a person watching a long render: on a terminal (here a pseudo-terminal from
// script(1)), for inputs of five seconds or more, and not with --quiet.
TEST_F(CobaltHostCommand, RenderShowsProgressOnlyOnATerminalForLongInputs) {
    // Each row is one way of running a render, together with whether the full 100% bar must
    // appear.
    struct Row {
        const char* name;
        bool terminal;
        bool quiet;
        double seconds;
        bool bar;
    };
    const Row rows[] = {
        {"terminal, 10 s", true, false, 10.0, true},
        {"terminal, --quiet", true, true, 10.0, false},
        {"terminal, 2 s", true, false, 2.0, false},
        {"not a terminal, 10 s", false, false, 10.0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        cobalt::host::writeWavFloat(file("in.wav").string(), stereoSignal(row.seconds, 44100.0));
        std::vector<std::string> render = {
            COBALT_HOST, "render", COBALT_BUNDLE, "--in", file("in.wav").string(), "--out", file("out.wav").string()};
        if (row.quiet) render.push_back("--quiet");
        Outcome outcome;
        if (row.terminal) {
            std::string line;
            // script(1) takes one shell command line, so each word is wrapped in single quotes to
            // keep a path with spaces as one word. -q quiets script's own messages, -e returns the
            // child's status, -c runs the line, and /dev/null throws away the typescript.
            for (const std::string& word : render) line += "'" + word + "' ";
            outcome = testprocess::run("/usr/bin/script", {"-qec", line, "/dev/null"}, folder);
        } else {
            outcome = testprocess::run(render.front(), {render.begin() + 1, render.end()}, folder);
        }
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        // Under script the terminal's output arrives on stdout, so stdout and stderr are searched
        // together for the finished bar.
        const std::string shown = outcome.out + outcome.err;
        EXPECT_EQ(shown.find("[########################################] 100%") != std::string::npos, row.bar) << shown;
    }
}

}  // namespace

TEST_F(CobaltHostCommand, RenderAutomatesParametersAtTheFramesOfTheirPoints) {
    const Audio input = stereoSignal(0.4, 48000.0);
    cobalt::host::writeWavFloat(file("in.wav").string(), input);
    // Renders in.wav with the options and returns only the left channel. EXPECT checks the status
    // because ASSERT cannot return from a lambda that returns a vector.
    auto render = [&](const std::string& name, std::vector<std::string> options) {
        std::vector<std::string> arguments = {"render", COBALT_BUNDLE,      "--in", file("in.wav").string(),
                                              "--out",  file(name).string()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        const Outcome outcome = run(arguments);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        return cobalt::host::readAudioFile(file(name).string()).channels.at(0);
    };
    // A switch switches on the frame of its time (0.1 s: frame 4800, inside a 512-frame block).
    const std::vector<float> plain = render("plain.wav", {});
    const std::vector<float> switched = render("switched.wav", {"--automate", "CabsONOFF=0:SWITCH ON,0.1:SWITCH OFF"});
    ASSERT_EQ(switched.size(), plain.size());
    // 0.1 s at 48000 Hz is frame 4800, which is 192 frames into the block from 4608 to 5119. Every
    // frame before it must equal the plain render, and frame 4800 must already differ.
    EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + 4800, switched.begin()));
    EXPECT_NE(plain[4800], switched[4800]);

    // Volume held until 0.05 s (frame 2400), then straight to twice its default at 0.15 s: untouched
    // before, between the two levels on the way, the new level (within float rounding) once its
    // 20 ms ramp has run.
    const std::vector<float> louder = render("louder.wav", {"--set", "Volume=0.52"});
    // With 300-frame blocks, the point at 0.05 s (frame 2400 = 8 × 300) and the one at 0.15 s
    // (frame 7200 = 24 × 300) both fall on block boundaries.
    const std::vector<float> ramped =
        render("ramped.wav", {"--automate", "Volume=0.05:0.26,0.15:0.52", "--block", "300"});
    ASSERT_EQ(ramped.size(), plain.size());
    // Until frame 2400 Volume stays at 0.26, half the 0.52 of the louder render, so these frames
    // must equal the plain render exactly.
    for (std::size_t i = 0; i < 2400; ++i) ASSERT_EQ(ramped[i], plain[i]) << i;
    // Frames 4000 to 4099 lie on the way up. Samples within 1e-3 of zero are skipped, and every
    // other sample must be strictly louder than plain and quieter than the louder render.
    for (std::size_t i = 4000; i < 4100; ++i) {
        if (std::fabs(plain[i]) <= 1e-3f) continue;
        EXPECT_TRUE(std::fabs(ramped[i]) > std::fabs(plain[i]) && std::fabs(ramped[i]) < std::fabs(louder[i])) << i;
    }
    // 960 frames are 20 ms at 48000 Hz, so from frame 8160 the ramp has ended and the output must
    // match the louder render within a relative 1e-6.
    for (std::size_t i = 7200 + 960; i < ramped.size(); ++i)
        ASSERT_NEAR(ramped[i], louder[i], 1e-6f * (1.0f + std::fabs(louder[i]))) << i;

    // Bad automation is refused with a message.
    for (const std::string bad : {"Volume=0.1", "Volume=1:0.3,0.5:0.4", "Volume=0:9", "NoSuch=0:1"}) {
        const Outcome outcome = run({"render", COBALT_BUNDLE, "--in", file("in.wav").string(), "--out",
                                     file("bad.wav").string(), "--automate", bad});
        EXPECT_NE(outcome.status, 0) << bad;
        EXPECT_EQ(outcome.err.rfind("cobalt-host: ", 0), 0u) << outcome.err;
    }
}

// Controls a player rides, moved by `render --automate` through the bundle as a host's automation
// moves them (a straight line from 0.5 s to 2.5 s) on a -12 dBFS 1 kHz sine: what the tone's
// harmonics with slowly varying amplitudes do not explain stays 60 dB below the signal in every
// 50 ms of the sweep.
TEST_F(CobaltHostCommand, RiddenControlsGlideWithoutSidebandsThroughTheBundle) {
    constexpr double rate = 48000.0;
    Audio input;
    input.sampleRate = rate;
    // 132000 samples are 2.75 s at 48000 Hz. 10^(-0.6), about 0.251, is -12 dBFS, and both
    // channels carry the tone.
    const std::vector<double> tone = signals::sine(132000, 1000.0, rate, std::pow(10.0, -0.6));
    input.channels.assign(2, std::vector<float>(tone.begin(), tone.end()));
    cobalt::host::writeWavFloat(file("tone.wav").string(), input);
    // Each sweep runs in a straight line from one value at 0.5 s to another at 2.5 s, and only one
    // control moves per render.
    const char* const sweeps[] = {"Gain=0.5:0.2,2.5:1",      "Mids=0.5:0.1,2.5:1",  "Treble=0.5:0.1,2.5:1",
                                  "SlopeShift=0.5:1,2.5:4",  "Trim=0.5:0.5,2.5:2",  "LS2Push=0.5:1,2.5:8",
                                  "DirtyKnob=0.5:0.1,2.5:1", "Volume=0.5:0.1,2.5:1"};
    for (const char* sweep : sweeps) {
        SCOPED_TRACE(sweep);
        const Outcome outcome = run({"render", COBALT_BUNDLE, "--in", file("tone.wav").string(), "--out",
                                     file("swept.wav").string(), "--automate", sweep, "--set", "CabsONOFF=SWITCH OFF"});
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        const std::vector<float> left = cobalt::host::readAudioFile(file("swept.wav").string()).channels.at(0);
        // Frames 24000 to 120000 span 0.5 s to 2.5 s, the length of the sweep. The residual over
        // them must stay below -60 dB, and it is printed for every sweep so the margin shows even
        // when the test passes.
        const double residual = glide::residualDb(left, 48, 24000, 120000);
        std::printf("%-28s residual %6.1f dB\n", sweep, residual);
        EXPECT_LT(residual, -60.0);
    }
}
