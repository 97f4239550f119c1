/*
 * Plays a loaded capture at the host rate. Each block glides and clamps the input into float,
 * converts it to the model rate through bridge_, runs the selected engine over whole grains (or
 * every frame when the bridge passes through), crossfades from the previous submodel after a size
 * change, converts back, and glides the output gain with loudness levelling applied. A container
 * model gets one engine per submodel, bounded by its maxValue; any other model gets one engine
 * bounded at 1.0. After reset, the next process call starts on its targets without glides.
 */
#include "capture/CapturePlayer.h"

#include <algorithm>
#include <cmath>

namespace capture {

CapturePlayer::CapturePlayer(std::shared_ptr<const LoadedCapture> capture, int hostRate, int maxFrames)
    : capture_(std::move(capture)),
      bridge_(hostRate, static_cast<int>(std::lround(capture_->model->sampleRate)), maxFrames, modelGrain - 1),
      maxFrames_(maxFrames) {
    const ModelSpec& model = *capture_->model;
    if (model.architecture == Architecture::container) {
        for (const SubmodelSpec& submodel : model.submodels) {
            engines_.push_back(makeEngine(*submodel.model));
            bounds_.push_back(submodel.maxValue);
        }
    } else {
        engines_.push_back(makeEngine(model));
        bounds_.push_back(1.0);
    }
    const double loudness = statedLoudnessDb(model);
    // Brings the stated loudness to builtInLoudnessDb: a model stated 6 dB louder gets about 0.5.
    // An unstated (non-finite) loudness leaves levelling_ at its initial value.
    if (std::isfinite(loudness)) levelling_ = std::pow(10.0, (builtInLoudnessDb - loudness) / 20.0);
    const double modelRate = model.sampleRate;
    fadeLength_ = std::max(1, static_cast<int>(std::lround(sizeFadeSeconds * modelRate)));
    // One-pole coefficient: each sample closes this fraction of the gap to a target, a time
    // constant of levelGlideSeconds at the host rate.
    glide_ = 1.0 - std::exp(-1.0 / (levelGlideSeconds * hostRate));
    playing_ = submodelOf(1.0);
    const auto modelFrames = static_cast<std::size_t>(bridge_.maxModelFrames());
    hostIn_.assign(static_cast<std::size_t>(maxFrames), 0.0f);
    hostOut_.assign(static_cast<std::size_t>(maxFrames), 0.0f);
    // The extra modelGrain frames hold the frames left waiting from the last block, always fewer
    // than one grain, ahead of the new ones.
    modelIn_.assign(modelFrames + modelGrain, 0.0f);
    modelOut_.assign(modelFrames + modelGrain, 0.0f);
    modelFading_.assign(modelFrames + modelGrain, 0.0f);
}

int CapturePlayer::submodelOf(double size) const noexcept {
    // As pickSubmodel: the first whose bound is at least the size, else the last.
    for (std::size_t i = 0; i < bounds_.size(); ++i)
        if (bounds_[i] >= size) return static_cast<int>(i);
    return static_cast<int>(bounds_.size()) - 1;
}

void CapturePlayer::process(const double* input, double* output, int frames, double inputGain, double outputGain,
                            double size) noexcept {
    frames = std::min(frames, maxFrames_);
    const double outputTarget = outputGain * levelling_;
    const int wanted = submodelOf(size);
    if (!levelsSettled_) {
        // The first block after a reset starts on its levels and its submodel, without glides.
        inputGain_ = inputGain;
        outputGain_ = outputTarget;
        playing_ = wanted;
        levelsSettled_ = true;
    }
    // A settled level multiplies by exactly its value (1 at 0 dB: the model hears the host's samples).
    for (int i = 0; i < frames; ++i) {
        if (inputGain_ != inputGain) inputGain_ += (inputGain - inputGain_) * glide_;
        // NaN and infinite samples enter as silence, wild ones at the limit: a recurrent model would
        // otherwise keep a NaN for ever.
        double x = input[i] * inputGain_;
        // The negated comparison also catches NaN, since every comparison with NaN is false.
        if (!(std::fabs(x) <= inputLimit)) x = std::isnan(x) ? 0.0 : std::copysign(inputLimit, x);
        hostIn_[static_cast<std::size_t>(i)] = static_cast<float>(x);
    }

    // A size change during a fade waits until the fade ends. The incoming engine is reset, while
    // the outgoing one keeps its state to fade out.
    if (wanted != playing_ && fadeLeft_ == 0) {
        fading_ = playing_;
        playing_ = wanted;
        engines_[static_cast<std::size_t>(playing_)]->reset();
        fadeLeft_ = fadeLength_;
    }
    const int made = bridge_.toModel(hostIn_.data(), frames, modelIn_.data() + waiting_);
    const int available = waiting_ + made;
    // With a grain of 64 and 150 frames available, 128 run now and 22 wait for the next block.
    const int modelFrames = bridge_.passesThrough() ? available : available / modelGrain * modelGrain;
    if (modelFrames > 0) {
        engines_[static_cast<std::size_t>(playing_)]->process(modelIn_.data(), modelOut_.data(), modelFrames);
        if (fadeLeft_ > 0) {
            engines_[static_cast<std::size_t>(fading_)]->process(modelIn_.data(), modelFading_.data(), modelFrames);
            // fadeLeft_ persists across blocks, so one fade can span several calls, with share
            // falling linearly from 1.
            for (int i = 0; i < modelFrames && fadeLeft_ > 0; ++i, --fadeLeft_) {
                const float share = static_cast<float>(fadeLeft_) / static_cast<float>(fadeLength_);
                const auto k = static_cast<std::size_t>(i);
                modelOut_[k] = share * modelFading_[k] + (1.0f - share) * modelOut_[k];
            }
        }
    }
    waiting_ = available - modelFrames;
    // The leftovers move to the front so the next toModel writes after them.
    std::copy_n(modelIn_.data() + modelFrames, waiting_, modelIn_.data());
    bridge_.fromModel(modelOut_.data(), modelFrames, hostOut_.data(), frames);

    for (int i = 0; i < frames; ++i) {
        if (outputGain_ != outputTarget) outputGain_ += (outputTarget - outputGain_) * glide_;
        output[i] = outputGain_ * static_cast<double>(hostOut_[static_cast<std::size_t>(i)]);
    }
}

void CapturePlayer::reset() noexcept {
    for (auto& engine : engines_) engine->reset();
    bridge_.reset();
    waiting_ = 0;
    fadeLeft_ = 0;
    // -1 marks no fading engine; it is only read while fadeLeft_ is above 0.
    fading_ = -1;
    levelsSettled_ = false;
}

}  // namespace capture
