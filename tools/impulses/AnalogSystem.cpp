/*
 * Builds analog filter sections from frequencies in Hz and gains in dB, cascades them into one
 * state-space system x' = A x + B u, y = C x, and evaluates its impulse response C exp(A t) B. The
 * response can be taken at a single time or summed as delayed, scaled copies on a sample grid.
 * Both ways rest on matrixExponential and the local matrix helpers. The cascade constructor throws
 * unless the product of all direct feedthroughs is zero, so no delta at time zero has to be
 * represented.
 */
#include "tools/impulses/AnalogSystem.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace impulses {
namespace {

constexpr double twoPi = 6.283185307179586;

double angular(double hz) { return twoPi * hz; }

// Dense n-by-n product. Skipping zero entries of x saves the inner loop for the block
// lower-triangular matrices the cascade builds. Both operands must have size x.n.
Matrix multiply(const Matrix& x, const Matrix& y) {
    Matrix product(x.n);
    for (int i = 0; i < x.n; ++i)
        for (int k = 0; k < x.n; ++k) {
            const double factor = x(i, k);
            if (factor == 0.0) continue;
            for (int j = 0; j < x.n; ++j) product(i, j) += factor * y(k, j);
        }
    return product;
}

// v must hold x.n entries: the result takes v's size, but rows and columns are read up to x.n.
std::vector<double> multiply(const Matrix& x, const std::vector<double>& v) {
    std::vector<double> result(v.size(), 0.0);
    for (int i = 0; i < x.n; ++i) {
        double sum = 0.0;
        for (int j = 0; j < x.n; ++j) sum += x(i, j) * v[static_cast<std::size_t>(j)];
        result[static_cast<std::size_t>(i)] = sum;
    }
    return result;
}

// Sums over x's length, so y must be at least as long.
double dot(const std::vector<double>& x, const std::vector<double>& y) {
    double sum = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) sum += x[i] * y[i];
    return sum;
}

}  // namespace

// s^2/den: b2 = 1 feeds the input straight through, so this section is not strictly proper.
AnalogSection highPass2(double hz, double q) { return {2, angular(hz), q, 1.0, 0.0, 0.0}; }

// b0 = w^2 gives unit gain at DC and no feedthrough.
AnalogSection lowPass2(double hz, double q) {
    const double w = angular(hz);
    return {2, w, q, 0.0, 0.0, w * w};
}

AnalogSection highPass1(double hz) { return {1, angular(hz), 0.0, 0.0, 1.0, 0.0}; }

// w/(s + w): unit DC gain and no feedthrough.
AnalogSection lowPass1(double hz) {
    const double w = angular(hz);
    return {1, w, 0.0, 0.0, 0.0, w};
}

AnalogSection peaking(double hz, double q, double gainDb) {
    // (s^2 + s A w/Q + w^2) / (s^2 + s w/(A Q) + w^2), A = 10^(gain/40)
    const double w = angular(hz);
    const double a = std::pow(10.0, gainDb / 40.0);
    // The stored Q is A*Q, so the denominator's s term is w/(A Q). At gainDb = 0, A = 1 and
    // numerator equals denominator.
    return {2, w, a * q, 1.0, a * w / q, w * w};
}

AnalogSection lowShelf(double hz, double q, double gainDb) {
    // (s^2 + s sqrt(A) w/Q + A w^2) / (s^2 + s wd/Q + wd^2), wd = w / sqrt(A): gain A^2 at DC, 1 at the top
    const double w = angular(hz);
    const double a = std::pow(10.0, gainDb / 40.0);
    // For gainDb = +6, A = 10^0.15, about 1.41, and the DC gain A^2 is about 2, which is +6 dB.
    return {2, w / std::sqrt(a), q, 1.0, std::sqrt(a) * w / q, a * w * w};
}

std::vector<AnalogSection> butterworthLowPass(double hz, int order, double topQScale) {
    std::vector<AnalogSection> sections;
    const int pairs = order / 2;
    for (int k = 1; k <= pairs; ++k) {
        // Pair k has Q = 1/(2 cos((2k-1) pi / (2 order))). For order 4, k = 1 gives about 0.54 and
        // k = 2 about 1.31. An odd order yields only order/2 second-order sections.
        const double q = 1.0 / (2.0 * std::cos((2.0 * k - 1.0) * twoPi / 4.0 / order));
        // topQScale is applied to k == 1, the pair with the lowest Q.
        sections.push_back(lowPass2(hz, k == 1 ? q * topQScale : q));
    }
    return sections;
}

Matrix matrixExponential(const Matrix& matrix) {
    // The infinity norm (largest absolute row sum) decides how many halvings are needed.
    double norm = 0.0;
    for (int i = 0; i < matrix.n; ++i) {
        double row = 0.0;
        for (int j = 0; j < matrix.n; ++j) row += std::fabs(matrix(i, j));
        norm = std::fmax(norm, row);
    }
    int squarings = 0;
    // Halving continues until the norm is at most 0.25, where 20 Taylor terms converge well. A
    // norm of 3 needs 4 halvings, so the matrix is scaled by 1/16. A zero matrix needs none and
    // yields the identity.
    while (norm > 0.25) {
        norm /= 2.0;
        ++squarings;
    }
    Matrix scaled = matrix;
    for (double& v : scaled.values) v = std::ldexp(v, -squarings);

    Matrix result(matrix.n), term(matrix.n);
    for (int i = 0; i < matrix.n; ++i) result(i, i) = term(i, i) = 1.0;
    // After step k, term holds scaled^k / k!, and result accumulates the series starting from the
    // identity.
    for (int k = 1; k <= 20; ++k) {
        term = multiply(term, scaled);
        for (double& v : term.values) v /= k;
        for (std::size_t i = 0; i < result.values.size(); ++i) result.values[i] += term.values[i];
    }
    // exp(M) = exp(M / 2^s)^(2^s), so each squaring undoes one halving.
    for (int s = 0; s < squarings; ++s) result = multiply(result, result);
    return result;
}

