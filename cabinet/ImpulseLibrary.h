// The built-in cabinet impulse responses: 41 models, each in four sample-rate bands of 2176 samples.
//
// The tables are constant data embedded in the program image (generated at build time by the
// cobalt-impulses tool); nothing loads, copies or frees them at run time. An ImpulseBuffer is a
// handle that refers to one table.
#pragma once

#include <array>
#include <optional>

/// A length and a reference to one constant impulse table; binding changes the reference, never copies.
struct ImpulseBuffer {
    /// Refers to the default model's 44.1 kHz table until something else is bound.
    explicit ImpulseBuffer(int impulseLength) noexcept;

    /// Sample i of the bound table.
    double operator[](int i) const noexcept { return samples[i]; }

    int length;             ///< samples the bound table holds; readers treat samples past it as 0
    const double* samples;  ///< the bound table (inside the library or resampled tables), never owned
    /// Level correction of the bound table's rate (see ImpulseLibrary::bandGain).
    double gain = 1.0;
};

/// Selection of impulse tables by model and sample rate.
class ImpulseLibrary {
public:
    static constexpr int modelCount = 41;
    static constexpr int bandCount = 4;
    static constexpr int impulseLength = 2176;
    /// "BR60": the default model and the fallback for any index outside 0 ... 40.
    static constexpr int defaultModel = 5;

    /// The model names as the ToneL/ToneR list shows them, in library order.
    static constexpr const char* modelList =
        "AB3525,AB9525,ABUL,BD2C2540,BD2O2540,BR60,BR70,ABAK9540,AB9540,ABAK3525,ABR,BYCR,BYCSM,BYSSM,"
        "CC9540,CD9540,CV9525,DL29525,GRD2540,IB3525,IB9525,IB95400,IB95550,M9525,BB35254,BB352555,"
        "BB9540,MCLN2540,DL9540,BEF9540,ME9540,TW9540,OPAC9540,PNCL,PR9540,PRH9540,RAD2540,SSS1,SSS2,"
        "SS29525,V9525";

    /// The same names one by one.
    static constexpr std::array<const char*, modelCount> modelNames = {
        "AB3525",   "AB9525", "ABUL",    "BD2C2540", "BD2O2540", "BR60",     "BR70",    "ABAK9540", "AB9540",
        "ABAK3525", "ABR",    "BYCR",    "BYCSM",    "BYSSM",    "CC9540",   "CD9540",  "CV9525",   "DL29525",
        "GRD2540",  "IB3525", "IB9525",  "IB95400",  "IB95550",  "M9525",    "BB35254", "BB352555", "BB9540",
        "MCLN2540", "DL9540", "BEF9540", "ME9540",   "TW9540",   "OPAC9540", "PNCL",    "PR9540",   "PRH9540",
        "RAD2540",  "SSS1",   "SSS2",    "SS29525",  "V9525"};

    /// Nominal rate of each band: 44.1, 48, 88.2 and 96 kHz.
    static constexpr std::array<int, bandCount> bandRates = {44100, 48000, 88200, 96000};

    /// Band of a whole-hertz rate: up to 44100 -> 0, up to 48000 -> 1, up to 88200 -> 2,
    /// up to 96000 -> 3, above that none.
    static std::optional<int> bandForRate(int sampleRate) noexcept;

    /// Level of a band's tables relative to the 44.1 kHz band. Every band holds the same continuous
    /// response sampled at the band's rate, so a convolution sums more samples of it at higher rates;
    /// scaling by 44100 / band rate keeps the cabinet's level the same at every rate.
    static double bandGain(int band) noexcept { return 44100.0 / bandRates[band]; }

    /// The table of a model (0 ... 40) in a band (0 ... 3); the arguments are not checked.
    static const double* table(int model, int band) noexcept;

    /// Makes the buffer refer to table [model][band] (with that band's gain and the table length);
    /// copies nothing.
    static void bindImpulse(ImpulseBuffer& buffer, int model, int band) noexcept;

    /// The selection every engine performs per side: out-of-range models become the default model,
    /// the rate picks the band, and a rate above 96000 leaves the buffer bound as it was.
    static void selectImpulse(ImpulseBuffer& buffer, int model, int sampleRate) noexcept;
};
