// Writes the demo input: a plucked-guitar riff as a 32-bit float WAV file.
//   cobalt-demo-signal OUT.wav [--seconds S] [--rate R] [--channels 1|2] [--peak P]
#include "tools/signals/Signals.h"

#include <sndfile.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: cobalt-demo-signal OUT.wav [--seconds S] [--rate R] [--channels 1|2] [--peak P]\n");
        return 2;
    }
    const std::string path = argv[1];
    double seconds = 10.0;
    double rate = 48000.0;
    int channels = 2;
    double peak = 0.25;  // about -12 dBFS
    // Options are read as name-value pairs from argv[2] on, so a final name with no value is
    // skipped; atof turns text that is not a number into 0, which the range check below rejects
    // for every option.
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const double value = std::atof(argv[i + 1]);
        if (option == "--seconds") seconds = value;
        else if (option == "--rate") rate = value;
        else if (option == "--channels") channels = static_cast<int>(value);
        else if (option == "--peak") peak = value;
        else {
            std::fprintf(stderr, "cobalt-demo-signal: unknown option %s\n", option.c_str());
            return 2;
        }
    }
    // Rates under 1000 Hz are refused, and only mono or stereo files are made.
    if (seconds <= 0.0 || rate < 1000.0 || (channels != 1 && channels != 2) || peak <= 0.0) {
        std::fprintf(stderr, "cobalt-demo-signal: invalid option value\n");
        return 2;
    }

    // Two slightly different takes make a natural stereo pair.
    std::vector<std::vector<double>> takes;
    // Each channel gets its own take; the last argument is 1 for the first channel and 8 for the
    // second.
    for (int c = 0; c < channels; ++c)
        takes.push_back(signals::guitarRiff(rate, seconds, peak, 1u + 7u * static_cast<unsigned>(c)));

    SF_INFO info{};
    // libsndfile takes an integer rate, so a fractional --rate such as 44100.7 is written as
    // 44100.
    info.samplerate = static_cast<int>(rate);
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) {
        std::fprintf(stderr, "cobalt-demo-signal: cannot write %s: %s\n", path.c_str(), sf_strerror(nullptr));
        return 1;
    }
    // The frame count comes from the first take.
    const size_t frames = takes.front().size();
    std::vector<float> interleaved(frames * static_cast<size_t>(channels));
    // libsndfile expects frames interleaved: sample c of frame n sits at n * channels + c, so in
    // stereo frame 3's second channel is index 7.
    for (size_t n = 0; n < frames; ++n)
        for (int c = 0; c < channels; ++c)
            interleaved[n * static_cast<size_t>(channels) + static_cast<size_t>(c)] =
                static_cast<float>(takes[static_cast<size_t>(c)][n]);
    sf_writef_float(file, interleaved.data(), static_cast<sf_count_t>(frames));
    sf_close(file);
    return 0;
}
