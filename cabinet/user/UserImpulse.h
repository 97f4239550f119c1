// A user's cabinet impulse as it came from its file: the first channel at the file's rate, checked.
#pragma once

#include <memory>
#include <string>
#include <vector>

/// What a user impulse must satisfy, whether it comes from a file or from a saved state.
struct UserImpulseLimits {
    static constexpr int lowestRate = 8000;
    static constexpr int highestRate = 384000;
    static constexpr int longestSeconds = 1;          ///< longer files are cut at this many seconds of their rate
    static constexpr std::size_t longestName = 1024;  ///< bytes of UTF-8 kept of a name or a path
};

/// Immutable once made; shared between the state, the editor's view of it and the preparation.
struct UserImpulse {
    std::string name;            ///< the file's name (UTF-8), no folder
    std::string path;            ///< where it was read from (UTF-8); empty when not known
    int fileRate = 0;            ///< hertz, lowestRate ... highestRate
    int fileChannels = 1;        ///< channels of the file; only the first is used
    long long fileFrames = 0;    ///< frames of the file; more than samples.size() when it was cut
    std::vector<float> samples;  ///< the first channel, at most fileRate * longestSeconds samples

    /// Whether the file was longer than the samples kept.
    bool truncated() const noexcept { return fileFrames > static_cast<long long>(samples.size()); }
};

/// Either an impulse or the reason there is none, in words for the user.
struct UserImpulseResult {
    std::shared_ptr<const UserImpulse> impulse;
    std::string error;
};

/// The rules every impulse is held to, in the order a user meets them: a rate from 8 to 384 kHz, at
/// least one and at most one second of samples, all finite, not all zero. Empty when it passes,
/// otherwise the reason (beginning with `what`, e.g. the file name).
std::string checkUserImpulse(const std::string& what, int rate, const float* samples, std::size_t count);

/// Reads an impulse file with libsndfile (WAV, FLAC, AIFF, OGG and the other formats it knows): the
/// first channel, at most one second of the file's rate. Not on the audio thread (file I/O).
UserImpulseResult readUserImpulseFile(const std::string& path);
