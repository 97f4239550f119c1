// Impulse files made by the tests themselves (no stored audio): a cabinet-like response written in
// any format libsndfile writes.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace impulsefiles {

/// A cabinet-like impulse of `length` samples at `rate`: a short band-limited attack and a decaying,
/// seeded noise tail, peak about 0.8.
std::vector<double> cabinetLike(std::size_t length, int rate, unsigned seed = 1);

/// Writes `channels` (each a full channel, equal lengths) at `rate` to `path`. `format` is a
/// libsndfile format code (e.g. SF_FORMAT_WAV | SF_FORMAT_FLOAT). False when libsndfile refuses.
bool write(const std::filesystem::path& path, int format, int rate, const std::vector<std::vector<double>>& channels);

/// A fresh empty folder under the system's temporary folder, named after `stem`.
std::filesystem::path scratchFolder(const std::string& stem);

}  // namespace impulsefiles
