/*
 * Turns cabinet descriptions into sampled impulse tables and assembles the whole library.
 * CabinetResponse pairs one StateSpaceSystem per sound path (speaker sections plus that path's
 * coloration) with the path's arrivals. It applies one common gain, an optional onset correction
 * and an end fade, whether evaluated at a time or sampled. synthesizeLibrary walks the trait table
 * in order: it solves pre-delays for two models, shapes one model's onset, normalises the others
 * to their peak level, samples every band and checks the stated properties. It concatenates the
 * tables and throws all failed checks together at the end.
 */
#include "tools/impulses/ImpulseSynthesis.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

namespace impulses {
namespace {

constexpr double pi = 3.141592653589793;

/// C2 step from 0 (x <= 0) to 1 (x >= 1).
double smoothStep(double x) {
    if (x <= 0.0) return 0.0;
    if (x >= 1.0) return 1.0;
    // 10x^3 - 15x^4 + 6x^5 matches value, slope and curvature of the constants at both ends; for
    // example, smoothStep(0.5) = 0.5.
    return x * x * x * (10.0 + x * (-15.0 + 6.0 * x));
}

/// Gaussian bump of the onset correction, `width` in the same unit as `offset`.
double bump(double offset, double width) { return std::exp(-0.5 * (offset / width) * (offset / width)); }

/// Solves the square system in place (Gaussian elimination with partial pivoting).
std::vector<double> solve(std::vector<std::vector<double>> m, std::vector<double> rhs) {
    const std::size_t n = rhs.size();
    for (std::size_t col = 0; col < n; ++col) {
        std::size_t pivot = col;
        for (std::size_t r = col + 1; r < n; ++r)
            if (std::fabs(m[r][col]) > std::fabs(m[pivot][col])) pivot = r;
        // Partial pivoting swaps up the row with the largest magnitude in this column, together
        // with its right-hand side. m and rhs are copies, so the caller's data is untouched.
        std::swap(m[col], m[pivot]);
        std::swap(rhs[col], rhs[pivot]);
        // An exactly zero pivot means the column is zero from the diagonal down, so the fit has no
        // unique solution.
        if (m[col][col] == 0.0) throw std::runtime_error("singular onset fit");
        for (std::size_t r = col + 1; r < n; ++r) {
            const double f = m[r][col] / m[col][col];
            for (std::size_t k = col; k < n; ++k) m[r][k] -= f * m[col][k];
            rhs[r] -= f * rhs[col];
        }
    }
    std::vector<double> x(n);
    // Back substitution from the last row; i-- > 0 lets the unsigned index count down through 0.
    for (std::size_t i = n; i-- > 0;) {
        double sum = rhs[i];
        for (std::size_t k = i + 1; k < n; ++k) sum -= m[i][k] * x[k];
        x[i] = sum / m[i][i];
    }
    return x;
}

// Linear search by exact name. An unknown name throws, so a renamed row stops the synthesis.
int modelIndex(const char* name) {
    const auto& table = cabinetTraits();
    for (std::size_t i = 0; i < table.size(); ++i)
        if (std::strcmp(table[i].name, name) == 0) return static_cast<int>(i);
    throw std::runtime_error(std::string("no model ") + name);
}

double peakMagnitude(const std::vector<double>& x) {
    double peak = 0.0;
    for (double v : x) peak = std::max(peak, std::fabs(v));
    return peak;
}

// Returns the first index of the largest magnitude: ties keep the earlier sample, and an empty
// vector gives 0.
std::size_t peakIndex(const std::vector<double>& x) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < x.size(); ++i)
        if (std::fabs(x[i]) > std::fabs(x[best])) best = i;
    return best;
}

/// Time of the largest magnitude of the response, found on a grid of 1/32 sample at 44.1 kHz.
double peakTime(const CabinetResponse& response) {
    // 32 times 44.1 kHz is 1,411,200 Hz, and 8 ms of it is 11289 samples. Only a peak within the
    // first 8 ms is found, to about 0.7 microseconds.
    const double rate = 44100.0 * 32.0;
    const auto fine = response.sampled(rate, static_cast<int>(0.008 * rate));
    return static_cast<double>(peakIndex(fine)) / rate;
}

