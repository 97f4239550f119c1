/*
 * Writes and reads the state record of a user impulse in the little-endian layout the header
 * gives. encode writes the fields in order with putWord and putText. decode walks them in the same
 * order with a Reader whose reads each check the bytes left. It rejects out-of-range fields before
 * reading any samples, then puts the samples through checkUserImpulse.
 */
#include "cabinet/user/UserImpulseRecord.h"

#include <cstring>

namespace {

constexpr std::uint32_t recordVersion = 1;

// Writes the low size bytes of value, lowest first; any higher bytes are dropped.
void putWord(std::vector<std::uint8_t>& bytes, std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Clips to longestName bytes and writes that clipped length, so the prefix matches the bytes that
// follow it.
void putText(std::vector<std::uint8_t>& bytes, const std::string& text) {
    const std::size_t n = std::min(text.size(), UserImpulseLimits::longestName);
    putWord(bytes, n, 4);
    bytes.insert(bytes.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
}

/// Bounded reads from a payload; every read fails once one has run past the end.
class Reader {
public:
    explicit Reader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}

    // position_ stays at or before the end, so the subtraction cannot wrap; a short read leaves
    // value and position unchanged.
    bool word(std::uint64_t& value, std::size_t size) {
        if (bytes_.size() - position_ < size) return false;
        value = 0;
        for (std::size_t i = 0; i < size; ++i) value |= static_cast<std::uint64_t>(bytes_[position_ + i]) << (8 * i);
        position_ += size;
        return true;
    }
    bool text(std::string& value) {
        std::uint64_t n = 0;
        // Refuses a length above longestName even when the bytes are there, matching the most that
        // putText writes.
        if (!word(n, 4) || n > UserImpulseLimits::longestName || bytes_.size() - position_ < n) return false;
        value.assign(reinterpret_cast<const char*>(bytes_.data() + position_), static_cast<std::size_t>(n));
        position_ += static_cast<std::size_t>(n);
        return true;
    }
    bool floats(std::vector<float>& values, std::size_t count) {
        // Checks the room for count floats by dividing, so a huge count cannot overflow count * 4.
        // The check comes before the resize, so no allocation follows from an unchecked count, and
        // the word calls below cannot fail.
        if ((bytes_.size() - position_) / 4 < count) return false;
        values.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            std::uint64_t bits = 0;
            word(bits, 4);
            const auto word32 = static_cast<std::uint32_t>(bits);
            std::memcpy(&values[i], &word32, sizeof word32);
        }
        return true;
    }

private:
    const std::vector<std::uint8_t>& bytes_;
    std::size_t position_ = 0;
};

}  // namespace

std::vector<std::uint8_t> encodeUserImpulseRecord(const UserImpulse& impulse) {
    std::vector<std::uint8_t> bytes;
    // 64 covers the 32 bytes of fixed fields with room to spare.
    bytes.reserve(64 + 2 * UserImpulseLimits::longestName + 4 * impulse.samples.size());
    putWord(bytes, recordVersion, 4);
    putText(bytes, impulse.name);
    putText(bytes, impulse.path);
    putWord(bytes, static_cast<std::uint32_t>(impulse.fileRate), 4);
    putWord(bytes, static_cast<std::uint32_t>(impulse.fileChannels), 4);
    putWord(bytes, static_cast<std::uint64_t>(impulse.fileFrames), 8);
    // Four bytes hold the count of any impulse within the limits, at most 384000 samples.
    putWord(bytes, impulse.samples.size(), 4);
    for (const float sample : impulse.samples) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &sample, sizeof bits);
        putWord(bytes, bits, 4);
    }
    return bytes;
}

std::shared_ptr<const UserImpulse> decodeUserImpulseRecord(const std::vector<std::uint8_t>& payload,
                                                           std::string& error) {
    Reader reader(payload);
    auto impulse = std::make_shared<UserImpulse>();
    std::uint64_t version = 0, rate = 0, channels = 0, frames = 0, count = 0;
    // Set first so that every early return below reports damage; on success checkUserImpulse
    // leaves it empty.
    error = "The saved impulse is damaged";
    // Version 0 is refused, while a later version is read as version 1 and the bytes past its
    // samples are ignored.
    if (!reader.word(version, 4) || version < recordVersion) return nullptr;
    if (!reader.text(impulse->name) || !reader.text(impulse->path)) return nullptr;
    if (!reader.word(rate, 4) || !reader.word(channels, 4) || !reader.word(frames, 8) || !reader.word(count, 4))
        return nullptr;
    // Every field is checked before the samples are read, so count is bounded by rate and at most
    // 384000 floats are allocated; rate 48000 with count 48001 is refused as damaged.
    if (rate < UserImpulseLimits::lowestRate || rate > UserImpulseLimits::highestRate || channels < 1 ||
        channels > 65535 || count < 1 || count > rate * UserImpulseLimits::longestSeconds || frames < count ||
        frames > (1ull << 40))
        return nullptr;
    if (!reader.floats(impulse->samples, static_cast<std::size_t>(count))) return nullptr;
    impulse->fileRate = static_cast<int>(rate);
    impulse->fileChannels = static_cast<int>(channels);
    impulse->fileFrames = static_cast<long long>(frames);
    const std::string shown = impulse->name.empty() ? std::string("The saved impulse") : impulse->name;
    // Replaces the damage message with the check's own reason, named after the impulse, or with
    // empty on success.
    error = checkUserImpulse(shown, impulse->fileRate, impulse->samples.data(), impulse->samples.size());
    if (!error.empty()) return nullptr;
    return impulse;
}
