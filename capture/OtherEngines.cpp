/*
 * Runs three capture model families and builds the right engine for a model. The LSTM engine steps
 * a stack of LSTM layers one sample at a time. The ConvNet engine runs kernel-2 dilated
 * convolutions in chunks of engineChunkFrames, and the linear engine applies one FIR filter. Each
 * constructor reads its numbers through one WeightCursor in a fixed order, so that order must
 * match the file's layout. The LSTM and ConvNet engines feed silence through themselves at build
 * time, so reset() returns them to the state silence leads to rather than to zeros. makeEngine
 * first narrows a container model to one submodel by a size value.
 */
#include "capture/OtherEngines.h"

#include "capture/Activation.h"
#include "capture/CaptureKernels.h"
#include "capture/WaveNetEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace capture {

namespace {

/// Frames of silence after which an LSTM's state is taken as settled when it does not settle sooner.
constexpr int lstmSettleLimit = 48000;

}  // namespace

// blocks_ is the hidden size rounded up to whole groups of eight lanes: a hidden size of 10 gives
// 2 blocks, so the wide path keeps 16 lanes per state row.
LstmEngine::LstmEngine(const ModelSpec& model)
    : level_(captureSimdLevel()), hiddenSize_(model.lstmHiddenSize), blocks_((model.lstmHiddenSize + 7) / 8) {
    // For each layer the cursor yields the 4H by (inputs + H) gate matrix, 4H biases, then H
    // starting hidden and H starting cell values. After all layers come H head weights and one
    // head bias.
    WeightCursor weights(model.weights);
    const auto H = static_cast<std::size_t>(hiddenSize_);
    const bool wide = level_ == SimdLevel::avx2;
    const std::size_t lanes = wide ? 8 * static_cast<std::size_t>(blocks_) : H;
    int inputs = model.lstmInputSize;
    for (int layer = 0; layer < model.lstmLayers; ++layer) {
        Cell cell;
        cell.inputs = inputs;
        const std::size_t width = static_cast<std::size_t>(inputs) + H;
        cell.weights.resize(4 * H * width);
        weights.take(cell.weights.data(), cell.weights.size());
        cell.biases.resize(4 * H);
        weights.take(cell.biases.data(), cell.biases.size());
        if (wide) {
            // Gate g of unit h goes to block h / 8, lane h % 8.
            std::vector<float> packed(static_cast<std::size_t>(blocks_) * width * 32, 0.0f);
            std::vector<float> packedBias(static_cast<std::size_t>(blocks_) * 32, 0.0f);
            for (std::size_t g = 0; g < 4; ++g) {
                for (std::size_t h = 0; h < H; ++h) {
                    const std::size_t block = h / 8, lane = h % 8;
                    for (std::size_t j = 0; j < width; ++j)
                        packed[((block * width + j) * 4 + g) * 8 + lane] = cell.weights[(g * H + h) * width + j];
                    packedBias[(block * 4 + g) * 8 + lane] = cell.biases[g * H + h];
                }
            }
            cell.weights = std::move(packed);
            cell.biases = std::move(packedBias);
        }
        // Only the first H values of each state come from the file, so the padding lanes start at
        // zero.
        cell.hidden.assign(lanes, 0.0f);
        cell.cell.assign(lanes, 0.0f);
        weights.take(cell.hidden.data(), H);
        weights.take(cell.cell.data(), H);
        cell.newHidden.assign(lanes, 0.0f);
        if (!wide) {
            cell.joined.assign(width, 0.0f);
            cell.gates.assign(4 * H, 0.0f);
        }
        cells_.push_back(std::move(cell));
        inputs = hiddenSize_;
    }
    headWeights_.resize(H);
    weights.take(headWeights_.data(), H);
    headBias_ = weights.next();

    // The steady state under silence: run zeros from the file's starting state until nothing moves.
    std::vector<float> before;
    // Each pass snapshots every layer's state, steps once on input 0 and stops at the first pass
    // that leaves all values bitwise unchanged. After lstmSettleLimit passes, whatever state was
    // reached is kept. The head outputs of these steps are discarded.
    for (int n = 0; n < lstmSettleLimit; ++n) {
        before.clear();
        for (const Cell& cell : cells_) {
            before.insert(before.end(), cell.hidden.begin(), cell.hidden.end());
            before.insert(before.end(), cell.cell.begin(), cell.cell.end());
        }
        step(0.0f);
        bool moved = false;
        std::size_t i = 0;
        for (const Cell& cell : cells_) {
            for (float v : cell.hidden) moved = moved || v != before[i++];
            for (float v : cell.cell) moved = moved || v != before[i++];
        }
        if (!moved) break;
    }
    for (Cell& cell : cells_) {
        cell.settledHidden = cell.hidden;
        cell.settledCell = cell.cell;
    }
}