std::array<std::vector<double>, bandCount> sampleBands(const CabinetResponse& response) {
    std::array<std::vector<double>, bandCount> bands;
    // Each band uses its own rate from bandRates with the same count impulseLength.
    for (int b = 0; b < bandCount; ++b) bands[b] = response.sampled(bandRates[b], impulseLength);
    return bands;
}

// The default model's 44.1 kHz table has a fixed beginning: samples 0 ... 8 and its peak at 19.
constexpr int onsetPeakSample = 19;
constexpr double onsetPeakValue = -0.502912;
constexpr double onsetStartSample = 3.9;  // where the shaped onset leaves zero
constexpr std::size_t onsetBumpFirst = 4, onsetBumpLast = 8;
constexpr double onsetBumpWidth = 0.7;  // samples at 44.1 kHz
constexpr std::array<double, 9> onsetValues = {0, 0, 0, 0, 0.000008, 0.025624, 0.041379, -0.011648, -0.142130};

/// Scales the physical response so that its main peak (already on sample 19) has the stated value,
/// and adds smooth bumps on samples 4 ... 8, faded in from zero at the onset, that put those samples
/// on their values. Samples 0 ... 3 stay exactly zero.
void shapeOnset(CabinetResponse& response) {
    const double sample = 1.0 / 44100.0;
    // No correction is set yet, so at() returns the scaled physical response. Scaling by the ratio
    // of target to current value puts sample 19 on onsetPeakValue.
    response.scale(onsetPeakValue / response.at(onsetPeakSample * sample));
    const std::size_t count = onsetBumpLast - onsetBumpFirst + 1;
    // Five unknowns: row i is sample 4 + i, and column j is the bump centred on sample 4 + j. Both
    // are faded by the same smoothStep that correctionAt applies, so the solved coefficients hit
    // the targets.
    std::vector<std::vector<double>> rows(count, std::vector<double>(count));
    std::vector<double> rhs(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double n = static_cast<double>(onsetBumpFirst + i);
        for (std::size_t j = 0; j < count; ++j)
            rows[i][j] =
                smoothStep(n - onsetStartSample) * bump(n - static_cast<double>(onsetBumpFirst + j), onsetBumpWidth);
        // The correction adds to the scaled response, so the right-hand side is the remaining
        // difference. A bump of width 0.7 samples is about exp(-123) at sample 19, which leaves
        // the peak as set.
        rhs[i] = onsetValues[onsetBumpFirst + i] - response.at(n * sample);
    }
    response.setOnsetCorrection(solve(rows, rhs));
}

// Every table's largest magnitude lies within these factors of the model's peak level (0.490 ... 0.513
// for the usual 0.5, with a little margin).
constexpr double peakLow = 0.981, peakHigh = 1.025;

/// Problems found while checking the tables, reported together at the end.
using Problems = std::vector<std::string>;

void require(Problems& problems, bool condition, const std::string& what) {
    if (!condition) problems.push_back(what);
}

/// The library's stated properties, per model.
void checkModel(Problems& problems, const CabinetTraits& traits,
                const std::array<std::vector<double>, bandCount>& bands) {
    const std::string name = traits.name;
    // Each band's largest magnitude must lie within 0.981 ... 1.025 times peakLevel.
    for (int b = 0; b < bandCount; ++b) {
        const double peak = peakMagnitude(bands[b]);
        require(problems, peak >= traits.peakLevel * peakLow && peak <= traits.peakLevel * peakHigh,
                name + ": peak " + std::to_string(peak) + " in band " + std::to_string(b));
    }
    // Returns the length of x without its trailing exact zeros.
    const auto lastNonZero = [](const std::vector<double>& x) {
        std::size_t end = x.size();
        while (end > 0 && x[end - 1] == 0.0) --end;
        return end;
    };
    // The window zeroes everything after length44 / 44100 s, so the nonzero length of the 44.1 kHz
    // table follows length44.
    require(problems, lastNonZero(bands[0]) >= 1915 && lastNonZero(bands[0]) <= 2162, name + ": 44.1 kHz length");
    require(problems, lastNonZero(bands[1]) >= 2085, name + ": 48 kHz length");
    // A nonzero last sample means the table ends before the window reaches zero.
    require(problems, bands[2].back() != 0.0 && bands[3].back() != 0.0, name + ": high-rate tables not full");
    const bool distant = name == "RAD2540";
    // The distant model must peak on sample 150 of the 44.1 kHz table. Every other model must peak
    // before sample 128 in bands 0 and 1.
    for (int b = 0; b < 2; ++b)
        require(problems, distant ? peakIndex(bands[0]) == 150 : peakIndex(bands[b]) < 128,
                name + ": peak at " + std::to_string(peakIndex(bands[b])) + " in band " + std::to_string(b));
}

}  // namespace

