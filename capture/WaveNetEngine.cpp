/*
 * Runs a WaveNet-style network in blocks. An optional condition network turns the input into
 * condition rows. A chain of layer arrays then rechannels its input and passes it through layers
 * of dilated convolution, condition mix, activation or gating, a residual add and a head add. Each
 * array's residual rows feed the next array, and its head rows start the next array's head sum.
 * The last head is scaled and may pass through post-head 1x1 layers. Fused kernels fold the mix,
 * activation and head add into the convolution when no FiLM acts between them, and the engine
 * settles on silence at reset.
 */
#include "capture/WaveNetEngine.h"

#include "capture/Activation.h"
#include "capture/CaptureKernels.h"

#include <algorithm>
#include <cstring>

namespace capture {

namespace {

std::size_t rows(int channels, int frames) {
    return static_cast<std::size_t>(channels) * static_cast<std::size_t>(frames);
}

/// The form in which the convolution itself can apply `spec` (none when it cannot), with its slope.
SumActivation sumActivation(const ActivationSpec& spec, float& slope) {
    // Returns only forms the fused kernel handles. relu becomes leaky relu with slope 0, and a
    // parametric relu with per-channel slopes cannot be fused. tanh leaves slope untouched.
    switch (spec.kind) {
        case ActivationKind::tanh:
            return SumActivation::tanh;
        case ActivationKind::relu:
            slope = 0.0f;
            return SumActivation::leakyRelu;
        case ActivationKind::leakyRelu:
            slope = spec.negativeSlope;
            return SumActivation::leakyRelu;
        case ActivationKind::parametricRelu:
            if (!spec.channelSlopes.empty()) return SumActivation::none;
            slope = spec.negativeSlope;
            return SumActivation::leakyRelu;
        default:
            return SumActivation::none;
    }
}

}  // namespace

/// One layer array: input rechannel, layers, head. Owns its scratch rows.
class WaveNetNetwork::LayerArray {
public:
    // Takes weights from the shared cursor in this order: rechannel, then for each layer the conv,
    // mixin, layer 1x1 and head 1x1 when active, and the active FiLMs in site order, and finally
    // the head.
    LayerArray(const LayerArraySpec& spec, int maxFrames, WeightCursor& weights);
    /// `input` (inputSize rows), `condition` (conditionSize rows), `headIn` (head input rows, or null
    /// for zeros), all with stride maxFrames. Leaves the residual rows in residual() and the head's in head().
    void process(const float* input, const float* condition, const float* headIn, int frames) noexcept;
    // Both point at rows with stride maxFrames that stay valid until the next process().
    const float* residual() const noexcept { return residual_.data(); }
    const float* head() const noexcept { return headOut_.data(); }
    void clear() noexcept;

private:
    struct Layer {
        WaveNetLayerSpec spec;
        DilatedConv conv;
        PointwiseConv mixin, layer1x1, head1x1;
        // Indexed by the site constants; only the sites the spec marks active are built from
        // weights.
        Film films[filmSiteCount];
        // Holds the convolution's input rows with as much past as conv.history() asks for.
        HistoryBuffer convInput;
    };
    /// One layer from its input rows `in` to its output rows `out` (which may be `in`).
    void processLayer(Layer& layer, const float* in, int inStride, float* out, int outStride, const float* condition,
                      int frames) noexcept;
    /// Where layer `index` finds its input: its convolution's history when nothing modulates that
    /// input (saving a copy), else the residual rows; past the last layer, the residual rows.
    float* layerInput(std::size_t index) noexcept;
    /// Adds the layer's 1x1 mix of the condition into its sums `z`, with the FiLMs around it.
    void mixCondition(Layer& layer, const float* condition, float* z, int frames) noexcept;
    int layerInputStride(std::size_t index) const noexcept;

