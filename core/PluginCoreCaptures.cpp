// The core's captures: a model played in place of an amplifier side, its records in the project
// state, the editor's and the host's access to it (the audio side is CaptureSides, run by the
// block and frame drivers through runCaptures).
//
// Levelling: a capture file may state the loudness of its output ("loudness", dB). By default the
// capture's output is scaled by CapturePlayer::builtInLoudnessDb less that loudness, so captures of
// every loudness play about as loud as the built-in amplifier at its default settings; the side's
// capture output level adds to this. A file without the field is not levelled.
#include "core/PluginCore.h"

#include "cabinet/user/ImpulseFolder.h"
#include "dsp/Oversampler.h"

#include <algorithm>
#include <cmath>

namespace {

/// The project state's records of each side's capture.
constexpr std::uint32_t captureRecordIDs[2] = {4, 5};
constexpr std::uint32_t choiceIDs[2] = {controlID::m_uAmpL, controlID::m_uAmpR};
const std::vector<std::string> captureExtensions = {".nam"};

static_assert(CaptureSides::maxFrames >= 256, "the block driver's chunks must fit a capture's block");

double gainOfDb(double db) noexcept { return std::pow(10.0, db / 20.0); }

const char* architectureName(capture::Architecture architecture) {
    switch (architecture) {
        case capture::Architecture::waveNet:
            return "WaveNet";
        case capture::Architecture::lstm:
            return "LSTM";
        case capture::Architecture::convNet:
            return "ConvNet";
        case capture::Architecture::linear:
            return "Linear";
        case capture::Architecture::container:
            return "Container";
    }
    return "";
}

}  // namespace

bool PluginCore::storedCaptureSide(int side) const noexcept {
    const PluginParameter* choice = findParameter(choiceIDs[side]);
    return choice && static_cast<std::int32_t>(choice->getPlainValue()) == 1 && captureSides.hasCapture(side);
}

std::uint32_t PluginCore::storedSidesLatency() const noexcept {
    int latency = oversamplingLatency(storedOversamplingFactor());
    // Mono to mono runs the left side alone: the right side's capture is not heard, so it delays nothing.
    for (int side = 0; side < (monoToMono() ? 1 : 2); ++side)
        if (storedCaptureSide(side)) latency = std::max(latency, captureSides.latency(side));
    return static_cast<std::uint32_t>(latency);
}

void PluginCore::saveCaptureRecords(std::vector<ExtensionRecord>& records) const {
    for (int side = 0; side < CaptureSides::sideCount; ++side)
        if (const auto loaded = captureSides.loaded(side))
            records.push_back({captureRecordIDs[side], capture::encodeCaptureRecord(*loaded)});
}

void PluginCore::restoreCaptureRecords(const std::vector<ExtensionRecord>& records) {
    for (int side = 0; side < CaptureSides::sideCount; ++side) {
        // The last record of a side's id counts, as a later value of a control does.
        const auto record = std::find_if(records.rbegin(), records.rend(), [side](const ExtensionRecord& candidate) {
            return candidate.id == captureRecordIDs[side];
        });
        if (record == records.rend()) {
            captureSides.setCapture(side, nullptr);
            continue;
        }
        capture::CaptureLoad load = capture::decodeCaptureRecord(record->payload);
        if (load.capture) {
            captureSides.setCapture(side, std::move(load.capture));
        } else {
            captureSides.setCapture(side, nullptr);
            captureSides.setMessage(side, load.error);
        }
    }
}

std::string PluginCore::loadCapture(int side, const std::string& path) { return captureSides.loadFile(side, path); }

std::string PluginCore::stepCapture(int side, int direction) {
    const auto loaded = captureSides.loaded(side);
    if (!loaded || loaded->path.empty()) return "No capture file to step from";
    // Files that fail to load are passed over (and named), so one bad file never blocks the rest.
    std::string skipped;
    for (const std::string& file : filesAhead(loaded->path, direction, captureExtensions)) {
        const std::string problem = captureSides.loadFile(side, file);
        if (problem.empty()) {
            if (!skipped.empty()) captureSides.setMessage(side, "Skipped " + skipped);
            return {};
        }
        skipped += (skipped.empty() ? "" : "; ") + problem;
    }
    std::string end = direction > 0 ? "Last capture file of the folder" : "First capture file of the folder";
    if (!skipped.empty()) end += "; skipped " + skipped;
    captureSides.setMessage(side, end);
    return end;
}

CaptureView PluginCore::captureView(int side) const {
    CaptureView view;
    view.message = captureSides.message(side);
    const auto loaded = captureSides.loaded(side);
    if (!loaded) return view;
    const capture::ModelSpec& model = *loaded->model;
    view.loaded = true;
    view.fileName = loaded->name;
    view.path = loaded->path;
    view.architecture = architectureName(model.architecture);
    view.modelRate = model.sampleRate;
    view.hasSize = model.architecture == capture::Architecture::container;
    view.latency = captureSides.latency(side);
    const double loudness = capture::statedLoudnessDb(model);
    view.levellingDb = std::isfinite(loudness) ? capture::CapturePlayer::builtInLoudnessDb - loudness : 0.0;
    const capture::ModelMetadata& about = model.metadata;
    view.name = about.name;
    view.modeledBy = about.modeledBy;
    view.gear = about.gearMake + (about.gearMake.empty() || about.gearModel.empty() ? "" : " ") + about.gearModel;
    if (!about.gearType.empty())
        view.gear += (view.gear.empty() ? "" : " (") + about.gearType + (view.gear.empty() ? "" : ")");
    view.toneType = about.toneType;
    return view;
}

