// Sound files the tests read (references, inputs), through libsndfile.
#pragma once

#include <string>
#include <vector>

namespace soundfiles {

/// The samples of a one-channel file. A file that cannot be opened or has more than one channel is a
/// test failure naming the file, and gives no samples.
std::vector<float> readMono(const std::string& path);

}  // namespace soundfiles
