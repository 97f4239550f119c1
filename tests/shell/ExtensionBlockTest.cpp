// The extension block's byte format: its layout, a round trip, and what a reader makes of damaged
// or hostile blocks.
#include "shell/ExtensionBlock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

using namespace cobalt::shell;
using Bytes = std::vector<std::uint8_t>;

// Appends the value lowest byte first, so 0x01020304 goes in as 04 03 02 01; every expected block
// below is built from this little-endian layout.
void putUint32(Bytes& bytes, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Copies the double's bit pattern into an integer with memcpy and writes those 8 bytes lowest
// first; a NaN keeps its bits this way, so the NaN case can check what the reader hands back.
void putDouble(Bytes& bytes, double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, 8);
    for (int shift = 0; shift < 64; shift += 8) bytes.push_back(static_cast<std::uint8_t>(bits >> shift));
}

/// A record as it is written: id, length, payload.
Bytes record(std::uint32_t id, const Bytes& payload) {
    // An 8-byte header (id, then payload length) comes before the payload, so an empty payload
    // gives a bare 8-byte record, like record 3 in the first test.
    Bytes bytes;
    putUint32(bytes, id);
    putUint32(bytes, static_cast<std::uint32_t>(payload.size()));
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

/// Record 1's payload with a count (which may lie) and pairs.
Bytes valuesPayload(std::uint32_t count, const std::vector<ExtensionValue>& values) {
    // Takes the count as given rather than from `values.size()`, so a case can claim more pairs
    // than follow; each pair takes 12 bytes, 4 for the id and 8 for the double.
    Bytes bytes;
    putUint32(bytes, count);
    for (const auto& [id, value] : values) {
        putUint32(bytes, id);
        putDouble(bytes, value);
    }
    return bytes;
}

/// A block around `records`, with its true length unless one is given.
Bytes block(const Bytes& records, std::int64_t length = -1) {
    // The length field counts the 8-byte header plus the records; a negative `length` means use
    // that true length, and any other value is written as is, so a case can claim 7 or 4096 bytes.
    Bytes bytes = {'C', 'B', 'X', '1'};
    putUint32(bytes, length < 0 ? static_cast<std::uint32_t>(8 + records.size()) : static_cast<std::uint32_t>(length));
    bytes.insert(bytes.end(), records.begin(), records.end());
    return bytes;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The stream reads straight out of the vector's storage, so `bytes` must stay alive and unchanged
// until the read returns.
ExtensionBlockRead readBytes(const Bytes& bytes, ExtensionBlock& out) {
    MemoryByteStream stream(bytes.data(), bytes.size());
    return readExtensionBlock(&stream, out);
}

TEST(ExtensionBlock, WritesMagicLengthValuesRecordThenTheExtensionsRecords) {
    // The expected form is record 1 with the pairs first, then the caller's records in the order
    // given.
    const Bytes written = encodeExtensionBlock({{200, 1.5}, {201, -2.0}}, {{2, {'a', 'b'}}, {3, {}}});
    const Bytes expected =
        block(concat({record(1, valuesPayload(2, {{200, 1.5}, {201, -2.0}})), record(2, {'a', 'b'}), record(3, {})}));
    EXPECT_EQ(written, expected);
    // 8 for the block header, 36 for record 1 (8 header + 4 count + 2 × 12), 10 for record 2 and 8
    // for the empty record 3, which is 62 bytes.
    EXPECT_EQ(written.size(), 8u + (8 + 4 + 24) + (8 + 2) + 8);
}

TEST(ExtensionBlock, RoundTripsValuesAndRecords) {
    const std::vector<ExtensionValue> values = {{200, -96.0}, {250, 0.125}, {999, 1e300}};
    const std::vector<ExtensionRecord> records = {{2, Bytes(1000, 7)}, {7, {1, 2, 3}}};
    ExtensionBlock read;
    ASSERT_EQ(readBytes(encodeExtensionBlock(values, records), read), ExtensionBlockRead::complete);
    EXPECT_EQ(read.values, values);
    ASSERT_EQ(read.records.size(), 2u);
    EXPECT_EQ(read.records[0].id, 2u);
    EXPECT_EQ(read.records[0].payload, records[0].payload);
    EXPECT_EQ(read.records[1].id, 7u);
    EXPECT_EQ(read.records[1].payload, records[1].payload);
}

TEST(ExtensionBlock, LeavesOutRecordsOverTheCapsAndTheValuesIdWhenWriting) {
    // The writer drops id 1, because it belongs to the values record, and id 0, and the payload
    // one byte over `maxExtensionRecordBytes`; only id 3 reaches the reader, and a block with no
    // pairs still reads as complete.
    const std::vector<ExtensionRecord> records = {
        {1, {9}}, {0, {9}}, {2, Bytes(maxExtensionRecordBytes + 1, 0)}, {3, {4}}};
    ExtensionBlock read;
    ASSERT_EQ(readBytes(encodeExtensionBlock({}, records), read), ExtensionBlockRead::complete);
    ASSERT_EQ(read.records.size(), 1u);
    EXPECT_EQ(read.records[0].id, 3u);
}

// Each case is one input with the result the reader must return and exactly what it must deliver,
// even when the result is `damaged`.
struct DamagedCase {
    const char* what;
    Bytes bytes;
    ExtensionBlockRead expected;
    std::vector<ExtensionValue> values;    ///< the pairs delivered
    std::vector<std::uint32_t> recordIds;  ///< the records delivered
};

TEST(ExtensionBlock, ReadsDamagedBlocksAsFarAsTheyAreWhole) {
    // A whole record 1 holding one pair, 24 bytes long (8 + 4 + 12), reused by most cases.
    const Bytes values = record(1, valuesPayload(1, {{200, 3.0}}));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A record header that claims one byte over the record cap, followed by that many zero bytes,
    // so the record is whole but too big; the reader is expected to step over it and still deliver
    // record 2.
    const Bytes oversized = [] {
        Bytes bytes;
        putUint32(bytes, 5);
        putUint32(bytes, maxExtensionRecordBytes + 1);
        bytes.resize(bytes.size() + maxExtensionRecordBytes + 1, 0);
        return bytes;
    }();
    // Removing 2 of record 2's 4 payload bytes leaves the declared block length running past the
    // data: record 1 is still delivered, record 2 is not.
    Bytes cutRecord = block(concat({values, record(2, {1, 2, 3, 4})}));
    cutRecord.resize(cutRecord.size() - 2);
    // Note the contrasts: a block length of 20 ends inside the 24-byte values record, so nothing
    // is delivered even though bytes follow, while a length past the data still yields the whole
    // values record; a 2-byte values payload cannot even hold its count, yet the block reads as
    // complete with no pairs; an oversized count reads only the pairs present.
    const std::vector<DamagedCase> cases = {
        {"nothing after the bypass field", {}, ExtensionBlockRead::absent, {}, {}},
        {"a magic cut short", {'C', 'B'}, ExtensionBlockRead::damaged, {}, {}},
        {"another magic", concat({{'C', 'B', 'X', '2'}, block(values)}), ExtensionBlockRead::damaged, {}, {}},
        {"no length", {'C', 'B', 'X', '1', 0x10}, ExtensionBlockRead::damaged, {}, {}},
        {"a length below the header", block(values, 7), ExtensionBlockRead::damaged, {}, {}},
        {"a length over the block cap",
         block(values, std::int64_t(maxExtensionBlockBytes) + 1),
         ExtensionBlockRead::damaged,
         {},
         {}},
        {"a length past the chunk's end", block(values, 4096), ExtensionBlockRead::damaged, {{200, 3.0}}, {}},
        {"a record past the block", concat({block(values, 8 + 12), Bytes(12, 0)}), ExtensionBlockRead::damaged, {}, {}},
        {"a record cut by the chunk's end", cutRecord, ExtensionBlockRead::damaged, {{200, 3.0}}, {}},
        {"a count larger than the pairs held",
         block(record(1, valuesPayload(1000000, {{200, 3.0}}))),
         ExtensionBlockRead::complete,
         {{200, 3.0}},
         {}},
        {"a values record too short for its count", block(record(1, {1, 0})), ExtensionBlockRead::complete, {}, {}},
        {"non-finite values pass to the caller",
         block(record(1, valuesPayload(1, {{200, nan}}))),
         ExtensionBlockRead::complete,
         {{200, nan}},
         {}},
        {"unknown and id-0 records",
         block(concat({record(0, {1}), values, record(77, {2})})),
         ExtensionBlockRead::complete,
         {{200, 3.0}},
         {77}},
        {"a record over the record cap is skipped",
         block(concat({values, oversized, record(2, {5})})),
         ExtensionBlockRead::complete,
         {{200, 3.0}},
         {2}},
        {"bytes after the records, short of a header",
         block(concat({values, {1, 2, 3}})),
         ExtensionBlockRead::damaged,
         {{200, 3.0}},
         {}},
        {"bytes after the block are not read",
         concat({block(values), {'x', 'y'}}),
         ExtensionBlockRead::complete,
         {{200, 3.0}},
         {}},
    };
    for (const DamagedCase& c : cases) {
        // Labels any failure with the case's description, since every case runs in one test.
        SCOPED_TRACE(c.what);
        ExtensionBlock read;
        EXPECT_EQ(readBytes(c.bytes, read), c.expected);
        // An ASSERT inside the loop leaves the whole test on failure, so the cases after a size
        // mismatch are not run.
        ASSERT_EQ(read.values.size(), c.values.size());
        for (size_t i = 0; i < c.values.size(); ++i) {
            EXPECT_EQ(read.values[i].first, c.values[i].first);
            const double got = read.values[i].second;
            const double want = c.values[i].second;
            // NaN never compares equal to itself, so two NaNs count as a match by checking `isnan`
            // on both.
            EXPECT_TRUE(got == want || (std::isnan(got) && std::isnan(want)));
        }
        std::vector<std::uint32_t> ids;
        for (const ExtensionRecord& r : read.records) ids.push_back(r.id);
        EXPECT_EQ(ids, c.recordIds);
    }
}

}  // namespace