CabinetResponse::CabinetResponse(const CabinetDescription& description, double lengthSeconds)
    : length_(lengthSeconds), fade_(0.015) {
    // A path without arrivals gets no system; describeCabinet produces one for the neighbours of a
    // one-speaker cabinet.
    for (const auto& paths : description.paths) {
        if (paths.arrivals.empty()) continue;
        // Each path's sections are the shared speaker chain followed by its own coloration.
        // systems_ and arrivals_ stay index-aligned.
        auto sections = description.speaker;
        sections.insert(sections.end(), paths.coloration.begin(), paths.coloration.end());
        systems_.emplace_back(sections);
        arrivals_.push_back(paths.arrivals);
    }
}

// The window is 1 up to length_ - 15 ms, then half a cosine down to 0 at length_, then 0 after. At
// 44.1 kHz the fade spans 661.5 samples.
double CabinetResponse::window(double time) const {
    if (time >= length_) return 0.0;
    const double fadeStart = length_ - fade_;
    if (time <= fadeStart) return 1.0;
    return 0.5 * (1.0 + std::cos(pi * (time - fadeStart) / fade_));
}

// Time is expressed in 44.1 kHz samples, so every band rate sees the same correction shape. With
// no coefficients the correction is 0.
double CabinetResponse::correctionAt(double time) const {
    if (correction_.empty()) return 0.0;
    const double n = time * 44100.0;
    double sum = 0.0;
    for (std::size_t j = 0; j < correction_.size(); ++j)
        sum += correction_[j] * bump(n - static_cast<double>(onsetBumpFirst + j), onsetBumpWidth);
    // The fade is zero for n <= 3.9, so samples 0 ... 3 of the 44.1 kHz table receive no
    // correction.
    return smoothStep(n - onsetStartSample) * sum;
}

void CabinetResponse::setOnsetCorrection(std::vector<double> coefficients) { correction_ = std::move(coefficients); }

// Direct evaluation costs one matrix exponential per arrival. sampled() applies the same gain,
// correction and window to a state walk.
double CabinetResponse::at(double time) const {
    double sum = 0.0;
    for (std::size_t p = 0; p < systems_.size(); ++p)
        for (const auto& arrival : arrivals_[p]) sum += arrival.gain * systems_[p].responseAt(time - arrival.delay);
    return window(time) * (scale_ * sum + correctionAt(time));
}

std::vector<double> CabinetResponse::sampled(double rate, int count) const {
    std::vector<double> out(static_cast<std::size_t>(count), 0.0);
    // Each system adds its arrivals' raw sum first; scale, correction and window are applied
    // after, as in at().
    for (std::size_t p = 0; p < systems_.size(); ++p) systems_[p].addSampled(out, rate, arrivals_[p]);
    for (int n = 0; n < count; ++n) {
        const double time = n / rate;
        out[static_cast<std::size_t>(n)] =
            window(time) * (scale_ * out[static_cast<std::size_t>(n)] + correctionAt(time));
    }
    return out;
}

