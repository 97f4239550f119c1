// The project state with extensions, on a plug-in object whose core has two original controls, two
// extension controls, a read-only output and records of its own: the original chunk alone while no
// extension is used, the block after it otherwise, round trips on both sides, old chunks and
// damaged blocks.
#include "host/HostObjects.h"
#include "shell/CoreFactory.h"
#include "shell/ExtensionBlock.h"
#include "shell/PluginBase.h"
#include "vst3/EditorFactory.h"
#include "vst3/VST3Plugin.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace Steinberg::Vst::Shell;
using namespace cobalt::shell;
using Bytes = std::vector<std::uint8_t>;

constexpr ParamID levelID = 1;        // original control, 0 .. 2
constexpr ParamID extLevelID = 200;   // extension control, -10 .. 10 dB, default 0
constexpr ParamID extModeID = 201;    // extension list X, Y, Z, default Y
constexpr ParamID extOutputID = 202;  // read-only output
// The original chunk is fixed at 26 bytes; a save of exactly this size means no block was written,
// and the block starts at this offset when there is one.
constexpr std::size_t originalChunkBytes = 8 + 2 * 8 + 2;

// The core has three parameters flagged `flagExtension`, and one of them is also an output that
// cannot be automated. Its records are plain test state, so a test can set what the core saves and
// see what a load restored.
class ExtensionCore : public PluginBase {
public:
    ExtensionCore() {
        addParameter(new PluginParameter(levelID, "Level", "", kindDouble, 0.0, 2.0, 0.5, linearTaper, 2));
        addParameter(new PluginParameter(2, "Mode", "A,B", "A"));
        auto* level = new PluginParameter(extLevelID, "Ext Level", "dB", kindDouble, -10.0, 10.0, 0.0, linearTaper, 1);
        level->setFlags(flagExtension);
        addParameter(level);
        auto* mode = new PluginParameter(extModeID, "Ext Mode", "X,Y,Z", "Y");
        mode->setFlags(flagExtension);
        addParameter(mode);
        auto* output = new PluginParameter(extOutputID, "Ext Out", "Hz", kindDouble, 0.0, 100.0, 0.0, linearTaper, 1);
        output->setFlags(flagExtension | flagOutput | flagNotAutomatable);
        addParameter(output);
        buildParameterArrays();
    }
    bool processFrame(FrameRecord&) override { return true; }
    void saveExtensionRecords(std::vector<ExtensionRecord>& out) const override {
        // Appends to `out` rather than replacing it, leaving whatever the caller already put
        // there.
        out.insert(out.end(), records.begin(), records.end());
    }
    void restoreExtensionRecords(const std::vector<ExtensionRecord>& in) override {
        // Replaces the records wholesale, so a load that delivers no records leaves this empty, as
        // the original-chunk test expects.
        records = in;
        ++restores;
    }
    std::vector<ExtensionRecord> records;
    int restores = 0;
};

// Set by `createPluginCore` below when the plug-in object builds its core. The `Plugin`
// constructor reads it right after `initialize`, so it points to the core of the most recently
// initialised object. The plug-in object owns that core.
ExtensionCore* lastCore = nullptr;

/// A plug-in object initialised as a host would, released at the end of the test.
struct Plugin {
    // Both objects are reference counted: the destructor calls `terminate` and then `release` on
    // each instead of deleting them.
    VST3Plugin* object = new VST3Plugin();
    cobalt::host::HostApplication* context = new cobalt::host::HostApplication();
    ExtensionCore* core = nullptr;
    Plugin() {
        object->initialize(context);
        core = lastCore;
    }
    ~Plugin() {
        object->terminate();
        object->release();
        context->release();
    }
    Bytes save() {
        auto* stream = new cobalt::host::MemoryStream();
        // The cast selects the component's `getState`; the edit controller side of the same object
        // has its own `getState` and `setState`.
        EXPECT_EQ(static_cast<IComponent*>(object)->getState(stream), kResultOk);
        Bytes bytes = stream->bytes();
        stream->release();
        return bytes;
    }
    /// setState then setComponentState with the same bytes; the two results.
    std::pair<tresult, tresult> load(const Bytes& bytes) {
        auto* stream = new cobalt::host::MemoryStream(bytes);
        const tresult processor = static_cast<IComponent*>(object)->setState(stream);
        // Rewinds so the controller side reads the same chunk from its first byte, as a host does
        // when it hands one saved state to both sides.
        stream->rewind();
        const tresult controller = object->setComponentState(stream);
        stream->release();
        return {processor, controller};
    }
    // `processorValue` reads the core's plain value directly. `controllerValue` converts the
    // controller's normalised value back to plain, so it can differ by rounding. `set` goes
    // through the controller's normalised value, and the tests rely on it reaching the values the
    // core saves.
    double processorValue(ParamID id) { return core->findParameter(id)->getPlainValue(); }
    double controllerValue(ParamID id) { return object->normalizedParamToPlain(id, object->getParamNormalized(id)); }
    void set(ParamID id, double plain) { object->setParamNormalized(id, object->plainParamToNormalized(id, plain)); }
};

