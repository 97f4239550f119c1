/*
 * Stores the player's presets as VST3 preset files in one folder. A typed name is trimmed and
 * escaped into a file name by presetFileName and decoded back by presetNameOfFile.
 * encodePresetFile lays out the header, the component, controller and Info chunks and a chunk
 * list, and decodePresetFile checks every offset against the buffer. Listing reads only each
 * file's Info name, and every write goes through a temporary file that is renamed over the target.
 * UserPresetStore binds these functions to its folder and class id for save, load, rename and
 * delete.
 */
#include "editor/UserPresets.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace VSTGUI {
namespace {

namespace fs = std::filesystem;

constexpr const char* extension = ".vstpreset";
constexpr std::int32_t fileVersion = 1;
constexpr std::size_t classIdDigits = 32;
// The header is "VST3", a 4-byte version, the 32-character class id and the 8-byte list offset: 48
// bytes, with the offset at byte 40.
constexpr std::size_t headerSize = 4 + 4 + classIdDigits + 8;
// A list entry is a 4-character chunk id, an 8-byte offset and an 8-byte size: 20 bytes.
constexpr std::size_t entrySize = 4 + 8 + 8;
/// The most of an "Info" chunk that is read for a name.
constexpr std::size_t maxInfoBytes = 64 * 1024;

void appendBytes(std::vector<std::uint8_t>& out, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out.insert(out.end(), bytes, bytes + size);
}

template <class T>
void appendLittle(std::vector<std::uint8_t>& out, T value) {
    // Least significant byte first, so an int32 of 1 becomes 01 00 00 00.
    for (std::size_t i = 0; i < sizeof(T); ++i)
        out.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i)));
}

template <class T>
bool readLittle(const std::vector<std::uint8_t>& bytes, std::size_t at, T& value) {
    // The test is written so that at + sizeof(T) cannot overflow. With 48 bytes, an 8-byte read at
    // 40 succeeds and one at 41 fails, leaving value untouched.
    if (at > bytes.size() || bytes.size() - at < sizeof(T)) return false;
    std::uint64_t raw = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) raw |= static_cast<std::uint64_t>(bytes[at + i]) << (8 * i);
    value = static_cast<T>(raw);
    return true;
}

std::string xmlEscaped(const std::string& text) {
    std::string out;
    // Escapes &, <, > and the double quote; the apostrophe stays as is, since values sit in double
    // quotes.
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string xmlUnescaped(const std::string& text) {
    static const std::pair<const char*, char> entities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    // One pass from left to right: "&amp;lt;" becomes "&lt;", not "<". An unknown entity is copied
    // as it stands.
    for (std::size_t i = 0; i < text.size();) {
        bool replaced = false;
        for (const auto& [entity, character] : entities)
            if (text.compare(i, std::strlen(entity), entity) == 0) {
                out += character;
                i += std::strlen(entity);
                replaced = true;
                break;
            }
        if (!replaced) out += text[i++];
    }
    return out;
}

std::string infoText(const std::string& name) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<MetaInfo>\n"
           "\t<Attr id=\"MediaType\" value=\"VstPreset\" type=\"string\" flags=\"writeProtected\"></Attr>\n"
           "\t<Attr id=\"Name\" value=\"" +
           xmlEscaped(name) + "\" type=\"string\"></Attr>\n</MetaInfo>\n";
}

/// The value of the attribute "Name" in an "Info" text; empty when it has none.
std::string nameFromInfo(const std::string& info) {
    const std::string key = "id=\"Name\"";
    const std::size_t attribute = info.find(key);
    if (attribute == std::string::npos) return {};
    // The value must lie inside the same tag, before its '>'. An attribute without value= gives an
    // empty name.
    const std::size_t end = info.find('>', attribute);
    const std::size_t value = info.find("value=\"", attribute);
    if (value == std::string::npos || value > end) return {};
    // The 7 skips the text value=" itself. The value ends at the next quote, which escaping keeps
    // out of written names: value="A &amp; B" gives "A & B".
    const std::size_t first = value + 7;
    const std::size_t last = info.find('"', first);
    if (last == std::string::npos) return {};
    return xmlUnescaped(info.substr(first, last - first));
}

