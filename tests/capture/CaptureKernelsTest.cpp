// The convolution kernel on both instruction sets against the sum written out, for shapes that
// exercise every blocking path (outputs in fours and singly, frames in sixteens, eights and single).
#include "capture/CaptureKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// The baseline kernels run on any processor, so they are always tested. The AVX2 path joins only
// when the running processor reports it; on other processors it is left out without notice.
std::vector<SimdLevel> levels() {
    std::vector<SimdLevel> result = {SimdLevel::baseline};
    if (detectedSimdLevel() == SimdLevel::avx2) result.push_back(SimdLevel::avx2);
    return result;
}

// Each row picks shapes that take different blocking paths. For example, {2, 7, 4, 3, 25} has 7
// outputs (one block of four and three single) and 25 frames (16 + 8 + 1), while 200 frames make
// twelve sixteens and one eight. The first row, with one tap at spacing 0, reads only the current
// frame.
TEST(CaptureKernels, ConvolveRowsIsTheWrittenOutSum) {
    const struct {
        int inputs, outputs, taps, spacing, frames;
        bool bias, accumulate;
    } rows[] = {
        {1, 1, 1, 0, 1, false, false},    {3, 4, 2, 1, 16, true, false}, {8, 8, 6, 239, 256, true, false},
        {16, 16, 3, 512, 37, true, true}, {2, 7, 4, 3, 25, false, true}, {5, 3, 16, 1, 200, true, false},
    };
    // A fixed seed makes the inputs and expected sums the same on every run, so a failure can be
    // repeated.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.inputs << " in, " << row.outputs << " out, " << row.taps << " taps at "
                                        << row.spacing << ", " << row.frames << " frames");
        // past is how far back the oldest tap reaches. With 6 taps at spacing 239, it reads 5 ·
        // 239 = 1195 frames before frame 0.
        const int past = (row.taps - 1) * row.spacing;
        // Five floats after the last frame make each input row longer than the span the kernel
        // reads. The kernel therefore has to step between rows by the stride it is given, not by
        // the frame count.
        const int stride = past + row.frames + 5;
        std::vector<float> in(static_cast<std::size_t>(row.inputs * stride));
        std::vector<float> weights(static_cast<std::size_t>(row.inputs * row.taps * row.outputs));
        std::vector<float> bias(static_cast<std::size_t>(row.outputs));
        std::vector<float> start(static_cast<std::size_t>(row.outputs * row.frames));
        for (auto* v : {&in, &weights, &bias, &start})
            for (float& x : *v) x = value(random);
        for (SimdLevel level : levels()) {
            SCOPED_TRACE(level == SimdLevel::avx2 ? "avx2" : "baseline");
            // Each level starts from the same random contents. With accumulate set, the sums are
            // added onto them; without it, every value must be overwritten, so a value left over
            // shows up as a mismatch.
            std::vector<float> out = start;
            // The input pointer is placed past frames into the first row, at frame 0, so the
            // oldest tap's reads reach back to in.data(). Output rows are packed frames apart, and
            // the bias may be null.
            capture::convolveRows(level, in.data() + past, stride, row.inputs, row.taps, row.spacing, weights.data(),
                                  row.bias ? bias.data() : nullptr, row.outputs, out.data(), row.frames, row.frames,
                                  row.accumulate);
            for (int o = 0; o < row.outputs; ++o) {
                for (int t = 0; t < row.frames; ++t) {
                    // The reference is summed in double, so it serves as the exact value the float
                    // kernels are held to.
                    double sum = (row.bias ? bias[static_cast<std::size_t>(o)] : 0.0) +
                                 (row.accumulate ? start[static_cast<std::size_t>(o * row.frames + t)] : 0.0);
                    // Weights are laid out by input, then tap, then output, with the outputs
                    // contiguous. Tap k reads (taps − 1 − k) · spacing frames back, so the last
                    // tap reads the current frame. With 2 taps at spacing 1, tap 0 reads t − 1 and
                    // tap 1 reads t.
                    for (int i = 0; i < row.inputs; ++i)
                        for (int k = 0; k < row.taps; ++k)
                            sum +=
                                static_cast<double>(
                                    weights[static_cast<std::size_t>((i * row.taps + k) * row.outputs + o)]) *
                                in[static_cast<std::size_t>(i * stride + past + t - (row.taps - 1 - k) * row.spacing)];
                    // The allowed error grows with the number of products summed. 16 inputs of 3
                    // taps allow 1e-5 · 49 = 4.9e-4, and one input with one tap allows 2e-5.
                    ASSERT_NEAR(out[static_cast<std::size_t>(o * row.frames + t)], sum,
                                1e-5 * (1 + row.inputs * row.taps))
                        << "output " << o << ", frame " << t;
                }
            }
        }
    }
}

