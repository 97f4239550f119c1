// cobalt-impulse-plot: draws the magnitude response of every cabinet in the impulse library file,
// one small panel per model with the median of all cabinets in grey behind it, into a PNG.
//
//   cobalt-impulse-plot <library.bin> <picture.png>
//
// docs/cabinets.png is made this way from the file that cobalt-impulses writes into the build tree.
#include "tools/impulses/ImpulseSynthesis.h"
#include "tools/signals/Fft.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <vector>

namespace {

// Every frequency here is derived from table indices and bandRates instead.
constexpr double pi = 3.141592653589793;
// Each 2176-sample table is zero-padded to this length, so at 48 kHz one bin is 48000 / 16384,
// about 2.93 Hz, fine enough for the smoothing below.
constexpr int fftSize = 16384;
// Indexes bandRates, so the plot reads each model's 48000 Hz table.
constexpr int plotBand = 1;  // the 48 kHz tables hold the whole response

using signals::fft;

/// Magnitude in dB at `points` log-spaced frequencies from 20 Hz to 20 kHz, smoothed over 1/6 octave.
std::vector<double> smoothedResponse(const double* impulse, double rate, int points) {
    // Entries past impulseLength stay zero; this padding is what makes the bins finer than the
    // table alone would give.
    std::vector<std::complex<double>> x(fftSize);
    for (int i = 0; i < impulses::impulseLength; ++i) x[static_cast<std::size_t>(i)] = impulse[i];
    fft(x);
    std::vector<double> power(fftSize / 2);
    // Only bins below Nyquist are kept, as squared magnitudes.
    for (std::size_t k = 0; k < power.size(); ++k) power[k] = std::norm(x[k]);
    std::vector<double> db(static_cast<std::size_t>(points));
    for (int p = 0; p < points; ++p) {
        // Log spacing: p = 0 gives 20 Hz and p = points - 1 gives 20 × 1000 = 20 kHz.
        const double hz = 20.0 * std::pow(1000.0, p / (points - 1.0));
        // A semitone either side makes the 1/6-octave band.
        const double lo = hz * std::pow(2.0, -1.0 / 12.0), hi = hz * std::pow(2.0, 1.0 / 12.0);
        // At 1 kHz and 48 kHz: lo ≈ 943.9 Hz gives k0 = floor(322.2) = 322, and hi ≈ 1059.5 Hz
        // gives ceil(361.6) = 362, so 40 bins are averaged.
        const auto k0 = static_cast<std::size_t>(std::floor(lo / rate * fftSize));
        // The k0 + 1 floor guarantees at least one bin even where a band is narrower than a bin.
        const auto k1 = std::max(k0 + 1, static_cast<std::size_t>(std::ceil(hi / rate * fftSize)));
        double sum = 0.0;
        for (std::size_t k = k0; k < k1 && k < power.size(); ++k) sum += power[k];
        // The 1e-30 keeps log10 finite for a band with no energy, putting it near -300 dB.
        db[static_cast<std::size_t>(p)] = 10.0 * std::log10(sum / static_cast<double>(k1 - k0) + 1e-30);
    }
    return db;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: cobalt-impulse-plot <library.bin> <picture.png>\n";
        // Exit code 2 marks wrong usage and 1 a file failure.
        return 2;
    }
    const std::size_t tableSize = impulses::impulseLength;
    // 41 × 4 × 2176 = 356,864 doubles, so the file must hold 2,854,912 bytes.
    const std::size_t count = static_cast<std::size_t>(impulses::modelCount) * impulses::bandCount * tableSize;
    std::vector<double> library(count);
    std::ifstream file(argv[1], std::ios::binary);
    for (double& value : library) {
        unsigned char bytes[8];
        file.read(reinterpret_cast<char*>(bytes), 8);
        std::uint64_t bits = 0;
        // The bytes are assembled least significant first whatever the host's byte order, then
        // their bits are copied into the double.
        for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
        std::memcpy(&value, &bits, sizeof value);
    }
    // Checked once after the loop because the stream's failed state persists through the later
    // reads.
    if (!file) {
        std::cerr << "cobalt-impulse-plot: cannot read " << count * 8 << " bytes from " << argv[1] << '\n';
        return 1;
    }

