// Stepping through the impulse files of a folder: the audio files before or after one, by name.
#pragma once

#include <string>
#include <vector>

/// The audio files (by extension: the formats libsndfile reads) in the folder of `path`, sorted by
/// name (case-insensitive, then byte order), as full paths. Not on the audio thread.
std::vector<std::string> audioFilesBeside(const std::string& path);

/// The audio files after (positive `direction`) or before (negative) `path` among audioFilesBeside(path),
/// nearest first, up to the folder's end (no wrapping); when `path` itself is gone, from where its name
/// would sort. Empty at the end, or when the folder holds no audio file (or cannot be read).
std::vector<std::string> audioFilesAhead(const std::string& path, int direction);
