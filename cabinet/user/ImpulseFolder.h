// Stepping through the impulse files of a folder: the previous or next audio file by name.
#pragma once

#include <string>
#include <vector>

/// The audio files (by extension: the formats libsndfile reads) in the folder of `path`, sorted by
/// name (case-insensitive, then byte order), as full paths. Not on the audio thread.
std::vector<std::string> audioFilesBeside(const std::string& path);

/// The file `step` places after (positive) or before (negative) `path` among audioFilesBeside(path),
/// wrapping around at either end; when `path` itself is gone, the first file after where its name
/// would sort. Empty when the folder holds no audio file (or cannot be read).
std::string steppedAudioFile(const std::string& path, int step);