std::uint32_t PluginCore::captureGeneration() const { return captureSides.generation(); }

void PluginCore::runCaptures(const double* leftInput, const double* rightInput, double* left, double* right,
                             int count) noexcept {
    const double* inputs[2] = {leftInput, rightInput};
    double* outputs[2] = {left, right};
    const double inputDb[2] = {m_dCaptureInputL, m_dCaptureInputR};
    const double outputDb[2] = {m_dCaptureOutputL, m_dCaptureOutputR};
    const double sizes[2] = {m_dCaptureSizeL, m_dCaptureSizeR};
    for (int side = 0; side < 2; ++side) {
        if (!outputs[side]) continue;
        const bool capturing = captureSides.rendersCapture(side);
        if (capturing) {
            if (prefetchedFrame >= 0)
                std::copy_n(prefetchedCaptures[static_cast<std::size_t>(side)].data() + prefetchedFrame, count,
                            captureSignal.data());
            else
                captureSides.render(side, inputs[side], captureSignal.data(), count, gainOfDb(inputDb[side]),
                                    gainOfDb(outputDb[side]), sizes[side]);
            captureOutputFilters(side, captureSignal.data(), count);
            // DirtyKnob's output scale belongs to the amplifier, but the output step applies it to the
            // whole side: the capture's share is taken back out here.
            const double scale = sides[side].outputScale;
            if (scale != 1.0)
                for (int i = 0; i < count; ++i) captureSignal[static_cast<std::size_t>(i)] /= scale;
        }
        captureSides.mix(side, outputs[side], capturing ? captureSignal.data() : nullptr, count);
    }
}

void PluginCore::captureOutputFilters(int side, double* x, int count) noexcept {
    if (m_uOutFOFFON == 0) return;  // the left switch drives both sides' output filters
    CaptureFilters& f = captureFilters[static_cast<std::size_t>(side)];
    const bool notchOn = control(side, AmpRole::notchOn).index->load() != 0;
    for (int i = 0; i < count; ++i) {
        double v = x[i];
        f.lowCut.processSample(v);
        f.highCut1.processSample(f.lowCut.highpass());
        f.highCut2.processSample(f.highCut1.lowpass());
        v = f.highCut2.lowpass();
        if (notchOn) {
            f.notch.processSample(v);
            v = f.notch.bandreject();
        }
        x[i] = f.highShelf.processSample(f.lowShelf.processSample(v));
    }
}

void PluginCore::prefetchCaptures(const BufferRecord& buffer, std::uint32_t first, int count) noexcept {
    // The routing of processFrame: a mono input feeds both sides; mono to mono runs the left alone.
    const bool stereoInput = buffer.inputFormat == channelFormat::stereo;
    const bool monoToMono = buffer.inputFormat == channelFormat::mono && buffer.outputFormat == channelFormat::mono;
    const std::int32_t routing = m_uInputChannel;  // Stereo, Left, Right, Swap
    const std::uint32_t channels[2] = {stereoInput && !(routing == 0 || routing == 1) ? 1u : 0u,
                                       stereoInput && (routing == 0 || routing == 2) ? 1u : 0u};
    for (int side = 0; side < (monoToMono ? 1 : 2); ++side) {
        double* input = captureInputs[static_cast<std::size_t>(side)].data();
        for (int i = 0; i < count; ++i) {
            const std::uint32_t channel = channels[side];
            const float x = buffer.inputChannelCount > channel
                                ? buffer.inputs[channel][first + static_cast<std::uint32_t>(i)]
                                : 0.0f;
            input[i] = playerInput(side, x);
        }
    }
    const double inputDb[2] = {m_dCaptureInputL, m_dCaptureInputR};
    const double outputDb[2] = {m_dCaptureOutputL, m_dCaptureOutputR};
    const double sizes[2] = {m_dCaptureSizeL, m_dCaptureSizeR};
    for (int side = 0; side < (monoToMono ? 1 : 2); ++side)
        if (captureSides.rendersCapture(side))
            captureSides.render(side, captureInputs[static_cast<std::size_t>(side)].data(),
                                prefetchedCaptures[static_cast<std::size_t>(side)].data(), count,
                                gainOfDb(inputDb[side]), gainOfDb(outputDb[side]), sizes[side]);
}

double PluginCore::frameInput(int side, double x) noexcept {
    return prefetchedFrame >= 0
               ? captureInputs[static_cast<std::size_t>(side)][static_cast<std::size_t>(prefetchedFrame)]
               : playerInput(side, x);
}