void putUint32(Bytes& bytes, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

void putDouble(Bytes& bytes, double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, 8);
    for (int shift = 0; shift < 64; shift += 8) bytes.push_back(static_cast<std::uint8_t>(bits >> shift));
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

/// Record 1 with these pairs, as a whole record.
Bytes valuesRecord(const std::vector<ExtensionValue>& values) {
    Bytes bytes;
    putUint32(bytes, 1);
    // The payload length is 4 for the count plus 12 per pair, so two pairs give a 28-byte payload
    // and a 36-byte record.
    putUint32(bytes, static_cast<std::uint32_t>(4 + 12 * values.size()));
    putUint32(bytes, static_cast<std::uint32_t>(values.size()));
    for (const auto& [id, value] : values) {
        putUint32(bytes, id);
        putDouble(bytes, value);
    }
    return bytes;
}

Bytes block(const Bytes& records) {
    Bytes bytes = {'C', 'B', 'X', '1'};
    putUint32(bytes, static_cast<std::uint32_t>(8 + records.size()));
    return concat({bytes, records});
}

TEST(ExtensionState, NoExtensionInUseSavesTheOriginalChunkAlone) {
    Plugin plugin;
    // A fresh object uses no extension, so its state is the original chunk alone.
    EXPECT_EQ(plugin.save().size(), originalChunkBytes);
    // An output that moved is not a setting.
    plugin.core->findParameter(extOutputID)->setPlainValue(42.0);
    plugin.set(levelID, 1.25);
    EXPECT_EQ(plugin.save().size(), originalChunkBytes);
}

TEST(ExtensionState, ControlsAndRecordsRoundTripThroughTheBlockOnBothSides) {
    Plugin source;
    source.set(extLevelID, -6.5);
    // Plain 2.0 on the list control is its third entry, Z.
    source.set(extModeID, 2.0);
    source.set(levelID, 1.5);
    source.core->records = {{2, {'c', 'a', 'b'}}, {3, Bytes(5000, 9)}};
    const Bytes saved = source.save();
    ASSERT_GT(saved.size(), originalChunkBytes);
    // The original chunk is unchanged by the block that follows it.
    const Bytes chunk(saved.begin(), saved.begin() + originalChunkBytes);
    Plugin reference;
    reference.set(levelID, 1.5);
    // A reference object with only the original control set must save exactly the first 26 bytes,
    // which shows the extension values do not leak into the chunk.
    EXPECT_EQ(chunk, reference.save());
    // Record 1 holds the two controls, never the output.
    const Bytes values = valuesRecord({{extLevelID, -6.5}, {extModeID, 2.0}});
    const auto blockStart = saved.begin() + static_cast<std::ptrdiff_t>(originalChunkBytes);
    EXPECT_EQ(Bytes(blockStart, blockStart + 4), (Bytes{'C', 'B', 'X', '1'}));
    // After the 8-byte block header comes record 1, holding just the two extension controls, in
    // parameter order.
    EXPECT_EQ(Bytes(blockStart + 8, blockStart + 8 + static_cast<std::ptrdiff_t>(values.size())), values);

    Plugin copy;
    const auto [processor, controller] = copy.load(saved);
    EXPECT_EQ(processor, kResultOk);
    EXPECT_EQ(controller, kResultOk);
    for (ParamID id : {levelID, extLevelID, extModeID}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(copy.processorValue(id), source.processorValue(id));
        // The controller side is compared within 1e-6 because its value passes through the
        // normalised form and back.
        EXPECT_NEAR(copy.controllerValue(id), source.processorValue(id), 1e-6);
    }
    ASSERT_EQ(copy.core->records.size(), 2u);
    EXPECT_EQ(copy.core->records[0].payload, (Bytes{'c', 'a', 'b'}));
    EXPECT_EQ(copy.core->records[1].payload, Bytes(5000, 9));
    // Saving the copy must reproduce every byte, so the record order and payloads survive the
    // load.
    EXPECT_EQ(copy.save(), saved);
}

TEST(ExtensionState, RecordsAloneWriteTheBlock) {
    Plugin plugin;
    plugin.core->records = {{2, {1}}};
    const Bytes saved = plugin.save();
    // With records alone, record 1 still carries both controls at their defaults: level 0.0 and
    // mode 1.0, which is Y. The hand-written record has id 2, length 1 and payload byte 1, 9 bytes
    // in all.
    EXPECT_EQ(Bytes(saved.begin() + originalChunkBytes, saved.end()),
              block(concat({valuesRecord({{extLevelID, 0.0}, {extModeID, 1.0}}), Bytes{2, 0, 0, 0, 1, 0, 0, 0, 1}})));
}

// A chunk with no block must return every extension control to its default and clear the core's
// records, so that nothing from before the load survives it.
TEST(ExtensionState, AnOriginalChunkRestoresEveryExtensionDefault) {
    Plugin fresh;
    const Bytes original = fresh.save();
    Plugin plugin;
    plugin.set(extLevelID, 7.0);
    plugin.set(extModeID, 0.0);
    plugin.core->records = {{2, {1, 2}}};
    const auto [processor, controller] = plugin.load(original);
    EXPECT_EQ(processor, kResultOk);
    EXPECT_EQ(controller, kResultOk);
    EXPECT_EQ(plugin.processorValue(extLevelID), 0.0);
    EXPECT_EQ(plugin.processorValue(extModeID), 1.0);
    EXPECT_NEAR(plugin.controllerValue(extLevelID), 0.0, 1e-6);
    EXPECT_NEAR(plugin.controllerValue(extModeID), 1.0, 1e-6);
    EXPECT_TRUE(plugin.core->records.empty());
    // After the reset the object again saves the bare 26-byte chunk.
    EXPECT_EQ(plugin.save(), original);
}

struct DamagedState {
    const char* what;
    Bytes block;      ///< what follows the original chunk
    double extLevel;  ///< restored on both sides
    double extMode;
    size_t records;  ///< records the core received
};

TEST(ExtensionState, DamagedBlocksLoadTheChunkAndWhatIsWholeAndDefaultTheRest) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Bytes good = valuesRecord({{extLevelID, 4.0}, {extModeID, 2.0}});
    // Record 2 with the 2-byte payload "ir", 10 bytes in all.
    const Bytes ir = {2, 0, 0, 0, 2, 0, 0, 0, 'i', 'r'};
    Bytes cut = block(concat({good, ir}));
    // Dropping the last byte cuts the "ir" record. The pairs before it are still applied, but the
    // core receives no records, not even the whole ones.
    cut.resize(cut.size() - 1);
    Bytes longLength = block(good);
    // Byte 4 is the low byte of the block length. The true length is 44 (8 + 36), and writing 0xff
    // makes it 255, past the end of the data.
    longLength[4] = 0xff;  // a length past the end of the chunk
    Bytes badMagic = block(concat({good, ir}));
    // The fourth magic byte becomes '2', so the block is not recognised at all and everything
    // takes its default.
    badMagic[3] = '2';

    // Expected values follow these rules: NaN and infinity fall back to the default, 50 dB clamps
    // to 10, and mode -3 clamps to index 0. An id with no pair in the block, such as the level in
    // the dropped-ids case, takes its default rather than keeping an older value. A whole block
    // delivers one record, the "ir" one, because record 1 is not passed to the core.
    const std::vector<DamagedState> cases = {
        {"a whole block", block(concat({good, ir})), 4.0, 2.0, 1},
        {"another magic", badMagic, 0.0, 1.0, 0},
        {"the last record cut short", cut, 4.0, 2.0, 0},
        {"a block length past the chunk", longLength, 4.0, 2.0, 0},
        {"NaN and infinity take the default", block(valuesRecord({{extLevelID, nan}, {extModeID, inf}})), 0.0, 1.0, 0},
        {"values beyond the range are clamped", block(valuesRecord({{extLevelID, 50.0}, {extModeID, -3.0}})), 10.0, 0.0,
         0},
        {"unknown ids, the output's and an original control's are dropped",
         block(valuesRecord({{999, 1.0}, {extOutputID, 5.0}, {levelID, 2.0}, {extModeID, 0.0}})), 0.0, 0.0, 0},
        {"a later pair of an id wins", block(valuesRecord({{extLevelID, 1.0}, {extLevelID, -1.0}})), -1.0, 1.0, 0},
        {"unknown records are passed on and skipped", block(concat({{9, 0, 0, 0, 1, 0, 0, 0, 7}, good})), 4.0, 2.0, 1},
        {"garbage after the bypass field", Bytes(40, 0xA5), 0.0, 1.0, 0},
    };
    Plugin fresh;
    fresh.set(levelID, 1.75);
    // The chunk saved here carries level 1.75 and no block, which the size check confirms; each
    // case appends its own bytes to this same chunk.
    const Bytes chunk = fresh.save();
    ASSERT_EQ(chunk.size(), originalChunkBytes);
    for (const DamagedState& c : cases) {
        SCOPED_TRACE(c.what);
        Plugin plugin;
        // Each case first moves the extension level to -9, so a leftover value cannot be mistaken
        // for a restored or default one.
        plugin.set(extLevelID, -9.0);
        const auto [processor, controller] = plugin.load(concat({chunk, c.block}));
        // The original chunk is whole: like bytes after it, a damaged block is no failure.
        EXPECT_EQ(processor, kResultOk);
        EXPECT_EQ(controller, kResultOk);
        EXPECT_EQ(plugin.processorValue(levelID), 1.75);
        EXPECT_NEAR(plugin.controllerValue(levelID), 1.75, 1e-6);
        EXPECT_EQ(plugin.processorValue(extLevelID), c.extLevel);
        EXPECT_EQ(plugin.processorValue(extModeID), c.extMode);
        EXPECT_NEAR(plugin.controllerValue(extLevelID), c.extLevel, 1e-6);
        EXPECT_NEAR(plugin.controllerValue(extModeID), c.extMode, 1e-6);
        EXPECT_EQ(plugin.core->records.size(), c.records);
        // Whatever the block says, the output stays at 0: record 1 never sets it.
        EXPECT_EQ(plugin.processorValue(extOutputID), 0.0);
    }
}