bool hasPresetExtension(const fs::path& path) {
    std::string ending = path.extension().string();
    // Compared without regard to case, so ".VSTPreset" counts.
    std::transform(ending.begin(), ending.end(), ending.begin(), [](unsigned char c) { return std::tolower(c); });
    return ending == extension;
}

/// The "Info" chunk's name of a preset file, read from its chunk list only; empty when there is none.
std::string nameInFile(const std::string& path) {
    // Reads only the header, the list and the Info chunk, not the whole file, since listing opens
    // every file in the folder. Any damage gives an empty name.
    std::ifstream file(path, std::ios::binary);
    if (!file) return {};
    std::vector<std::uint8_t> header(headerSize);
    if (!file.read(reinterpret_cast<char*>(header.data()), static_cast<std::streamsize>(headerSize))) return {};
    std::int64_t listOffset = 0;
    // The list must start after the header.
    if (std::memcmp(header.data(), "VST3", 4) != 0 || !readLittle(header, headerSize - 8, listOffset) ||
        listOffset < static_cast<std::int64_t>(headerSize))
        return {};
    file.seekg(listOffset);
    std::vector<std::uint8_t> list(8);
    std::int32_t count = 0;
    // At most 64 entries are read here; more count as damage.
    if (!file.read(reinterpret_cast<char*>(list.data()), 8) || std::memcmp(list.data(), "List", 4) != 0 ||
        !readLittle(list, 4, count) || count < 0 || count > 64)
        return {};
    std::vector<std::uint8_t> entries(static_cast<std::size_t>(count) * entrySize);
    if (!file.read(reinterpret_cast<char*>(entries.data()), static_cast<std::streamsize>(entries.size()))) return {};
    for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
        const std::size_t at = i * entrySize;
        if (std::memcmp(entries.data() + at, "Info", 4) != 0) continue;
        std::int64_t offset = 0;
        std::int64_t size = 0;
        // These reads cannot fail, because entries holds count whole entries.
        readLittle(entries, at + 4, offset);
        readLittle(entries, at + 12, size);
        // Only the first Info entry is used. A negative offset, an empty chunk or one above 64 KiB
        // gives no name.
        if (offset < 0 || size <= 0 || static_cast<std::uint64_t>(size) > maxInfoBytes) return {};
        std::string info(static_cast<std::size_t>(size), '\0');
        // clear() resets any failure state of the stream before the seek.
        file.clear();
        file.seekg(offset);
        if (!file.read(info.data(), size)) return {};
        return nameFromInfo(info);
    }
    return {};
}

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

}  // namespace

std::string userPresetFolder(const std::string& vendor, const std::string& plugin) {
    // HOME=/h with vendor V and plugin P gives /h/.vst3/presets/V/P. Without HOME, or with it
    // empty, the folder is empty and save refuses.
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') return {};
    return std::string(home) + "/.vst3/presets/" + vendor + "/" + plugin;
}

std::string trimmedPresetName(const std::string& typed) {
    // Only spaces, tabs, line feeds and carriage returns are trimmed: "  Lead \t" gives "Lead",
    // and an all-blank name gives an empty one.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    std::size_t first = 0;
    std::size_t last = typed.size();
    while (first < last && blank(typed[first])) ++first;
    while (last > first && blank(typed[last - 1])) --last;
    return typed.substr(first, last - first);
}

std::string presetFileName(const std::string& typed) {
    const std::string name = trimmedPresetName(typed);
    if (name.empty()) return {};
    std::string stem;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        // Path separators, '%' (the escape mark itself), control characters, DEL and a leading '.'
        // become %XX. That way the file stays in the folder, is not hidden, and its name decodes
        // back exactly.
        const bool escape = c == '/' || c == '\\' || c == '%' || c < 0x20 || c == 0x7f || (i == 0 && c == '.');
        // Cut before a character that would pass the limit; a UTF-8 sequence is never split.
        const bool continuation = (c & 0xc0) == 0x80;
        // An escape takes 3 bytes of the limit and a plain byte takes 1; the cut never falls
        // before a continuation byte.
        if (!continuation && stem.size() + (escape ? 3 : 1) > maxNameBytes) break;
        if (escape) {
            char code[4];
            // '/' becomes %2F: "a/b" gives "a%2Fb.vstpreset", and ".x" gives "%2Ex.vstpreset".
            std::snprintf(code, sizeof code, "%%%02X", c);
            stem += code;
        } else {
            stem += static_cast<char>(c);
        }
    }
    // A sequence cut by the limit loses its lead byte too.
    while (!stem.empty() && (static_cast<unsigned char>(stem.back()) & 0x80) != 0) {
        std::size_t lead = stem.size() - 1;
        while (lead > 0 && (static_cast<unsigned char>(stem[lead]) & 0xc0) == 0x80) --lead;
        const auto first = static_cast<unsigned char>(stem[lead]);
        // The lead byte gives the sequence's length: 0xF0 and up means 4, 0xE0 means 3, 0xC0 means
        // 2. A stem ending in E2 82 has 2 of 3 bytes, so both go and the byte before them is
        // checked next. A complete sequence ends the loop.
        const std::size_t length = first >= 0xf0 ? 4 : first >= 0xe0 ? 3 : first >= 0xc0 ? 2 : 1;
        if (stem.size() - lead == length) break;
        stem.resize(lead);
    }
    return stem + extension;
}