std::vector<double> synthesizeLibrary() {
    const auto& table = cabinetTraits();
    // The check runs before any synthesis.
    if (static_cast<int>(table.size()) != modelCount) throw std::runtime_error("trait table must have 41 rows");
    Problems problems;
    std::vector<double> library;
    library.reserve(static_cast<std::size_t>(modelCount) * bandCount * impulseLength);
    const int onsetModel = modelIndex("BR60");
    const int distantModel = modelIndex("RAD2540");
    const int singlePrecisionCopy = modelIndex("SSS2");
    // previous keeps the last model's bands for the single-precision copy.
    std::array<std::vector<double>, bandCount> previous;

    for (int model = 0; model < modelCount; ++model) {
        CabinetTraits traits = table[static_cast<std::size_t>(model)];
        std::array<std::vector<double>, bandCount> bands;
        if (model == singlePrecisionCopy) {
            // the same capture as the model before it, kept at single precision
            bands = previous;
            for (auto& band : bands)
                for (double& v : band) v = static_cast<double>(static_cast<float>(v));
        } else {
            const double lengthSeconds = traits.length44 / 44100.0;
            // The seed is the model index + 1, so each model gets its own repeatable room
            // reflections.
            const auto seed = static_cast<unsigned>(model + 1);
            if (model == distantModel || model == onsetModel) {
                // place the main peak exactly on its sample at 44.1 kHz: 150 for the distant mic, 19
                // for the default model (whose onset is then shaped)
                const double peakSample = model == distantModel ? 150.0 : onsetPeakSample;
                // Every arrival includes the pre-delay, so changing it shifts the whole response.
                // Starting from 0, each pass adds the measured offset, and the second pass
                // corrects what the first leaves.
                traits.preDelayMs = 0.0;
                for (int pass = 0; pass < 2; ++pass) {
                    const CabinetResponse probe(describeCabinet(traits, seed), lengthSeconds);
                    // For BR60 the target is 19/44100 s, about 0.431 ms. A probe peak at 0.300 ms
                    // would add about 0.131 ms.
                    traits.preDelayMs += 1000.0 * (peakSample / 44100.0 - peakTime(probe));
                }
            }
            CabinetResponse response(describeCabinet(traits, seed), lengthSeconds);
            if (model == onsetModel) {
                // BR60 keeps the scale set by shapeOnset and skips the normalisation below.
                shapeOnset(response);
            } else {
                const auto raw = sampleBands(response);
                double high = 0.0, low = 1e300;
                for (const auto& band : raw) {
                    high = std::max(high, peakMagnitude(band));
                    low = std::min(low, peakMagnitude(band));
                }
                // The sign of band 2's peak is combined with polarity so that the final main peak
                // has the sign of polarity.
                const double sign = raw[2][peakIndex(raw[2])] < 0.0 ? -1.0 : 1.0;
                // centre is peakLevel times the geometric mean of the tolerance factors, about
                // 0.5014 for 0.5. Dividing by the geometric mean of the highest and lowest band
                // peaks places those two peaks, by ratio, evenly around centre.
                const double centre = traits.peakLevel * std::sqrt(peakLow * peakHigh);
                response.scale(sign * traits.polarity * centre / std::sqrt(high * low));
            }
            // Bands are resampled after scaling; for BR60 this includes the onset correction.
            bands = sampleBands(response);
        }
        checkModel(problems, traits, bands);
        if (model == onsetModel) {
            // BR60's first nine 44.1 kHz samples and its peak must match the fixed values within
            // 5e-7.
            for (std::size_t n = 0; n < onsetValues.size(); ++n)
                require(problems, std::fabs(bands[0][n] - onsetValues[n]) < 5e-7,
                        "BR60 onset sample " + std::to_string(n));
            require(
                problems,
                peakIndex(bands[0]) == onsetPeakSample && std::fabs(bands[0][onsetPeakSample] - onsetPeakValue) < 5e-7,
                "BR60 peak not at sample 19");
        }
        // The library is laid out model after model, each with its bands in order, each band
        // impulseLength samples.
        for (const auto& band : bands) library.insert(library.end(), band.begin(), band.end());
        previous = bands;
    }
    // Problems from every model are joined one per line into a single exception.
    if (!problems.empty()) {
        std::string all;
        for (const auto& problem : problems) all += problem + "\n";
        throw std::runtime_error(all);
    }
    return library;
}

}  // namespace impulses
