// The model reader: the example models read with their description, and bad files refused with a
// message that names the reason.
#include "capture/ModelReader.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The build supplies this directory; the tests append a model name and .nam.
const std::string models = COBALT_CAPTURE_MODELS;

/// A valid one-layer WaveNet (1 channel, kernel 2) whose pieces the bad cases replace.
std::string waveNetText(const std::string& version = "0.5.4", const std::string& architecture = "WaveNet",
                        const std::string& channels = "1", const std::string& dilations = "[1]",
                        const std::string& weights = "[1,0.5,0.25,0,1,0,1,1,0,0.02]") {
    // Each argument is spliced into the JSON text as it is, unquoted where it stands for a value.
    // A case can therefore pass NaN, -Infinity, an out-of-range number or a quoted string as a
    // weight. The defaults give ten weights, which the next test expects.
    return R"({"version":")" + version + R"(","architecture":")" + architecture +
           R"(","config":{"layers":[{"input_size":1,"condition_size":1,"head_size":1,"channels":)" + channels +
           R"(,"kernel_size":2,"dilations":)" + dilations +
           R"(,"activation":"Tanh","gated":false,"head_bias":true}],"head":null,"head_scale":0.02},"weights":)" +
           weights + R"(,"sample_rate":48000})";
}

TEST(ModelReader, ReadsTheSmallWaveNet) {
    const std::string text = waveNetText();
    const auto result = capture::parseModel(text.data(), text.size());
    ASSERT_TRUE(result) << result.error;
    EXPECT_EQ(result.model->architecture, capture::Architecture::waveNet);
    EXPECT_EQ(result.model->weights.size(), 10u);
}

// Both containers and WaveNets appear, some with an empty name or tone type expected. All seven
// must report a sample rate of 48000.
TEST(ModelReader, ReadsEveryExampleModelWithItsDescription) {
    const struct {
        const char* file;
        capture::Architecture architecture;
        const char* name;
        const char* toneType;
    } rows[] = {
        {"wavenet", capture::Architecture::waveNet, "Test Model", "clean"},
        {"lstm", capture::Architecture::lstm, "Test LSTM", "clean"},
        {"wavenet_a1_standard", capture::Architecture::waveNet, "", ""},
        {"A2", capture::Architecture::container, "", ""},
        {"wavenet_a2_max", capture::Architecture::waveNet, "Generated WaveNet Model", ""},
        {"wavenet_condition_dsp", capture::Architecture::waveNet, "Generated WaveNet Model", ""},
        {"slimmable_container", capture::Architecture::container, "", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        const auto result = capture::readModelFile(models + "/" + row.file + ".nam");
        ASSERT_TRUE(result) << result.error;
        EXPECT_EQ(result.model->architecture, row.architecture);
        EXPECT_EQ(result.model->metadata.name, row.name);
        EXPECT_EQ(result.model->metadata.toneType, row.toneType);
        EXPECT_DOUBLE_EQ(result.model->sampleRate, 48000.0);
    }
}

TEST(ModelReader, BadFilesAreRefusedWithTheirReason) {
    // good is the default valid model; each case below breaks one thing in it or replaces it.
    const std::string good = waveNetText();
    // The text is one hundred opening brackets and nothing else. The expected reason is depth, not
    // truncation, so nesting must be refused once it passes 64, before the end of the text is
    // reached.
    std::string deep;
    for (int i = 0; i < 100; ++i) deep += "[";
    // These are two hundred dilations, each counted as a layer, against the limit of 64.
    std::string manyLayers = "[1";
    for (int i = 0; i < 199; ++i) manyLayers += ",1";
    manyLayers += "]";
    // The valid model is followed by spaces up to one byte over the limit, so size is the only
    // fault.
    std::string huge(capture::maximumFileBytes + 1, ' ');
    huge.replace(0, good.size(), good);
    // 1e400 overflows a double, and 1e39 fits a double but not a float. Both are refused with the
    // same NaN reason as NaN and -Infinity, and an empty text counts as truncated.
    const struct {
        const char* what;
        std::string text;
        const char* reason;
    } rows[] = {
        {"not JSON", "this is not a model", "not JSON"},
        {"empty", "", "truncated"},
        {"truncated", good.substr(0, good.size() / 2), "truncated"},
        {"unknown architecture", waveNetText("0.5.4", "Transformer"), "unknown architecture \"Transformer\""},
        {"newer version", waveNetText("0.8.0"), "newer than supported"},
        {"newer major version", waveNetText("1.0.0"), "newer than supported"},
        {"too few weights", waveNetText("0.5.4", "WaveNet", "1", "[1]", "[1,2,3]"), "3 weights where"},
        {"too many weights", waveNetText("0.5.4", "WaveNet", "1", "[1]", "[1,1,1,1,1,1,1,1,1,1,1]"), "11 weights"},
        {"NaN weight", waveNetText("0.5.4", "WaveNet", "1", "[1]", "[1,NaN,0.25,0,1,0,1,1,0,0.02]"), "NaN"},
        {"infinite weight", waveNetText("0.5.4", "WaveNet", "1", "[1]", "[1,-Infinity,0.25,0,1,0,1,1,0,0.02]"), "NaN"},
        {"weight beyond double", waveNetText("0.5.4", "WaveNet", "1", "[1]", "[1,1e400,0.25,0,1,0,1,1,0,0.02]"), "NaN"},
        {"weight beyond float", waveNetText("0.5.4", "WaveNet", "1", "[1]", "[1,1e39,0.25,0,1,0,1,1,0,0.02]"), "NaN"},
        {"text weight", waveNetText("0.5.4", "WaveNet", "1", "[1]", R"([1,"x",0.25,0,1,0,1,1,0,0.02])"),
         "not a number"},
        {"absurd channels", waveNetText("0.5.4", "WaveNet", "100000"), "\"channels\" is out of range"},
        {"absurd layer count", waveNetText("0.5.4", "WaveNet", "1", manyLayers), "1 to 64 layers"},
        {"absurd dilation", waveNetText("0.5.4", "WaveNet", "1", "[1000000]"), "\"dilations\" is out of range"},
        {"missing config", R"({"version":"0.5.4","architecture":"WaveNet","weights":[]})", "missing field \"config\""},
        {"missing version", R"({"architecture":"Linear","config":{"receptive_field":1},"weights":[1]})",
         "missing field \"version\""},
        {"missing weights", R"({"version":"0.5.0","architecture":"Linear","config":{"receptive_field":2}})",
         "missing field \"weights\""},
        {"missing head scale",
         R"({"version":"0.5.4","architecture":"WaveNet","config":{"layers":[{"input_size":1,"condition_size":1,)"
         R"("head_size":1,"channels":1,"kernel_size":2,"dilations":[1],"activation":"Tanh"}]},"weights":[]})",
         "missing field \"head_scale\""},
        {"unknown activation",
         R"({"version":"0.5.0","architecture":"ConvNet","config":{"channels":1,"dilations":[1],)"
         R"("activation":"Mish"},"weights":[1,1,0,1,0]})",
         "unknown activation \"Mish\""},
        {"not an object", "[1,2,3]", "not a JSON object"},
        {"nested too deeply", deep, "deeper than 64"},
        {"larger than 64 MB", huge, "larger than 64 MB"},
    };
    // Only the reason phrase has to appear, so the wording around it may change.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto result = capture::parseModel(row.text.data(), row.text.size());
        EXPECT_FALSE(result);
        EXPECT_NE(result.error.find(row.reason), std::string::npos) << result.error;
    }
}

// rfind from position 0 can only match at the start, so this checks that the message begins with
// the path followed by a colon.
TEST(ModelReader, TheFileNameLeadsTheMessage) {
    const auto missing = capture::readModelFile("/nonexistent/amp.nam");
    EXPECT_FALSE(missing);
    EXPECT_EQ(missing.error.rfind("/nonexistent/amp.nam: ", 0), 0u) << missing.error;
}

}  // namespace