std::string presetNameOfFile(const std::string& fileName) {
    std::string stem = fs::path(fileName).filename().string();
    // The extension is removed without regard to case; any other name is kept whole.
    if (hasPresetExtension(stem)) stem.resize(stem.size() - std::strlen(extension));
    std::string name;
    for (std::size_t i = 0; i < stem.size(); ++i) {
        unsigned value = 0;
        // Only a '%' followed by two hex digits decodes: "a%2Fb" gives "a/b", while "50%" and
        // "%zz" stay as they are.
        if (stem[i] == '%' && i + 2 < stem.size() && std::isxdigit(static_cast<unsigned char>(stem[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(stem[i + 2])) &&
            std::sscanf(stem.c_str() + i + 1, "%2X", &value) == 1) {
            name += static_cast<char>(value);
            i += 2;
        } else {
            name += stem[i];
        }
    }
    return name;
}

std::vector<std::uint8_t> encodePresetFile(const std::string& classId, const PresetFileContents& contents) {
    std::vector<std::uint8_t> out;
    appendBytes(out, "VST3", 4);
    appendLittle<std::int32_t>(out, fileVersion);
    std::string id = classId;
    // A class id shorter than 32 characters is padded with '0'; a longer one is cut.
    id.resize(classIdDigits, '0');
    appendBytes(out, id.data(), classIdDigits);
    appendLittle<std::int64_t>(out, 0);  // the list offset, filled in below

    struct Entry {
        const char* id;
        std::uint64_t offset;
        std::uint64_t size;
    };
    const std::string info = infoText(contents.name);
    // Offsets are computed before the data is appended, while out holds just the 48-byte header.
    // With a 100-byte component and a 20-byte controller, Comp is at 48, Cont at 148 and Info at
    // 168.
    const Entry entries[] = {
        {"Comp", out.size(), contents.component.size()},
        {"Cont", out.size() + contents.component.size(), contents.controller.size()},
        {"Info", out.size() + contents.component.size() + contents.controller.size(), info.size()},
    };
    appendBytes(out, contents.component.data(), contents.component.size());
    appendBytes(out, contents.controller.data(), contents.controller.size());
    appendBytes(out, info.data(), info.size());
    const std::uint64_t listOffset = out.size();
    // The list goes after the data, and its offset is written into the header's last 8 bytes,
    // least significant first.
    for (std::size_t i = 0; i < 8; ++i) out[headerSize - 8 + i] = static_cast<std::uint8_t>(listOffset >> (8 * i));
    appendBytes(out, "List", 4);
    appendLittle<std::int32_t>(out, static_cast<std::int32_t>(std::size(entries)));
    for (const Entry& entry : entries) {
        appendBytes(out, entry.id, 4);
        appendLittle<std::int64_t>(out, static_cast<std::int64_t>(entry.offset));
        appendLittle<std::int64_t>(out, static_cast<std::int64_t>(entry.size));
    }
    return out;
}

std::string decodePresetFile(const std::vector<std::uint8_t>& bytes, const std::string& classId,
                             PresetFileContents& contents) {
    // Checks run in order: the magic and version, the class id (compared without case), the list,
    // then each entry. Any failure returns a reason and leaves contents untouched.
    if (bytes.size() < headerSize || std::memcmp(bytes.data(), "VST3", 4) != 0) return "not a VST3 preset file";
    const std::string damaged = "the preset file is damaged";
    std::int32_t version = 0;
    std::int64_t listOffset = 0;
    if (!readLittle(bytes, 4, version) || !readLittle(bytes, headerSize - 8, listOffset) || version < 1) return damaged;
    const std::string fileClass(reinterpret_cast<const char*>(bytes.data()) + 8, classIdDigits);
    if (lowerCase(fileClass) != lowerCase(classId)) return "the preset belongs to another plug-in";

    std::int32_t count = 0;
    if (listOffset < static_cast<std::int64_t>(headerSize) || static_cast<std::uint64_t>(listOffset) > bytes.size())
        return damaged;
    const auto list = static_cast<std::size_t>(listOffset);
    // readLittle at list + 4 succeeds only if 8 bytes follow list, so the subtraction after it
    // cannot wrap. The count is capped by the whole entries those bytes can hold.
    if (!readLittle(bytes, list + 4, count) || std::memcmp(bytes.data() + list, "List", 4) != 0 || count < 0 ||
        static_cast<std::size_t>(count) > (bytes.size() - list - 8) / entrySize)
        return damaged;
    PresetFileContents read;
    // The caller's name (in load, the file's name) is kept unless an Info chunk carries a
    // non-empty one.
    read.name = contents.name;
    bool hasComponent = false;
    for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
        const std::size_t at = list + 8 + i * entrySize;
        std::int64_t offset = 0;
        std::int64_t size = 0;
        readLittle(bytes, at + 4, offset);
        readLittle(bytes, at + 12, size);
        // Checked as size > length - offset, so offset + size is never computed and cannot
        // overflow.
        if (offset < 0 || size < 0 || static_cast<std::uint64_t>(offset) > bytes.size() ||
            static_cast<std::uint64_t>(size) > bytes.size() - static_cast<std::uint64_t>(offset))
            return damaged;
        const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(offset);
        const auto last = first + static_cast<std::ptrdiff_t>(size);
        // A Comp chunk is required and a Cont chunk may be missing. Unknown chunk ids and an Info
        // chunk above 64 KiB are skipped, and a repeated chunk replaces the earlier one.
        if (std::memcmp(bytes.data() + at, "Comp", 4) == 0) {
            read.component.assign(first, last);
            hasComponent = true;
        } else if (std::memcmp(bytes.data() + at, "Cont", 4) == 0) {
            read.controller.assign(first, last);
        } else if (std::memcmp(bytes.data() + at, "Info", 4) == 0 && static_cast<std::uint64_t>(size) <= maxInfoBytes) {
            const std::string name = nameFromInfo(std::string(first, last));
            if (!name.empty()) read.name = name;
        }
    }
    if (!hasComponent) return "the preset file holds no settings";
    contents = std::move(read);
    return {};
}

std::vector<UserPresetEntry> listUserPresets(const std::string& folder) {
    std::vector<UserPresetEntry> presets;
    std::error_code error;
    if (folder.empty() || !fs::is_directory(folder, error)) return presets;
    // An error from the iterator ends the listing with what was found so far.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (!hasPresetExtension(it->path()) || !it->is_regular_file(error)) continue;
        const std::string path = it->path().string();
        std::string name = nameInFile(path);
        // A file without a readable Info name is listed under its decoded file name.
        if (name.empty()) name = presetNameOfFile(it->path().filename().string());
        presets.push_back({name, path});
    }
    std::sort(presets.begin(), presets.end(), [](const UserPresetEntry& a, const UserPresetEntry& b) {
        const std::string left = lowerCase(a.name);
        const std::string right = lowerCase(b.name);
        // Sorted by name without regard to case. Equal names fall back to the path, so the order
        // does not depend on the directory's.
        return left != right ? left < right : a.path < b.path;
    });
    return presets;
}

