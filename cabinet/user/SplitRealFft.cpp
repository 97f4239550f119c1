#include "cabinet/user/SplitRealFft.h"

#include <fftw3.h>

#include <algorithm>
#include <mutex>
#include <new>

AlignedDoubles::AlignedDoubles(std::size_t count) : count_(count) {
    if (count == 0) return;
    auto* p = static_cast<double*>(fftw_malloc(alignedStride(count) * sizeof(double)));
    if (p == nullptr) throw std::bad_alloc();
    values_.reset(p);
    clear();
}

void AlignedDoubles::Free::operator()(double* p) const noexcept { fftw_free(p); }

void AlignedDoubles::clear() noexcept {
    if (values_) std::fill(values_.get(), values_.get() + count_, 0.0);
}

namespace {

/// FFTW's planner is not reentrant; this makes every planner call in the process (ours and any other
/// user's of the same library) take FFTW's own lock.
void makePlannerThreadSafe() {
    static std::once_flag once;
    std::call_once(once, [] { fftw_make_planner_thread_safe(); });
}

}  // namespace

void SplitRealFft::Destroy::operator()(fftw_plan_s* plan) const noexcept { fftw_destroy_plan(plan); }

SplitRealFft::SplitRealFft(int size) : size_(size) {
    makePlannerThreadSafe();
    // Planned on arrays of the alignment every caller's arrays have; executed later on those.
    AlignedDoubles samples(static_cast<std::size_t>(size));
    AlignedDoubles real(static_cast<std::size_t>(bins()));
    AlignedDoubles imag(static_cast<std::size_t>(bins()));
    fftw_iodim dimension{size, 1, 1};
    forwardPlan_.reset(fftw_plan_guru_split_dft_r2c(1, &dimension, 0, nullptr, samples.data(), real.data(), imag.data(),
                                                    FFTW_ESTIMATE));
    inversePlan_.reset(fftw_plan_guru_split_dft_c2r(1, &dimension, 0, nullptr, real.data(), imag.data(), samples.data(),
                                                    FFTW_ESTIMATE | FFTW_DESTROY_INPUT));
    if (!forwardPlan_ || !inversePlan_) throw std::bad_alloc();
}

void SplitRealFft::forward(const double* samples, double* real, double* imag) const noexcept {
    // A real-to-complex transform does not write its input; FFTW's signature is not const.
    fftw_execute_split_dft_r2c(forwardPlan_.get(), const_cast<double*>(samples), real, imag);
}

void SplitRealFft::inverse(double* real, double* imag, double* samples) const noexcept {
    fftw_execute_split_dft_c2r(inversePlan_.get(), real, imag, samples);
}
