/*
 * Reads any sound file that libsndfile opens into one float vector per channel, and writes such
 * audio as float WAV. Both directions go through an interleaved buffer. A failure throws
 * HostError, and after a failed open the helpers inspect the path with std::filesystem and
 * access() to give a reason a user can act on.
 */
#include "host/AudioFile.h"

#include "host/PluginModule.h"

#include <sndfile.h>
#include <unistd.h>

#include <filesystem>

namespace cobalt::host {
namespace {

namespace fs = std::filesystem;

/// Why a sound file cannot be opened for reading, in words a user acts on.
std::string whyNotReadable(const std::string& path) {
    std::error_code error;
    // With the error_code overload, a failed status check yields "not found" instead of throwing.
    const fs::file_status status = fs::status(path, error);
    if (!fs::exists(status)) return "no such file";
    if (fs::is_directory(status)) return "it is a folder";
    if (::access(path.c_str(), R_OK) != 0) return "no permission to read it";
    // This is reached only for an existing, readable, non-folder path, so libsndfile rejected its
    // contents.
    return "not a sound file this host reads (WAV, FLAC, AIFF, OGG and the like)";
}

/// Why a file cannot be created at `path`.
std::string whyNotWritable(const std::string& path) {
    std::error_code error;
    const fs::path file(path);
    // A bare file name is checked against the current directory.
    const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    if (fs::is_directory(fs::status(file, error))) return "it is a folder";
    if (!fs::is_directory(fs::status(folder, error))) return "the folder " + folder.string() + " does not exist";
    // An existing read-only file is reported before the folder's own write permission is checked.
    if (fs::exists(fs::status(file, error)) && ::access(path.c_str(), W_OK) != 0)
        return "no permission to overwrite it";
    if (::access(folder.c_str(), W_OK) != 0) return "no permission to write in " + folder.string();
    return "the file cannot be created there";
}

}  // namespace

Audio readAudioFile(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) throw HostError("cannot read audio file '" + path + "': " + whyNotReadable(path));
    // This check runs before the buffer is sized from channels times frames.
    if (info.channels <= 0 || info.samplerate <= 0) {
        sf_close(file);
        throw HostError("audio file '" + path + "' has no channels");
    }
    std::vector<float> interleaved(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
    // read may be smaller than info.frames for a truncated file, and the channels are sized by
    // read, so they hold only decoded frames.
    const sf_count_t read = sf_readf_float(file, interleaved.data(), info.frames);
    sf_close(file);

    Audio audio;
    audio.sampleRate = info.samplerate;
    audio.channels.assign(static_cast<size_t>(info.channels), std::vector<float>(static_cast<size_t>(read)));
    // De-interleaving: with 2 channels, frame 3 of channel 1 sits at index 3*2+1 = 7.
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
    if (!file) throw HostError("cannot write audio file '" + path + "': " + whyNotWritable(path));
    const size_t frames = audio.frames();
    std::vector<float> interleaved(frames * audio.channels.size());
    for (size_t frame = 0; frame < frames; ++frame)
        for (size_t c = 0; c < audio.channels.size(); ++c)
            interleaved[frame * audio.channels.size() + c] = audio.channels[c][frame];
    const sf_count_t written = sf_writef_float(file, interleaved.data(), static_cast<sf_count_t>(frames));
    sf_close(file);
    // sf_close runs before this check, so the file is closed on both outcomes.
    if (written != static_cast<sf_count_t>(frames)) throw HostError("cannot write all of '" + path + "'");
}

}  // namespace cobalt::host