std::string readWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
    std::ifstream file(path, std::ios::binary);
    // The messages name only the file, not its folder.
    if (!file) return "cannot read " + fs::path(path).filename().string();
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (file.bad()) return "cannot read " + fs::path(path).filename().string();
    return {};
}

std::string writeFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    const fs::path target(path);
    std::error_code made;
    // A failure to create the folder is not reported here; mkstemp then fails and gives the
    // reason.
    fs::create_directories(target.parent_path(), made);
    // A short hidden name of its own: the preset's file name may be near the file system's limit.
    std::string temporary = target.parent_path().string() + "/.preset.XXXXXX";
    // The temporary file lives in the target's folder, so the rename below replaces the target in
    // one step, and a reader sees either the old file or the new one.
    const int fd = mkstemp(temporary.data());
    if (fd < 0) return std::string("cannot write in ") + target.parent_path().string() + ": " + std::strerror(errno);
    int failure = 0;
    // Loops over partial writes. An interrupted write is retried, and a write of 0 counts as EIO.
    for (std::size_t written = 0; written < bytes.size() && failure == 0;) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n > 0) written += static_cast<std::size_t>(n);
        else if (n == 0) failure = EIO;
        else if (errno != EINTR) failure = errno;
    }
    // Flushed to disk before the rename, so the data is stored before the new name points at it.
    if (failure == 0 && ::fsync(fd) != 0) failure = errno;
    // The mode is set to 0644 because mkstemp creates the file readable by its owner only.
    if (failure == 0 && ::fchmod(fd, 0644) != 0) failure = errno;
    if (::close(fd) != 0 && failure == 0) failure = errno;
    if (failure == 0 && std::rename(temporary.c_str(), path.c_str()) != 0) failure = errno;
    // On any failure the temporary file is removed and the target stays as it was.
    if (failure != 0) {
        ::unlink(temporary.c_str());
        return std::string("cannot write the preset: ") + std::strerror(failure);
    }
    return {};
}

