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

}  // namespace

/// One layer array: input rechannel, layers, head. Owns its scratch rows.
class WaveNetNetwork::LayerArray {
public:
    LayerArray(const LayerArraySpec& spec, int maxFrames, WeightCursor& weights);
    /// `input` (inputSize rows), `condition` (conditionSize rows), `headIn` (head input rows, or null
    /// for zeros), all with stride maxFrames. Leaves the residual rows in residual() and the head's in head().
    void process(const float* input, const float* condition, const float* headIn, int frames) noexcept;
    const float* residual() const noexcept { return residual_.data(); }
    const float* head() const noexcept { return headOut_.data(); }
    void clear() noexcept;

private:
    struct Layer {
        WaveNetLayerSpec spec;
        DilatedConv conv;
        PointwiseConv mixin, layer1x1, head1x1;
        Film films[filmSiteCount];
        HistoryBuffer convInput;
    };
    void processLayer(Layer& layer, const float* condition, int frames) noexcept;

    LayerArraySpec spec_;
    SimdLevel level_ = captureSimdLevel();
    int maxFrames_;
    int headInputs_;
    PointwiseConv rechannel_;
    std::vector<Layer> layers_;
    DilatedConv head_;
    HistoryBuffer headHistory_;
    std::vector<float> residual_, headSum_, headOut_, conv_, mix_, conditionCopy_, activated_, layerOut_, headTerm_;
};

