// Fuzz target: any bytes as a capture model file. The reader either refuses them with a reason or
// gives a model whose engine builds and plays a block without crashing.
#include "capture/CaptureEngine.h"
#include "capture/ModelReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto result = capture::parseModel(reinterpret_cast<const char*>(data), size);
    if (!result) {
        if (result.error.empty()) std::abort();
        return 0;
    }
    for (double modelSize : {0.0, 1.0}) {
        const auto engine = capture::makeEngine(*result.model, modelSize);
        if (!engine) std::abort();
        float block[300];
        for (int i = 0; i < 300; ++i) block[i] = static_cast<float>(i % 17) / 17.0f - 0.5f;
        engine->process(block, block, 300);
        engine->reset();
    }
    return 0;
}
