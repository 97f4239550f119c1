// Preparing a user impulse for the host rate: the level of the built-in cabinets whatever the file's
// rate and the host's, the timing kept through resampling, and the limit on the gain.
#include "cabinet/user/ImpulsePreparation.h"

#include "cabinet/ImpulseLibrary.h"
#include "tests/support/ImpulseFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

std::shared_ptr<UserImpulse> impulseOf(const std::vector<double>& samples, int rate) {
    auto impulse = std::make_shared<UserImpulse>();
    impulse->name = "test";
    impulse->fileRate = rate;
    impulse->samples.assign(samples.begin(), samples.end());
    impulse->fileFrames = static_cast<long long>(samples.size());
    return impulse;
}

double decibels(double energyRatio) { return 10.0 * std::log10(energyRatio); }

TEST(ImpulsePreparation, TheLevelMeasureAgreesAcrossTheBuiltInBands) {
    // The four bands hold one response at four rates; scaled by their band gain they measure alike,
    // which is what lets a user impulse at any rate be matched to the 44.1 kHz reference.
    for (const int model : {0, 5, 24, 40}) {
        SCOPED_TRACE("model " + std::to_string(model));
        const ImpulseLevel reference = measureImpulseLevel(ImpulseLibrary::table(model, 0), 2176, 44100);
        for (int band = 1; band < ImpulseLibrary::bandCount; ++band) {
            std::vector<double> scaled(ImpulseLibrary::table(model, band), ImpulseLibrary::table(model, band) + 2176);
            for (double& sample : scaled) sample *= ImpulseLibrary::bandGain(band);
            const ImpulseLevel level =
                measureImpulseLevel(scaled.data(), scaled.size(), ImpulseLibrary::bandRates[band]);
            EXPECT_NEAR(decibels(level.band / reference.band), 0.0, 0.5) << "band " << band;
        }
    }
}

TEST(ImpulsePreparation, EveryFileRateReachesTheBuiltInLevelAtEveryHostRate) {
    struct Case {
        int fileRate, hostRate;
        double scale;  // the file's own level: normalisation makes it irrelevant
    };
    const Case cases[] = {{44100, 48000, 1.0},  {48000, 48000, 0.01}, {96000, 44100, 3.0},
                          {16000, 192000, 0.5}, {384000, 44100, 1.0}, {22050, 96000, 0.2}};
    const ImpulseLevel& builtIn = builtInCabinetLevel();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fileRate) + " Hz file at " + std::to_string(c.hostRate) + " Hz");
        std::vector<double> samples = impulsefiles::cabinetLike(static_cast<std::size_t>(c.fileRate / 10), c.fileRate);
        for (double& sample : samples) sample *= c.scale;
        const PreparedImpulse prepared = prepareUserImpulse(*impulseOf(samples, c.fileRate), c.hostRate);
        ASSERT_TRUE(prepared.error.empty()) << prepared.error;
        EXPECT_NEAR(static_cast<double>(prepared.samples.size()), c.fileRate / 10.0 * c.hostRate / c.fileRate, 1.0);
        const ImpulseLevel level = measureImpulseLevel(prepared.samples.data(), prepared.samples.size(), c.hostRate);
        EXPECT_NEAR(decibels(level.band / builtIn.band), 0.0, 0.2);
    }
}

TEST(ImpulsePreparation, ResamplingKeepsTheTiming) {
    // a smooth pulse centred on 10 ms lands on 10 ms at the host rate
    std::vector<double> samples(4410, 0.0);
    for (int n = -20; n <= 20; ++n) samples[static_cast<std::size_t>(441 + n)] = std::exp(-n * n / 40.0);
    const PreparedImpulse prepared = prepareUserImpulse(*impulseOf(samples, 44100), 96000);
    const auto peak = std::max_element(prepared.samples.begin(), prepared.samples.end(),
                                       [](double a, double b) { return std::fabs(a) < std::fabs(b); });
    EXPECT_EQ(peak - prepared.samples.begin(), 960);
}

TEST(ImpulsePreparation, AnImpulseWithNothingInTheBandIsNotBlownUp) {
    // all its energy just under the Nyquist frequency: the band match would ask for a huge gain
    std::vector<double> samples(2000);
    for (std::size_t n = 0; n < samples.size(); ++n)
        samples[n] = (n % 2 ? -0.5 : 0.5) * std::exp(-static_cast<double>(n) / 200.0);
    const PreparedImpulse prepared = prepareUserImpulse(*impulseOf(samples, 48000), 48000);
    const ImpulseLevel level = measureImpulseLevel(prepared.samples.data(), prepared.samples.size(), 48000);
    EXPECT_LE(decibels(level.wholeBand / builtInCabinetLevel().wholeBand), 9.01);
}

}  // namespace
