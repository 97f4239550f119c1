/*
 * Reads one-channel sound files through libsndfile, reporting unreadable ones as gtest failures.
 * Also measures how closely an output matches a reference once the output is scaled by a best-fit
 * gain.
 */
#include "tests/support/SoundFiles.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>

namespace soundfiles {

std::vector<float> readMono(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file || info.channels != 1) {
        if (file) sf_close(file);
        ADD_FAILURE() << "cannot read " << path << " as a one-channel sound file";
        return {};
    }
    std::vector<float> samples(static_cast<std::size_t>(info.frames));
    const sf_count_t read = sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    // A negative count from the read is taken as zero, and a short read shrinks the vector to the
    // frames actually read.
    samples.resize(static_cast<std::size_t>(std::max<sf_count_t>(read, 0)));
    return samples;
}

double residualDb(const std::vector<float>& output, const std::vector<float>& reference) {
    double cross = 0.0, energy = 0.0, peak = 0.0;
    const std::size_t n = std::min(output.size(), reference.size());
    for (std::size_t i = 0; i < n; ++i) {
        cross += static_cast<double>(output[i]) * reference[i];
        energy += static_cast<double>(output[i]) * output[i];
        peak = std::max(peak, std::fabs(static_cast<double>(reference[i])));
    }
    // cross/energy is the least-squares gain minimising Σ(g·out − ref)²; a silent output gets gain
    // 0.
    const double gain = energy > 0.0 ? cross / energy : 0.0;
    double worst = 0.0;
    for (std::size_t i = 0; i < n; ++i) worst = std::max(worst, std::fabs(gain * output[i] - reference[i]));
    // The worst absolute difference is taken relative to the reference's peak; the tiny constant
    // keeps a perfect match finite, at about −600 dB.
    return 20.0 * std::log10(worst / peak + 1e-30);
}

}  // namespace soundfiles
