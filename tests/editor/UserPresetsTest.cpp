// User presets on disk: file names for any name, the preset file's layout, a folder listing that
// includes files other hosts wrote, and saving, renaming and deleting through a temporary HOME.
#include "editor/UserPresets.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace VSTGUI;

// Two different class IDs. The store is built with the first, and files encoded with the second
// must be refused as another plug-in's.
constexpr const char* classId = "6B1F3C2A9D4E4F7A8C215E0D3A7B9C14";
constexpr const char* otherClassId = "00112233445566778899AABBCCDDEEFF";

/// A HOME of its own for the test, removed afterwards.
class TemporaryHome {
public:
    // mkdtemp fills in the XXXXXX of the writable array and creates the folder. HOME then points
    // there, so userPresetFolder resolves under it. The old value, or "" when HOME is unset, is
    // kept for the destructor.
    TemporaryHome() {
        char pattern[] = "/tmp/cobalt-user-presets-XXXXXX";
        folder = mkdtemp(pattern);
        const char* home = std::getenv("HOME");
        oldHome = home ? home : "";
        setenv("HOME", folder.c_str(), 1);
    }
    ~TemporaryHome() {
        setenv("HOME", oldHome.c_str(), 1);
        fs::remove_all(folder);
    }
    // Copying is deleted so only one object restores HOME and removes the folder.
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;
    std::string folder;

private:
    std::string oldHome;
};

std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool validUtf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The sequence length comes from the lead byte: below 0x80 one byte, 0xC0 to 0xDF two,
        // 0xE0 to 0xEF three, 0xF0 and up four. A continuation byte (0x80 to 0xBF) in lead
        // position gives 0 and fails.
        const size_t length = c < 0x80 ? 1 : c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80) return false;
        i += length;
    }
    return true;
}

struct NameCase {
    const char* name;
    const char* fileName;  ///< "" when the name gets no file
    const char* shownFromFile;
};

// The rows show the rules. "/", "\\", "%" and tab become %XX. A leading dot becomes %2E.
// Surrounding blanks are trimmed. A name that is empty after trimming gets no file. Decoding gives
// back the trimmed name.
const NameCase nameCases[] = {
    {"Crunch", "Crunch.vstpreset", "Crunch"},
    {"AC/DC Rhythm", "AC%2FDC Rhythm.vstpreset", "AC/DC Rhythm"},
    {"back\\slash", "back%5Cslash.vstpreset", "back\\slash"},
    {"50% Drive", "50%25 Drive.vstpreset", "50% Drive"},
    {".hidden", "%2Ehidden.vstpreset", ".hidden"},
    {"..", "%2E..vstpreset", ".."},
    {"v1.2 lead.", "v1.2 lead..vstpreset", "v1.2 lead."},
    {"Überdrive 日本 ♫", "Überdrive 日本 ♫.vstpreset", "Überdrive 日本 ♫"},
    {"  padded  ", "padded.vstpreset", "padded"},
    {"tab\there", "tab%09here.vstpreset", "tab\there"},
    {"   ", "", ""},
    {"", "", ""},
};

TEST(UserPresets, EveryNameGetsAFileNameOfItsOwnThatGivesTheNameBack) {
    for (const NameCase& row : nameCases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(presetFileName(row.name), row.fileName);
        // Only names that get a file are decoded back.
        if (*row.fileName) {
            EXPECT_EQ(presetNameOfFile(row.fileName), row.shownFromFile);
        }
    }
}

TEST(UserPresets, ALongNameIsCutInItsFileNameAtACharacterAndKeptWholeInTheFile) {
    TemporaryHome home;
    std::string name;
    // "é" is 2 bytes and "♫" is 3 in UTF-8, so the name is far beyond maxNameBytes.
    for (int i = 0; i < 150; ++i) name += "é♫";  // 5 bytes a pair: 750 bytes
    const std::string file = presetFileName(name);
    // The cut file name keeps within maxNameBytes plus the extension, and is still valid UTF-8. So
    // the cut falls on a character boundary.
    EXPECT_LE(file.size(), maxNameBytes + std::string(".vstpreset").size());
    EXPECT_TRUE(validUtf8(file));

    const UserPresetStore store(userPresetFolder("Quillfen Audio", "Cobaltine"), classId);
    EXPECT_EQ(store.getFolder(), home.folder + "/.vst3/presets/Quillfen Audio/Cobaltine");
    // An empty string from save, rename, load and remove means success. Any other string is a
    // message.
    ASSERT_EQ(store.save(name, bytesOf("settings"), {}), "");
    const std::vector<UserPresetEntry> listed = store.list();
    ASSERT_EQ(listed.size(), 1u);
    // The listing gives the full name read from the file, while the file name is the cut one.
    EXPECT_EQ(listed[0].name, name);
    EXPECT_EQ(fs::path(listed[0].path).filename().string(), file);
}