void LstmEngine::reset() noexcept {
    for (Cell& cell : cells_) {
        std::copy(cell.settledHidden.begin(), cell.settledHidden.end(), cell.hidden.begin());
        std::copy(cell.settledCell.begin(), cell.settledCell.end(), cell.cell.begin());
    }
}

// Advances every layer by one sample and returns the head bias plus the head's weighted sum of the
// last layer's hidden state. Each layer's new hidden row becomes the next layer's input.
float LstmEngine::step(float x) noexcept {
    const int H = hiddenSize_;
    const float* in = &x;
    for (Cell& cell : cells_) {
        if (level_ == SimdLevel::avx2) {
            LstmStepTask task;
            task.weights = cell.weights.data();
            task.bias = cell.biases.data();
            task.input = in;
            task.inputs = cell.inputs;
            task.hidden = cell.hidden.data();
            task.hiddenSize = H;
            task.blocks = blocks_;
            task.cell = cell.cell.data();
            task.newHidden = cell.newHidden.data();
            lstmStepAvx2(task);
            cell.hidden.swap(cell.newHidden);
            in = cell.hidden.data();
            continue;
        }
        const int width = cell.inputs + H;
        // joined is [input, previous hidden], matching the gate matrix's column order. The gate
        // rows run i, f, g, o, with H rows each.
        std::copy(in, in + cell.inputs, cell.joined.begin());
        std::copy(cell.hidden.begin(), cell.hidden.end(), cell.joined.begin() + cell.inputs);
        for (int g = 0; g < 4 * H; ++g) {
            const float* w = cell.weights.data() + static_cast<std::ptrdiff_t>(g) * width;
            float sum = cell.biases[static_cast<std::size_t>(g)];
            for (int j = 0; j < width; ++j) sum += w[j] * cell.joined[static_cast<std::size_t>(j)];
            cell.gates[static_cast<std::size_t>(g)] = sum;
        }
        for (int h = 0; h < H; ++h) {
            const auto u = static_cast<std::size_t>(h);
            const float inputGate = exactSigmoid(cell.gates[u]);
            const float forgetGate = exactSigmoid(cell.gates[u + static_cast<std::size_t>(H)]);
            const float candidate = exactTanh(cell.gates[u + 2 * static_cast<std::size_t>(H)]);
            const float outputGate = exactSigmoid(cell.gates[u + 3 * static_cast<std::size_t>(H)]);
            // Example: forget gate 0.5, old cell 2, input gate 0.5 and candidate 0.8 give a new
            // cell of 1.0 + 0.4 = 1.4, and hidden = output gate × tanh(1.4).
            cell.cell[u] = forgetGate * cell.cell[u] + inputGate * candidate;
            cell.hidden[u] = outputGate * exactTanh(cell.cell[u]);
        }
        in = cell.hidden.data();
    }
    float y = headBias_;
    for (int h = 0; h < H; ++h) y += headWeights_[static_cast<std::size_t>(h)] * in[h];
    return y;
}

void LstmEngine::process(const float* input, float* output, int frames) noexcept {
    for (int t = 0; t < frames; ++t) output[t] = step(input[t]);
}

// settleFrames_ is the number of silent frames reset() feeds through, one more than
// historyFrames(model).
ConvNetEngine::ConvNetEngine(const ModelSpec& model)
    : level_(captureSimdLevel()),
      activation_(model.convActivation),
      channels_(model.convChannels),
      settleFrames_(historyFrames(model) + 1) {
    WeightCursor weights(model.weights);
    int inputs = 1;
    for (int dilation : model.convDilations) {
        Block block;
        // The convolution has kernel 2 and one group. It keeps its own bias only without batch
        // normalisation; with it, the folded offset supplies the per-channel constant.
        block.conv = DilatedConv(inputs, channels_, 2, dilation, 1, !model.convBatchNorm, weights);
        block.input = HistoryBuffer(inputs, dilation, engineChunkFrames);
        block.scale.assign(static_cast<std::size_t>(channels_), 1.0f);
        block.offset.assign(static_cast<std::size_t>(channels_), 0.0f);
        if (model.convBatchNorm) {
            const auto C = static_cast<std::size_t>(channels_);
            std::vector<float> mean(C), variance(C), gain(C), bias(C);
            weights.take(mean.data(), C);
            weights.take(variance.data(), C);
            weights.take(gain.data(), C);
            weights.take(bias.data(), C);
            const float epsilon = weights.next();
            for (std::size_t c = 0; c < C; ++c) {
                // Folds (x - mean)·gain/sqrt(variance + epsilon) + bias into x·scale + offset.
                // Example: gain 2, variance 3, epsilon 1, mean 0.5 and bias 1 give scale 1 and
                // offset 0.5.
                block.scale[c] = gain[c] / std::sqrt(epsilon + variance[c]);
                block.offset[c] = bias[c] - mean[c] * block.scale[c];
            }
        }
        blocks_.push_back(std::move(block));
        inputs = channels_;
    }
    head_ = PointwiseConv(channels_, 1, 1, true, weights);
    for (auto& scratch : scratch_)
        scratch.assign(static_cast<std::size_t>(channels_) * static_cast<std::size_t>(engineChunkFrames), 0.0f);
    reset();
}