TEST(ExtensionState, OutputsAreReadOnlyForTheHostAndKeptByTheProcessor) {
    Plugin plugin;
    ParameterInfo info{};
    // Scans every parameter for the output's id instead of assuming an index; if it is absent,
    // `info` stays zeroed and the id check fails.
    for (int32 i = 0; i < plugin.object->getParameterCount(); ++i) {
        ParameterInfo candidate{};
        plugin.object->getParameterInfo(i, candidate);
        if (candidate.id == extOutputID) info = candidate;
    }
    EXPECT_EQ(info.id, extOutputID);
    EXPECT_NE(info.flags & ParameterInfo::kIsReadOnly, 0);
    EXPECT_EQ(info.flags & ParameterInfo::kCanAutomate, 0);
    // A host forwarding the processor's output changes moves the controller, not the processor.
    plugin.core->findParameter(extOutputID)->setPlainValue(12.0);
    // Normalised 0.5 on the output's 0 .. 100 Hz range is 50 on the controller, while the core
    // keeps its own 12.
    plugin.object->setParamNormalized(extOutputID, 0.5);
    EXPECT_EQ(plugin.processorValue(extOutputID), 12.0);
    EXPECT_NEAR(plugin.controllerValue(extOutputID), 50.0, 1e-6);
}

}  // namespace

// The shell calls this factory to build the core; it is defined outside the anonymous namespace so
// the shell can link to it. It records the raw pointer before handing ownership to the caller.
std::unique_ptr<PluginBase> createPluginCore() {
    auto core = std::make_unique<ExtensionCore>();
    lastCore = core.get();
    return core;
}

// The test object has no editor, so the factory returns null.
Steinberg::IPlugView* createPluginEditor(PluginBase*, GUIPluginConnector*, PluginHostConnector*, EditController*) {
    return nullptr;
}
