// The stage that plays user engines: engines handed over while audio runs crossfade without a
// click, a side switched to its user engine or back fades, the faster side is delayed to the slower
// one's latency, and a state change while stopped takes effect on the first frame.
#include "cabinet/user/UserCabinetStage.h"

#include "tools/signals/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <vector>

namespace {

constexpr int rate = 48000;
constexpr int builtInLatency = 127;
constexpr int fade = 240;  // 5 ms at 48 kHz

std::unique_ptr<PartitionedConvolver> engineOf(const std::vector<double>& h) {
    return std::make_unique<PartitionedConvolver>(h.data(), static_cast<int>(h.size()));
}

std::vector<double> convolve(const std::vector<double>& x, const std::vector<double>& h, int delay = 0) {
    std::vector<double> y(x.size(), 0.0);
    for (std::size_t t = 0; t < x.size(); ++t)
        for (std::size_t n = 0; n < h.size() && n + static_cast<std::size_t>(delay) <= t; ++n)
            y[t] += h[n] * x[t - n - static_cast<std::size_t>(delay)];
    return y;
}

/// Drives the stage as the core does: blocks of `block` frames, a stand-in for the built-in cabinet
/// that lags builtInLatency samples and halves the signal, the same input on both sides.
struct Rig {
    UserCabinetStage stage;
    std::array<bool, 2> wantsUser{false, false};
    std::deque<double> builtInLine = std::deque<double>(builtInLatency, 0.0);
    std::vector<double> left, right;

    Rig() { stage.reset(rate); }

