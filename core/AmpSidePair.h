// Both amplifier sides over a block at once, their samples side by side in one SSE2 register.
//
// The chain of AmpSide::process runs in three sections (input to gain filter; tone stack and stage 2;
// power stage and output filters), each over the whole block: a section's recursions are short, so
// the processor overlaps many samples of it, and the paired units (dsp/PairedUnits.h) do both sides
// with one instruction stream. Lane for lane every operation is the one AmpSide::process performs, so
// each side's samples come out the same bit for bit.
#pragma once

#include "core/AmpSide.h"

/// Whether the two sides take the same way through their switches and stages (which pre-filters run
/// where, which stages act, the voicing order, the power stage and the output filters): only then
/// can they run as a pair. Audio thread.
bool sidesRunAlike(const AmpSide& left, const AmpSide& right, const SideFrameSettings& leftSettings,
                   const SideFrameSettings& rightSettings) noexcept;

/// Audio thread: `count` samples of each side in place, each side's signal through its own chain
/// exactly as `count` calls of AmpSide::process give it. The sides must run alike.
void processSidePair(AmpSide& left, AmpSide& right, const SideFrameSettings& leftSettings,
                     const SideFrameSettings& rightSettings, double* leftSamples, double* rightSamples,
                     int count) noexcept;
