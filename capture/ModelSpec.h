// A capture model as read from its file: architecture, configuration, weights and description.
// Plain data; the reader (ModelReader) fills and checks it, the engines (CaptureEngine) run it.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace capture {

/// The network families a capture file can hold; `container` picks one of its submodels by size.
enum class Architecture { waveNet, lstm, convNet, linear, container };

/// Pointwise nonlinearities a layer may name.
enum class ActivationKind {
    identity,
    tanh,
    hardTanh,
    relu,
    leakyRelu,
    parametricRelu,
    sigmoid,
    silu,
    hardSwish,
    leakyHardTanh,
    softsign
};

/// One activation with its parameters (slopes and bounds only where its kind uses them).
struct ActivationSpec {
    ActivationKind kind = ActivationKind::identity;
    float negativeSlope = 0.01f;               ///< leaky ReLU; parametric ReLU with one slope for all
    std::vector<float> channelSlopes;          ///< parametric ReLU, one slope per channel (may be empty)
    float minValue = -1.0f, maxValue = 1.0f;   ///< leaky hard tanh: the linear span
    float minSlope = 0.01f, maxSlope = 0.01f;  ///< leaky hard tanh: slopes outside the span
};

/// How a WaveNet layer combines the two halves of its convolution output.
enum class GatingMode {
    none,     ///< no halves: activation(z)
    gated,    ///< activation(a) * secondary(b)
    blended,  ///< s * activation(a) + (1 - s) * a, with s = secondary(b)
};

/// A feature-wise affine map of a signal driven by the conditioning signal (scale, optionally shift).
struct FilmSpec {
    bool active = false;
    bool shift = true;
    int groups = 1;
};

/// Where in a WaveNet layer a FiLM may act; the order is also the order of their weights.
enum FilmSite {
    convPre,
    convPost,
    inputMixinPre,
    inputMixinPost,
    activationPre,
    activationPost,
    layer1x1Post,
    head1x1Post,
    filmSiteCount
};

/// One layer of a WaveNet layer array.
struct WaveNetLayerSpec {
    int kernelSize = 3;
    int dilation = 1;
    ActivationSpec activation;
    GatingMode gating = GatingMode::none;
    ActivationSpec secondary;  ///< for gated and blended layers (sigmoid unless the file names another)
};

/// A stack of dilated layers with its input rechannel and its head.
struct LayerArraySpec {
    int inputSize = 1;
    int conditionSize = 1;
    int channels = 1;
    int bottleneck = 1;  ///< width of the activation; equals `channels` in files without a bottleneck
    std::vector<WaveNetLayerSpec> layers;
    int groupsInput = 1;
    int groupsInputMixin = 1;
    bool layer1x1Active = true;
    int layer1x1Groups = 1;
    bool head1x1Active = false;
    int head1x1OutChannels = 1;
    int head1x1Groups = 1;
    int headOutChannels = 1;
    int headKernelSize = 1;
    bool headBias = false;
    FilmSpec films[filmSiteCount];
};

/// The optional stack after the last array: `layerCount` times (activation, 1x1 convolution).
struct PostHeadSpec {
    bool present = false;
    int inChannels = 1;
    int channels = 1;
    int outChannels = 1;
    int layerCount = 1;
    ActivationSpec activation;
};

/// The description fields a capture file may carry (empty or NaN where absent).
struct ModelMetadata {
    std::string name, modeledBy, gearMake, gearModel, gearType, toneType;
    double loudnessDb = 0.0 / 0.0;
    double inputLevelDbu = 0.0 / 0.0;
    double outputLevelDbu = 0.0 / 0.0;
};

struct ModelSpec;

/// A container's entry: the submodel plays while the size control is at most `maxValue`.
struct SubmodelSpec {
    double maxValue = 1.0;
    std::shared_ptr<const ModelSpec> model;
};

/// A whole model: what the file's architecture needs is filled, the rest stays default.
struct ModelSpec {
    Architecture architecture = Architecture::linear;
    std::string version;
    double sampleRate = 48000.0;  ///< the rate the model was trained at
    ModelMetadata metadata;
    std::vector<float> weights;

    // WaveNet
    std::vector<LayerArraySpec> arrays;
    PostHeadSpec postHead;
    float headScale = 1.0f;  ///< the file's value (its last weight is the one the engine uses)
    std::shared_ptr<const ModelSpec> conditionModel;

    // LSTM
    int lstmInputSize = 1;
    int lstmHiddenSize = 1;
    int lstmLayers = 1;

    // ConvNet
    int convChannels = 1;
    std::vector<int> convDilations;
    bool convBatchNorm = false;
    ActivationSpec convActivation;

    // Linear
    int receptiveField = 1;
    bool linearBias = false;

    // Container
    std::vector<SubmodelSpec> submodels;
};

/// Samples of history a model needs (its receptive field less one); 0 for recurrent models.
long historyFrames(const ModelSpec& model);

}  // namespace capture
