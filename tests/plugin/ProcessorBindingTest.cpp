// The processor and controller answers of the plug-in object: buses, set-up, MIDI mapping, units
// and program lists.
#include "tests/plugin/PluginHarness.h"

#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "pluginterfaces/vst/ivstunits.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <gtest/gtest.h>

#include <limits>

#include <sstream>

namespace cobalt::test {
namespace {

/// The audio and event buses as one line, e.g. "in: Stereo Input main 2 | out: Stereo Output main 2".
std::string describeBuses(IComponent* component) {
    // The three lists are walked in a fixed order (audio inputs, audio outputs, event inputs), so
    // one string comparison checks the whole bus set-up; event outputs are not listed, so such a
    // bus would never show here.
    std::ostringstream out;
    const std::pair<MediaType, BusDirection> lists[] = {{kAudio, kInput}, {kAudio, kOutput}, {kEvent, kInput}};
    for (const auto& [type, direction] : lists) {
        // The first label starts the line bare and the later ones begin with " | ", which gives
        // "in: ... | out: ... | events: ...".
        out << (type == kEvent ? " | events:" : direction == kInput ? "in:" : " | out:");
        for (int32 i = 0; i < component->getBusCount(type, direction); ++i) {
            BusInfo info{};
            // A bus that is counted but gives no info is written as "<no info>" and skipped, so a
            // count/info mismatch shows up as a string difference instead of stopping the test.
            if (component->getBusInfo(type, direction, i, info) != kResultTrue) {
                out << " <no info>";
                continue;
            }
            // The first bus follows its label after a space and each later one after ", "; an
            // entry is name, main or aux, then channel count, e.g. "AuxInput aux 2".
            out << (i ? ", " : " ") << text(info.name) << (info.busType == kMain ? " main " : " aux ")
                << info.channelCount;
        }
    }
    return out.str();
}

// A fresh instance reports two audio inputs (a stereo main and a stereo side-chain), one stereo
// output and one 16-channel event input.
TEST(BusArrangements, FreshInstanceOffersStereoMainSideChainAndEvents) {
    LoadedPlugin plugin;
    EXPECT_EQ(describeBuses(plugin.component()),
              "in: Stereo Input main 2, AuxInput aux 2 | out: Stereo Output main 2 | events: Event Input main 16");
}

TEST(BusArrangements, AcceptedRefusedAndFallbackLayouts) {
    using namespace SpeakerArr;
    // The layout of a fresh instance, which the refused 5.1 rows expect to remain exactly as it
    // was.
    const std::string initial =
        "in: Stereo Input main 2, AuxInput aux 2 | out: Stereo Output main 2 | events: Event Input main 16";
    // Layouts with the wrong number of buses are refused, yet they leave a plain stereo set-up
    // without side-chain whose bus names differ from the fresh ones ("Stereo In", not "Stereo
    // Input").
    const std::string fallback = "in: Stereo In main 2 | out: Stereo Out main 2 | events: Event Input main 16";
    struct Row {
        const char* name;
        std::vector<SpeakerArrangement> inputs;
        std::vector<SpeakerArrangement> outputs;
        tresult expected;
        std::string buses;  ///< after the call
    };
    // Accepted rows rename the main buses by channel count (1 gives "Mono ...", 2 gives "Stereo
    // ..."); the mono side-chain request is accepted but the aux input still reports 2 channels.
    const Row rows[] = {
        {"stereo to stereo",
         {kStereo},
         {kStereo},
         kResultTrue,
         "in: Stereo Input main 2 | out: Stereo Output main 2 | events: Event Input main 16"},
        {"mono to mono",
         {kMono},
         {kMono},
         kResultTrue,
         "in: Mono Input main 1 | out: Mono Output main 1 | events: Event Input main 16"},
        {"mono to stereo",
         {kMono},
         {kStereo},
         kResultTrue,
         "in: Mono Input main 1 | out: Stereo Output main 2 | events: Event Input main 16"},
        {"stereo to mono",
         {kStereo},
         {kMono},
         kResultTrue,
         "in: Stereo Input main 2 | out: Mono Output main 1 | events: Event Input main 16"},
        {"stereo with side-chain",
         {kStereo, kStereo},
         {kStereo},
         kResultTrue,
         "in: Stereo Input main 2, AuxInput aux 2 | out: Stereo Output main 2 | events: Event Input main 16"},
        {"mono with mono side-chain request",
         {kMono, kMono},
         {kStereo},
         kResultTrue,
         "in: Mono Input main 1, AuxInput aux 2 | out: Stereo Output main 2 | events: Event Input main 16"},
        {"5.1 input", {k51}, {kStereo}, kResultFalse, initial},
        {"5.1 output", {kStereo}, {k51}, kResultFalse, initial},
        {"5.1 input with side-chain", {k51, kStereo}, {kStereo}, kResultFalse, initial},
        {"two outputs", {kStereo}, {kStereo, kStereo}, kResultFalse, fallback},
        {"no input", {}, {kStereo}, kResultFalse, fallback},
        {"three inputs", {kStereo, kStereo, kStereo}, {kStereo}, kResultFalse, fallback},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new instance per row, so no row sees the buses an earlier row left behind.
        LoadedPlugin plugin;
        // The rows are const but setBusArrangements takes non-const pointers, hence the copies;
        // for the empty input list data() may be null, paired with a count of 0.
        auto inputs = row.inputs;
        auto outputs = row.outputs;
        EXPECT_EQ(plugin.processor()->setBusArrangements(inputs.data(), static_cast<int32>(inputs.size()),
                                                         outputs.data(), static_cast<int32>(outputs.size())),
                  row.expected);
        EXPECT_EQ(describeBuses(plugin.component()), row.buses);
    }
}

TEST(BusArrangements, RefusedLayoutKeepsAnEarlierAcceptedOne) {
    using namespace SpeakerArr;
    LoadedPlugin plugin;
    SpeakerArrangement mono = kMono;
    SpeakerArrangement surround = k51;
    SpeakerArrangement stereo = kStereo;
    // Mono in and out is accepted first, so the later refusal has a non-default layout to
    // preserve.
    ASSERT_EQ(plugin.processor()->setBusArrangements(&mono, 1, &mono, 1), kResultTrue);
    const std::string accepted = describeBuses(plugin.component());
    EXPECT_EQ(plugin.processor()->setBusArrangements(&surround, 1, &stereo, 1), kResultFalse);
    EXPECT_EQ(describeBuses(plugin.component()), accepted);

    // Zeroed first so the check below only passes if the call writes kMono back.
    SpeakerArrangement arrangement = 0;
    EXPECT_EQ(plugin.processor()->getBusArrangement(kInput, 0, arrangement), kResultTrue);
    EXPECT_EQ(arrangement, kMono);
}

TEST(ProcessorSetUp, SampleSizeTailLatencyAndContextRequirements) {
    LoadedPlugin plugin;
    IAudioProcessor* processor = plugin.processor();
    EXPECT_EQ(processor->canProcessSampleSize(kSample32), kResultTrue);
    // Only 32-bit processing is offered; the 64-bit set-up below is refused for the same reason,
    // even though its rate and block size are valid.
    EXPECT_EQ(processor->canProcessSampleSize(kSample64), kResultFalse);

    ProcessSetup wide{kRealtime, kSample64, 512, 48000.0};
    EXPECT_EQ(processor->setupProcessing(wide), kResultFalse);
    ProcessSetup single{kRealtime, kSample32, 512, 48000.0};
    EXPECT_EQ(processor->setupProcessing(single), kResultOk);

    // the default cabinet mode, "Norm": its block engine's lag, and the cabinet's ring (LatencyTest)
    EXPECT_EQ(processor->getTailSamples(), 2175u);
    EXPECT_EQ(processor->getLatencySamples(), 127u);

    // The requirements interface is queried from the component, and the flag word must match
    // exactly, so adding or dropping any requirement flag fails this check.
    auto requirements = queryInterfaceOf<IProcessContextRequirements>(plugin.component());
    ASSERT_TRUE(requirements);
    EXPECT_EQ(requirements->getProcessContextRequirements(), 0x40u);
}

TEST(ProcessorSetUp, RatesTheDesignsCannotUseAreRefused) {
    LoadedPlugin plugin;
    IAudioProcessor* processor = plugin.processor();
    // Zero, negative and non-finite rates are answered with kInvalidArgument, a different answer
    // from the kResultFalse that finite out-of-range rates get below.
    const double rows[] = {0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity()};
    for (const double rate : rows) {
        SCOPED_TRACE(rate);
        ProcessSetup setup{kRealtime, kSample32, 512, rate};
        EXPECT_EQ(processor->setupProcessing(setup), kInvalidArgument);
    }
    // Finite rates outside 8 kHz ... 768 kHz no design can serve: refused as well.
    for (const double rate : {1.0, 4000.0, 7999.0, 768001.0, 1536000.0}) {
        SCOPED_TRACE(rate);
        ProcessSetup setup{kRealtime, kSample32, 512, rate};
        EXPECT_EQ(processor->setupProcessing(setup), kResultFalse);
    }
    // Both ends, 8000 and 768000, are accepted, so the limits are inclusive; 192 kHz runs last, so
    // it is the set-up that later refusals must keep.
    for (const double rate : {8000.0, 768000.0, 192000.0}) {
        SCOPED_TRACE(rate);
        ProcessSetup setup{kRealtime, kSample32, 512, rate};
        EXPECT_EQ(processor->setupProcessing(setup), kResultOk);
    }
    // A refusal after an accepted set-up must not disturb it, which the latency check on the next
    // line shows.
    ProcessSetup tooLow{kRealtime, kSample32, 512, 4000.0};
    EXPECT_EQ(processor->setupProcessing(tooLow), kResultFalse);
    EXPECT_EQ(processor->getLatencySamples(), 255u);  // still set up for 192 kHz
    // The refusals changed nothing: a proper set-up afterwards processes as usual.
    SessionConfig config;
    // The session applies its own set-up from a default config, and finite output shows the
    // instance still renders normally after the string of refusals.
    ProcessingSession session(plugin.instance, config);
    const auto out = session.render(noiseChannels(2, 4096, 5), 256);
    EXPECT_TRUE(allFinite(out));
}

TEST(ProcessorSetUp, ControllerOwnStateIsNotImplemented) {
    LoadedPlugin plugin;
    // The stream is heap-allocated and reference counted, so it is released at the end instead of
    // deleted.
    auto* stream = new MemoryStream();
    EXPECT_EQ(plugin.controller()->getState(stream), kNotImplemented);
    // The refused getState must write nothing into the stream.
    EXPECT_TRUE(stream->bytes().empty());
    EXPECT_EQ(plugin.controller()->setState(stream), kNotImplemented);
    stream->release();
}

TEST(MidiMapping, ControllersAftertouchAndPitchBendOnBusZeroOnly) {
    LoadedPlugin plugin;
    auto mapping = queryInterfaceOf<IMidiMapping>(plugin.controller());
    ASSERT_TRUE(mapping);
    struct Row {
        int32 bus;
        int16 channel;
        CtrlNumber controller;
        tresult expected;
        ParamID id;
    };
    // On bus 0 the parameter is 1000 plus the controller number, whatever the channel: controller
    // 7 gives 1007 on channels 0 and 15, kAfterTouch (128) gives 1128 and kPitchBend (129) 1129.
    // Controllers outside 0 to 129 are refused with the id set to 0, and any other bus is refused
    // with the id set to -1 cast to ParamID.
    const Row rows[] = {
        {0, 0, 7, kResultTrue, 1007},
        {0, 15, 7, kResultTrue, 1007},
        {0, 3, 0, kResultTrue, 1000},
        {0, 0, 127, kResultTrue, 1127},
        {0, 0, kAfterTouch, kResultTrue, 1128},
        {0, 9, kPitchBend, kResultTrue, 1129},
        {0, 0, 130, kResultFalse, 0},
        {0, 0, -1, kResultFalse, 0},
        {1, 0, 7, kResultFalse, static_cast<ParamID>(-1)},
        {-1, 0, 7, kResultFalse, static_cast<ParamID>(-1)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("bus " + std::to_string(row.bus) + " channel " + std::to_string(row.channel) + " controller " +
                     std::to_string(row.controller));
        // 4242 is a marker that no row expects, so every case, refusals included, must write the
        // id for the check to pass.
        ParamID id = 4242;
        EXPECT_EQ(mapping->getMidiControllerAssignment(row.bus, row.channel, row.controller, id), row.expected);
        EXPECT_EQ(id, row.id);
    }
}

TEST(UnitInfo, RootUnitFactoryProgramListAndProgramNames) {
    LoadedPlugin plugin;
    auto units = queryInterfaceOf<IUnitInfo>(plugin.controller());
    ASSERT_TRUE(units);

    // A single unit exists, so only index 0 is valid; 1 and -1 are refused below.
    ASSERT_EQ(units->getUnitCount(), 1);
    UnitInfo root{};
    ASSERT_EQ(units->getUnitInfo(0, root), kResultOk);
    EXPECT_EQ(root.id, kRootUnitId);
    EXPECT_EQ(root.parentUnitId, kNoParentUnitId);
    EXPECT_EQ(text(root.name), "Root");
    // The root unit refers to the one program list, which is what ties it to the factory presets.
    EXPECT_EQ(root.programListId, programListID);
    EXPECT_NE(units->getUnitInfo(1, root), kResultOk);
    EXPECT_NE(units->getUnitInfo(-1, root), kResultOk);

    ASSERT_EQ(units->getProgramListCount(), 1);
    ProgramListInfo list{};
    ASSERT_EQ(units->getProgramListInfo(0, list), kResultOk);
    EXPECT_EQ(list.id, programListID);
    EXPECT_EQ(text(list.name), "Factory Presets");
    EXPECT_EQ(list.programCount, factoryProgramCount);

    struct Row {
        ProgramListID list;
        int32 index;
        tresult expected;
        const char* name;
    };
    // Index 0, 1 and the last index return their names; a wrong list id (presetsID or 0), an index
    // equal to the program count and -1 are all refused.
    const Row rows[] = {
        {programListID, 0, kResultOk, "Factory Preset"},
        {programListID, 1, kResultOk, "Round Jazz Clean"},
        {programListID, factoryProgramCount - 1, kResultOk, "Wide High Gain Wall"},
        {static_cast<ProgramListID>(presetsID), 0, kResultFalse, ""},
        {programListID, factoryProgramCount, kResultFalse, ""},
        {programListID, -1, kResultFalse, ""},
        {0, 0, kResultFalse, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("list " + std::to_string(row.list) + " index " + std::to_string(row.index));
        // Zero-initialised, so a refused call that writes nothing compares equal to "".
        String128 name{};
        EXPECT_EQ(units->getProgramName(row.list, row.index, name), row.expected);
        EXPECT_EQ(text(name), row.name);
    }
}

}  // namespace
}  // namespace cobalt::test