WaveNetNetwork::LayerArray::LayerArray(const LayerArraySpec& spec, int maxFrames, WeightCursor& weights)
    : spec_(spec), maxFrames_(maxFrames), headInputs_(spec.head1x1Active ? spec.head1x1OutChannels : spec.bottleneck) {
    rechannel_ = PointwiseConv(spec.inputSize, spec.channels, 1, false, weights);
    const int convOutMax = 2 * spec.bottleneck;
    for (const WaveNetLayerSpec& layerSpec : spec.layers) {
        Layer layer;
        layer.spec = layerSpec;
        const int convOut = spec.bottleneck * (layerSpec.gating == GatingMode::none ? 1 : 2);
        layer.conv = DilatedConv(spec.channels, convOut, layerSpec.kernelSize, layerSpec.dilation, spec.groupsInput,
                                 true, weights);
        layer.mixin = PointwiseConv(spec.conditionSize, convOut, spec.groupsInputMixin, false, weights);
        if (spec.layer1x1Active)
            layer.layer1x1 = PointwiseConv(spec.bottleneck, spec.channels, spec.layer1x1Groups, true, weights);
        if (spec.head1x1Active)
            layer.head1x1 = PointwiseConv(spec.bottleneck, spec.head1x1OutChannels, spec.head1x1Groups, true, weights);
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
    headHistory_ = HistoryBuffer(headInputs_, spec.headKernelSize - 1, maxFrames);
    residual_.assign(rows(spec.channels, maxFrames), 0.0f);
    headSum_.assign(rows(headInputs_, maxFrames), 0.0f);
    headOut_.assign(rows(spec.headOutChannels, maxFrames), 0.0f);
    conv_.assign(rows(convOutMax, maxFrames), 0.0f);
    mix_.assign(rows(convOutMax, maxFrames), 0.0f);
    conditionCopy_.assign(rows(spec.conditionSize, maxFrames), 0.0f);
    activated_.assign(rows(spec.bottleneck, maxFrames), 0.0f);
    layerOut_.assign(rows(spec.channels, maxFrames), 0.0f);
    headTerm_.assign(rows(headInputs_, maxFrames), 0.0f);
}

void WaveNetNetwork::LayerArray::clear() noexcept {
    for (Layer& layer : layers_) layer.convInput.clear();
    headHistory_.clear();
}

void WaveNetNetwork::LayerArray::process(const float* input, const float* condition, const float* headIn,
                                         int frames) noexcept {
    const int S = maxFrames_;
    rechannel_.apply(input, S, residual_.data(), S, frames, false);
    for (int c = 0; c < headInputs_; ++c) {
        float* row = headSum_.data() + static_cast<std::ptrdiff_t>(c) * S;
        if (headIn) std::memcpy(row, headIn + static_cast<std::ptrdiff_t>(c) * S, sizeof(float) * frames);
        else std::fill(row, row + frames, 0.0f);
    }
    for (Layer& layer : layers_) processLayer(layer, condition, frames);

    headHistory_.prepare(frames);
    float* past = headHistory_.current();
    for (int c = 0; c < headInputs_; ++c)
        std::memcpy(past + static_cast<std::ptrdiff_t>(c) * headHistory_.stride(),
                    headSum_.data() + static_cast<std::ptrdiff_t>(c) * S, sizeof(float) * frames);
    head_.apply(past, headHistory_.stride(), headOut_.data(), S, frames);
    headHistory_.advance(frames);
}

void WaveNetNetwork::LayerArray::processLayer(Layer& layer, const float* condition, int frames) noexcept {
    const int S = maxFrames_;
    const int B = spec_.bottleneck;
    const int convOut = B * (layer.spec.gating == GatingMode::none ? 1 : 2);
    const int C = spec_.channels;

    // The convolution reads its input's past, so the (possibly modulated) input goes into its history.
    layer.convInput.prepare(frames);
    float* convIn = layer.convInput.current();
    const int H = layer.convInput.stride();
    for (int c = 0; c < C; ++c)
        std::memcpy(convIn + static_cast<std::ptrdiff_t>(c) * H, residual_.data() + static_cast<std::ptrdiff_t>(c) * S,
                    sizeof(float) * frames);
    if (layer.films[convPre].active()) layer.films[convPre].apply(convIn, H, condition, S, frames);
    layer.conv.apply(convIn, H, conv_.data(), S, frames);
    layer.convInput.advance(frames);
    if (layer.films[convPost].active()) layer.films[convPost].apply(conv_.data(), S, condition, S, frames);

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
        layer.films[inputMixinPost].apply(mix_.data(), S, condition, S, frames);
        for (int c = 0; c < convOut; ++c) {
            float* z = conv_.data() + static_cast<std::ptrdiff_t>(c) * S;
            const float* m = mix_.data() + static_cast<std::ptrdiff_t>(c) * S;
            for (int t = 0; t < frames; ++t) z[t] += m[t];
        }
    } else {
        layer.mixin.apply(mixInput, S, conv_.data(), S, frames, true);
    }
    if (layer.films[activationPre].active()) layer.films[activationPre].apply(conv_.data(), S, condition, S, frames);

    for (int c = 0; c < B; ++c) {
        float* a = conv_.data() + static_cast<std::ptrdiff_t>(c) * S;
        float* out = activated_.data() + static_cast<std::ptrdiff_t>(c) * S;
        switch (layer.spec.gating) {
            case GatingMode::none:
                std::memcpy(out, a, sizeof(float) * frames);
                activate(level_, layer.spec.activation, c, out, frames);
                break;
            case GatingMode::gated: {
                float* b = conv_.data() + static_cast<std::ptrdiff_t>(B + c) * S;
                std::memcpy(out, a, sizeof(float) * frames);
                activate(level_, layer.spec.activation, c, out, frames);
                activate(level_, layer.spec.secondary, c, b, frames);
                for (int t = 0; t < frames; ++t) out[t] *= b[t];
                break;
            }
            case GatingMode::blended: {
                float* b = conv_.data() + static_cast<std::ptrdiff_t>(B + c) * S;
                std::memcpy(out, a, sizeof(float) * frames);
                activate(level_, layer.spec.activation, c, out, frames);
                activate(level_, layer.spec.secondary, c, b, frames);
                for (int t = 0; t < frames; ++t) out[t] = b[t] * out[t] + (1.0f - b[t]) * a[t];
                break;
            }
        }
    }
    if (layer.films[activationPost].active())
        layer.films[activationPost].apply(activated_.data(), S, condition, S, frames);

    if (spec_.layer1x1Active && !layer.films[layer1x1Post].active()) {
        layer.layer1x1.apply(activated_.data(), S, residual_.data(), S, frames, true);
    } else {
        const float* add = activated_.data();
        if (spec_.layer1x1Active) {
            layer.layer1x1.apply(activated_.data(), S, layerOut_.data(), S, frames, false);
            layer.films[layer1x1Post].apply(layerOut_.data(), S, condition, S, frames);
            add = layerOut_.data();
        }
        for (int c = 0; c < C; ++c) {
            float* r = residual_.data() + static_cast<std::ptrdiff_t>(c) * S;
            const float* a = add + static_cast<std::ptrdiff_t>(c) * S;
            for (int t = 0; t < frames; ++t) r[t] += a[t];
        }
    }

    const float* term = activated_.data();
    if (spec_.head1x1Active) {
        layer.head1x1.apply(activated_.data(), S, headTerm_.data(), S, frames, false);
        term = headTerm_.data();
    } else if (layer.films[head1x1Post].active()) {
        std::memcpy(headTerm_.data(), activated_.data(), sizeof(float) * rows(headInputs_, S));
        term = headTerm_.data();
    }
    if (layer.films[head1x1Post].active()) layer.films[head1x1Post].apply(headTerm_.data(), S, condition, S, frames);
    for (int c = 0; c < headInputs_; ++c) {
        float* h = headSum_.data() + static_cast<std::ptrdiff_t>(c) * S;
        const float* add = term + static_cast<std::ptrdiff_t>(c) * S;
        for (int t = 0; t < frames; ++t) h[t] += add[t];
    }
}