/// The full task: taps, a second set of rows through one tap, sums started from separate rows, a
/// nonlinearity on the finished sums and their addition into running totals, on both instruction sets, against the same
/// written out.
TEST(CaptureKernels, ConvolveTakesMixAddendAndActivation) {
    // Here the bias is always given, and each mix input adds one weight per output, applied to the
    // current frame only. {8, 11, 3, 2, 1, 7} has eleven outputs (two fours and three single) over
    // 7 frames. {5, 2, 4, 3, 3, 1, ...} runs a single frame.
    const struct {
        int inputs, outputs, taps, spacing, mixInputs, frames;
        bool addend;
        capture::SumActivation activation;
        float slope;
        bool total;
    } rows[] = {
        {8, 8, 6, 239, 1, 256, false, capture::SumActivation::leakyRelu, 0.01f, true},
        {16, 16, 3, 512, 1, 37, true, capture::SumActivation::tanh, 0.0f, true},
        {3, 3, 15, 13, 2, 255, true, capture::SumActivation::none, 0.0f, false},
        {4, 7, 2, 1, 0, 9, false, capture::SumActivation::leakyRelu, 0.0f, false},
        {5, 2, 4, 3, 3, 1, true, capture::SumActivation::tanh, 0.0f, true},
        {8, 11, 3, 2, 1, 7, false, capture::SumActivation::tanh, 0.0f, true},
    };
    std::mt19937 random(23);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.inputs << " in, " << row.outputs << " out, " << row.taps << " taps, "
                                        << row.mixInputs << " mixed, " << row.frames << " frames, activation "
                                        << static_cast<int>(row.activation));
        const int past = (row.taps - 1) * row.spacing;
        const int stride = past + row.frames + 3;
        std::vector<float> in(static_cast<std::size_t>(row.inputs * stride));
        std::vector<float> weights(static_cast<std::size_t>(row.inputs * row.taps * row.outputs));
        // One element more than needed keeps mix and mixWeights non-empty for the row with no mix
        // inputs, so their data() points at real storage.
        std::vector<float> mix(static_cast<std::size_t>(row.mixInputs * row.frames + 1));
        std::vector<float> mixWeights(static_cast<std::size_t>(row.mixInputs * row.outputs + 1));
        std::vector<float> bias(static_cast<std::size_t>(row.outputs));
        std::vector<float> addend(static_cast<std::size_t>(row.outputs * row.frames));
        std::vector<float> running(static_cast<std::size_t>(row.outputs * row.frames));
        for (auto* v : {&in, &weights, &mix, &mixWeights, &bias, &addend, &running})
            for (float& x : *v) x = value(random);
        for (SimdLevel level : levels()) {
            SCOPED_TRACE(level == SimdLevel::avx2 ? "avx2" : "baseline");
            std::vector<float> out(static_cast<std::size_t>(row.outputs * row.frames));
            capture::ConvolutionTask task;
            task.in = in.data() + past;
            task.inStride = stride;
            task.inputs = row.inputs;
            task.taps = row.taps;
            task.spacing = row.spacing;
            task.weights = weights.data();
            task.mixIn = mix.data();
            task.mixStride = row.frames;
            task.mixInputs = row.mixInputs;
            task.mixWeights = mixWeights.data();
            task.bias = bias.data();
            // Without an addend the pointer is null and the reference adds nothing. Its stride is
            // set either way.
            task.addend = row.addend ? addend.data() : nullptr;
            task.addendStride = row.frames;
            task.outputs = row.outputs;
            task.out = out.data();
            task.outStride = row.frames;
            task.frames = row.frames;
            task.activation = row.activation;
            task.slope = row.slope;
            // total starts as a copy of running. When row.total is false the task gets no total,
            // and the check below requires total to stay exactly equal to running.
            std::vector<float> total = running;
            if (row.total) {
                task.total = total.data();
                task.totalStride = row.frames;
            }
            capture::convolve(level, task);
            for (int o = 0; o < row.outputs; ++o) {
                for (int t = 0; t < row.frames; ++t) {
                    double sum = bias[static_cast<std::size_t>(o)] +
                                 (row.addend ? addend[static_cast<std::size_t>(o * row.frames + t)] : 0.0);
                    for (int i = 0; i < row.inputs; ++i)
                        for (int k = 0; k < row.taps; ++k)
                            sum +=
                                static_cast<double>(
                                    weights[static_cast<std::size_t>((i * row.taps + k) * row.outputs + o)]) *
                                in[static_cast<std::size_t>(i * stride + past + t - (row.taps - 1 - k) * row.spacing)];
                    for (int i = 0; i < row.mixInputs; ++i)
                        sum += static_cast<double>(mixWeights[static_cast<std::size_t>(i * row.outputs + o)]) *
                               mix[static_cast<std::size_t>(i * row.frames + t)];
                    // The activation applies to the finished sum, with addend and mix included.
                    // Leaky ReLU multiplies negatives by the slope: −2 at slope 0.01 becomes
                    // −0.02, and slope 0 turns every negative sum into zero.
                    if (row.activation == capture::SumActivation::tanh) sum = std::tanh(sum);
                    else if (row.activation == capture::SumActivation::leakyRelu && sum < 0.0) sum *= row.slope;
                    ASSERT_NEAR(out[static_cast<std::size_t>(o * row.frames + t)], sum,
                                1e-5 * (1 + row.inputs * row.taps + row.mixInputs))
                        << "output " << o << ", frame " << t;
                    const auto at = static_cast<std::size_t>(o * row.frames + t);
                    // This is exact equality: each total must be the float sum of its running
                    // value and the output the kernel wrote, with nothing else added.
                    ASSERT_EQ(total[at], row.total ? running[at] + out[at] : running[at])
                        << "total of output " << o << ", frame " << t;
                }
            }
        }
    }
}

}  // namespace

