// Both amplifier sides over a block at once, their samples side by side in one SSE2 register.
//
// The chain of AmpSide::process runs in three sections (input to gain filter; tone stack and stage 2;
// power stage and output filters), each over the whole block: a section's recursions are short, so
// the processor overlaps many samples of it, and the paired units (dsp/PairedUnits.h) do both sides
// with one instruction stream. Where the sides' switches differ (a stage acting on one side only, its
// pre-filter before the stage on one side and after it on the other, different voicing orders, the
// notch on one side), the unit runs masked: only the lanes that use it advance. Lane for lane every
// operation is the one AmpSide::process performs, so each side's samples come out the same bit for bit.
#pragma once

#include "core/AmpSide.h"

/// Audio thread: `count` samples of each side in place, each side's signal through its own chain
/// exactly as `count` calls of AmpSide::process give it. With `tracks` (one per side), the gains inside
/// the sides take each frame's value from them, as the settings and scales of that frame's call would;
/// not while the sides' curves take their means over each step (AmpSide::setCurveMeans: the
/// oversampled sides, which run frame by frame while their gains glide).
void processSidePair(AmpSide& left, AmpSide& right, const SideFrameSettings& leftSettings,
                     const SideFrameSettings& rightSettings, double* leftSamples, double* rightSamples, int count,
                     const SideGainTracks* tracks = nullptr) noexcept;
