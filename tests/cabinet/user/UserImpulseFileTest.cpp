// Reading impulse files: the formats and layouts users bring, the cut at one second, and a clear
// answer for every kind of bad file. The files are written by the test itself.
#include "cabinet/user/UserImpulse.h"

#include "tests/support/ImpulseFiles.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <fstream>
#include <limits>

namespace {

namespace fs = std::filesystem;

// Fixture that makes a scratch folder in SetUp and removes it with everything in it in TearDown,
// so the files one test writes are gone before the next test runs.
class UserImpulseFile : public ::testing::Test {
protected:
    void SetUp() override { folder = impulsefiles::scratchFolder("cobalt-impulse-files"); }
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder;
};

// Each case writes one file in its own format, rate and channel count, reads it back, and checks
// the name, path and layout fields and that the samples returned are those of channel 0 only.
TEST_F(UserImpulseFile, ReadsTheFirstChannelOfEveryCommonFormat) {
    struct Case {
        const char* file;
        int format;
        int rate;
        int channels;
        double tolerance;  // of the samples read against those written
    };
    const Case cases[] = {
        {"mono.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 44100, 1, 1e-6},
        {"stereo.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 2, 1e-7},
        {"quad.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 96000, 4, 1e-6},
        {"mono.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 88200, 1, 1e-4},
        {"low.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 1e-4},
        {"high.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 384000, 2, 1e-7},
        {"lossy.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 48000, 2, -1.0},  // lossy: length and level only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // c.rate / 20 is 50 ms at every rate, e.g. 2205 frames at 44100 Hz and 400 at 8000 Hz, far
        // under the one-second cut, so truncated() must be false and the length must match
        // exactly.
        const auto length = static_cast<std::size_t>(c.rate / 20);  // 50 ms
        std::vector<std::vector<double>> channels;
        for (int channel = 0; channel < c.channels; ++channel)
            channels.push_back(impulsefiles::cabinetLike(length, c.rate, 1 + static_cast<unsigned>(channel)));
        ASSERT_TRUE(impulsefiles::write(folder / c.file, c.format, c.rate, channels));

        const UserImpulseResult result = readUserImpulseFile((folder / c.file).string());
        ASSERT_TRUE(result.impulse) << result.error;
        const UserImpulse& impulse = *result.impulse;
        EXPECT_EQ(impulse.name, c.file);
        EXPECT_EQ(impulse.path, (folder / c.file).string());
        EXPECT_EQ(impulse.fileRate, c.rate);
        EXPECT_EQ(impulse.fileChannels, c.channels);
        EXPECT_FALSE(impulse.truncated());
        ASSERT_EQ(impulse.samples.size(), length);
        // A negative tolerance marks the lossy Ogg Vorbis case: its name, rate, channel count and
        // length are checked above, but not its sample values.
        if (c.tolerance < 0.0) continue;
        double worst = 0.0;
        // Largest absolute error over all samples; the tolerances follow each format's resolution:
        // 1e-4 for 16-bit PCM, 1e-6 for 24-bit, 1e-7 for float.
        for (std::size_t i = 0; i < length; ++i)
            worst = std::max(worst, std::fabs(impulse.samples[i] - channels[0][i]));
        EXPECT_LT(worst, c.tolerance);
    }
}

TEST_F(UserImpulseFile, KeepsOneSecondOfTheFilesRateAndSaysItWasCut) {
    // 18000 frames at 12000 Hz is 1.5 s. The reader must keep 12000 samples, one second of the
    // file's own rate, while fileFrames keeps the full 18000 so truncated() reports the cut.
    const std::vector<double> long_ = impulsefiles::cabinetLike(12000 * 3 / 2, 12000);
    ASSERT_TRUE(impulsefiles::write(folder / "long.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 12000, {long_, long_}));
    const UserImpulseResult result = readUserImpulseFile((folder / "long.wav").string());
    ASSERT_TRUE(result.impulse) << result.error;
    EXPECT_EQ(result.impulse->samples.size(), 12000u);
    EXPECT_EQ(result.impulse->fileFrames, 18000);
    EXPECT_TRUE(result.impulse->truncated());
    // The last kept sample must equal the written one rounded to float, so the kept second is the
    // start of the file, unchanged up to its final sample.
    EXPECT_EQ(result.impulse->samples[11999], static_cast<float>(long_[11999]));
}

TEST_F(UserImpulseFile, BadFilesGetAClearMessageNamingTheFile) {
    const std::vector<double> fine = impulsefiles::cabinetLike(2000, 44100);
    std::vector<double> withNaN = fine;
    withNaN[300] = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> withInfinity = fine;
    withInfinity[1999] = -std::numeric_limits<double>::infinity();
    const int floatWav = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    ASSERT_TRUE(impulsefiles::write(folder / "nan.wav", floatWav, 44100, {withNaN}));
    ASSERT_TRUE(impulsefiles::write(folder / "inf.wav", floatWav, 44100, {withInfinity}));
    ASSERT_TRUE(impulsefiles::write(folder / "silent.wav", floatWav, 44100, {std::vector<double>(500, 0.0)}));
    ASSERT_TRUE(impulsefiles::write(folder / "empty.wav", floatWav, 44100, {std::vector<double>{}}));
    // 4000 Hz and 400000 Hz lie outside the accepted 8000 ... 384000 Hz range, one on each side.
    ASSERT_TRUE(impulsefiles::write(folder / "slow.wav", floatWav, 4000, {fine}));
    ASSERT_TRUE(impulsefiles::write(folder / "fast.wav", floatWav, 400000, {fine}));
    // A text file with an audio extension, so the extension alone must not make a file readable.
    std::ofstream(folder / "notes.wav") << "these are not the samples you are looking for\n";
    // A directory named like an audio file must get its own message, not be taken for a missing or
    // unreadable file.
    fs::create_directory(folder / "folder.wav");

    struct Case {
        const char* file;
        const char* message;
    };
    const Case cases[] = {
        {"missing.wav", "missing.wav: no such file"},
        {"folder.wav", "folder.wav: a folder, not a file"},
        {"notes.wav", "notes.wav: not an audio file this plug-in reads"},
        {"empty.wav", "empty.wav: holds no samples"},
        {"silent.wav", "silent.wav: silent (every sample is 0)"},
        {"nan.wav", "nan.wav: holds samples that are not numbers (NaN or infinite)"},
        {"inf.wav", "inf.wav: holds samples that are not numbers (NaN or infinite)"},
        {"slow.wav", "slow.wav: its sample rate 4000 Hz is outside 8000 ... 384000 Hz"},
        {"fast.wav", "fast.wav: its sample rate 400000 Hz is outside 8000 ... 384000 Hz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const UserImpulseResult result = readUserImpulseFile((folder / c.file).string());
        EXPECT_FALSE(result.impulse);
        // Only the start of the error is compared, so the reader may add detail after the fixed
        // text.
        EXPECT_EQ(result.error.substr(0, std::string(c.message).size()), c.message) << result.error;
    }
    // An empty path gets its own message without a file name.
    EXPECT_EQ(readUserImpulseFile("").error, "No file given");
}

}  // namespace
