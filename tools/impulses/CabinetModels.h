// The readable description of the 41 cabinet models: one row of physical traits per model, and the
// continuous-time response that those traits stand for.
#pragma once

#include "tools/impulses/AnalogSystem.h"

#include <vector>

namespace impulses {

enum class Enclosure { closedBack, openBack, ported };

/// Physical traits of one miked cabinet.
struct CabinetTraits {
    const char* name;
    const char* character;  ///< one line for people reading the table
    Enclosure enclosure;
    int speakers;        ///< speakers in the cabinet (1, 2, 4, 8)
    int speakerInches;   ///< cone size: 10, 12 or 15 inch
    double resonanceHz;  ///< speaker-in-box resonance: the low-frequency corner
    double resonanceQ;
    double bodyHz, bodyDb;          ///< cabinet body / low-mid thump
    double scoopHz, scoopDb;        ///< mid dip
    double presenceHz, presenceDb;  ///< main cone break-up peak
    double edgeHz, edgeDb;          ///< upper break-up peak just below the roll-off
    double rollOffHz;               ///< top of the speaker's range
    int rollOffOrder;               ///< poles of the top roll-off (even)
    double micDistanceCm;           ///< mic to grille
    double micAngleDeg;             ///< off-axis angle
    double micOffsetCm;             ///< from the dust cap towards the cone edge
    double roomLevel;               ///< level of floor and room reflections, 0 ... 1
    double preDelayMs;              ///< capture latency before the sound leaves the cone
    int polarity;                   ///< sign of the main peak
    int length44;                   ///< samples of response at 44.1 kHz (zeros after)
    double peakLevel;               ///< largest sample magnitude of the stored tables
};

/// The 41 rows in library order.
const std::vector<CabinetTraits>& cabinetTraits();

/// Arrivals of the speaker's sound at the microphone that share one extra filtering.
struct SoundPaths {
    std::vector<AnalogSection> coloration;  ///< filtering of these paths only (cone area, beaming, absorption)
    std::vector<StateSpaceSystem::Arrival> arrivals;
};

/// Speaker filter shared by every path, and the paths that sum at the microphone.
struct CabinetDescription {
    std::vector<AnalogSection> speaker;
    std::vector<SoundPaths> paths;
    double firstArrivalSeconds = 0.0;  ///< when the first sound reaches the mic
};

/// Turns one row of traits into sections and paths; `seed` varies the room reflections per model.
CabinetDescription describeCabinet(const CabinetTraits& traits, unsigned seed);

}  // namespace impulses
