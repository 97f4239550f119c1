/*
 * Parses a capture's JSON into a ModelSpec and refuses any file whose structure, sizes or weights
 * fall outside the bounds below. parseModel caps the size, prescans the nesting depth and parses
 * with nlohmann::json. It then hands the root to parseModelObject, which checks the version and
 * dispatches on the architecture to a per-architecture parser. That parser recurses for a
 * WaveNet's conditioning network and a container's submodels, and the weights list is then
 * compared with expectedWeightCount. A failed check throws a Refusal whose message becomes the
 * result's error, and parseModel catches it along with the library's own exceptions. historyFrames
 * and expectedWeightCount work from the parsed spec alone and must stay in step with the layouts
 * the parsers accept.
 */
#include "capture/ModelReader.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace capture {

namespace {

using Json = nlohmann::json;

// Bounds far beyond any real capture; they keep a hostile file from asking for huge buffers.
constexpr int maximumNesting = 64;
// Limits on a WaveNet's layer arrays, layers per array, channel widths, kernel size and dilation.
// Each is checked as the value is read.
constexpr int maximumArrays = 8;
constexpr int maximumLayers = 64;
constexpr int maximumChannels = 256;
constexpr int maximumKernel = 64;
constexpr int maximumDilation = 32768;
// The most samples of past a model may reach back, summed over its layers. Example: kernel 3 with
// dilations 1, 2, 4 reaches 2 + 4 + 8 = 14.
constexpr long maximumHistory = 1L << 16;
/// Bound on the samples of past all layers of an array keep together (channels times reach).
constexpr long maximumKeptSamples = 1L << 22;
constexpr int maximumLstmHidden = 512;
constexpr int maximumLstmLayers = 8;
// A container holds 1 to 16 submodels. Depth counts nesting with the root at 0, so at most three
// levels of models sit below the root.
constexpr int maximumSubmodels = 16;
constexpr int maximumModelDepth = 3;
// Bound on a Linear model's taps, its receptive field.
constexpr int maximumLinearTaps = 65536;

/// A refusal: its message is the reason the reader reports.
struct Refusal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Every refusal unwinds to parseModel, which turns it into the error text.
[[noreturn]] void refuse(const std::string& reason) { throw Refusal(reason); }

// A JSON null counts as missing. A parent that is not an object is refused, with the field's name
// in the message.
const Json& field(const Json& object, const char* name) {
    if (!object.is_object()) refuse(std::string("expected an object holding \"") + name + "\"");
    const auto it = object.find(name);
    if (it == object.end() || it->is_null()) refuse(std::string("missing field \"") + name + "\"");
    return *it;
}

// Unlike field, a parent that is not an object, or a null value, quietly gives no field.
const Json* optionalField(const Json& object, const char* name) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(name);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

long integerIn(const Json& value, const char* name, long low, long high) {
    if (!value.is_number()) refuse(std::string("field \"") + name + "\" is not a number");
    const double number = value.get<double>();
    // The negated test also refuses NaN. Comparing as doubles before the cast keeps huge values
    // from overflowing long. Example: 4.0 passes as 4, 3.5 is refused.
    if (!(number >= static_cast<double>(low) && number <= static_cast<double>(high)) || number != std::floor(number))
        refuse(std::string("field \"") + name + "\" is out of range (" + std::to_string(low) + " to " +
               std::to_string(high) + ")");
    return static_cast<long>(number);
}

int intField(const Json& object, const char* name, int low, int high) {
    return static_cast<int>(integerIn(field(object, name), name, low, high));
}

// An absent or null field takes the fallback, but a present one must still be an integer in range.
int intFieldOr(const Json& object, const char* name, int low, int high, int fallback) {
    const Json* value = optionalField(object, name);
    return value ? static_cast<int>(integerIn(*value, name, low, high)) : fallback;
}

bool boolFieldOr(const Json& object, const char* name, bool fallback) {
    const Json* value = optionalField(object, name);
    if (!value) return fallback;
    if (!value->is_boolean()) refuse(std::string("field \"") + name + "\" is not true or false");
    return value->get<bool>();
}

double numberOr(const Json& object, const char* name, double fallback) {
    const Json* value = optionalField(object, name);
    // A present value that is not a number is ignored and the fallback kept, unlike the integer
    // fields, which refuse it.
    return value && value->is_number() ? value->get<double>() : fallback;
}

float finiteFloat(const Json& value, const char* name) {
    if (!value.is_number()) refuse(std::string("field \"") + name + "\" is not a number");
    const double number = value.get<double>();
    // The float bound keeps the cast below from turning a large double into infinity: 1e39 is
    // refused, 3e38 is kept.
    if (!std::isfinite(number) || std::fabs(number) > std::numeric_limits<float>::max())
        refuse(std::string("field \"") + name + "\" is not a finite number");
    return static_cast<float>(number);
}

std::string stringOr(const Json& object, const char* name) {
    const Json* value = optionalField(object, name);
    // Any value that is not text reads as empty text.
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

ActivationSpec parseActivation(const Json& value) {
    ActivationSpec spec;
    std::string type;
    const Json* parameters = nullptr;
    // Either a bare name such as "Tanh", or an object with "type" and optional parameters. Only
    // the object form can carry parameters.
    if (value.is_string()) {
        type = value.get<std::string>();
    } else if (value.is_object()) {
        const Json& typeField = field(value, "type");
        if (!typeField.is_string()) refuse("an activation's \"type\" is not text");
        type = typeField.get<std::string>();
        parameters = &value;
    } else {
        refuse("an activation is neither a name nor an object");
    }
    struct Named {
        const char* name;
        ActivationKind kind;
    };
    // Several spellings share a kind: Fasttanh reads as tanh and Swish as SiLU.
    static const Named names[] = {
        {"Tanh", ActivationKind::tanh},
        {"Fasttanh", ActivationKind::tanh},
        {"Hardtanh", ActivationKind::hardTanh},
        {"ReLU", ActivationKind::relu},
        {"LeakyReLU", ActivationKind::leakyRelu},
        {"PReLU", ActivationKind::parametricRelu},
        {"Sigmoid", ActivationKind::sigmoid},
        {"SiLU", ActivationKind::silu},
        {"Swish", ActivationKind::silu},
        {"Hardswish", ActivationKind::hardSwish},
        {"LeakyHardtanh", ActivationKind::leakyHardTanh},
        {"Softsign", ActivationKind::softsign},
        {"Identity", ActivationKind::identity},
    };
    bool known = false;
    // The names are unique, so at most one entry matches.
    for (const Named& named : names) {
        if (type == named.name) {
            spec.kind = named.kind;
            known = true;
        }
    }
    // Error texts quote at most 40 characters of the file's text.
    if (!known) refuse("unknown activation \"" + type.substr(0, 40) + "\"");
    // Every parameter is read whatever the kind, so a Tanh may carry a negative_slope. Each
    // parameter must be a finite number.
    if (parameters) {
        if (const Json* slope = optionalField(*parameters, "negative_slope"))
            spec.negativeSlope = finiteFloat(*slope, "negative_slope");
        if (const Json* slopes = optionalField(*parameters, "negative_slopes")) {
            // At most 256 per-channel slopes. The caller checks their count against the layer's
            // width.
            if (!slopes->is_array() || slopes->size() > static_cast<std::size_t>(maximumChannels))
                refuse("field \"negative_slopes\" is not a list of at most 256 numbers");
            for (const Json& s : *slopes) spec.channelSlopes.push_back(finiteFloat(s, "negative_slopes"));
        }
        if (const Json* v = optionalField(*parameters, "min_val")) spec.minValue = finiteFloat(*v, "min_val");
        if (const Json* v = optionalField(*parameters, "max_val")) spec.maxValue = finiteFloat(*v, "max_val");
        if (const Json* v = optionalField(*parameters, "min_slope")) spec.minSlope = finiteFloat(*v, "min_slope");
        if (const Json* v = optionalField(*parameters, "max_slope")) spec.maxSlope = finiteFloat(*v, "max_slope");
    }
    return spec;
}

/// A per-layer setting given once for the whole array or as a list with one entry per layer.
const Json& perLayer(const Json& value, std::size_t layer, std::size_t layers, const char* name) {
    // A single value applies to every layer. A list must hold exactly one entry per layer: two
    // activations for three layers are refused.
    if (!value.is_array()) return value;
    if (value.size() != layers) refuse(std::string("field \"") + name + "\" does not have one entry per layer");
    return value[layer];
}

// A null entry or an empty text stands for no setting.
bool isAbsent(const Json& value) { return value.is_null() || (value.is_string() && value.get<std::string>().empty()); }

GatingMode parseGating(const Json& value) {
    if (!value.is_string()) refuse("field \"gating_mode\" is not text");
    const std::string mode = value.get<std::string>();
    if (mode == "none") return GatingMode::none;
    if (mode == "gated") return GatingMode::gated;
    if (mode == "blended") return GatingMode::blended;
    // refuse never returns, so no value is needed after it.
    refuse("unknown gating mode \"" + mode.substr(0, 40) + "\"");
}

void checkGroups(int groups, int inputs, int outputs, const char* what) {
    // Groups must divide both sides. Example: 4 groups with 16 inputs and 32 outputs pass; with 10
    // inputs they fail. Zero groups are refused before any division.
    if (groups < 1 || inputs % groups != 0 || outputs % groups != 0)
        refuse(std::string("the groups of ") + what + " do not divide its channels");
}

/// Channels a FiLM at `site` scales in a layer whose convolution gives `convOut` channels.
int filmWidth(const LayerArraySpec& array, int site, int convOut) {
    // convOut is the dilated convolution's output width, twice the bottleneck when gated or
    // blended. The default case is the head 1x1 site, which gets the head's input width.
    switch (site) {
        case convPre:
            return array.channels;
        case convPost:
            return convOut;
        case inputMixinPre:
            return array.conditionSize;
        case inputMixinPost:
            return convOut;
        case activationPre:
            return convOut;
        case activationPost:
            return array.bottleneck;
        case layer1x1Post:
            return array.channels;
        default:
            return array.head1x1Active ? array.head1x1OutChannels : array.bottleneck;
    }
}

int headInputs(const LayerArraySpec& array) {
    // The width the head reads: the head 1x1's output when that is active, else the bottleneck.
    return array.head1x1Active ? array.head1x1OutChannels : array.bottleneck;
}

LayerArraySpec parseLayerArray(const Json& object) {
    if (!object.is_object()) refuse("a layer array is not an object");
    LayerArraySpec array;
    array.inputSize = intField(object, "input_size", 1, maximumChannels);
    array.conditionSize = intField(object, "condition_size", 1, maximumChannels);
    array.channels = intField(object, "channels", 1, maximumChannels);
    // The bottleneck defaults to the channel count.
    array.bottleneck = intFieldOr(object, "bottleneck", 1, maximumChannels, array.channels);

    const Json& dilations = field(object, "dilations");
    if (!dilations.is_array() || dilations.empty() || dilations.size() > static_cast<std::size_t>(maximumLayers))
        refuse("field \"dilations\" is not a list of 1 to 64 layers");
    const std::size_t layerCount = dilations.size();
    array.layers.resize(layerCount);

    // kernel_sizes, with one entry per layer, takes precedence over a single kernel_size. At least
    // one of them must be present.
    const Json* kernelSizes = optionalField(object, "kernel_sizes");
    const Json* kernelSize = optionalField(object, "kernel_size");
    if (!kernelSizes && !kernelSize) refuse("missing field \"kernel_size\"");
    if (kernelSizes && (!kernelSizes->is_array() || kernelSizes->size() != layerCount))
        refuse("field \"kernel_sizes\" does not have one entry per layer");

    const Json& activation = field(object, "activation");
    const Json* gatingMode = optionalField(object, "gating_mode");
    // The older boolean "gated" is used only when gating_mode is absent.
    const bool oldGated = boolFieldOr(object, "gated", false);
    const Json* secondary = optionalField(object, "secondary_activation");

    long history = 0;
    for (std::size_t i = 0; i < layerCount; ++i) {
        WaveNetLayerSpec& layer = array.layers[i];
        layer.dilation = static_cast<int>(integerIn(dilations[i], "dilations", 1, maximumDilation));
        // Index i is always inside kernel_sizes, because its length was checked against the layer
        // count.
        layer.kernelSize =
            static_cast<int>(integerIn(kernelSizes ? (*kernelSizes)[i] : *kernelSize, "kernel_size", 1, maximumKernel));
        // Each layer reaches back (kernel - 1) * dilation samples: kernel 3 at dilation 8 adds 16.
        history += static_cast<long>(layer.kernelSize - 1) * layer.dilation;
        layer.activation = parseActivation(perLayer(activation, i, layerCount, "activation"));
        layer.gating = gatingMode ? parseGating(perLayer(*gatingMode, i, layerCount, "gating_mode"))
                                  : (oldGated ? GatingMode::gated : GatingMode::none);
        // The secondary activation is sigmoid unless the file names another.
        layer.secondary.kind = ActivationKind::sigmoid;
        if (secondary) {
            const Json& entry = perLayer(*secondary, i, layerCount, "secondary_activation");
            if (!isAbsent(entry)) layer.secondary = parseActivation(entry);
        }
        // Per-channel PReLU slopes must match the bottleneck, the width the activation sees. An
        // empty slope list is accepted.
        const int width = array.bottleneck;
        if (layer.activation.kind == ActivationKind::parametricRelu && !layer.activation.channelSlopes.empty() &&
            static_cast<int>(layer.activation.channelSlopes.size()) != width)
            refuse("a PReLU has not one slope per channel");
        if (layer.secondary.kind == ActivationKind::parametricRelu && !layer.secondary.channelSlopes.empty() &&
            static_cast<int>(layer.secondary.channelSlopes.size()) != width)
            refuse("a PReLU has not one slope per channel");
    }
    // The product bounds the past kept across all the array's channels, not just the reach.
    // Example: a reach of 20000 with 256 channels is 5,120,000, over 4,194,304, and is refused
    // even though the reach alone passes.
    if (history > maximumHistory || history * array.channels > maximumKeptSamples)
        refuse("the layers reach too far back in time");

    array.groupsInput = intFieldOr(object, "groups_input", 1, maximumChannels, 1);
    array.groupsInputMixin = intFieldOr(object, "groups_input_mixin", 1, maximumChannels, 1);
    if (const Json* layer1x1 = optionalField(object, "layer1x1")) {
        // A layer1x1 object is active unless it says otherwise. Without the object, the spec's own
        // default stands.
        array.layer1x1Active = boolFieldOr(*layer1x1, "active", true);
        array.layer1x1Groups = intFieldOr(*layer1x1, "groups", 1, maximumChannels, 1);
    }
    if (const Json* head1x1 = optionalField(object, "head1x1")) {
        // The head 1x1 is off unless set, and its width defaults to the bottleneck.
        array.head1x1Active = boolFieldOr(*head1x1, "active", false);
        array.head1x1OutChannels = intFieldOr(*head1x1, "out_channels", 1, maximumChannels, array.bottleneck);
        array.head1x1Groups = intFieldOr(*head1x1, "groups", 1, maximumChannels, 1);
    }
    // The head object and the head_size/head_bias fields are alternatives. With neither present,
    // head_size is required.
    if (const Json* head = optionalField(object, "head")) {
        array.headOutChannels = intField(*head, "out_channels", 1, maximumChannels);
        array.headKernelSize = intFieldOr(*head, "kernel_size", 1, maximumKernel, 1);
        array.headBias = boolFieldOr(*head, "bias", false);
    } else {
        array.headOutChannels = intField(object, "head_size", 1, maximumChannels);
        array.headBias = boolFieldOr(object, "head_bias", false);
    }
    static const char* const filmNames[filmSiteCount] = {
        "conv_pre_film",       "conv_post_film",       "input_mixin_pre_film", "input_mixin_post_film",
        "activation_pre_film", "activation_post_film", "layer1x1_post_film",   "head1x1_post_film"};
    // The name order must match the site numbering that filmWidth switches on.
    for (int site = 0; site < filmSiteCount; ++site) {
        if (const Json* film = optionalField(object, filmNames[site])) {
            array.films[site].active = boolFieldOr(*film, "active", false);
            // A FiLM adds a shift unless told not to, which doubles its output count.
            array.films[site].shift = boolFieldOr(*film, "shift", true);
            array.films[site].groups = intFieldOr(*film, "groups", 1, maximumChannels, 1);
        }
    }

    if (!array.layer1x1Active && array.bottleneck != array.channels)
        refuse("a layer without its 1x1 convolution needs a bottleneck equal to its channels");
    // Groups are checked per layer because gating, and so convOut, can differ from layer to layer.
    for (const WaveNetLayerSpec& layer : array.layers) {
        const int convOut = array.bottleneck * (layer.gating == GatingMode::none ? 1 : 2);
        checkGroups(array.groupsInput, array.channels, convOut, "the dilated convolution");
        checkGroups(array.groupsInputMixin, array.conditionSize, convOut, "the input mixer");
    }
    if (array.layer1x1Active) checkGroups(array.layer1x1Groups, array.bottleneck, array.channels, "the layer 1x1");
    if (array.head1x1Active)
        checkGroups(array.head1x1Groups, array.bottleneck, array.head1x1OutChannels, "the head 1x1");
    for (const WaveNetLayerSpec& layer : array.layers) {
        const int convOut = array.bottleneck * (layer.gating == GatingMode::none ? 1 : 2);
        for (int site = 0; site < filmSiteCount; ++site) {
            const FilmSpec& film = array.films[site];
            // A FiLM maps the condition to its outputs, doubled when it shifts, so its groups must
            // divide both.
            if (film.active)
                checkGroups(film.groups, array.conditionSize, (film.shift ? 2 : 1) * filmWidth(array, site, convOut),
                            "a FiLM");
        }
    }
    return array;
}

std::shared_ptr<const ModelSpec> parseModelObject(const Json& root, int depth, bool conditioning = false);

void parseWaveNet(const Json& config, ModelSpec& model, int depth) {
    // Each layer array is parsed on its own, then the links between arrays are checked.
    const Json& arrays = field(config, "layers");
    if (!arrays.is_array() || arrays.empty() || arrays.size() > static_cast<std::size_t>(maximumArrays))
        refuse("field \"layers\" is not a list of 1 to 8 layer arrays");
    for (const Json& array : arrays) model.arrays.push_back(parseLayerArray(array));
    for (std::size_t i = 1; i < model.arrays.size(); ++i) {
        // Array i takes the previous array's channels as its input, and its head input must equal
        // the previous head's output. Example: a head of 8 outputs needs the next array's head
        // input, the head 1x1 output or else the bottleneck, to be 8.
        if (model.arrays[i].inputSize != model.arrays[i - 1].channels)
            refuse("a layer array's input size differs from the channels before it");
        if (headInputs(model.arrays[i]) != model.arrays[i - 1].headOutChannels)
            refuse("a layer array's head size differs from the head before it");
    }
    // Every array's condition size must equal the first array's.
    for (const LayerArraySpec& array : model.arrays)
        if (array.conditionSize != model.arrays.front().conditionSize)
            refuse("the layer arrays disagree on the condition size");
    if (const Json* head = optionalField(config, "head")) {
        PostHeadSpec& post = model.postHead;
        post.present = true;
        // The post head reads the last array's head outputs. Its final layer gives out_channels,
        // which defaults to 1.
        post.inChannels = model.arrays.back().headOutChannels;
        post.channels = intField(*head, "channels", 1, maximumChannels);
        post.outChannels = intFieldOr(*head, "out_channels", 1, maximumChannels, 1);
        post.layerCount = intField(*head, "num_layers", 1, maximumLayers);
        post.activation = parseActivation(field(*head, "activation"));
    }
    // head_scale is required even without a head object.
    model.headScale = finiteFloat(field(config, "head_scale"), "head_scale");
    if (const Json* condition = optionalField(config, "condition_dsp")) {
        // The conditioning network is parsed one level deeper and flagged as conditioning, which
        // lets it give several outputs. Only a WaveNet is accepted there.
        model.conditionModel = parseModelObject(*condition, depth + 1, true);
        if (model.conditionModel->architecture != Architecture::waveNet)
            refuse("a conditioning network that is not a WaveNet");
    }
}

void parseLstm(const Json& config, ModelSpec& model) {
    // input_size must be exactly 1.
    model.lstmInputSize = intField(config, "input_size", 1, 1);
    model.lstmHiddenSize = intField(config, "hidden_size", 1, maximumLstmHidden);
    model.lstmLayers = intField(config, "num_layers", 1, maximumLstmLayers);
}

void parseConvNet(const Json& config, ModelSpec& model) {
    model.convChannels = intField(config, "channels", 1, maximumChannels);
    const Json& dilations = field(config, "dilations");
    if (!dilations.is_array() || dilations.empty() || dilations.size() > static_cast<std::size_t>(maximumLayers))
        refuse("field \"dilations\" is not a list of 1 to 64 layers");
    // Each layer adds its dilation to the reach, the same sum historyFrames uses.
    long history = 0;
    for (const Json& d : dilations) {
        model.convDilations.push_back(static_cast<int>(integerIn(d, "dilations", 1, maximumDilation)));
        history += model.convDilations.back();
    }
    if (history > maximumHistory) refuse("the layers reach too far back in time");
    model.convBatchNorm = boolFieldOr(config, "batchnorm", false);
    model.convActivation = parseActivation(field(config, "activation"));
}

void parseLinear(const Json& config, ModelSpec& model) {
    model.receptiveField = intField(config, "receptive_field", 1, maximumLinearTaps);
    model.linearBias = boolFieldOr(config, "bias", false);
}

void parseContainer(const Json& config, ModelSpec& model, int depth) {
    const Json& submodels = field(config, "submodels");
    if (!submodels.is_array() || submodels.empty() || submodels.size() > static_cast<std::size_t>(maximumSubmodels))
        refuse("field \"submodels\" is not a list of 1 to 16 models");
    // Starting at -1 means the first max_value must exceed -1 and each later one must exceed the
    // one before. Example: 0.25, 0.5, 1.0 pass; 0.5, 0.5 fails.
    double previous = -1.0;
    for (const Json& entry : submodels) {
        SubmodelSpec sub;
        sub.maxValue = finiteFloat(field(entry, "max_value"), "max_value");
        if (sub.maxValue <= previous) refuse("the submodels' \"max_value\" do not rise");
        previous = sub.maxValue;
        // Each submodel is a full model with its own version, weights and one-output check.
        sub.model = parseModelObject(field(entry, "model"), depth + 1);
        model.submodels.push_back(sub);
    }
}

void checkVersion(const Json& root) {
    const Json& version = field(root, "version");
    if (!version.is_string()) refuse("field \"version\" is not text");
    const std::string text = version.get<std::string>();
    int major = 0, minor = 0, patch = 0;
    // At least the major and minor numbers must parse; the patch is optional and never checked.
    // "0.5" and "0.5.1" both read as 0.5.
    if (std::sscanf(text.c_str(), "%d.%d.%d", &major, &minor, &patch) < 2 || major < 0 || minor < 0)
        refuse("field \"version\" is not a version number");
    // Any older version passes. A newer major, or a newer minor under the same major, is refused.
    if (major > newestMajorVersion || (major == newestMajorVersion && minor > newestMinorVersion))
        refuse("file version " + text.substr(0, 20) + " is newer than supported (" +
               std::to_string(newestMajorVersion) + "." + std::to_string(newestMinorVersion) + ")");
}

void readMetadata(const Json& root, ModelMetadata& metadata) {
    const Json* object = optionalField(root, "metadata");
    // Metadata is optional and ignored when not an object. Non-text names and non-numeric levels
    // inside it keep their defaults.
    if (!object || !object->is_object()) return;
    metadata.name = stringOr(*object, "name");
    metadata.modeledBy = stringOr(*object, "modeled_by");
    metadata.gearMake = stringOr(*object, "gear_make");
    metadata.gearModel = stringOr(*object, "gear_model");
    metadata.gearType = stringOr(*object, "gear_type");
    metadata.toneType = stringOr(*object, "tone_type");
    metadata.loudnessDb = numberOr(*object, "loudness", metadata.loudnessDb);
    metadata.inputLevelDbu = numberOr(*object, "input_level_dbu", metadata.inputLevelDbu);
    metadata.outputLevelDbu = numberOr(*object, "output_level_dbu", metadata.outputLevelDbu);
}

std::shared_ptr<const ModelSpec> parseModelObject(const Json& root, int depth, bool conditioning) {
    // Depth starts at 0 for the root, and a fourth level of nesting below it is refused.
    if (depth > maximumModelDepth) refuse("models nested too deeply");
    if (!root.is_object()) refuse("the model is not a JSON object");
    // Every nested model carries and checks its own version.
    checkVersion(root);
    auto model = std::make_shared<ModelSpec>();
    model->version = field(root, "version").get<std::string>();
    const Json& architecture = field(root, "architecture");
    if (!architecture.is_string()) refuse("field \"architecture\" is not text");
    const std::string name = architecture.get<std::string>();
    const Json& config = field(root, "config");
    if (!config.is_object()) refuse("field \"config\" is not an object");
    if (name == "WaveNet") {
        model->architecture = Architecture::waveNet;
        parseWaveNet(config, *model, depth);
    } else if (name == "LSTM") {
        model->architecture = Architecture::lstm;
        parseLstm(config, *model);
    } else if (name == "ConvNet") {
        model->architecture = Architecture::convNet;
        parseConvNet(config, *model);
    } else if (name == "Linear") {
        model->architecture = Architecture::linear;
        parseLinear(config, *model);
    } else if (name == "SlimmableContainer") {
        model->architecture = Architecture::container;
        parseContainer(config, *model, depth);
    } else {
        refuse("unknown architecture \"" + name.substr(0, 40) + "\"");
    }
    // When given, the rate must lie between 8 kHz and 384 kHz.
    if (const Json* rate = optionalField(root, "sample_rate")) {
        model->sampleRate = finiteFloat(*rate, "sample_rate");
        if (model->sampleRate < 8000.0 || model->sampleRate > 384000.0) refuse("the sample rate is out of range");
    }
    readMetadata(root, model->metadata);

    // The expected count comes from the parsed configuration, and the list must match it exactly.
    // A container expects 0, so it may leave the list out.
    const long expected = expectedWeightCount(*model);
    const Json* weights = optionalField(root, "weights");
    if (!weights && expected > 0) refuse("missing field \"weights\"");
    if (weights) {
        if (!weights->is_array()) refuse("field \"weights\" is not a list");
        // The counts must agree before any weight is read.
        if (static_cast<long>(weights->size()) != expected)
            refuse("the file has " + std::to_string(weights->size()) + " weights where its configuration needs " +
                   std::to_string(expected));
        model->weights.reserve(weights->size());
        for (const Json& w : *weights) {
            if (!w.is_number()) refuse("a weight is not a number");
            const double value = w.get<double>();
            // Each weight must convert to float without becoming infinite.
            if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max())
                refuse("a weight is NaN or infinite");
            model->weights.push_back(static_cast<float>(value));
        }
    }
    // These checks need the whole model, including its conditioning network.
    if (model->architecture == Architecture::waveNet) {
        const int outputs =
            model->postHead.present ? model->postHead.outChannels : model->arrays.back().headOutChannels;
        if (model->arrays.front().inputSize != 1) refuse("the first layer array does not take one input");
        if (model->conditionModel) {
            const ModelSpec& condition = *model->conditionModel;
            const int conditionOutputs =
                condition.postHead.present ? condition.postHead.outChannels : condition.arrays.back().headOutChannels;
            // The conditioning network's output width must equal the first array's condition size.
            // Without a conditioning network, only a condition size of 1 is accepted.
            if (conditionOutputs != model->arrays.front().conditionSize)
                refuse("the conditioning network's outputs differ from the condition size");
        } else if (model->arrays.front().conditionSize != 1) {
            refuse("a condition size other than 1 without a conditioning network");
        }
        // A conditioning network may give several outputs; any other WaveNet must give exactly
        // one.
        if (!conditioning && outputs != 1) refuse("the model does not give one output");
    }
    return model;
}

/// Where the structure of `text` nests deeper than allowed (a quick scan before the real parse).
bool nestsTooDeeply(const char* text, std::size_t size) {
    int depth = 0;
    bool inString = false;
    // Counts brackets outside strings only. An escape skips the next character, so an escaped
    // quote does not end a string. Unbalanced text may drive depth negative; the real parse
    // reports that.
    for (std::size_t i = 0; i < size; ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // The 65th open bracket trips the limit.
            if (++depth > maximumNesting) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

/// Whether `text` holds the non-standard NaN or Infinity numbers some writers emit.
bool holdsNonFiniteNumbers(const char* text, std::size_t size) {
    // Matches NaN and Infinity outside strings; -Infinity is caught by its I. This is called only
    // after a failed parse, to name the cause.
    bool inString = false;
    for (std::size_t i = 0; i < size; ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if ((c == 'N' && i + 3 <= size && std::string(text + i, 3) == "NaN") ||
                   (c == 'I' && i + 8 <= size && std::string(text + i, 8) == "Infinity")) {
            return true;
        }
    }
    return false;
}

}  // namespace

long historyFrames(const ModelSpec& model) {
    long history = 0;
    // Samples of past input an output depends on.
    switch (model.architecture) {
        case Architecture::waveNet:
            for (const LayerArraySpec& array : model.arrays) {
                for (const WaveNetLayerSpec& layer : array.layers)
                    history += static_cast<long>(layer.kernelSize - 1) * layer.dilation;
                // Each array's head kernel adds kernel - 1 more, so 3 adds 2. The layer sum above
                // is the same one parseLayerArray bounds.
                history += array.headKernelSize - 1;
            }
            // A conditioning network's reach adds to the main network's.
            if (model.conditionModel) history += historyFrames(*model.conditionModel);
            break;
        case Architecture::convNet:
            for (int d : model.convDilations) history += d;
            break;
        case Architecture::linear:
            // Example: 32 taps reach back 31 samples.
            history = model.receptiveField - 1;
            break;
        case Architecture::container:
            // The container's reach is the largest of its submodels' reaches.
            for (const SubmodelSpec& sub : model.submodels) history = std::max(history, historyFrames(*sub.model));
            break;
        case Architecture::lstm:
            // An LSTM has no window, so its reach is 0.
            break;
    }
    return history;
}

long expectedWeightCount(const ModelSpec& model) {
    long count = 0;
    switch (model.architecture) {
        case Architecture::waveNet:
            for (const LayerArraySpec& a : model.arrays) {
                // The input rechannel: inputSize times channels, with no bias.
                count += static_cast<long>(a.inputSize) * a.channels;
                for (const WaveNetLayerSpec& layer : a.layers) {
                    const long convOut = a.bottleneck * (layer.gating == GatingMode::none ? 1 : 2);
                    // The dilated convolution has convOut × (channels / groups) × kernel weights
                    // plus one bias per output. Example: bottleneck 8 gated gives convOut 16; with
                    // 16 channels, kernel 3 and one group that is 16*16*3 + 16 = 784.
                    count += convOut * (a.channels / a.groupsInput) * layer.kernelSize + convOut;
                    // The input mixer has no bias.
                    count += convOut * (a.conditionSize / a.groupsInputMixin);
                    if (a.layer1x1Active)
                        count += static_cast<long>(a.channels) * (a.bottleneck / a.layer1x1Groups) + a.channels;
                    if (a.head1x1Active)
                        count += static_cast<long>(a.head1x1OutChannels) * (a.bottleneck / a.head1x1Groups) +
                                 a.head1x1OutChannels;
                    // Each active FiLM has outputs × (condition / groups) weights plus one bias
                    // per output, with the outputs doubled when it shifts.
                    for (int site = 0; site < filmSiteCount; ++site) {
                        const FilmSpec& film = a.films[site];
                        if (!film.active) continue;
                        const long outputs = (film.shift ? 2 : 1) * filmWidth(a, site, static_cast<int>(convOut));
                        count += outputs * (a.conditionSize / film.groups) + outputs;
                    }
                }
                // One head per array, with an optional bias.
                count += static_cast<long>(a.headOutChannels) * headInputs(a) * a.headKernelSize +
                         (a.headBias ? a.headOutChannels : 0);
            }
            if (model.postHead.present) {
                const PostHeadSpec& h = model.postHead;
                int inputs = h.inChannels;
                // Hidden layers are channels wide and the last gives outChannels, each with
                // biases. Example: 2 layers, 8 in, 16 channels, 1 out gives 16*8+16 + 1*16+1 =
                // 161.
                for (int i = 0; i < h.layerCount; ++i) {
                    const int outputs = i + 1 == h.layerCount ? h.outChannels : h.channels;
                    count += static_cast<long>(outputs) * inputs + outputs;
                    inputs = outputs;
                }
            }
            count += 1;  // the head scale
            break;
        case Architecture::lstm: {
            const long h = model.lstmHiddenSize;
            long inputs = model.lstmInputSize;
            for (int layer = 0; layer < model.lstmLayers; ++layer) {
                // Per layer: four gates over input plus hidden, their biases, and 2h more values.
                // Example: hidden 16, input 1, one layer gives 1088 + 64 + 32 = 1184.
                count += 4 * h * (inputs + h) + 4 * h + 2 * h;
                inputs = h;
            }
            // Adds h weights and a bias, so the example above totals 1201.
            count += h + 1;
            break;
        }
        case Architecture::convNet: {
            const long c = model.convChannels;
            long inputs = 1;
            for (std::size_t i = 0; i < model.convDilations.size(); ++i) {
                // Two taps per input per channel, then c more or, with batch norm, 4c + 1.
                // Example: c = 4 without batch norm gives 12 for the first layer and 36 for each
                // later one.
                count += c * inputs * 2 + (model.convBatchNorm ? 4 * c + 1 : c);
                inputs = c;
            }
            // The output stage: c weights and a bias.
            count += c + 1;
            break;
        }
        case Architecture::linear:
            // One weight per tap, plus the bias when set: 32 taps with bias give 33.
            count = model.receptiveField + (model.linearBias ? 1 : 0);
            break;
        case Architecture::container:
            // A container holds no weights of its own; each submodel's list was checked when that
            // submodel was parsed.
            count = 0;
            break;
    }
    return count;
}

ModelReadResult parseModel(const char* data, std::size_t size) {
    ModelReadResult result;
    // Checked before any scan, so oversized input is refused without reading it.
    if (size > maximumFileBytes) {
        result.error = "the file is larger than 64 MB";
        return result;
    }
    // The prescan refuses deep nesting before the parser builds anything.
    if (nestsTooDeeply(data, size)) {
        result.error = "the file nests deeper than 64 levels";
        return result;
    }
    Json root;
    try {
        root = Json::parse(data, data + size);
    } catch (const Json::parse_error& error) {
        // NaN or Infinity text gets its own message. An error offset at or past the end means the
        // text stopped short.
        if (holdsNonFiniteNumbers(data, size)) result.error = "a weight is NaN or infinite";
        else if (error.byte >= size) result.error = "the file is truncated";
        else result.error = "the file is not JSON (at byte " + std::to_string(error.byte) + ")";
        return result;
    } catch (const Json::out_of_range&) {
        // The library reports an overflowing number, such as 1e999, this way.
        result.error = "a number is NaN or infinite (beyond the range of numbers)";
        return result;
    } catch (const Json::exception& error) {
        result.error = std::string("the file is not JSON: ") + error.what();
        return result;
    }
    try {
        // Depth 0 and not conditioning, so the root must give one output.
        result.model = parseModelObject(root, 0);
    } catch (const Refusal& refusal) {
        result.error = refusal.what();
    } catch (const Json::exception& error) {
        // Library errors that slip past the checks, such as a type mismatch, are reported rather
        // than thrown.
        result.error = std::string("unexpected content: ") + error.what();
    }
    return result;
}

ModelReadResult readModelFile(const std::string& path) {
    ModelReadResult result;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        result.error = path + ": cannot be opened";
        return result;
    }
    file.seekg(0, std::ios::end);
    // The size is found by seeking to the end; a negative result means it could not be found.
    const std::streamoff length = file.tellg();
    if (length < 0 || static_cast<unsigned long long>(length) > maximumFileBytes) {
        result.error = path + ": " + (length < 0 ? std::string("cannot be read") : "the file is larger than 64 MB");
        return result;
    }
    file.seekg(0);
    std::string text(static_cast<std::size_t>(length), '\0');
    if (!file.read(text.data(), length)) {
        result.error = path + ": cannot be read";
        return result;
    }
    result = parseModel(text.data(), text.size());
    // Errors from the parse get the path in front.
    if (!result) result.error = path + ": " + result.error;
    return result;
}

}  // namespace capture
