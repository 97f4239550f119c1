// Reads a capture model file (JSON) into a checked ModelSpec, or says why it cannot.
//
// The reader is bounded: files over 64 MB, nesting deeper than 64, layer, channel, kernel and
// dilation figures far beyond any real capture are refused before anything large is allocated;
// the weight count must be exactly what the configuration needs and every weight finite.
// UI or loader thread; allocates; never called on the audio thread.
#pragma once

#include "capture/ModelSpec.h"

#include <cstddef>
#include <memory>
#include <string>

namespace capture {

/// Largest capture file accepted.
constexpr std::size_t maximumFileBytes = 64u * 1024u * 1024u;

/// Newest file version understood (major.minor).
constexpr int newestMajorVersion = 0;
constexpr int newestMinorVersion = 7;

/// A reader's answer: the model, or an empty pointer and the reason in plain words.
struct ModelReadResult {
    std::shared_ptr<const ModelSpec> model;
    std::string error;
    explicit operator bool() const noexcept { return model != nullptr; }
};

/// Parses a model from the bytes of a file.
ModelReadResult parseModel(const char* data, std::size_t size);

/// Reads and parses the file at `path`; the error names the file.
ModelReadResult readModelFile(const std::string& path);

/// The number of weights the configuration of `model` needs (its own; a container has none).
long expectedWeightCount(const ModelSpec& model);

}  // namespace capture
