// Real transforms of one size in split form (real and imaginary parts in separate arrays), done by
// FFTW, so the spectral products of the user-impulse engine run over plain, vectorisable arrays.
#pragma once

#include <cstddef>
#include <memory>

struct fftw_plan_s;

/// An array of doubles aligned for the transforms' vector code (64 bytes), zero-filled.
class AlignedDoubles {
public:
    AlignedDoubles() = default;
    /// `count` zeroed doubles.
    explicit AlignedDoubles(std::size_t count);

    /// The first element (null when empty).
    double* data() noexcept { return values_.get(); }
    /// The first element (null when empty).
    const double* data() const noexcept { return values_.get(); }
    /// Number of elements.
    std::size_t size() const noexcept { return count_; }
    /// Element i.
    double& operator[](std::size_t i) noexcept { return values_[i]; }
    /// Element i.
    double operator[](std::size_t i) const noexcept { return values_[i]; }
    /// Sets every element to 0.
    void clear() noexcept;

    /// Elements rounded up so that consecutive arrays of this stride keep the alignment.
    static std::size_t alignedStride(std::size_t count) noexcept { return (count + 7) / 8 * 8; }

private:
    struct Free {
        void operator()(double* p) const noexcept;
    };
    std::unique_ptr<double[], Free> values_;
    std::size_t count_ = 0;
};

/// Forward and inverse real FFT of `size` points (a power of two, at least 2). Every array handed to
/// the transforms must start on a 64-byte boundary (AlignedDoubles, at multiples of alignedStride).
/// Threads: construct and destroy on any thread but the audio thread (FFTW's planner runs there, made
/// safe for concurrent use once per process); the transforms on any one thread at a time per array.
class SplitRealFft {
public:
    /// Plans both transforms (FFTW_ESTIMATE: no timing, so the same plan and the same rounding on
    /// every run). Throws std::bad_alloc when FFTW cannot plan.
    explicit SplitRealFft(int size);
    SplitRealFft(const SplitRealFft&) = delete;
    SplitRealFft& operator=(const SplitRealFft&) = delete;

    /// Number of real points N.
    int size() const noexcept { return size_; }
    /// Number of spectrum bins, N/2 + 1.
    int bins() const noexcept { return size_ / 2 + 1; }

    /// X[k] = sum over n of x[n] exp(-i 2 pi k n / N), k = 0 ... N/2: N samples in, N/2 + 1 bins out.
    void forward(const double* samples, double* real, double* imag) const noexcept;
    /// N times the real signal of a Hermitian spectrum given by bins 0 ... N/2; the bins are overwritten.
    void inverse(double* real, double* imag, double* samples) const noexcept;

private:
    struct Destroy {
        void operator()(fftw_plan_s* plan) const noexcept;
    };
    int size_;
    std::unique_ptr<fftw_plan_s, Destroy> forwardPlan_;
    std::unique_ptr<fftw_plan_s, Destroy> inversePlan_;
};
