/*
 * Reads an impulse from an audio file through libsndfile and holds every impulse to the same
 * checks. readUserImpulseFile first rejects a missing, folder or unreadable path with a message
 * naming the file. It then opens the file and checks its rate and channel count. It reads
 * interleaved frames in pieces and keeps only the first channel, up to one second of the file's
 * rate. checkUserImpulse, also used for saved state, is applied to the result last.
 */
#include "cabinet/user/UserImpulse.h"

#include <sndfile.h>

#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace {

// The shared wording of the allowed range in both rate messages.
std::string rangeText() {
    return std::to_string(UserImpulseLimits::lowestRate) + " ... " + std::to_string(UserImpulseLimits::highestRate) +
           " Hz";
}

/// Closes a libsndfile handle.
struct SoundFile {
    SNDFILE* handle = nullptr;
    ~SoundFile() {
        if (handle) sf_close(handle);
    }
};

// Cuts at longestName bytes, counting bytes and not characters.
std::string clipped(std::string text) {
    if (text.size() > UserImpulseLimits::longestName) text.resize(UserImpulseLimits::longestName);
    return text;
}

}  // namespace

// Stops at the first rule that fails, so 48000 Hz with 48001 samples gets the length message even
// if the samples are also silent.
std::string checkUserImpulse(const std::string& what, int rate, const float* samples, std::size_t count) {
    if (rate < UserImpulseLimits::lowestRate || rate > UserImpulseLimits::highestRate)
        return what + ": its sample rate " + std::to_string(rate) + " Hz is outside " + rangeText();
    if (count == 0) return what + ": holds no samples";
    if (count > static_cast<std::size_t>(rate) * UserImpulseLimits::longestSeconds)
        return what + ": longer than " + std::to_string(UserImpulseLimits::longestSeconds) + " s";
    bool sounds = false;
    for (std::size_t i = 0; i < count; ++i) {
        // A non-finite sample returns at once; silence is known only after the whole scan.
        if (!std::isfinite(samples[i])) return what + ": holds samples that are not numbers (NaN or infinite)";
        sounds = sounds || samples[i] != 0.0f;
    }
    if (!sounds) return what + ": silent (every sample is 0)";
    return {};
}

UserImpulseResult readUserImpulseFile(const std::string& path) {
    namespace fs = std::filesystem;
    const fs::path file(path);
    const std::string name = clipped(file.filename().string());
    const std::string shown = name.empty() ? std::string("(no file name)") : name;

    std::error_code error;
    // The error_code form does not throw; a missing path gives a status for which exists() is
    // false.
    const fs::file_status status = fs::status(file, error);
    if (path.empty()) return {nullptr, "No file given"};
    if (!fs::exists(status)) return {nullptr, shown + ": no such file"};
    if (fs::is_directory(status)) return {nullptr, shown + ": a folder, not a file"};
    // errno is read right after access fails, so strerror describes that call.
    if (::access(path.c_str(), R_OK) != 0)
        return {nullptr, shown + ": cannot be read (" + std::string(std::strerror(errno)) + ")"};

    SF_INFO info{};
    SoundFile sound;
    sound.handle = sf_open(path.c_str(), SFM_READ, &info);
    if (sound.handle == nullptr)
        return {nullptr, shown + ": not an audio file this plug-in reads (WAV, FLAC, AIFF, OGG and the like)"};
    if (info.samplerate < UserImpulseLimits::lowestRate || info.samplerate > UserImpulseLimits::highestRate)
        return {nullptr,
                shown + ": its sample rate " + std::to_string(info.samplerate) + " Hz is outside " + rangeText()};
    if (info.channels < 1) return {nullptr, shown + ": has no channels"};

    auto impulse = std::make_shared<UserImpulse>();
    impulse->name = name;
    impulse->path = clipped(fs::absolute(file, error).string());
    impulse->fileRate = info.samplerate;
    impulse->fileChannels = info.channels;
    const auto longest = static_cast<long long>(info.samplerate) * UserImpulseLimits::longestSeconds;

    // Read in pieces of whole frames, keeping the first channel; one frame past the cap tells a cut.
    const auto channels = static_cast<std::size_t>(info.channels);
    // Whole frames per piece keep the buffer near 65536 floats: 2 channels give 32768 frames in a
    // buffer of 65536, and more than 65536 channels give one frame at a time.
    const sf_count_t piece = std::max<sf_count_t>(1, 65536 / info.channels);
    std::vector<float> frames(static_cast<std::size_t>(piece) * channels);
    long long read = 0;
    // Asks for at most longest + 1 frames in all. At 48000 Hz the loop can read 48001, and the
    // extra frame only shows that the file is longer than the 48000 kept.
    while (read <= longest) {
        const sf_count_t wanted = std::min<sf_count_t>(piece, longest + 1 - read);
        const sf_count_t got = sf_readf_float(sound.handle, frames.data(), wanted);
        if (got <= 0) break;
        // frames is interleaved, so index i * channels is frame i's first channel; frames at or
        // past longest are counted but not kept.
        for (sf_count_t i = 0; i < got && read + i < longest; ++i)
            impulse->samples.push_back(frames[static_cast<std::size_t>(i) * channels]);
        read += got;
    }
    if (sf_error(sound.handle) != SF_ERR_NO_ERROR) return {nullptr, shown + ": damaged, reading stopped partway"};
    // info.frames may be unknown or too small, so the frames actually read set a floor; a cut file
    // still gets fileFrames above samples.size().
    impulse->fileFrames = std::max<long long>(read, info.frames > 0 ? info.frames : 0);

    // Rate and length are already bounded here; this catches no samples, non-finite values and
    // silence.
    const std::string problem =
        checkUserImpulse(shown, impulse->fileRate, impulse->samples.data(), impulse->samples.size());
    if (!problem.empty()) return {nullptr, problem};
    return {impulse, {}};
}
