// Reading any sound file libsndfile understands, and writing 32-bit float WAV files.
#pragma once

#include <string>
#include <vector>

namespace cobalt::host {

/// A sound in non-interleaved channels.
struct Audio {
    double sampleRate = 0.0;
    std::vector<std::vector<float>> channels;
    std::size_t frames() const { return channels.empty() ? 0 : channels.front().size(); }
};

/// Reads a sound file; throws HostError with a one-line message when it cannot.
Audio readAudioFile(const std::string& path);

/// Writes a 32-bit float WAV file; throws HostError when it cannot.
void writeWavFloat(const std::string& path, const Audio& audio);

}  // namespace cobalt::host
