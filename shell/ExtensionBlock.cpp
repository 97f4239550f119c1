/*
 * Serialises and parses the little-endian extension block. Encoding writes the magic, a
 * placeholder length, record 1 with the value pairs and then each accepted extension record, and
 * patches the length last; writing sends those bytes to a stream in one call. The reader walks the
 * stream record by record against the length the header claims, reading in bounded pieces so
 * memory follows the bytes that really arrive. The put and get helpers fix the byte order whatever
 * the machine's, and doubles travel as their raw bits.
 */
#include "shell/ExtensionBlock.h"

#include <algorithm>
#include <cstring>

namespace cobalt::shell {
namespace {

// Compared against the first four bytes read; a mismatch makes the read damaged rather than
// absent.
constexpr char magic[4] = {'C', 'B', 'X', '1'};
constexpr std::uint32_t blockHeaderBytes = 8;   // magic and length
constexpr std::uint32_t recordHeaderBytes = 8;  // id and length
// A record-1 pair: 4 bytes of id plus 8 of double, so 3 pairs take 36 bytes after the 4-byte
// count.
constexpr std::uint32_t valueBytes = 12;        // id and float64
/// Bytes read from the stream at a time: what a damaged length can make the reader hold beyond
/// the bytes that are really there.
constexpr std::uint32_t readPieceBytes = 64u << 10;

void putUint32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    // Lowest byte first: 0x01020304 is pushed as 04 03 02 01 on any machine.
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

void putDouble(std::vector<std::uint8_t>& bytes, double value) {
    std::uint64_t bits = 0;
    // memcpy takes the double's bits without aliasing it as an integer; the loop then writes them
    // lowest byte first.
    std::memcpy(&bits, &value, sizeof bits);
    for (int shift = 0; shift < 64; shift += 8) bytes.push_back(static_cast<std::uint8_t>(bits >> shift));
}

std::uint32_t getUint32(const std::uint8_t* bytes) {
    std::uint32_t value = 0;
    // Starts from the last byte and shifts left, so bytes[0] ends up lowest, mirroring putUint32.
    for (int i = 3; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
}

double getDouble(const std::uint8_t* bytes) {
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | bytes[i];
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

/// Reads exactly `count` bytes into `out` (appended) in pieces; false on a short read.
bool readBytes(ByteStream* stream, std::uint32_t count, std::vector<std::uint8_t>& out) {
    // The buffer grows by at most readPieceBytes before each read, so a huge claimed count that
    // the stream lacks costs only one piece beyond what arrived.
    while (count > 0) {
        const std::uint32_t piece = std::min(count, readPieceBytes);
        const size_t start = out.size();
        out.resize(start + piece);
        std::uint32_t got = 0;
        if (!stream->read(out.data() + start, piece, got) || got != piece) {
            // Keeps only the bytes the stream delivered, so a caller can tell no byte at all
            // (still empty) from a partial read.
            out.resize(start + std::min(got, piece));
            return false;
        }
        count -= piece;
    }
    return true;
}

/// Passes over `count` bytes; false when the stream ends first.
bool skipBytes(ByteStream* stream, std::uint32_t count) {
    // One buffer reused and cleared per piece, so skipping never holds more than readPieceBytes.
    std::vector<std::uint8_t> scratch;
    while (count > 0) {
        const std::uint32_t piece = std::min(count, readPieceBytes);
        scratch.clear();
        if (!readBytes(stream, piece, scratch)) return false;
        count -= piece;
    }
    return true;
}

bool readUint32(ByteStream* stream, std::uint32_t& value) {
    std::vector<std::uint8_t> bytes;
    if (!readBytes(stream, 4, bytes)) return false;
    value = getUint32(bytes.data());
    return true;
}

/// Record 1's pairs; a count that claims more pairs than the record holds is cut to what it holds.
void decodeValues(const std::vector<std::uint8_t>& payload, std::vector<ExtensionValue>& values) {
    if (payload.size() < 4) return;
    const std::uint32_t claimed = getUint32(payload.data());
    // A 30-byte payload has 26 bytes after the count, room for 2 pairs of 12, so a claimed count
    // of 5 decodes 2.
    const size_t held = (payload.size() - 4) / valueBytes;
    const size_t count = std::min<size_t>(claimed, held);
    for (size_t i = 0; i < count; ++i) {
        const std::uint8_t* pair = payload.data() + 4 + i * valueBytes;
        values.emplace_back(getUint32(pair), getDouble(pair + 4));
    }
}

}  // namespace

std::vector<std::uint8_t> encodeExtensionBlock(const std::vector<ExtensionValue>& values,
                                               const std::vector<ExtensionRecord>& records) {
    std::vector<std::uint8_t> bytes(magic, magic + 4);
    putUint32(bytes, 0);  // the length, filled in below
    putUint32(bytes, extensionValuesRecordID);
    // Record 1's length counts the 4-byte count plus 12 per pair: 2 values give 28.
    putUint32(bytes, static_cast<std::uint32_t>(4 + values.size() * valueBytes));
    putUint32(bytes, static_cast<std::uint32_t>(values.size()));
    for (const auto& [id, value] : values) {
        putUint32(bytes, id);
        putDouble(bytes, value);
    }
    for (const ExtensionRecord& record : records) {
        // Ids 0 and 1 are never taken from records, so record 1 only ever comes from values; an
        // oversize payload is dropped whole, not cut.
        if (record.id <= extensionValuesRecordID || record.payload.size() > maxExtensionRecordBytes) continue;
        // Checked record by record, so one that does not fit is left out while a later, smaller
        // one may still be written.
        if (bytes.size() + recordHeaderBytes + record.payload.size() > maxExtensionBlockBytes) continue;
        putUint32(bytes, record.id);
        putUint32(bytes, static_cast<std::uint32_t>(record.payload.size()));
        bytes.insert(bytes.end(), record.payload.begin(), record.payload.end());
    }
    const auto length = static_cast<std::uint32_t>(bytes.size());
    // Fills bytes 4 to 7 with the final size, magic and length field included, lowest byte first.
    for (int i = 0; i < 4; ++i) bytes[4 + static_cast<size_t>(i)] = static_cast<std::uint8_t>(length >> (8 * i));
    return bytes;
}

bool writeExtensionBlock(ByteStream* stream, const std::vector<ExtensionValue>& values,
                         const std::vector<ExtensionRecord>& records) {
    if (!stream) return false;
    const std::vector<std::uint8_t> bytes = encodeExtensionBlock(values, records);
    const auto size = static_cast<std::uint32_t>(bytes.size());
    std::uint32_t written = 0;
    // A short write counts as failure even when the stream call itself succeeds.
    return stream->write(bytes.data(), size, written) && written == size;
}

ExtensionBlockRead readExtensionBlock(ByteStream* stream, ExtensionBlock& block) {
    // Cleared before any check, so every early return leaves an empty block, never stale contents.
    block = ExtensionBlock();
    if (!stream) return ExtensionBlockRead::absent;

    std::vector<std::uint8_t> head;
    // No byte at all means the stream ended at the bypass field; one to three bytes is a cut-off
    // block.
    if (!readBytes(stream, 4, head)) return head.empty() ? ExtensionBlockRead::absent : ExtensionBlockRead::damaged;
    if (!std::equal(head.begin(), head.end(), magic)) return ExtensionBlockRead::damaged;
    std::uint32_t blockLength = 0;
    if (!readUint32(stream, blockLength)) return ExtensionBlockRead::damaged;
    if (blockLength < blockHeaderBytes || blockLength > maxExtensionBlockBytes) return ExtensionBlockRead::damaged;

    // Counts down the claimed bytes: blockLength 44 leaves 36, a record header takes 8, so that
    // record's payload may be at most 28.
    std::uint32_t remaining = blockLength - blockHeaderBytes;
    while (remaining >= recordHeaderBytes) {
        std::uint32_t id = 0;
        std::uint32_t length = 0;
        if (!readUint32(stream, id) || !readUint32(stream, length)) return ExtensionBlockRead::damaged;
        remaining -= recordHeaderBytes;
        if (length > remaining) return ExtensionBlockRead::damaged;  // runs past the block
        remaining -= length;
        // An oversize record is read past in bounded pieces and discarded, keeping the stream on
        // the next record's header.
        if (length > maxExtensionRecordBytes) {
            if (!skipBytes(stream, length)) return ExtensionBlockRead::damaged;
            continue;
        }
        std::vector<std::uint8_t> payload;
        if (!readBytes(stream, length, payload)) return ExtensionBlockRead::damaged;  // runs past the chunk
        // A record with id 0 matches neither branch and is dropped after reading.
        if (id == extensionValuesRecordID) decodeValues(payload, block.values);
        else if (id > extensionValuesRecordID) block.records.push_back({id, std::move(payload)});
    }
    // A few bytes too few for a record header: the block's length does not match its records.
    return remaining == 0 ? ExtensionBlockRead::complete : ExtensionBlockRead::damaged;
}

}  // namespace cobalt::shell
