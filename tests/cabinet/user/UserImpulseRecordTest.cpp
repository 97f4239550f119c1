// The state record of a user impulse: a round trip keeps every field and sample bit for bit, and
// every damaged or hostile payload is refused with a message instead of read.
#include "cabinet/user/UserImpulseRecord.h"

#include "tests/support/ImpulseFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>

namespace {

// A one-second impulse at 96 kHz taken from a longer file of 200000 frames with a non-ASCII name
// and path, so a round trip covers truncated() being true and strings kept byte for byte.
UserImpulse sampleImpulse() {
    UserImpulse impulse;
    impulse.name = "Cabinet 4x12 \xc3\xa9t\xc3\xa9.wav";  // UTF-8 kept as it is
    impulse.path = "/home/player/IRs/Cabinet 4x12 \xc3\xa9t\xc3\xa9.wav";
    impulse.fileRate = 96000;
    impulse.fileChannels = 2;
    impulse.fileFrames = 200000;
    const std::vector<double> h = impulsefiles::cabinetLike(96000, 96000);
    impulse.samples.assign(h.begin(), h.end());
    return impulse;
}

TEST(UserImpulseRecord, RoundTripKeepsEveryFieldAndSample) {
    const UserImpulse impulse = sampleImpulse();
    std::string error;
    const auto back = decodeUserImpulseRecord(encodeUserImpulseRecord(impulse), error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->name, impulse.name);
    EXPECT_EQ(back->path, impulse.path);
    EXPECT_EQ(back->fileRate, 96000);
    EXPECT_EQ(back->fileChannels, 2);
    EXPECT_EQ(back->fileFrames, 200000);
    // True because fileFrames (200000) is larger than the 96000 samples kept.
    EXPECT_TRUE(back->truncated());
    // Raw bytes are compared, 4 per float, so the samples must match bit for bit and not merely
    // compare equal.
    EXPECT_EQ(std::memcmp(back->samples.data(), impulse.samples.data(), impulse.samples.size() * 4), 0);
}

TEST(UserImpulseRecord, DamagedPayloadsAreRefused) {
    const std::vector<std::uint8_t> good = encodeUserImpulseRecord(sampleImpulse());
    // Offset just past the two strings: a 4-byte word first, then each string as a 4-byte length
    // followed by its bytes.
    const std::size_t afterNames = 4 + 4 + sampleImpulse().name.size() + 4 + sampleImpulse().path.size();
    // The sample count follows the rate word (afterNames), the channel word (afterNames + 4) and
    // an 8-byte field.
    const std::size_t countField = afterNames + 4 + 4 + 8;
    // Returns a copy of the good payload with value written little-endian at offset, low byte
    // first.
    auto withWord = [&](std::size_t offset, std::uint32_t value) {
        std::vector<std::uint8_t> bytes = good;
        for (int i = 0; i < 4; ++i)
            bytes[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
        return bytes;
    };
    // Overwrites sample index with the float's bit pattern; the samples start 4 bytes after the
    // count word.
    auto withSample = [&](std::size_t index, float value) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, 4);
        return withWord(countField + 4 + 4 * index, bits);
    };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> payload;
    };
    std::vector<std::uint8_t> cut = good;
    // Dropping one byte leaves the final sample incomplete.
    cut.resize(good.size() - 1);
    std::vector<std::uint8_t> silent = good;
    // Zeroes every sample byte but keeps the count, giving an impulse that must be refused as
    // silent.
    std::fill(silent.begin() + static_cast<std::ptrdiff_t>(countField + 4), silent.end(), 0);
    // Each case changes one thing. 7999 and 384001 fall just outside 8000 ... 384000. A rate of
    // 48000 with 96000 samples left is two seconds of that rate, so it is refused as well.
    const Case cases[] = {
        {"empty", {}},
        {"version 0", withWord(0, 0)},
        {"name longer than the payload", withWord(4, 0x7fffffff)},
        {"rate too low", withWord(afterNames, 7999)},
        {"rate too high", withWord(afterNames, 384001)},
        {"no channels", withWord(afterNames + 4, 0)},
        {"no samples", withWord(countField, 0)},
        {"more than a second", withWord(countField, 96001)},
        {"more samples than a second of its rate", withWord(afterNames, 48000)},
        {"last sample cut", cut},
        {"NaN sample", withSample(10, std::numeric_limits<float>::quiet_NaN())},
        {"infinite sample", withSample(95999, std::numeric_limits<float>::infinity())},
        {"all zero", silent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(decodeUserImpulseRecord(c.payload, error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(UserImpulseRecord, RandomBytesNeverDecodeIntoSomethingUnchecked) {
    // A fixed seed makes the 300 trials the same on every run.
    std::mt19937 random(5);
    const std::vector<std::uint8_t> good = encodeUserImpulseRecord(sampleImpulse());
    for (int trial = 0; trial < 300; ++trial) {
        std::vector<std::uint8_t> bytes = good;
        // Three bytes among the first 256 are overwritten, which reaches the header and the first
        // samples. Every odd trial is also cut to a random length shorter than the payload.
        for (int hit = 0; hit < 3; ++hit) bytes[random() % 256] = static_cast<std::uint8_t>(random());
        if (trial % 2) bytes.resize(random() % bytes.size());
        std::string error;
        const auto impulse = decodeUserImpulseRecord(bytes, error);
        if (!impulse) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        // Whatever does decode must pass the same check a file read gets, with an empty string
        // meaning it passed. This way the decoder cannot return an impulse that the check would
        // refuse.
        EXPECT_TRUE(checkUserImpulse("x", impulse->fileRate, impulse->samples.data(), impulse->samples.size()).empty());
    }
}

}  // namespace