WaveNetNetwork::WaveNetNetwork(const ModelSpec& model, int maxFrames)
    : maxFrames_(maxFrames), level_(captureSimdLevel()) {
    if (model.conditionModel) conditionNetwork_ = std::make_unique<WaveNetNetwork>(*model.conditionModel, maxFrames);
    WeightCursor weights(model.weights);
    for (const LayerArraySpec& array : model.arrays)
        arrays_.push_back(std::make_unique<LayerArray>(array, maxFrames, weights));
    outputChannels_ = lastHeadChannels_ = model.arrays.back().headOutChannels;
    if (model.postHead.present) {
        const PostHeadSpec& h = model.postHead;
        int inputs = h.inChannels;
        for (int i = 0; i < h.layerCount; ++i) {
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
    headScale_ = weights.next();
}

WaveNetNetwork::~WaveNetNetwork() = default;

void WaveNetNetwork::clear() noexcept {
    if (conditionNetwork_) conditionNetwork_->clear();
    for (auto& array : arrays_) array->clear();
}

const float* WaveNetNetwork::process(const float* input, int frames) noexcept {
    const int S = maxFrames_;
    const float* condition = conditionNetwork_ ? conditionNetwork_->process(input, frames) : input;
    const float* layerInput = input;
    const float* headIn = nullptr;
    for (auto& array : arrays_) {
        array->process(layerInput, condition, headIn, frames);
        layerInput = array->residual();
        headIn = array->head();
    }
    // The last head's rows are scaled in place (nothing reads them again before the next block).
    float* out = const_cast<float*>(headIn);
    for (int c = 0; c < lastHeadChannels_; ++c)
        for (int t = 0; t < frames; ++t) out[static_cast<std::ptrdiff_t>(c) * S + t] *= headScale_;
    for (PointwiseConv& layer : postHead_) {
        float* next = out == postScratch_[0].data() ? postScratch_[1].data() : postScratch_[0].data();
        const int inputs = &layer == &postHead_.front() ? lastHeadChannels_ : postHeadWidth_;
        for (int c = 0; c < inputs; ++c)
            activate(level_, postHeadActivation_, c, out + static_cast<std::ptrdiff_t>(c) * S, frames);
        layer.apply(out, S, next, S, frames, false);
        out = next;
    }
    return out;
}

WaveNetEngine::WaveNetEngine(const ModelSpec& model)
    : network_(model, engineChunkFrames), settleFrames_(historyFrames(model) + 1) {
    reset();
}

void WaveNetEngine::reset() noexcept {
    network_.clear();
    float zeros[engineChunkFrames] = {};
    for (long left = settleFrames_; left > 0; left -= engineChunkFrames)
        network_.process(zeros, static_cast<int>(std::min<long>(left, engineChunkFrames)));
}

void WaveNetEngine::process(const float* input, float* output, int frames) noexcept {
    while (frames > 0) {
        const int n = std::min(frames, engineChunkFrames);
        const float* out = network_.process(input, n);
        std::memmove(output, out, sizeof(float) * static_cast<std::size_t>(n));
        input += n;
        output += n;
        frames -= n;
    }
}

}  // namespace capture
