// Loading and restoring user impulses per side: a failed load changes nothing but the message, an
// impulse that cannot play leaves the side on the built-in cabinet, and a new host rate remakes the
// engines from the impulse kept at the file's rate.
#include "cabinet/user/UserCabinets.h"

#include "cabinet/user/ImpulsePreparation.h"
#include "tests/support/ImpulseFiles.h"

#include <gtest/gtest.h>
#include <sndfile.h>

namespace {

namespace fs = std::filesystem;

/// One block of `x` through the stage with both sides asking for their user engines.
std::vector<double> leftOutput(UserCabinets& cabinets, const std::vector<double>& x) {
    cabinets.stage().beginBlock({true, true}, 0);
    std::vector<double> out;
    for (const double sample : x) {
        double left = sample, right = sample;
        if (cabinets.stage().active()) cabinets.stage().process(left, right, 0.0, 0.0);
        out.push_back(left);
    }
    return out;
}

TEST(UserCabinets, AFailedLoadKeepsWhatTheSideHad) {
    const fs::path folder = impulsefiles::scratchFolder("cobalt-user-cabinets");
    const std::vector<double> h = impulsefiles::cabinetLike(2205, 44100);
    ASSERT_TRUE(impulsefiles::write(folder / "good.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, {h}));
    UserCabinets cabinets;
    cabinets.prepareForRate(48000);
    EXPECT_EQ(cabinets.loadFile(1, (folder / "good.wav").string()), "");
    EXPECT_TRUE(cabinets.hasImpulse(1));
    EXPECT_FALSE(cabinets.hasImpulse(0));

    EXPECT_EQ(cabinets.loadFile(1, (folder / "gone.wav").string()), "gone.wav: no such file");
    EXPECT_EQ(cabinets.message(1), "gone.wav: no such file");
    ASSERT_TRUE(cabinets.impulse(1));
    EXPECT_EQ(cabinets.impulse(1)->name, "good.wav");
    EXPECT_EQ(cabinets.loadFile(1, (folder / "good.wav").string()), "");
    EXPECT_EQ(cabinets.message(1), "");
    fs::remove_all(folder);
}

TEST(UserCabinets, AnImpulseThatCannotPlayLeavesTheBuiltInCabinet) {
    UserCabinets cabinets;
    auto good = std::make_shared<UserImpulse>();
    good->name = "saved.wav";
    good->fileRate = 44100;
    good->samples = {0.5f, 0.25f};
    good->fileFrames = 2;
    EXPECT_EQ(cabinets.setImpulse(0, good), "");
    EXPECT_TRUE(cabinets.hasImpulse(0));
    auto silent = std::make_shared<UserImpulse>(*good);
    silent->samples = {0.0f, 0.0f};
    EXPECT_EQ(cabinets.setImpulse(0, silent), "saved.wav: silent (every sample is 0)");
    EXPECT_FALSE(cabinets.hasImpulse(0));
    EXPECT_FALSE(cabinets.impulse(0));
}

TEST(UserCabinets, ANewHostRateRemakesTheEnginesFromTheFilesRate) {
    const std::vector<double> h = impulsefiles::cabinetLike(4410, 44100);
    auto impulse = std::make_shared<UserImpulse>();
    impulse->name = "cab.wav";
    impulse->fileRate = 44100;
    impulse->samples.assign(h.begin(), h.end());
    impulse->fileFrames = 4410;
    UserCabinets cabinets;
    cabinets.prepareForRate(44100);
    cabinets.setImpulse(0, impulse);
    cabinets.prepareForRate(96000);
    // the first block after the new rate plays the impulse prepared for 96 kHz
    std::vector<double> x(2000, 0.0);
    x[0] = 1.0;
    const std::vector<double> out = leftOutput(cabinets, x);
    const PreparedImpulse expected = prepareUserImpulse(*impulse, 96000);
    ASSERT_EQ(expected.samples.size(), 9600u);
    for (std::size_t t = 0; t < x.size(); ++t) ASSERT_NEAR(out[t], expected.samples[t], 1e-12) << t;
    cabinets.stage().freeRetired();
}

}  // namespace
