/*
 * Builds synthetic impulse responses, writes them through libsndfile and makes a per-process
 * scratch folder for test files. cabinetLike shapes seeded noise into a low-passed, decaying tail
 * and adds a fixed attack at the start. write interleaves separate channel vectors into frames
 * before a single libsndfile write.
 */
#include "tests/support/ImpulseFiles.h"

#include "tools/signals/Signals.h"

#include <sndfile.h>

#include <unistd.h>
#include <cmath>

namespace impulsefiles {

std::vector<double> cabinetLike(std::size_t length, int rate, unsigned seed) {
    std::vector<double> h = signals::noise(length, seed, 0.25);
    const double decaySamples = 0.004 * rate;  // 4 ms: most of the energy in the first few ms
    double lowPassed = 0.0;
    for (std::size_t n = 0; n < length; ++n) {
        // a one-pole low-pass keeps the tail in the band a cabinet sounds in
        lowPassed += 0.3 * (h[n] - lowPassed);
        // The decay multiplies only the output, while lowPassed keeps its undamped state; at 44100
        // Hz decaySamples is 176.4, so sample 176 keeps about 0.37 of its filtered value.
        h[n] = lowPassed * std::exp(-static_cast<double>(n) / decaySamples);
    }
    const double attack[] = {0.0, 0.35, 0.8, 0.3, -0.45, -0.2, 0.1};
    // The attack is added on top of the tail's first samples and is cut short when length is
    // shorter than the table.
    for (std::size_t n = 0; n < std::size(attack) && n < length; ++n) h[n] += attack[n];
    return h;
}

bool write(const std::filesystem::path& path, int format, int rate, const std::vector<std::vector<double>>& channels) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = static_cast<int>(channels.size());
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) return false;
    // The frame count comes from the first channel, and every channel is read for that many
    // samples, so no channel may be shorter than the first.
    const std::size_t frames = channels.empty() ? 0 : channels[0].size();
    std::vector<double> interleaved(frames * channels.size());
    for (std::size_t i = 0; i < frames; ++i)
        for (std::size_t c = 0; c < channels.size(); ++c) interleaved[i * channels.size() + c] = channels[c][i];
    const sf_count_t written = sf_writef_double(file, interleaved.data(), static_cast<sf_count_t>(frames));
    sf_close(file);
    // A short write counts as failure; the file is closed in either case.
    return written == static_cast<sf_count_t>(frames);
}

std::filesystem::path scratchFolder(const std::string& stem) {
    // The process id in the name keeps test programs running at the same time apart, and any
    // leftover folder of that name is removed first, so the folder returned is empty.
    const auto folder = std::filesystem::temp_directory_path() / (stem + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

}  // namespace impulsefiles
