// The stereo real FFT against a naive DFT, its exact special cases, the round trip and the printing.
#include "cabinet/RealFft.h"

#include "tools/signals/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Transform size for every test here; bins run 0 to N - 1, with N / 2 as the Nyquist bin.
constexpr int N = 128;
constexpr double pi = 3.141592653589793;
using Complex = std::complex<double>;

// Seeds differing by 1000 give the two channels independent noise.
std::vector<StereoFrame> randomFrames(std::uint32_t seed) {
    const auto left = signals::noise(N, seed);
    const auto right = signals::noise(N, seed + 1000);
    std::vector<StereoFrame> frames(N);
    for (int n = 0; n < N; ++n) frames[n] = {left[n], right[n]};
    return frames;
}

/// X[k] = sum x[n] exp(-i 2 pi k n / N), one channel.
std::vector<Complex> naiveDft(const std::vector<StereoFrame>& frames, double StereoFrame::*channel) {
    // The member pointer picks which channel of the frames is transformed; the double loop costs N
    // * N terms.
    std::vector<Complex> bins(N);
    for (int k = 0; k < N; ++k)
        for (int n = 0; n < N; ++n) bins[k] += frames[n].*channel * std::polar(1.0, -2.0 * pi * k * n / N);
    return bins;
}

/// Captures what a call writes to standard output.
template <typename Call>
std::string capturedOutput(Call call) {
    std::ostringstream captured;
    // The buffer of std::cout is swapped for the string stream and restored after the call, so
    // only the call's output is captured.
    auto* previous = std::cout.rdbuf(captured.rdbuf());
    call();
    std::cout.rdbuf(previous);
    return captured.str();
}

int lineCount(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

TEST(RealFft, ForwardMatchesNaiveDftInBothChannels) {
    STARFFT fft(N);
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        const auto frames = randomFrames(seed);
        fft.forward(frames.data());
        const auto left = naiveDft(frames, &StereoFrame::left);
        const auto right = naiveDft(frames, &StereoFrame::right);
        for (int k = 0; k < N; ++k) {
            // Each bin of each channel must match the direct sum to within 1e-11.
            EXPECT_LT(std::abs(fft.forwardOutput()[k].left - left[k]), 1e-11) << "bin " << k;
            EXPECT_LT(std::abs(fft.forwardOutput()[k].right - right[k]), 1e-11) << "bin " << k;
        }
    }
}

TEST(RealFft, ForwardOfSpecialSignals) {
    struct Case {
        const char* name;
        double (*left)(int n);
        double (*right)(int n);
        Complex (*leftBin)(int k);
        Complex (*rightBin)(int k);
    };
    // An impulse gives a flat spectrum of 1, a constant puts N in bin 0 and an alternating sign
    // puts N in bin N / 2; the silent right channel of the first case checks that the left does
    // not leak into it.
    const Case cases[] = {
        {"impulse left only", [](int n) { return n == 0 ? 1.0 : 0.0; }, [](int) { return 0.0; },
         [](int) { return Complex(1.0, 0.0); }, [](int) { return Complex(0.0, 0.0); }},
        {"constant", [](int) { return 1.0; }, [](int) { return 1.0; },
         [](int k) { return Complex(k == 0 ? N : 0.0, 0.0); }, [](int k) { return Complex(k == 0 ? N : 0.0, 0.0); }},
        {"alternating", [](int n) { return n % 2 ? -1.0 : 1.0; }, [](int n) { return n % 2 ? -1.0 : 1.0; },
         [](int k) { return Complex(k == N / 2 ? N : 0.0, 0.0); },
         [](int k) { return Complex(k == N / 2 ? N : 0.0, 0.0); }},
    };
    STARFFT fft(N);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<StereoFrame> frames(N);
        for (int n = 0; n < N; ++n) frames[n] = {c.left(n), c.right(n)};
        fft.forward(frames.data());
        for (int k = 0; k < N; ++k) {
            EXPECT_LT(std::abs(fft.forwardOutput()[k].left - c.leftBin(k)), 1e-12) << "bin " << k;
            EXPECT_LT(std::abs(fft.forwardOutput()[k].right - c.rightBin(k)), 1e-12) << "bin " << k;
        }
    }
}

