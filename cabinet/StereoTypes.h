// Element types shared by the cabinet transforms and convolvers: one stereo sample, one stereo bin.
#pragma once

#include <complex>

/// One real stereo sample.
struct StereoFrame {
    double left = 0.0;
    double right = 0.0;
};

/// One spectrum bin of a stereo pair; arrays carrying real signals keep the samples in the real parts.
struct StereoComplex {
    std::complex<double> left;
    std::complex<double> right;
};

/// Complex product written out, so the audio path never goes through the library's NaN-checking multiply.
inline std::complex<double> multiplyComplex(std::complex<double> a, std::complex<double> b) noexcept {
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}