TEST(UserPresets, SaveListLoadRenameAndDelete) {
    TemporaryHome home;
    const UserPresetStore store(userPresetFolder("Quillfen Audio", "Cobaltine"), classId);
    EXPECT_TRUE(store.list().empty());  // no folder yet
    ASSERT_EQ(store.save("b/side", bytesOf("component b"), bytesOf("controller b")), "");
    ASSERT_EQ(store.save("A tone", bytesOf("component a"), {}), "");
    EXPECT_TRUE(store.exists("A tone"));
    // exists trims the name the way file names are trimmed, so " A tone " finds "A tone".
    EXPECT_TRUE(store.exists(" A tone "));
    EXPECT_FALSE(store.exists("C tone"));

    std::vector<UserPresetEntry> listed = store.list();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].name, "A tone");
    EXPECT_EQ(listed[1].name, "b/side");

    PresetFileContents contents;
    ASSERT_EQ(store.load(listed[1].path, contents), "");
    EXPECT_EQ(contents.name, "b/side");
    EXPECT_EQ(contents.component, bytesOf("component b"));
    EXPECT_EQ(contents.controller, bytesOf("controller b"));

    std::string renamed;
    // Renaming onto a taken name is refused, and both files stay.
    EXPECT_NE(store.rename(listed[1].path, "A tone", renamed), "");  // taken: refused, nothing moves
    EXPECT_EQ(store.list().size(), 2u);
    // On success, renamed receives the new path and the old path no longer exists.
    ASSERT_EQ(store.rename(listed[1].path, "Zed", renamed), "");
    EXPECT_FALSE(fs::exists(listed[1].path));
    ASSERT_EQ(store.load(renamed, contents), "");
    EXPECT_EQ(contents.name, "Zed");
    EXPECT_EQ(contents.component, bytesOf("component b"));

    ASSERT_EQ(store.remove(renamed), "");
    listed = store.list();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].name, "A tone");
    // Removing a file that is already gone returns a message.
    EXPECT_NE(store.remove(renamed), "");  // gone already
    // No temporary file stays behind.
    size_t files = 0;
    // Exactly one entry means only "A tone"'s file remains, with nothing left from saving or
    // renaming.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(store.getFolder())) ++files;
    EXPECT_EQ(files, 1u);
}

TEST(UserPresets, FilesOtherHostsWroteAreListedByTheirFileName) {
    TemporaryHome home;
    const UserPresetStore store(userPresetFolder("Quillfen Audio", "Cobaltine"), classId);
    // A file with component and controller state only, as hosts write them, and things that are not presets.
    PresetFileContents hostWritten{"", bytesOf("from a host"), {}};
    std::vector<std::uint8_t> bytes = encodePresetFile(classId, hostWritten);
    // The upper-case extension is still listed. The .txt file and a directory named like a preset
    // are not.
    writeBytes(store.getFolder() + "/From A Host.VSTPRESET", bytes);
    writeBytes(store.getFolder() + "/notes.txt", bytesOf("not a preset"));
    fs::create_directories(store.getFolder() + "/folder.vstpreset");
    const std::vector<UserPresetEntry> listed = store.list();
    ASSERT_EQ(listed.size(), 1u);
    // encodePresetFile always writes a name; an empty one lists by file name.
    EXPECT_EQ(listed[0].name, "From A Host");
    PresetFileContents contents;
    ASSERT_EQ(store.load(listed[0].path, contents), "");
    EXPECT_EQ(contents.component, bytesOf("from a host"));
}

struct DamageCase {
    const char* name;
    std::vector<std::uint8_t> (*make)();
    const char* message;
};

std::vector<std::uint8_t> goodFile() { return encodePresetFile(classId, {"Good", bytesOf("component"), {}}); }

// Each case starts from a valid file or plain bytes and breaks one thing. Each must yield a
// message containing the given fragment.
const DamageCase damageCases[] = {
    {"text", [] { return bytesOf("hello, this is no preset"); }, "not a VST3 preset file"},
    {"empty", [] { return std::vector<std::uint8_t>(); }, "not a VST3 preset file"},
    {"another plug-in's",
     [] {
         return encodePresetFile(otherClassId, {"X", bytesOf("c"), {}});
     },
     "another plug-in"},
    {"cut short",
     [] {
         auto bytes = goodFile();
         // Dropping the last 10 bytes leaves the file shorter than its own layout says.
         bytes.resize(bytes.size() - 10);
         return bytes;
     },
     "damaged"},
    {"list offset past the end",
     [] {
         auto bytes = goodFile();
         bytes[40] = 0xff;
         bytes[41] = 0xff;
         return bytes;
     },
     "damaged"},
    {"chunk past the end",
     [] {
         auto bytes = goodFile();
         bytes[bytes.size() - 60 + 12 + 1] = 0x7f;  // the first entry's size
         return bytes;
     },
     "damaged"},
    {"no component state",
     [] {
         auto bytes = goodFile();
         bytes[bytes.size() - 60] = 'X';  // "Comp" no more
         return bytes;
     },
     "holds no settings"},
};

TEST(UserPresets, DamagedAndForeignFilesGiveAMessageAndNothingElse) {
    TemporaryHome home;
    const UserPresetStore store(userPresetFolder("Quillfen Audio", "Cobaltine"), classId);
    for (const DamageCase& row : damageCases) {
        SCOPED_TRACE(row.name);
        const std::string path = store.getFolder() + "/Broken.vstpreset";
        writeBytes(path, row.make());
        // The contents are prefilled with "kept". The checks below show a failed load leaves them
        // untouched.
        PresetFileContents contents{"kept", bytesOf("kept"), {}};
        const std::string message = store.load(path, contents);
        EXPECT_NE(message.find(row.message), std::string::npos) << message;
        // Every message also names the file.
        EXPECT_NE(message.find("Broken.vstpreset"), std::string::npos) << message;
        EXPECT_EQ(contents.name, "kept");
        EXPECT_EQ(contents.component, bytesOf("kept"));
    }
}

TEST(UserPresets, WithoutHomeNothingIsSaved) {
    const char* home = std::getenv("HOME");
    const std::string oldHome = home ? home : "";
    // Without HOME the folder is empty. Saving then returns a message, and listing finds nothing.
    unsetenv("HOME");
    EXPECT_EQ(userPresetFolder("Quillfen Audio", "Cobaltine"), "");
    const UserPresetStore store(userPresetFolder("Quillfen Audio", "Cobaltine"), classId);
    EXPECT_NE(store.save("Tone", bytesOf("c"), {}), "");
    EXPECT_TRUE(store.list().empty());
    setenv("HOME", oldHome.c_str(), 1);
}

}  // namespace