TEST(RealFft, ForwardSpectrumIsHermitian) {
    STARFFT fft(N);
    const auto frames = randomFrames(7);
    fft.forward(frames.data());
    const StereoComplex* bins = fft.forwardOutput();
    for (int k = 1; k < N / 2; ++k) {
        // Exact equality requires bin N - k to be the conjugate of bin k bit for bit, not just
        // nearly.
        EXPECT_EQ(bins[N - k].left, std::conj(bins[k].left)) << "bin " << k;
        EXPECT_EQ(bins[N - k].right, std::conj(bins[k].right)) << "bin " << k;
    }
    // The DC bin's imaginary part must be exactly zero, while the Nyquist bin's only needs to be
    // within 1e-12.
    EXPECT_EQ(bins[0].left.imag(), 0.0);
    EXPECT_EQ(bins[0].right.imag(), 0.0);
    EXPECT_NEAR(bins[N / 2].left.imag(), 0.0, 1e-12);
    EXPECT_NEAR(bins[N / 2].right.imag(), 0.0, 1e-12);
}

TEST(RealFft, InverseAfterForwardReturnsTheFrames) {
    STARFFT forward(N);
    STBRFFT inverse(N);
    for (std::uint32_t seed : {11u, 12u, 13u, 14u}) {
        SCOPED_TRACE(seed);
        const auto frames = randomFrames(seed);
        forward.forward(frames.data());
        // Only bins 0 to N / 2 are copied, so the inverse must rebuild the signal from the lower
        // half and the Nyquist bin alone.
        std::vector<StereoComplex> spectrum(forward.forwardOutput(), forward.forwardOutput() + N / 2 + 1);
        inverse.inverse(spectrum.data());
        inverse.normalizeInverse();
        for (int n = 0; n < N; ++n) {
            const StereoComplex& out = inverse.inverseOutput()[n];
            EXPECT_NEAR(out.left.real(), frames[n].left, 1e-14) << "frame " << n;
            EXPECT_NEAR(out.right.real(), frames[n].right, 1e-14) << "frame " << n;
            // Imaginary parts of the result must be exactly zero, not merely small.
            EXPECT_EQ(out.left.imag(), 0.0);
            EXPECT_EQ(out.right.imag(), 0.0);
        }
    }
}

TEST(RealFft, InverseWithoutNormalisingIsNTimesTheSignalAndScaleInverseAppliesFactorOverN) {
    STARFFT forward(N);
    STBRFFT inverse(N);
    const auto frames = randomFrames(21);
    forward.forward(frames.data());
    std::vector<StereoComplex> spectrum(forward.forwardOutput(), forward.forwardOutput() + N);
    inverse.inverse(spectrum.data());
    // Without normalising, each sample comes out N times too large, here 128 times the frame.
    for (int n = 0; n < N; ++n) EXPECT_NEAR(inverse.inverseOutput()[n].left.real(), N * frames[n].left, 1e-12);
    // scaleInverse(f) multiplies by f / N, so 0.5 turns 128 x into 0.5 x.
    inverse.scaleInverse(0.5);
    for (int n = 0; n < N; ++n) EXPECT_NEAR(inverse.inverseOutput()[n].right.real(), 0.5 * frames[n].right, 1e-14);
}

TEST(RealFft, InverseOverwritesTheLowerHalfOfItsArgumentOnly) {
    STARFFT forward(N);
    STBRFFT inverse(N);
    const auto frames = randomFrames(31);
    forward.forward(frames.data());
    std::vector<StereoComplex> spectrum(forward.forwardOutput(), forward.forwardOutput() + N);
    const auto original = spectrum;
    inverse.inverse(spectrum.data());
    int changed = 0;
    // More than N / 4 of bins 0 to N / 2 must change, showing the inverse works in place on that
    // half.
    for (int k = 0; k <= N / 2; ++k) changed += spectrum[k].left != original[k].left;
    EXPECT_GT(changed, N / 4);
    // Bins above N / 2 must be left exactly as they were.
    for (int k = N / 2 + 1; k < N; ++k) EXPECT_EQ(spectrum[k].left, original[k].left) << "bin " << k;

    // a second inverse of the overwritten array no longer gives the frames back
    inverse.inverse(spectrum.data());
    inverse.normalizeInverse();
    double error = 0.0;
    for (int n = 0; n < N; ++n)
        error = std::max(error, std::fabs(inverse.inverseOutput()[n].left.real() - frames[n].left));
    // With the lower half already overwritten, the result must miss the frames by more than 1e-3.
    EXPECT_GT(error, 1e-3);
}

