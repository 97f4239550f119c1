/*
 * Lists the files in a path's folder whose lowercased extension is in a given set, sorts them
 * case-insensitively with byte order breaking ties, and from that list returns the files after or
 * before the path's name. The audio variants only pass a fixed extension list. A directory error
 * ends the listing quietly with whatever was gathered, so an unreadable folder yields an empty
 * list.
 */
#include "cabinet/user/ImpulseFolder.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

std::string lowered(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

const std::vector<std::string> audioExtensions = {".wav", ".wave", ".flac", ".aif", ".aiff", ".aifc", ".ogg",
                                                  ".oga", ".opus", ".caf",  ".w64", ".rf64", ".au",   ".mp3"};

bool hasExtension(const fs::path& file, const std::vector<std::string>& extensions) {
    // extension() keeps the dot and is lowercased, so ".WAV" matches ".wav".
    const std::string extension = lowered(file.extension().string());
    return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

/// Name order: case-insensitive first, byte order to break ties.
bool nameBefore(const std::string& a, const std::string& b) {
    const std::string la = lowered(a), lb = lowered(b);
    // "b.wav" and "B.wav" lower to the same text, so byte order decides and, in ASCII, "B.wav"
    // comes first.
    return la != lb ? la < lb : a < b;
}

}  // namespace

std::vector<std::string> audioFilesBeside(const std::string& path) { return filesBeside(path, audioExtensions); }

std::vector<std::string> audioFilesAhead(const std::string& path, int direction) {
    return filesAhead(path, direction, audioExtensions);
}

std::vector<std::string> filesBeside(const std::string& path, const std::vector<std::string>& extensions) {
    std::vector<std::string> names;
    std::error_code error;
    // A bare file name has an empty parent, so the current directory is listed.
    const fs::path folder = fs::path(path).parent_path();
    for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, error), end; !error && it != end;
         it.increment(error)) {
        std::error_code kind;
        // An entry whose type cannot be read counts as not a regular file and is skipped.
        if (it->is_regular_file(kind) && hasExtension(it->path(), extensions))
            names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end(), nameBefore);
    std::vector<std::string> files;
    // Joined with the folder as given, so a bare name stays bare.
    for (const std::string& name : names) files.push_back((folder / name).string());
    return files;
}

std::vector<std::string> filesAhead(const std::string& path, int direction,
                                    const std::vector<std::string>& extensions) {
    const std::vector<std::string> files = filesBeside(path, extensions);
    const std::string name = fs::path(path).filename().string();
    // The first file that sorts after `path` (itself excluded), and the last one before it.
    const auto after =
        std::upper_bound(files.begin(), files.end(), name, [](const std::string& n, const std::string& file) {
            // upper_bound finds the first file sorting strictly after the name, so the path itself
            // is excluded whether or not it exists: for a, b, c and path b this is c.
            return nameBefore(n, fs::path(file).filename().string());
        });
    const auto before =
        std::lower_bound(files.begin(), files.end(), name, [](const std::string& file, const std::string& n) {
            // lower_bound stops at the first file not before the name; its reverse iterator runs
            // from the nearest earlier file back to the start, giving a for a, b, c and path b.
            return nameBefore(fs::path(file).filename().string(), n);
        });
    if (direction > 0) return {after, files.end()};
    if (direction < 0) return {std::make_reverse_iterator(before), files.rend()};
    // A direction of 0 gives nothing.
    return {};
}