StateSpaceSystem::StateSpaceSystem(const std::vector<AnalogSection>& sections) {
    int states = 0;
    for (const auto& section : sections) states += section.order;
    a_ = Matrix(states);
    b_.assign(static_cast<std::size_t>(states), 0.0);
    c_.assign(static_cast<std::size_t>(states), 0.0);

    // Cascade: the input of each section is y = C x + D u of everything before it.
    double d = 1.0;
    // used counts the states already placed. Each section's states go after those of earlier
    // sections, which keeps A block lower triangular.
    int used = 0;
    for (const auto& section : sections) {
        const int first = used;
        std::vector<double> sectionB(static_cast<std::size_t>(section.order), 0.0);
        std::vector<double> sectionC(static_cast<std::size_t>(section.order), 0.0);
        double sectionD = 0.0;
        const double w = section.w;
        if (section.order == 2) {
            // scaled states: x1 = w^2/den u, x2 = w s/den u
            a_(first, first + 1) = w;
            a_(first + 1, first) = -w;
            a_(first + 1, first + 1) = -w / section.q;
            sectionB[1] = w;
            sectionD = section.b2;
            // With y = b2 u + c0 x1 + c1 x2, the numerator is b2 den + c0 w^2 + c1 w s. c0 and c1
            // are solved to match b0 and b1, and b2 becomes the feedthrough.
            sectionC[0] = (section.b0 - section.b2 * w * w) / (w * w);
            sectionC[1] = (section.b1 - section.b2 * w / section.q) / w;
        } else {
            // First order: x' = -w x + w u gives x = w/(s + w) u, so C = (b0 - b1 w)/w and D = b1.
            a_(first, first) = -w;
            sectionB[0] = w;
            sectionD = section.b1;
            sectionC[0] = (section.b0 - section.b1 * w) / w;
        }
        // The section's input couples to every earlier state through the running output row.
        for (int i = 0; i < section.order; ++i)
            for (int j = 0; j < first; ++j)
                a_(first + i, j) += sectionB[static_cast<std::size_t>(i)] * c_[static_cast<std::size_t>(j)];
        // This reads d before it is multiplied by this section's D below, because the section's
        // input is d u from the direct path of all earlier sections.
        for (int i = 0; i < section.order; ++i)
            b_[static_cast<std::size_t>(first + i)] = sectionB[static_cast<std::size_t>(i)] * d;
        // Earlier output weights now pass through this section's feedthrough. The coupling loop
        // above must read them before they are scaled.
        for (int j = 0; j < first; ++j) c_[static_cast<std::size_t>(j)] *= sectionD;
        for (int i = 0; i < section.order; ++i)
            c_[static_cast<std::size_t>(first + i)] = sectionC[static_cast<std::size_t>(i)];
        // Once any section has no feedthrough, d stays 0 for the rest of the cascade.
        d *= sectionD;
        used += section.order;
    }
    // A nonzero d means every section fed its input through, and the impulse response would
    // contain a delta this form cannot hold.
    if (d != 0.0) throw std::logic_error("cabinet system must be strictly proper");
}

double StateSpaceSystem::responseAt(double time) const {
    // The response is causal, so it starts at exactly zero.
    if (time <= 0.0) return 0.0;
    Matrix scaled = a_;
    for (double& v : scaled.values) v *= time;
    // Each call computes a fresh matrix exponential.
    return dot(c_, multiply(matrixExponential(scaled), b_));
}

void StateSpaceSystem::addSampled(std::vector<double>& out, double rate, const std::vector<Arrival>& arrivals) const {
    const std::size_t states = b_.size();
    std::vector<std::vector<double>> joining(out.size());  // summed initial states by first sample
    for (const auto& arrival : arrivals) {
        // first sample at or after the arrival; its state is exp(A * (that time - delay)) B
        const auto first = static_cast<std::size_t>(std::max(0.0, std::ceil(arrival.delay * rate)));
        // Arrivals whose first sample falls past the buffer are dropped. A delay at or before 0
        // joins at sample 0, with its state advanced by -delay.
        if (first >= out.size()) continue;
        Matrix offset = a_;
        // At rate 44100, a delay of 0.0001 s gives delay*rate = 4.41, so first = 5 and the state
        // is advanced by 5/44100 - 0.0001, about 13.4 microseconds.
        for (double& v : offset.values) v *= static_cast<double>(first) / rate - arrival.delay;
        const auto start = multiply(matrixExponential(offset), b_);
        auto& slot = joining[first];
        // Arrivals sharing a first sample have their states summed, which the system's linearity
        // allows.
        if (slot.empty()) slot.assign(states, 0.0);
        for (std::size_t i = 0; i < states; ++i) slot[i] += arrival.gain * start[i];
    }
    Matrix step = a_;
    for (double& v : step.values) v /= rate;
    // The one-sample transition exp(A/rate) is computed once and reused for every step.
    const Matrix transition = matrixExponential(step);
    std::vector<double> state(states, 0.0);
    // Until the first arrival joins, the state is zero, so output stays untouched and no multiply
    // is spent.
    bool running = false;
    for (std::size_t n = 0; n < out.size(); ++n) {
        if (!joining[n].empty()) {
            for (std::size_t i = 0; i < states; ++i) state[i] += joining[n][i];
            running = true;
        }
        if (!running) continue;
        // Output is read before advancing, so sample n sees the state at time n/rate.
        out[n] += dot(c_, state);
        state = multiply(transition, state);
    }
}

}  // namespace impulses
