// Stepping through the files of a folder (impulses, captures): those before or after one, by name.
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

/// As audioFilesBeside, for the files whose extension (lower case, with its dot, e.g. ".nam") is
/// one of `extensions`, in any case.
std::vector<std::string> filesBeside(const std::string& path, const std::vector<std::string>& extensions);

/// As audioFilesAhead, for the files filesBeside lists.
std::vector<std::string> filesAhead(const std::string& path, int direction, const std::vector<std::string>& extensions);