TEST(RealFft, MagnitudeAndDecibelsReplaceTheRealPartsOnly) {
    STARFFT fft(N);
    const auto frames = randomFrames(41);
    fft.forward(frames.data());
    const std::vector<StereoComplex> bins(fft.forwardOutput(), fft.forwardOutput() + N);
    // toMagnitude puts each bin's absolute value into its real part and leaves the imaginary part
    // unchanged.
    fft.toMagnitude();
    for (int k = 0; k < N; ++k) {
        EXPECT_DOUBLE_EQ(fft.forwardOutput()[k].left.real(), std::abs(bins[k].left));
        EXPECT_EQ(fft.forwardOutput()[k].left.imag(), bins[k].left.imag());
    }
    // The spectrum is rebuilt first because toMagnitude has already overwritten the real parts.
    fft.forward(frames.data());
    fft.toDecibels();
    for (int k = 0; k < N; ++k)
        EXPECT_NEAR(fft.forwardOutput()[k].right.real(), 20.0 * std::log10(std::abs(bins[k].right)), 1e-9);
}

TEST(RealFft, PrintRangePrintsTwoTaggedLinesPerBinInsideTheRangeOnly) {
    STARFFT forward(N);
    STBRFFT inverse(N);
    std::vector<StereoFrame> frames(N);
    // A unit impulse in the left channel only makes every left bin (1,0) and every right bin
    // (0,0).
    frames[0] = {1.0, 0.0};
    forward.forward(frames.data());

    // Each bin prints as two lines, Left then Right; the inverse prints with a lower-case f and
    // shows zeros before any inverse has run.
    EXPECT_EQ(capturedOutput([&] { forward.printRange(3, 1); }), "F[3] = (1,0) Left \nF[3] = (0,0) Right \n");
    EXPECT_EQ(capturedOutput([&] { inverse.printRange(0, 1); }), "f[0] = (0,0) Left \nf[0] = (0,0) Right \n");

    struct Case {
        int start, count, lines;
    };
    for (const Case c :
         {Case{N - 1, 2, 0}, Case{-1, 1, 0}, Case{0, 0, 0}, Case{5, -3, 0}, Case{N - 1, 1, 2}, Case{0, N, 2 * N}}) {
        SCOPED_TRACE(testing::Message() << "start " << c.start << " count " << c.count);
        EXPECT_EQ(lineCount(capturedOutput([&] { forward.printRange(c.start, c.count); })), c.lines);
    }
    EXPECT_EQ(lineCount(capturedOutput([&] { forward.printAll(); })), 2 * N);
    const STRFFT& base = inverse;
    // Through a const STRFFT reference the inverse still prints all 2N lines, while a plain STRFFT
    // prints nothing at all.
    EXPECT_EQ(lineCount(capturedOutput([&] { base.printAll(); })), 2 * N);
    const STRFFT plain(N);
    EXPECT_EQ(capturedOutput([&] { plain.printAll(); }), "");
}

}  // namespace

// A transform built for a larger size and resized down gives exactly what one built for that size
// gives; sizes it cannot take are ignored.
TEST(RealFft, ResizedTransformMatchesOneBuiltForThatSize) {
    STARFFT forward(1024);
    STBRFFT inverse(1024);
    // A size larger than the one built, one that is not a power of two, 2 and 0 all leave the size
    // at 1024.
    for (int ignored : {2048, 96, 2, 0}) {
        forward.resize(ignored);
        EXPECT_EQ(forward.size(), 1024) << ignored;
    }
    forward.resize(N);
    inverse.resize(N);
    STARFFT freshForward(N);
    STBRFFT freshInverse(N);
    const auto frames = randomFrames(61);
    forward.forward(frames.data());
    freshForward.forward(frames.data());
    // Bit-for-bit equality with a transform built at N shows the resize leaves no trace of the
    // larger size.
    for (int k = 0; k < N; ++k) {
        ASSERT_EQ(forward.forwardOutput()[k].left, freshForward.forwardOutput()[k].left) << k;
        ASSERT_EQ(forward.forwardOutput()[k].right, freshForward.forwardOutput()[k].right) << k;
    }
    std::vector<StereoComplex> spectrum(forward.forwardOutput(), forward.forwardOutput() + N);
    std::vector<StereoComplex> freshSpectrum = spectrum;
    // Both inverses get the same spectrum, each in its own copy, because the inverse overwrites
    // the lower half of its argument.
    inverse.inverse(spectrum.data());
    freshInverse.inverse(freshSpectrum.data());
    inverse.normalizeInverse();
    freshInverse.normalizeInverse();
    for (int n = 0; n < N; ++n) ASSERT_EQ(inverse.inverseOutput()[n].left, freshInverse.inverseOutput()[n].left) << n;
}
