// Runs a capture model on blocks of float samples.
//
// An engine is built from a checked ModelSpec (see ModelReader) with the largest block it will be
// given; after that, `process` and `reset` allocate nothing, lock nothing and never throw. A fresh
// engine, and one after `reset`, starts from the model's steady state under silence: what the
// network settles to when it has only ever heard zeros.
#pragma once

#include "capture/ModelSpec.h"

#include <memory>

namespace capture {

/// Largest number of frames an engine works on at once; longer blocks are split.
constexpr int engineChunkFrames = 256;

class CaptureEngine {
public:
    virtual ~CaptureEngine() = default;
    /// Processes `frames` samples (any count); `input` and `output` may be the same. Audio thread.
    virtual void process(const float* input, float* output, int frames) noexcept = 0;
    /// Returns to the steady state under silence. Audio thread (allocates nothing).
    virtual void reset() noexcept = 0;
};

/// The engine for `model`; a container's engine plays the submodel `size` (0 to 1) picks.
/// Loader thread; allocates.
std::unique_ptr<CaptureEngine> makeEngine(const ModelSpec& model, double size = 1.0);

/// The submodel of a container that `size` picks (the first whose maxValue is at least `size`,
/// else the last); `model` itself for other architectures.
const ModelSpec& pickSubmodel(const ModelSpec& model, double size);

}  // namespace capture