    void run(const std::vector<double>& x, std::size_t from, std::size_t to, std::size_t block = 64) {
        for (std::size_t start = from; start < to; start += block) {
            stage.beginBlock(wantsUser, builtInLatency);
            for (std::size_t t = start; t < std::min(to, start + block); ++t) {
                builtInLine.push_back(0.5 * x[t]);
                const double builtIn = builtInLine.front();
                builtInLine.pop_front();
                double l = x[t], r = x[t];
                if (stage.active()) {
                    stage.process(l, r, builtIn, builtIn);
                } else {
                    l = r = builtIn;
                }
                left.push_back(l);
                right.push_back(r);
            }
        }
    }
};

double largestStep(const std::vector<double>& y, std::size_t from, std::size_t to) {
    double step = 0.0;
    for (std::size_t t = from + 1; t < to; ++t) step = std::max(step, std::fabs(y[t] - y[t - 1]));
    return step;
}

TEST(UserCabinetStage, AnEngineGivenWhileStoppedPlaysFromTheFirstFrame) {
    const std::vector<double> h = signals::noise(3000, 2, 0.3);
    const std::vector<double> x = signals::noise(6000, 3, 0.5);
    Rig rig;
    rig.stage.deliver(0, engineOf(h));
    rig.wantsUser = {true, false};
    rig.run(x, 0, x.size());
    // the left side plays the engine, delayed to the right side's (built-in) latency
    const std::vector<double> expected = convolve(x, h, builtInLatency);
    for (std::size_t t = 0; t < x.size(); ++t) ASSERT_NEAR(rig.left[t], expected[t], 1e-12) << t;
    for (std::size_t t = builtInLatency; t < x.size(); ++t) ASSERT_EQ(rig.right[t], 0.5 * x[t - builtInLatency]);
    EXPECT_EQ(rig.stage.latency(), builtInLatency);
}

TEST(UserCabinetStage, BothSidesOnUserEnginesHaveNoLatency) {
    const std::vector<double> h = signals::noise(500, 4, 0.3);
    const std::vector<double> x = signals::noise(3000, 5, 0.5);
    Rig rig;
    rig.stage.deliver(0, engineOf(h));
    rig.stage.deliver(1, engineOf(h));
    rig.wantsUser = {true, true};
    rig.run(x, 0, x.size(), 63);
    const std::vector<double> expected = convolve(x, h);
    for (std::size_t t = 0; t < x.size(); ++t) {
        ASSERT_NEAR(rig.left[t], expected[t], 1e-12) << t;
        ASSERT_NEAR(rig.right[t], expected[t], 1e-12) << t;
    }
    EXPECT_EQ(rig.stage.latency(), 0);
}

TEST(UserCabinetStage, ANewEngineWhileAudioRunsCrossfadesWithinAFewMilliseconds) {
    // a slow sine through two impulses of opposite sign: a hard switch would jump by twice its level
    const std::vector<double> x = signals::sine(12000, 200.0, rate, 0.5);
    const std::vector<double> first = {1.0, 0.5, 0.25};
    const std::vector<double> second = {-1.0, -0.5, -0.25};
    Rig rig;
    rig.stage.deliver(0, engineOf(first));
    rig.wantsUser = {true, false};
    rig.run(x, 0, 4000);
    rig.stage.deliver(0, engineOf(second));
    rig.run(x, 4000, x.size());

    const double sineStep = largestStep(rig.left, 1000, 4000);
    EXPECT_LT(largestStep(rig.left, 3990, 4000 + 64 + fade + builtInLatency + 10), 2.0 * sineStep);
    // done within one block and the fade: the new engine alone, delayed to the built-in latency
    const std::vector<double> expected = convolve(x, second, builtInLatency);
    const std::size_t settled = 4000 + 64 + fade + builtInLatency;
    for (std::size_t t = settled; t < x.size(); ++t) ASSERT_NEAR(rig.left[t], expected[t], 1e-12) << t;
    rig.stage.freeRetired();
}

TEST(UserCabinetStage, SwitchingASideBetweenBuiltInAndUserFadesAndForgetsOldInput) {
    const std::vector<double> x = signals::sine(30000, 150.0, rate, 0.5);
    const std::vector<double> h = {0.9, -0.3, 0.1};
    Rig rig;
    rig.stage.deliver(0, engineOf(h));
    rig.wantsUser = {true, false};
    rig.run(x, 0, 5000);
    rig.wantsUser = {false, false};  // back to the built-in cabinet
    rig.run(x, 5000, 15000);
    EXPECT_FALSE(rig.stage.active());
    rig.wantsUser = {true, false};  // and to the user engine again
    rig.run(x, 15000, x.size());

    const double sineStep = largestStep(rig.left, 1000, 5000);
    EXPECT_LT(largestStep(rig.left, 4900, 6000), 1.5 * sineStep);
    EXPECT_LT(largestStep(rig.left, 14900, 16000), 1.5 * sineStep);
    for (std::size_t t = 6000; t < 15000; ++t) ASSERT_EQ(rig.left[t], 0.5 * x[t - builtInLatency]);
    const std::vector<double> expected = convolve(x, h, builtInLatency);
    for (std::size_t t = 16000; t < x.size(); ++t) ASSERT_NEAR(rig.left[t], expected[t], 1e-12) << t;
}

TEST(UserCabinetStage, TheOtherSideLeavingItsLatencyBehindFadesToTheNewDelay) {
    const std::vector<double> x = signals::sine(20000, 180.0, rate, 0.5);
    const std::vector<double> h = {1.0};
    Rig rig;
    rig.stage.deliver(0, engineOf(h));
    rig.stage.deliver(1, engineOf(h));
    rig.wantsUser = {true, false};
    rig.run(x, 0, 8000);
    EXPECT_EQ(rig.stage.latency(), builtInLatency);
    rig.wantsUser = {true, true};  // the latency goes to 0: the left side's delay shrinks
    rig.run(x, 8000, x.size());
    EXPECT_EQ(rig.stage.latency(), 0);
    const double sineStep = largestStep(rig.left, 1000, 8000);
    EXPECT_LT(largestStep(rig.left, 7900, 9000), 1.5 * sineStep);
    for (std::size_t t = 9000; t < x.size(); ++t) ASSERT_NEAR(rig.left[t], x[t], 1e-12);
}

TEST(UserCabinetStage, RemovingAnEngineFadesToTheBuiltInCabinetAndFreesIt) {
    const std::vector<double> x = signals::sine(12000, 200.0, rate, 0.5);
    Rig rig;
    rig.stage.deliver(0, engineOf({0.7, 0.2}));
    rig.wantsUser = {true, false};
    rig.run(x, 0, 4000);
    rig.stage.deliver(0, nullptr);
    rig.run(x, 4000, x.size());
    EXPECT_FALSE(rig.stage.playsUser(0));
    EXPECT_FALSE(rig.stage.active());
    for (std::size_t t = 5000; t < x.size(); ++t) ASSERT_EQ(rig.left[t], 0.5 * x[t - builtInLatency]);
    rig.stage.freeRetired();
}

}  // namespace