UserPresetStore::UserPresetStore(std::string presetFolder, std::string presetClassId)
    : folder(std::move(presetFolder)), classId(std::move(presetClassId)) {}

std::string UserPresetStore::pathFor(const std::string& name) const {
    const std::string file = presetFileName(name);
    // Empty when nothing is left of the name after trimming, or when there is no folder.
    if (file.empty() || folder.empty()) return {};
    return folder + "/" + file;
}

bool UserPresetStore::exists(const std::string& name) const {
    const std::string path = pathFor(name);
    std::error_code error;
    // An error while checking counts as no file.
    return !path.empty() && fs::exists(path, error);
}

std::string UserPresetStore::save(const std::string& typed, const std::vector<std::uint8_t>& component,
                                  const std::vector<std::uint8_t>& controller) const {
    if (folder.empty()) return "no preset folder: HOME is not set";
    const std::string name = trimmedPresetName(typed);
    const std::string path = pathFor(name);
    if (path.empty()) return "a preset needs a name";
    return writeFileAtomically(path, encodePresetFile(classId, {name, component, controller}));
}

std::string UserPresetStore::load(const std::string& path, PresetFileContents& contents) const {
    std::vector<std::uint8_t> bytes;
    if (std::string failure = readWholeFile(path, bytes); !failure.empty()) return failure;
    PresetFileContents read;
    read.name = presetNameOfFile(path);
    if (std::string failure = decodePresetFile(bytes, classId, read); !failure.empty())
        return fs::path(path).filename().string() + ": " + failure;
    contents = std::move(read);
    return {};
}

// The old file is loaded first, so a damaged or foreign file is not renamed. Its Info name is
// replaced, and it is written under the new name before the old file goes.
std::string UserPresetStore::rename(const std::string& path, const std::string& typed, std::string& newPath) const {
    const std::string name = trimmedPresetName(typed);
    const std::string target = pathFor(name);
    if (target.empty()) return "a preset needs a name";
    PresetFileContents contents;
    if (std::string failure = load(path, contents); !failure.empty()) return failure;
    std::error_code error;
    // A different file that already exists is refused. The same path, where the name's file is
    // unchanged, is rewritten in place with the new Info name.
    if (target != path && fs::exists(target, error)) return "a preset named \"" + name + "\" exists already";
    contents.name = name;
    if (std::string failure = writeFileAtomically(target, encodePresetFile(classId, contents)); !failure.empty())
        return failure;
    // A failure to remove the old file is not reported; both files then remain.
    if (target != path) fs::remove(path, error);
    newPath = target;
    return {};
}

std::string UserPresetStore::remove(const std::string& path) const {
    std::error_code error;
    // fs::remove returns false when there was no file, and then no error text follows the file
    // name.
    if (!fs::remove(path, error) || error)
        return "cannot delete " + fs::path(path).filename().string() + (error ? ": " + error.message() : "");
    return {};
}

}  // namespace VSTGUI