// Returns a row inside scratch_ that stays valid until the next call. The two scratch buffers
// alternate, so a block never writes over the rows it is reading.
const float* ConvNetEngine::run(const float* input, int frames) noexcept {
    const float* in = input;
    int inputs = 1;
    int turn = 0;
    for (Block& block : blocks_) {
        block.input.prepare(frames);
        const int H = block.input.stride();
        // Only the first block copies from the caller's buffer, and it has a single input row, so
        // the engineChunkFrames row stride never steps through caller memory.
        for (int c = 0; c < inputs; ++c)
            std::memcpy(block.input.current() + static_cast<std::ptrdiff_t>(c) * H,
                        in + static_cast<std::ptrdiff_t>(c) * engineChunkFrames, sizeof(float) * frames);
        float* out = scratch_[turn].data();
        block.conv.apply(block.input.current(), H, out, engineChunkFrames, frames);
        block.input.advance(frames);
        for (int c = 0; c < channels_; ++c) {
            float* row = out + static_cast<std::ptrdiff_t>(c) * engineChunkFrames;
            const float scale = block.scale[static_cast<std::size_t>(c)];
            const float offset = block.offset[static_cast<std::size_t>(c)];
            for (int t = 0; t < frames; ++t) row[t] = row[t] * scale + offset;
            activate(level_, activation_, c, row, frames);
        }
        in = out;
        inputs = channels_;
        turn ^= 1;
    }
    float* out = scratch_[turn].data();
    // turn was flipped after the last block, so the head writes to the scratch buffer that does
    // not hold its input.
    head_.apply(in, engineChunkFrames, out, engineChunkFrames, frames, false);
    return out;
}

void ConvNetEngine::reset() noexcept {
    for (Block& block : blocks_) block.input.clear();
    float zeros[engineChunkFrames] = {};
    // Zeroed histories are not what silence produces, because biases, offsets and activations can
    // make later blocks see non-zero rows. Feeding settleFrames_ silent frames in chunks fills
    // every history with the silent response.
    for (long left = settleFrames_; left > 0; left -= engineChunkFrames)
        run(zeros, static_cast<int>(std::min<long>(left, engineChunkFrames)));
}

void ConvNetEngine::process(const float* input, float* output, int frames) noexcept {
    while (frames > 0) {
        const int n = std::min(frames, engineChunkFrames);
        std::memmove(output, run(input, n), sizeof(float) * static_cast<std::size_t>(n));
        input += n;
        output += n;
        frames -= n;
    }
}

LinearEngine::LinearEngine(const ModelSpec& model) : settleFrames_(model.receptiveField) {
    WeightCursor weights(model.weights);
    filter_ = DilatedConv(1, 1, model.receptiveField, 1, 1, model.linearBias, weights);
    history_ = HistoryBuffer(1, model.receptiveField - 1, engineChunkFrames);
}

// Clearing is enough here: the history holds only raw input, which is zero under silence.
void LinearEngine::reset() noexcept { history_.clear(); }

void LinearEngine::process(const float* input, float* output, int frames) noexcept {
    while (frames > 0) {
        const int n = std::min(frames, engineChunkFrames);
        history_.prepare(n);
        std::memcpy(history_.current(), input, sizeof(float) * static_cast<std::size_t>(n));
        filter_.apply(history_.current(), history_.stride(), output, n, n);
        history_.advance(n);
        input += n;
        output += n;
        frames -= n;
    }
}

const ModelSpec& pickSubmodel(const ModelSpec& model, double size) {
    if (model.architecture != Architecture::container) return model;
    // Takes the first submodel whose maxValue is at least size, recursing through nested
    // containers. Example: with limits 0.3, 0.7 and 1.0, a size of 0.5 picks the second, and a
    // size above every limit picks the last.
    for (const SubmodelSpec& sub : model.submodels)
        if (size <= sub.maxValue) return pickSubmodel(*sub.model, size);
    return pickSubmodel(*model.submodels.back().model, size);
}

std::unique_ptr<CaptureEngine> makeEngine(const ModelSpec& model, double size) {
    const ModelSpec& chosen = pickSubmodel(model, size);
    switch (chosen.architecture) {
        case Architecture::waveNet:
            return std::make_unique<WaveNetEngine>(chosen);
        case Architecture::lstm:
            return std::make_unique<LstmEngine>(chosen);
        case Architecture::convNet:
            return std::make_unique<ConvNetEngine>(chosen);
        case Architecture::linear:
            return std::make_unique<LinearEngine>(chosen);
        // pickSubmodel only returns once it reaches a non-container model, so this case is not
        // reached. nullptr results only for an architecture value the switch does not handle.
        case Architecture::container:
            break;
    }
    return nullptr;
}

}  // namespace capture
