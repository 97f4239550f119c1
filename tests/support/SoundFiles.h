// Sound files the tests read (references, inputs), through libsndfile.
#pragma once

#include <string>
#include <vector>

namespace soundfiles {

/// The samples of a one-channel file. A file that cannot be opened or has more than one channel is a
/// test failure naming the file, and gives no samples.
std::vector<float> readMono(const std::string& path);

/// How far `output` is from `reference` after the best-fit gain: the largest difference in dB of the
/// reference's peak, over the frames both have.
double residualDb(const std::vector<float>& output, const std::vector<float>& reference);

}  // namespace soundfiles
