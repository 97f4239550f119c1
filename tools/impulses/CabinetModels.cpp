#include "tools/impulses/CabinetModels.h"

#include <algorithm>
#include <cmath>

namespace impulses {
namespace {

constexpr Enclosure closed = Enclosure::closedBack;
constexpr Enclosure open = Enclosure::openBack;
constexpr Enclosure ported = Enclosure::ported;

constexpr double speedOfSoundCmPerSecond = 34300.0;

// One row per model, in library order. Pre-delays of RAD2540 and BR60 are placeholders: the synthesis
// solves them so that their main peaks land on samples 150 and 19 at 44.1 kHz.
// clang-format off
const std::vector<CabinetTraits> traitTable = {
//  name        character                                                   encl.  spk in res  Q    body      scoop      presence    edge        roll  ord  mic cm  deg  off  room  preMs pol  len44 peak
  {"AB3525",   "2x12 closed, warm 25 W British speakers, dynamic mic on the cap", closed, 2, 12, 95, 1.5, 160, 2.5, 650, -2.5, 2100, 4.5, 3900, 3.0, 5200, 8,  2.5,  0, 1.0, 0.25, 0.35, +1, 1990, 0.50},
  {"AB9525",   "the same 2x12, mic angled towards the cone edge",               closed, 2, 12, 95, 1.5, 160, 2.5, 650, -2.5, 2100, 4.5, 4100, 2.5, 5200, 8,  4.0, 35, 3.5, 0.25, 0.90, -1, 2040, 0.50},
  {"ABUL",     "1x12 open back, bright alnico speaker",                         open,   1, 12, 110, 1.0, 220, 1.5, 800, -3.5, 2600, 6.5, 4700, 5.0, 5600, 6,  3.0, 10, 2.0, 0.35, 0.20, +1, 2100, 0.50},
  {"BD2C2540", "4x12 closed, dark vintage 25 W speakers",                       closed, 4, 12, 85, 1.7, 130, 3.0, 550, -2.0, 1800, 3.5, 3400, 2.5, 4800, 8,  2.0,  0, 2.0, 0.20, 1.00, -1, 1960, 0.50},
  {"BD2O2540", "the same speakers with the back panel off",                     open,   4, 12, 90, 1.1, 180, 1.5, 550, -2.5, 1850, 4.0, 3500, 2.5, 5000, 8,  2.0,  0, 2.0, 0.35, 1.00, +1, 2010, 0.50},
  {"BR60",     "British 2x12 closed, 60 W speakers, mic close and slightly off axis", closed, 2, 12, 100, 1.3, 200, 2.0, 750, -3.0, 2400, 5.0, 4300, 3.5, 5400, 8, 1.0, 15, 1.5, 0.25, 0.059, -1, 2050, 0.50},
  {"BR70",     "British 4x12 closed, 70 W speakers: tight lows, hard upper mids", closed, 4, 12, 105, 1.6, 140, 3.5, 900, -4.5, 2800, 6.0, 4600, 4.0, 5800, 8, 3.0,  0, 0.5, 0.20, 0.60, +1, 1930, 0.50},
  {"ABAK9540", "4x12 closed, mic far off axis at the cone edge",               closed, 4, 12, 88, 1.5, 150, 3.0, 600, -2.0, 2000, 3.0, 3700, 2.0, 4600, 8,  5.0, 45, 5.0, 0.30, 1.20, -1, 2080, 0.50},
  {"AB9540",   "4x12 closed, mic on axis",                                      closed, 4, 12, 88, 1.5, 150, 3.0, 600, -3.0, 2300, 5.5, 4000, 3.5, 5300, 8,  2.5,  0, 1.0, 0.25, 0.50, +1, 1950, 0.50},
  {"ABAK3525", "2x12 closed, mic angled halfway to the edge",                   closed, 2, 12, 96, 1.4, 170, 2.0, 650, -2.0, 2150, 3.5, 3800, 2.5, 5000, 8,  4.0, 30, 4.0, 0.30, 0.80, -1, 2120, 0.50},
  {"ABR",      "2x12 closed through a ribbon mic: round lows, soft top",        closed, 2, 12, 92, 1.3, 170, 3.0, 700, -1.5, 1900, 2.5, 3500, 1.5, 4500, 8,  8.0,  0, 2.0, 0.30, 0.70, +1, 2150, 0.50},
  {"BYCR",     "American 2x12 open back, ribbon mic close",                     open,   2, 12, 105, 1.0, 240, 1.5, 500, -4.0, 2500, 4.0, 4500, 2.5, 5200, 6,  5.0,  0, 2.0, 0.30, 0.30, -1, 1980, 0.50},
  {"BYCSM",    "the same 2x12, dynamic mic on the cap",                         open,   2, 12, 105, 1.0, 240, 1.5, 500, -4.0, 2600, 6.5, 4800, 5.0, 5900, 6,  1.5,  0, 0.5, 0.30, 0.55, +1, 2030, 0.50},
  {"BYSSM",    "the same 2x12, dynamic mic from the side",                      open,   2, 12, 105, 1.0, 240, 1.5, 500, -4.0, 2600, 4.0, 4600, 3.0, 5600, 6,  3.0, 50, 3.0, 0.30, 0.85, -1, 2090, 0.50},
  {"CC9540",   "modern 4x12 closed, peaky upper mids",                          closed, 4, 12, 100, 1.6, 125, 3.0, 1000, -3.0, 2700, 7.0, 4900, 5.5, 5800, 8, 2.0,  0, 1.5, 0.20, 0.45, +1, 1920, 0.50},
  {"CD9540",   "4x12 closed, dark with thick low mids",                         closed, 4, 12, 80, 1.7, 220, 3.5, 1200, -1.5, 1700, 3.0, 3200, 3.0, 4600, 8, 3.0, 20, 2.5, 0.25, 1.10, -1, 1970, 0.50},
  {"CV9525",   "vintage 2x12 closed, condenser mic a hand's width back",       closed, 2, 12, 90, 1.2, 190, 2.0, 600, -2.5, 2300, 4.0, 4200, 3.0, 5500, 6, 15.0,  0, 2.0, 0.55, 0.40, +1, 2140, 0.36},
  {"DL29525",  "2x12 open back, bright and airy",                               open,   2, 12, 115, 0.9, 250, 1.0, 900, -3.0, 3000, 6.0, 5100, 4.0, 5800, 6,  2.5, 10, 1.0, 0.35, 0.25, -1, 2000, 0.50},
  {"GRD2540",  "4x12 closed, 20 W speakers breaking up early",                  closed, 4, 12, 78, 1.8, 140, 2.5, 450, -2.0, 1500, 5.0, 3000, 3.5, 4400, 8,  2.0,  0, 3.0, 0.20, 0.75, +1, 1940, 0.50},
  {"IB3525",   "British 2x12 closed, alnico speakers, mic on the cap",         closed, 2, 12, 98, 1.3, 190, 2.0, 750, -3.0, 2500, 5.0, 4400, 4.5, 5600, 8,  2.5,  0, 0.5, 0.25, 0.30, -1, 2060, 0.50},
  {"IB9525",   "the same 2x12, mic angled",                                     closed, 2, 12, 98, 1.3, 190, 2.0, 750, -3.0, 2500, 3.0, 4400, 2.5, 5200, 8,  4.0, 40, 4.0, 0.25, 0.95, +1, 2110, 0.50},
  {"IB95400",  "British 4x12 closed, mic angled a little back",                 closed, 4, 12, 86, 1.6, 150, 3.0, 700, -2.5, 2400, 4.5, 4300, 3.5, 5400, 8,  6.0, 30, 3.0, 0.30, 0.65, -1, 1925, 0.50},
  {"IB95550",  "British 4x12 closed, 55 W speakers: flatter, more headroom",    closed, 4, 12, 92, 1.4, 135, 2.0, 850, -2.0, 2900, 3.5, 5000, 3.0, 5900, 8,  3.0, 25, 2.0, 0.25, 0.50, +1, 2070, 0.50},
  {"M9525",    "small 1x12 closed, boxy",                                       closed, 1, 12, 120, 1.4, 260, 3.0, 800, -2.0, 2200, 4.5, 4100, 3.0, 5300, 8,  2.0, 15, 2.0, 0.30, 0.90, -1, 1985, 0.50},
  {"BB35254",  "bass 4x10 ported",                                              ported, 4, 10, 55, 0.9, 110, 2.0, 500, -3.5, 1600, 3.0, 3000, 2.0, 4200, 6,  3.0,  0, 1.0, 0.20, 0.40, +1, 2160, 0.50},
  {"BB352555", "bass 1x15 ported, deep and dark",                               ported, 1, 15, 45, 0.8, 90, 2.5, 450, -2.0, 1200, 2.0, 2400, 1.5, 3400, 6,  5.0,  0, 2.0, 0.20, 0.50, -1, 2130, 0.50},
  {"BB9540",   "bass 8x10 closed",                                              closed, 8, 10, 56, 0.9, 120, 3.0, 550, -2.5, 1800, 2.5, 3400, 2.0, 4500, 8,  4.0, 20, 2.0, 0.25, 1.00, +1, 2100, 0.50},
  {"MCLN2540", "American clean 4x12 closed, scooped",                          closed, 4, 12, 95, 1.4, 170, 2.0, 500, -5.0, 2600, 4.0, 4600, 4.0, 5700, 8,  2.5,  0, 1.5, 0.30, 0.35, -1, 1955, 0.50},
  {"DL9540",   "4x12 closed, forward upper mids",                               closed, 4, 12, 90, 1.5, 160, 3.0, 800, -3.0, 2600, 5.5, 4700, 4.0, 5800, 8,  3.0, 10, 2.0, 0.25, 1.30, +1, 2015, 0.50},
  {"BEF9540",  "bright modern 4x12 closed, mic right on the cap",              closed, 4, 12, 105, 1.7, 130, 2.5, 1100, -3.5, 3200, 6.0, 5300, 4.5, 6000, 8, 1.5,  0, 0.5, 0.20, 0.20, -1, 1945, 0.50},
  {"ME9540",   "4x12 closed, mid-heavy, early roll-off",                        closed, 4, 12, 88, 1.5, 250, 2.5, 400, -1.0, 1300, 4.0, 2800, 3.0, 4300, 8,  3.0, 15, 2.5, 0.25, 0.60, +1, 2045, 0.50},
  {"TW9540",   "4x12 closed, tight and sparkling",                              closed, 4, 12, 115, 1.2, 200, 1.0, 600, -4.0, 3400, 5.0, 5600, 4.0, 6200, 6, 2.0,  5, 1.0, 0.30, 0.50, -1, 2075, 0.50},
  {"OPAC9540", "4x12 open back",                                                open,   4, 12, 100, 1.0, 180, 2.0, 700, -3.0, 2300, 4.5, 4200, 3.5, 5300, 6,  4.0, 20, 2.0, 0.40, 0.70, +1, 2155, 0.50},
  {"PNCL",     "1x12 open back, small condenser mic a little back",            open,   1, 12, 118, 0.9, 230, 1.0, 850, -2.0, 3100, 3.5, 5200, 4.0, 6000, 6, 10.0,  0, 1.0, 0.50, 0.45, -1, 2125, 0.50},
  {"PR9540",   "4x12 closed, classic rock voicing",                            closed, 4, 12, 92, 1.5, 165, 3.0, 750, -2.5, 2200, 5.0, 3900, 4.0, 5000, 8,  2.5,  0, 2.0, 0.25, 0.85, +1, 1935, 0.50},
  {"PRH9540",  "the same 4x12 with the mic on the cap: hotter top",             closed, 4, 12, 92, 1.5, 165, 3.0, 750, -2.5, 2500, 6.0, 4400, 5.5, 5900, 8,  1.5,  0, 0.5, 0.25, 0.25, -1, 1995, 0.50},
  {"RAD2540",  "4x12 closed heard from a room mic about a metre away",          closed, 4, 12, 85, 1.5, 150, 2.5, 600, -2.0, 2100, 3.0, 3800, 2.5, 4900, 8, 110.0, 0, 0.0, 0.60, 0.00, +1, 2150, 0.50},
  {"SSS1",     "bass 2x10 ported, hi-fi",                                       ported, 2, 10, 60, 0.9, 130, 1.5, 650, -2.0, 2000, 3.5, 3600, 3.0, 4700, 6,  3.0,  0, 1.0, 0.20, 0.30, -1, 2085, 0.50},
  {"SSS2",     "SSS1 as stored at single precision",                            ported, 2, 10, 60, 0.9, 130, 1.5, 650, -2.0, 2000, 3.5, 3600, 3.0, 4700, 6,  3.0,  0, 1.0, 0.20, 0.30, -1, 2085, 0.50},
  {"SS29525",  "bass 2x10 ported, mic angled",                                  ported, 2, 10, 62, 1.0, 140, 2.0, 700, -3.0, 1900, 2.5, 3400, 2.0, 4400, 6,  4.0, 30, 3.0, 0.25, 0.80, +1, 1965, 0.50},
  {"V9525",    "2x12 closed with aggressive modern speakers, mic angled",       closed, 2, 12, 100, 1.5, 180, 2.5, 1000, -3.0, 2800, 6.5, 4800, 5.0, 5700, 8, 3.0, 30, 3.0, 0.30, 0.55, -1, 2025, 0.47},
};
// clang-format on

/// Small fixed-seed generator for the room reflections (same seed, same room).
class RoomRandom {
public:
    explicit RoomRandom(unsigned seed) : state_(seed * 2654435761u + 12345u) {}
    /// Uniform in [0, 1).
    double next() {
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<double>(state_ >> 8) / 16777216.0;
    }

private:
    unsigned state_;
};

/// Bass lift of a directional mic close to the cone, in dB.
double proximityDb(double distanceCm) { return std::clamp(3.5 - 1.4 * std::log(distanceCm), 0.0, 3.5); }

}  // namespace

const std::vector<CabinetTraits>& cabinetTraits() { return traitTable; }

CabinetDescription describeCabinet(const CabinetTraits& t, unsigned seed) {
    CabinetDescription d;
    auto& s = d.speaker;

    // Low end: the speaker resonance in its box. An open back cancels more bass (dipole); a ported
    // box holds its level down to the tuning and then falls steeply.
    switch (t.enclosure) {
        case Enclosure::closedBack:
            s.push_back(highPass2(t.resonanceHz, t.resonanceQ));
            break;
        case Enclosure::openBack:
            s.push_back(highPass2(t.resonanceHz, t.resonanceQ * 0.8));
            s.push_back(highPass1(t.resonanceHz * 1.2));
            break;
        case Enclosure::ported:
            s.push_back(highPass2(t.resonanceHz, t.resonanceQ));
            s.push_back(highPass2(t.resonanceHz * 0.75, 0.6));
            break;
    }
    // Baffle step: below the frequency whose wavelength spans the front panel the cabinet radiates
    // into the whole room instead of the half in front of it. A close directional mic lifts the bass.
    const double baffleWidthCm = t.speakers == 1 ? 45.0 : t.speakers == 8 ? 60.0 : 72.0;
    s.push_back(lowShelf(11500.0 / baffleWidthCm, 0.6, -4.5));
    s.push_back(lowShelf(200.0, 0.7, proximityDb(t.micDistanceCm)));

    // Body, mid scoop and cone break-up; an angled mic hears less of the break-up.
    const double axis = 1.0 - t.micAngleDeg / 120.0;
    s.push_back(peaking(t.bodyHz, 1.3, t.bodyDb));
    s.push_back(peaking(t.scoopHz, 0.9, t.scoopDb));
    s.push_back(peaking(t.presenceHz, 2.2, t.presenceDb * axis));
    s.push_back(peaking(t.edgeHz, 3.0, t.edgeDb * axis));

    // Top: the speaker's own roll-off with a slight ring at the corner, then the beaming loss of an
    // off-axis or off-centre mic.
    for (const auto& section : butterworthLowPass(t.rollOffHz, t.rollOffOrder, 1.25)) s.push_back(section);
    const double beamHz = std::max(3500.0, 16000.0 * (1.0 - t.micAngleDeg / 110.0) - 900.0 * t.micOffsetCm);
    s.push_back(lowPass2(beamHz, 0.6));

    // Paths. The direct sound comes from the whole cone: a close mic hears the dust cap first and
    // the outer rings of the cone later and darker (they do not move at high frequencies), which
    // smears the onset. Then the short bounce between mic and baffle (comb filtering in the upper
    // mids), the other speakers of the cabinet, the floor, the back wave of an open cabinet, the room.
    const double c = speedOfSoundCmPerSecond;
    const double start = t.preDelayMs / 1000.0;
    const double coneRadiusCm = 0.52 * 2.54 * t.speakerInches;
    const bool distant = t.micDistanceCm > 50.0;
    const int rings = 6, spokes = 6;
    d.firstArrivalSeconds = 1e9;
    for (int ring = 0; ring < rings; ++ring) {
        const double radius = (ring + 0.5) / rings * coneRadiusCm;
        // the centre carries the highs and most of the level; outer rings add body
        SoundPaths paths{{lowPass1(14000.0 * std::exp(-radius / 5.0))}, {}};
        const double weight = (rings - ring) * (rings - ring) / (rings * (rings + 1) * (2.0 * rings + 1) / 6.0);
        for (int spoke = 0; spoke < spokes; ++spoke) {
            const double angle = 6.283185307179586 * spoke / spokes;
            const double dx = radius * std::cos(angle) - t.micOffsetCm, dy = radius * std::sin(angle);
            const double distance = std::sqrt(t.micDistanceCm * t.micDistanceCm + dx * dx + dy * dy);
            paths.arrivals.push_back({start + distance / c, weight * 5.0 / (distance + 5.0) / spokes});
            d.firstArrivalSeconds = std::min(d.firstArrivalSeconds, start + distance / c);
        }
        d.paths.push_back(paths);
    }
    const double direct = start + t.micDistanceCm / c;
    d.paths.push_back({{lowPass1(7000.0)},
                       {{direct + 2.0 * t.micDistanceCm / c + 0.00004,
                         0.22 * (1.0 - t.micAngleDeg / 100.0) * (distant ? 0.3 : 1.0)}}});

    static const double spacingCm[] = {32.0, 32.0, 45.0, 64.0, 64.0, 72.0, 90.0};
    SoundPaths neighbours{{lowPass1(distant ? 5000.0 : 1800.0)}, {}};
    for (int i = 0; i + 1 < t.speakers && i < 7; ++i) {
        const double distance = std::hypot(t.micDistanceCm, spacingCm[i]);
        const double gain = 0.5 * std::min(0.9, (t.micDistanceCm + 5.0) / (distance + 5.0));
        neighbours.arrivals.push_back({start + distance / c, gain});
    }
    d.paths.push_back(neighbours);

    const double floorExtraCm = distant ? 75.0 : 80.0;
    d.paths.push_back({{lowPass1(4500.0)}, {{direct + floorExtraCm / c, 0.3 * t.roomLevel}}});

    if (t.enclosure == Enclosure::openBack) d.paths.push_back({{lowPass1(450.0)}, {{direct + 85.0 / c, -0.45}}});

    RoomRandom random(seed);
    SoundPaths room{{lowPass1(2500.0)}, {}};
    double level = 0.18 * t.roomLevel;
    for (int i = 0; i < 5; ++i) {
        const double delay = 0.005 + 0.023 * random.next();
        const double sign = random.next() < 0.5 ? -1.0 : 1.0;
        room.arrivals.push_back({direct + delay, sign * level});
        level *= 0.75;
    }
    d.paths.push_back(room);
    return d;
}

}  // namespace impulses