    LayerArraySpec spec_;
    SimdLevel level_ = captureSimdLevel();
    int maxFrames_;
    // The rows the head sums: the head 1x1's outputs when that 1x1 is active, else the bottleneck
    // rows themselves.
    int headInputs_;
    PointwiseConv rechannel_;
    std::vector<Layer> layers_;
    DilatedConv head_;
    HistoryBuffer headHistory_;
    // Scratch rows with stride maxFrames: conv_ and mix_ hold up to 2·bottleneck rows of sums,
    // activated_ holds bottleneck rows, and headTerm_ holds the head's input rows.
    std::vector<float> residual_, headOut_, conv_, mix_, conditionCopy_, activated_, headTerm_;
};

WaveNetNetwork::LayerArray::LayerArray(const LayerArraySpec& spec, int maxFrames, WeightCursor& weights)
    : spec_(spec), maxFrames_(maxFrames), headInputs_(spec.head1x1Active ? spec.head1x1OutChannels : spec.bottleneck) {
    rechannel_ = PointwiseConv(spec.inputSize, spec.channels, 1, false, weights);
    const int convOutMax = 2 * spec.bottleneck;
    for (const WaveNetLayerSpec& layerSpec : spec.layers) {
        Layer layer;
        layer.spec = layerSpec;
        // Gated and blended layers need two halves of bottleneck rows each: the activated half and
        // the gate.
        const int convOut = spec.bottleneck * (layerSpec.gating == GatingMode::none ? 1 : 2);
        layer.conv = DilatedConv(spec.channels, convOut, layerSpec.kernelSize, layerSpec.dilation, spec.groupsInput,
                                 true, weights);
        layer.mixin = PointwiseConv(spec.conditionSize, convOut, spec.groupsInputMixin, false, weights);
        if (spec.layer1x1Active)
            layer.layer1x1 = PointwiseConv(spec.bottleneck, spec.channels, spec.layer1x1Groups, true, weights);
        if (spec.head1x1Active)
            layer.head1x1 = PointwiseConv(spec.bottleneck, spec.head1x1OutChannels, spec.head1x1Groups, true, weights);
        // Each site's FiLM modulates a set of rows of this width, in the order of the site
        // constants.
        const int widths[filmSiteCount] = {spec.channels, convOut,         spec.conditionSize, convOut,
                                           convOut,       spec.bottleneck, spec.channels,      headInputs_};
        for (int site = 0; site < filmSiteCount; ++site) {
            const FilmSpec& film = spec.films[site];
            if (film.active)
                layer.films[site] = Film(spec.conditionSize, widths[site], film.shift, film.groups, maxFrames, weights);
        }
        layer.convInput = HistoryBuffer(spec.channels, layer.conv.history(), maxFrames);
        layers_.push_back(std::move(layer));
    }
    head_ = DilatedConv(headInputs_, spec.headOutChannels, spec.headKernelSize, 1, 1, spec.headBias, weights);
    // headKernelSize - 1 past frames serve the head's convolution.
    headHistory_ = HistoryBuffer(headInputs_, spec.headKernelSize - 1, maxFrames);
    residual_.assign(rows(spec.channels, maxFrames), 0.0f);
    headOut_.assign(rows(spec.headOutChannels, maxFrames), 0.0f);
    conv_.assign(rows(convOutMax, maxFrames), 0.0f);
    mix_.assign(rows(convOutMax, maxFrames), 0.0f);
    conditionCopy_.assign(rows(spec.conditionSize, maxFrames), 0.0f);
    activated_.assign(rows(spec.bottleneck, maxFrames), 0.0f);
    headTerm_.assign(rows(headInputs_, maxFrames), 0.0f);
}

void WaveNetNetwork::LayerArray::clear() noexcept {
    for (Layer& layer : layers_) layer.convInput.clear();
    headHistory_.clear();
}

float* WaveNetNetwork::LayerArray::layerInput(std::size_t index) noexcept {
    // Without a FiLM before its convolution, a layer's input is exactly what the convolution
    // reads, so the previous stage writes straight into that history. Otherwise, and after the
    // last layer, the rows go to residual_, and input and output may then be the same rows.
    if (index < layers_.size() && !layers_[index].films[convPre].active()) return layers_[index].convInput.current();
    return residual_.data();
}

int WaveNetNetwork::LayerArray::layerInputStride(std::size_t index) const noexcept {
    if (index < layers_.size() && !layers_[index].films[convPre].active()) return layers_[index].convInput.stride();
    return maxFrames_;
}

void WaveNetNetwork::LayerArray::process(const float* input, const float* condition, const float* headIn,
                                         int frames) noexcept {
    const int S = maxFrames_;
    // All histories are prepared before any stage runs, because each stage writes into the next
    // layer's history before that layer is reached.
    for (Layer& layer : layers_) layer.convInput.prepare(frames);
    headHistory_.prepare(frames);
    // The head's sum is gathered in place in its history.
    float* headSum = headHistory_.current();
    const int headStride = headHistory_.stride();
    // Starts the head's sum from the previous array's head rows, or from zeros for the first
    // array.
    for (int c = 0; c < headInputs_; ++c) {
        float* row = headSum + static_cast<std::ptrdiff_t>(c) * headStride;
        if (headIn) std::memcpy(row, headIn + static_cast<std::ptrdiff_t>(c) * S, sizeof(float) * frames);
        else std::fill(row, row + frames, 0.0f);
    }
    // The rechannel's output lands where layer 0 reads its input.
    rechannel_.apply(input, S, layerInput(0), layerInputStride(0), frames, false);
    for (std::size_t i = 0; i < layers_.size(); ++i)
        processLayer(layers_[i], layerInput(i), layerInputStride(i), layerInput(i + 1), layerInputStride(i + 1),
                     condition, frames);
    // After every layer has added its term, the head convolution reads the summed rows together
    // with their past and writes headOut_.
    head_.apply(headSum, headStride, headOut_.data(), S, frames);
    headHistory_.advance(frames);
}

void WaveNetNetwork::LayerArray::processLayer(Layer& layer, const float* in, int inStride, float* out, int outStride,
                                              const float* condition, int frames) noexcept {
    const int S = maxFrames_;
    const int B = spec_.bottleneck;
    const int C = spec_.channels;

    // The convolution reads its input's past, so a modulated input goes into its history (an
    // unmodulated one is already there).
    float* convIn = layer.convInput.current();
    const int H = layer.convInput.stride();
    // The FiLM modulates a copy in the history, leaving `in` unchanged for the residual sum.
    if (layer.films[convPre].active()) {
        for (int c = 0; c < C; ++c)
            std::memcpy(convIn + static_cast<std::ptrdiff_t>(c) * H, in + static_cast<std::ptrdiff_t>(c) * inStride,
                        sizeof(float) * frames);
        layer.films[convPre].apply(convIn, H, condition, S, frames);
    }
    // Ungated layers activate their sums in place, so the sums are made where the activation goes.
    float* z = layer.spec.gating == GatingMode::none ? activated_.data() : conv_.data();
    // Fusing the conv with the condition mix requires that no FiLM act between them: none after
    // the convolution, and none before or after the mixin.
    const bool mixFused = layer.conv.canMix(layer.mixin) && !layer.films[convPost].active() &&
                          !layer.films[inputMixinPre].active() && !layer.films[inputMixinPost].active();
    // An ungated layer's common activations are taken in the same pass when nothing acts between
    // the sums and the activation.
    SumActivation fused = SumActivation::none;
    float slope = 0.0f;
    if (mixFused && layer.spec.gating == GatingMode::none && !layer.films[activationPre].active())
        fused = sumActivation(layer.spec.activation, slope);
    // When the head takes the activated rows as they are, the convolution adds them into its sum too.
    const bool headFused = fused != SumActivation::none && !spec_.head1x1Active &&
                           !layer.films[activationPost].active() && !layer.films[head1x1Post].active();
    float* headSum = headHistory_.current();
    const int headStride = headHistory_.stride();
    if (mixFused) {
        // One pass makes the conv-plus-mix sums and applies the fused activation when one was
        // found. When headFused is set, it also adds the activated rows into the head sum.
        layer.conv.applyMixed(convIn, H, layer.mixin, condition, S, z, S, frames, fused, slope,
                              headFused ? headSum : nullptr, headStride);
        layer.convInput.advance(frames);
    } else {
        layer.conv.apply(convIn, H, z, S, frames);
        layer.convInput.advance(frames);
        mixCondition(layer, condition, z, frames);
    }
    if (layer.films[activationPre].active()) layer.films[activationPre].apply(z, S, condition, S, frames);

    for (int c = 0; c < B; ++c) {
        float* a = z + static_cast<std::ptrdiff_t>(c) * S;
        float* activated = activated_.data() + static_cast<std::ptrdiff_t>(c) * S;
        switch (layer.spec.gating) {
            case GatingMode::none:
                // Ungated sums already sit in activated_ (z points there), so the activation runs
                // in place unless the fused pass already applied it.
                if (fused == SumActivation::none) activate(level_, layer.spec.activation, c, activated, frames);
                break;
            case GatingMode::gated: {
                float* b = z + static_cast<std::ptrdiff_t>(B + c) * S;
                std::memcpy(activated, a, sizeof(float) * frames);
                // Gated: activated = primary(a) × secondary(b), where b is the second half of the
                // sums.
                activate(level_, layer.spec.activation, c, activated, frames);
                activate(level_, layer.spec.secondary, c, b, frames);
                for (int t = 0; t < frames; ++t) activated[t] *= b[t];
                break;
            }
            case GatingMode::blended: {
                float* b = z + static_cast<std::ptrdiff_t>(B + c) * S;
                std::memcpy(activated, a, sizeof(float) * frames);
                activate(level_, layer.spec.activation, c, activated, frames);
                activate(level_, layer.spec.secondary, c, b, frames);
                // Blended mixes the activated and raw first half by the secondary gate. Example:
                // primary(a) 0.5, a 2 and b 0.25 give 0.125 + 1.5 = 1.625.
                for (int t = 0; t < frames; ++t) activated[t] = b[t] * activated[t] + (1.0f - b[t]) * a[t];
                break;
            }
        }
    }
    if (layer.films[activationPost].active())
        layer.films[activationPost].apply(activated_.data(), S, condition, S, frames);

    // The FiLM after the layer 1x1 has its weights in the file but does not act: the 1x1's output
    // goes to the residual sum as it is.
    if (spec_.layer1x1Active) {
        // The 1x1 maps bottleneck rows to channels, adds `in`, and writes the new residual rows to
        // `out`.
        layer.layer1x1.applyAdding(activated_.data(), S, in, inStride, out, outStride, frames);
    } else {
        const float* add = activated_.data();
        for (int c = 0; c < C; ++c) {
            const float* x = in + static_cast<std::ptrdiff_t>(c) * inStride;
            const float* a = add + static_cast<std::ptrdiff_t>(c) * S;
            float* y = out + static_cast<std::ptrdiff_t>(c) * outStride;
            // The add is elementwise, so `out` may be the same rows as `in`.
            for (int t = 0; t < frames; ++t) y[t] = x[t] + a[t];
        }
    }

    // The head term was already added during the fused convolution.
    if (headFused) return;
    const float* term = activated_.data();
    if (spec_.head1x1Active) {
        layer.head1x1.apply(activated_.data(), S, headTerm_.data(), S, frames, false);
        term = headTerm_.data();
    } else if (layer.films[head1x1Post].active()) {
        // The FiLM works in place, so it gets a copy in headTerm_ rather than activated_ itself.
        std::memcpy(headTerm_.data(), activated_.data(), sizeof(float) * rows(headInputs_, S));
        term = headTerm_.data();
    }
    if (layer.films[head1x1Post].active()) layer.films[head1x1Post].apply(headTerm_.data(), S, condition, S, frames);
    // Every layer adds its term, so after the last layer the head history holds headIn plus the
    // sum over all layers.
    for (int c = 0; c < headInputs_; ++c) {
        float* h = headSum + static_cast<std::ptrdiff_t>(c) * headStride;
        const float* add = term + static_cast<std::ptrdiff_t>(c) * S;
        for (int t = 0; t < frames; ++t) h[t] += add[t];
    }
}

void WaveNetNetwork::LayerArray::mixCondition(Layer& layer, const float* condition, float* z, int frames) noexcept {
    const int S = maxFrames_;
    const int convOut = layer.conv.outputs();
    // Order: first the FiLM on the conv sums, then the mix of the condition added into z. When a
    // pre-mixin FiLM is active, a modulated copy of the condition is mixed instead, because the
    // condition itself is read by every other layer and FiLM.
    if (layer.films[convPost].active()) layer.films[convPost].apply(z, S, condition, S, frames);
    const float* mixInput = condition;
    if (layer.films[inputMixinPre].active()) {
        for (int c = 0; c < spec_.conditionSize; ++c)
            std::memcpy(conditionCopy_.data() + static_cast<std::ptrdiff_t>(c) * S,
                        condition + static_cast<std::ptrdiff_t>(c) * S, sizeof(float) * frames);
        layer.films[inputMixinPre].apply(conditionCopy_.data(), S, condition, S, frames);
        mixInput = conditionCopy_.data();
    }
    if (layer.films[inputMixinPost].active()) {
        layer.mixin.apply(mixInput, S, mix_.data(), S, frames, false);
        // With a FiLM after the mixin, the mix is made in mix_, modulated there, and then added
        // row by row.
        layer.films[inputMixinPost].apply(mix_.data(), S, condition, S, frames);
        for (int c = 0; c < convOut; ++c) {
            float* row = z + static_cast<std::ptrdiff_t>(c) * S;
            const float* m = mix_.data() + static_cast<std::ptrdiff_t>(c) * S;
            for (int t = 0; t < frames; ++t) row[t] += m[t];
        }
    } else {
        // Otherwise the mix goes straight into z, which already holds the conv sums.
        layer.mixin.apply(mixInput, S, z, S, frames, true);
    }
}

WaveNetNetwork::WaveNetNetwork(const ModelSpec& model, int maxFrames)
    : maxFrames_(maxFrames), level_(captureSimdLevel()) {
    // A condition network, when present, is built first, from its own model's weights and with the
    // same block size.
    if (model.conditionModel) conditionNetwork_ = std::make_unique<WaveNetNetwork>(*model.conditionModel, maxFrames);
    WeightCursor weights(model.weights);
    for (const LayerArraySpec& array : model.arrays)
        arrays_.push_back(std::make_unique<LayerArray>(array, maxFrames, weights));
    // The channel count out of the last array's head, replaced by the post head's output count
    // when there is one.
    outputChannels_ = lastHeadChannels_ = model.arrays.back().headOutChannels;
    if (model.postHead.present) {
        const PostHeadSpec& h = model.postHead;
        int inputs = h.inChannels;
        for (int i = 0; i < h.layerCount; ++i) {
            // Inner layers are channels wide and the last one is outChannels wide: with three
            // layers, in→channels→channels→out.
            const int outputs = i + 1 == h.layerCount ? h.outChannels : h.channels;
            postHead_.emplace_back(inputs, outputs, 1, true, weights);
            inputs = outputs;
        }
        postHeadActivation_ = h.activation;
        postHeadWidth_ = h.channels;
        outputChannels_ = h.outChannels;
        const int widest = std::max({h.inChannels, h.channels, h.outChannels});
        for (auto& scratch : postScratch_) scratch.assign(rows(widest, maxFrames), 0.0f);
    }
    // The head scale is the cursor's next number after every other weight.
    headScale_ = weights.next();
}

WaveNetNetwork::~WaveNetNetwork() = default;

void WaveNetNetwork::clear() noexcept {
    if (conditionNetwork_) conditionNetwork_->clear();
    for (auto& array : arrays_) array->clear();
}

const float* WaveNetNetwork::process(const float* input, int frames) noexcept {
    const int S = maxFrames_;
    // The condition is the condition network's output, or the raw input when there is no condition
    // network.
    const float* condition = conditionNetwork_ ? conditionNetwork_->process(input, frames) : input;
    const float* layerInput = input;
    const float* headIn = nullptr;
    for (auto& array : arrays_) {
        // Each array reads the previous array's residual rows and adds onto its head rows.
        array->process(layerInput, condition, headIn, frames);
        layerInput = array->residual();
        headIn = array->head();
    }
    // The last head's rows are scaled in place (nothing reads them again before the next block).
    float* out = const_cast<float*>(headIn);
    for (int c = 0; c < lastHeadChannels_; ++c)
        for (int t = 0; t < frames; ++t) out[static_cast<std::ptrdiff_t>(c) * S + t] *= headScale_;
    for (PointwiseConv& layer : postHead_) {
        // Ping-pong: the first layer reads the last head's rows and writes postScratch_[0], and
        // later layers alternate between the two buffers.
        float* next = out == postScratch_[0].data() ? postScratch_[1].data() : postScratch_[0].data();
        const int inputs = &layer == &postHead_.front() ? lastHeadChannels_ : postHeadWidth_;
        // The activation runs in place on each layer's input rows, before that layer's 1x1.
        for (int c = 0; c < inputs; ++c)
            activate(level_, postHeadActivation_, c, out + static_cast<std::ptrdiff_t>(c) * S, frames);
        layer.apply(out, S, next, S, frames, false);
        out = next;
    }
    return out;
}

// network_ is sized for engineChunkFrames, so process() feeds it at most that many frames per
// call.
WaveNetEngine::WaveNetEngine(const ModelSpec& model)
    : network_(model, engineChunkFrames), settleFrames_(historyFrames(model) + 1) {
    reset();
}

void WaveNetEngine::reset() noexcept {
    network_.clear();
    float zeros[engineChunkFrames] = {};
    // Clears the histories and then feeds historyFrames + 1 silent frames, so reset() leaves the
    // network in the state silence leads to rather than with zeroed histories.
    for (long left = settleFrames_; left > 0; left -= engineChunkFrames)
        network_.process(zeros, static_cast<int>(std::min<long>(left, engineChunkFrames)));
}

void WaveNetEngine::process(const float* input, float* output, int frames) noexcept {
    while (frames > 0) {
        const int n = std::min(frames, engineChunkFrames);
        const float* out = network_.process(input, n);
        // Only the first output row is copied out.
        std::memmove(output, out, sizeof(float) * static_cast<std::size_t>(n));
        input += n;
        output += n;
        frames -= n;
    }
}

}  // namespace capture
