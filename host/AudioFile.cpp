#include "host/AudioFile.h"

#include "host/PluginModule.h"

#include <sndfile.h>

namespace cobalt::host {

Audio readAudioFile(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) throw HostError("cannot read audio file '" + path + "': " + sf_strerror(nullptr));
    if (info.channels <= 0 || info.samplerate <= 0) {
        sf_close(file);
        throw HostError("audio file '" + path + "' has no channels");
    }
    std::vector<float> interleaved(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
    const sf_count_t read = sf_readf_float(file, interleaved.data(), info.frames);
    sf_close(file);

    Audio audio;
    audio.sampleRate = info.samplerate;
    audio.channels.assign(static_cast<size_t>(info.channels), std::vector<float>(static_cast<size_t>(read)));
    for (sf_count_t frame = 0; frame < read; ++frame)
        for (int c = 0; c < info.channels; ++c)
            audio.channels[static_cast<size_t>(c)][static_cast<size_t>(frame)] =
                interleaved[static_cast<size_t>(frame) * static_cast<size_t>(info.channels) + static_cast<size_t>(c)];
    return audio;
}

void writeWavFloat(const std::string& path, const Audio& audio) {
    SF_INFO info{};
    info.samplerate = static_cast<int>(audio.sampleRate);
    info.channels = static_cast<int>(audio.channels.size());
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) throw HostError("cannot write audio file '" + path + "': " + sf_strerror(nullptr));
    const size_t frames = audio.frames();
    std::vector<float> interleaved(frames * audio.channels.size());
    for (size_t frame = 0; frame < frames; ++frame)
        for (size_t c = 0; c < audio.channels.size(); ++c)
            interleaved[frame * audio.channels.size() + c] = audio.channels[c][frame];
    const sf_count_t written = sf_writef_float(file, interleaved.data(), static_cast<sf_count_t>(frames));
    sf_close(file);
    if (written != static_cast<sf_count_t>(frames)) throw HostError("cannot write all of '" + path + "'");
}

}  // namespace cobalt::host