namespace {

/// A FiLM's affine map of a row: the product rounded before the sum, alike on both instruction sets.
TEST(CaptureKernels, ScaleRowRoundsTheProductThenTheSum) {
    // Frame counts of 1, 13 and 37 are not multiples of eight, the number of floats in an AVX2
    // register, while 8 and 256 are.
    const struct {
        int frames;
        bool offset;
    } rows[] = {{1, true}, {8, false}, {13, true}, {256, true}, {37, false}};
    std::mt19937 random(31);
    std::uniform_real_distribution<float> value(-3.0f, 3.0f);
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.frames << " frames" << (row.offset ? ", offset" : ""));
        const auto n = static_cast<std::size_t>(row.frames);
        std::vector<float> x(n), scale(n), offset(n);
        for (auto* v : {&x, &scale, &offset})
            for (float& e : *v) e = value(random);
        for (SimdLevel level : levels()) {
            SCOPED_TRACE(level == SimdLevel::avx2 ? "avx2" : "baseline");
            std::vector<float> y = x;
            capture::scaleRow(level, y.data(), scale.data(), row.offset ? offset.data() : nullptr, row.frames);
            for (std::size_t t = 0; t < n; ++t) {
                // The product is a statement of its own, so it is rounded to float before the
                // offset is added. The exact comparison then rules out a fused multiply-add in
                // either kernel, because that rounds only once.
                const float product = x[t] * scale[t];
                ASSERT_EQ(y[t], row.offset ? product + offset[t] : product) << t;
            }
        }
    }
}

}  // namespace
