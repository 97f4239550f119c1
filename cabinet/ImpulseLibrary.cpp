/*
 * Selects and binds the embedded, constant impulse tables. A compile-time check keeps the
 * comma-separated model list and the name array in agreement. An ImpulseBuffer only stores a
 * pointer, length and gain taken from the table laid out model, then band, then sample.
 */
#include "cabinet/ImpulseLibrary.h"

#include <algorithm>
#include <cstddef>

// The tables, model-major, then band, then sample: little-endian doubles embedded by ImpulseData.S.
extern "C" const double cobaltImpulseLibraryData[] __attribute__((visibility("hidden")));

namespace {

/// True when joining `names` with commas gives exactly `list`.
constexpr bool namesMatchList(const std::array<const char*, ImpulseLibrary::modelCount>& names, const char* list) {
    // Walks the list in step with the names. A list that ends early meets '\0' against a name
    // character or a comma and fails, so it is never read past its end. For example, names {"A",
    // "B"} match "A,B" but not "A,B,", which fails the final check.
    std::size_t position = 0;
    for (std::size_t model = 0; model < names.size(); ++model) {
        if (model > 0 && list[position++] != ',') return false;
        for (const char* c = names[model]; *c != '\0'; ++c)
            if (list[position++] != *c) return false;
    }
    return list[position] == '\0';
}

static_assert(namesMatchList(ImpulseLibrary::modelNames, ImpulseLibrary::modelList),
              "model names and model list disagree");

}  // namespace

ImpulseBuffer::ImpulseBuffer(int impulseLength) noexcept
    : length(std::min(impulseLength, ImpulseLibrary::impulseLength)),
      samples(ImpulseLibrary::table(ImpulseLibrary::defaultModel, 0)) {}

std::optional<int> ImpulseLibrary::bandForRate(int sampleRate) noexcept {
    for (int band = 0; band < bandCount; ++band)
        if (sampleRate <= bandRates[band]) return band;
    return std::nullopt;
}

const double* ImpulseLibrary::table(int model, int band) noexcept {
    // The product is computed in ptrdiff_t. Model 5, band 2 starts at (5 * 4 + 2) * 2176 = 47872
    // doubles.
    return cobaltImpulseLibraryData + (static_cast<std::ptrdiff_t>(model) * bandCount + band) * impulseLength;
}

void ImpulseLibrary::bindImpulse(ImpulseBuffer& buffer, int model, int band) noexcept {
    buffer.samples = table(model, band);
    // Binding always sets the full table length, replacing the shorter length a constructor may
    // have chosen.
    buffer.length = impulseLength;
    buffer.gain = bandGain(band);
}

void ImpulseLibrary::selectImpulse(ImpulseBuffer& buffer, int model, int sampleRate) noexcept {
    // The rate is checked only after the model is clamped, so an invalid model with a rate above
    // 96000 still changes nothing.
    if (model < 0 || model >= modelCount) model = defaultModel;
    if (const auto band = bandForRate(sampleRate)) bindImpulse(buffer, model, *band);
}