    const int points = 240;
    std::vector<std::vector<double>> curves;
    for (int model = 0; model < impulses::modelCount; ++model) {
        const double* table =
            library.data() + (static_cast<std::size_t>(model) * impulses::bandCount + plotBand) * tableSize;
        auto db = smoothedResponse(table, impulses::bandRates[plotBand], points);
        const double top = *std::max_element(db.begin(), db.end());
        // Each curve's maximum becomes 0 dB, so panels compare shape rather than level.
        for (double& v : db) v -= top;
        curves.push_back(db);
    }
    std::vector<double> median(static_cast<std::size_t>(points));
    for (std::size_t p = 0; p < median.size(); ++p) {
        std::vector<double> column;
        for (const auto& curve : curves) column.push_back(curve[p]);
        // A partial sort is enough; with 41 curves, index 20 is the exact middle value.
        std::nth_element(column.begin(), column.begin() + static_cast<long>(column.size() / 2), column.end());
        median[p] = column[column.size() / 2];
    }

    // 7 × 6 = 42 cells for 41 models, leaving the last cell empty; the image is 1400 × 944 pixels.
    const int columns = 7, rows = 6, cellW = 200, cellH = 150, top = 44;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, columns * cellW, rows * cellH + top);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 17);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.15);
    cairo_move_to(cr, 12, 28);
    cairo_show_text(cr, "Cobaltine cabinets: magnitude response, 20 Hz - 20 kHz, 0 to -40 dB (grey: median of all 41)");

    for (int model = 0; model < impulses::modelCount; ++model) {
        // Model 10 sits in column 3, row 1: x0 = 608 and y0 = 44 + 150 + 6 = 200.
        const double x0 = (model % columns) * cellW + 8, y0 = top + (model / columns) * cellH + 6;
        const double w = cellW - 16, h = cellH - 26;
        const auto px = [&](int p) { return x0 + w * p / (points - 1.0); };
        // 0 dB maps to the panel's top edge and -40 dB to its bottom; anything lower is clamped to
        // the bottom.
        const auto py = [&](double db) { return y0 + h * std::clamp(-db / 40.0, 0.0, 1.0); };
        cairo_set_source_rgb(cr, 0.96, 0.96, 0.97);
        cairo_rectangle(cr, x0, y0, w, h);
        cairo_fill(cr);
        cairo_set_line_width(cr, 0.6);
        cairo_set_source_rgb(cr, 0.8, 0.8, 0.82);
        for (double hz : {100.0, 1000.0, 10000.0}) {
            // Same log mapping as the curve points: 1 kHz lands at log(50) / log(1000) ≈ 0.566 of
            // the width.
            const double gx = x0 + w * std::log(hz / 20.0) / std::log(1000.0);
            cairo_move_to(cr, gx, y0);
            cairo_line_to(cr, gx, y0 + h);
        }
        for (double db : {-10.0, -20.0, -30.0}) {
            cairo_move_to(cr, x0, py(db));
            cairo_line_to(cr, x0 + w, py(db));
        }
        cairo_stroke(cr);
        cairo_set_line_width(cr, 1.2);
        cairo_set_source_rgb(cr, 0.7, 0.7, 0.72);
        for (int p = 0; p < points; ++p)
            (p ? cairo_line_to : cairo_move_to)(cr, px(p), py(median[static_cast<std::size_t>(p)]));
        cairo_stroke(cr);
        cairo_set_line_width(cr, 1.6);
        cairo_set_source_rgb(cr, 0.05, 0.3, 0.7);
        const auto& curve = curves[static_cast<std::size_t>(model)];
        for (int p = 0; p < points; ++p)
            (p ? cairo_line_to : cairo_move_to)(cr, px(p), py(curve[static_cast<std::size_t>(p)]));
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.15);
        cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
        cairo_set_font_size(cr, 12);
        cairo_move_to(cr, x0 + 2, y0 + h + 15);
        // The label is taken from cabinetTraits at the same index as the table.
        cairo_show_text(cr, impulses::cabinetTraits()[static_cast<std::size_t>(model)].name);
        cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 9);
        cairo_move_to(cr, x0 + w - 90, y0 + h + 15);
        cairo_show_text(cr, "100   1k    10k Hz");
    }
    // The status is checked only after both cairo objects are destroyed, so they are freed on
    // either outcome.
    const cairo_status_t status = cairo_surface_write_to_png(surface, argv[2]);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        std::cerr << "cobalt-impulse-plot: cannot write " << argv[2] << '\n';
        return 1;
    }
    return 0;
}
