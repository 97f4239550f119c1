// A capture as the plug-in keeps it: the checked model, where it came from, and the configuration
// the project state holds. The weights are held once, in the model; a record takes them from there.
//
// Record payload, little-endian (the project state's records 4 and 5, left and right side):
//   uint32 version              1
//   uint32 n, n bytes           the file's name, UTF-8 (n <= 1024)
//   uint32 n, n bytes           the file's path when it was loaded, UTF-8 (n <= 4096; 0 when unknown)
//   uint32 n, n bytes           the model's JSON without its weights: every "weights" list replaced by
//                               its length (n <= maxConfigurationBytes)
//   uint32 count                weights, 0 ... maxCaptureWeights
//   count x float32             the weights, in the order the configuration's lists appear (a
//                               model's conditioning network or submodels before its own list)
// A later version may append fields; a reader of version 1 ignores bytes after the weights. The
// payload stays under maxCaptureRecordBytes (about 28.1 MiB), within the state's record cap.
#pragma once

#include "capture/ModelSpec.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace capture {

/// Largest JSON configuration kept (weights taken out).
constexpr std::size_t maxConfigurationBytes = 1u << 20;
/// Most weights a kept capture may have (7 million: far beyond any real capture).
constexpr std::size_t maxCaptureWeights = 7000000;
/// Largest record payload.
constexpr std::size_t maxCaptureRecordBytes = 16 + 1024 + 4096 + maxConfigurationBytes + 4 * maxCaptureWeights;

struct LoadedCapture {
    std::shared_ptr<const ModelSpec> model;
    std::string name;           ///< the file's name
    std::string path;           ///< where it was loaded from (empty when unknown)
    std::string configuration;  ///< the JSON without weights (see above)
};

/// The answer of a load: the capture, or null and the reason (naming the file where there is one).
struct CaptureLoad {
    std::shared_ptr<const LoadedCapture> capture;
    std::string error;
};

/// Reads, checks and keeps the capture file at `path`. Not the audio thread; allocates.
CaptureLoad loadCaptureFile(const std::string& path);
/// The same for a file's bytes already read (`name` and `path` as the capture should keep them).
CaptureLoad loadCaptureText(const std::string& text, const std::string& name, const std::string& path);

/// The record payload of a capture.
std::vector<std::uint8_t> encodeCaptureRecord(const LoadedCapture& capture);
/// The capture a record holds, checked exactly as a file is; null with the reason otherwise.
CaptureLoad decodeCaptureRecord(const std::vector<std::uint8_t>& payload);

/// The model's loudness as its file states it (the top level's, else the first submodel's that has
/// one); NaN when none does.
double statedLoudnessDb(const ModelSpec& model);

}  // namespace capture
