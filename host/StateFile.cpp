/*
 * Converts a plug-in's project state to and from a VST3 preset file, and moves such files between
 * memory and disk. encodePresetFile writes a 48-byte header with a placeholder list offset,
 * appends the chunk data, then patches the offset and appends the chunk list. decodeStateFile
 * checks the header, class id and list bounds before copying any chunk, and accepts bare component
 * state unchanged. captureProject and restoreProject talk to a PluginInstance through in-memory
 * streams. writeFileAtomically builds the file under a temporary name beside its target and
 * renames it into place only after everything succeeded.
 */
#include "host/StateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace cobalt::host {
namespace {

// Written into every file; decodeStateFile accepts any version from 1 upwards.
constexpr int32 kPresetVersion = 1;
constexpr size_t kClassIdDigits = 32;
// 4 magic + 4 version + 32 hex digits + 8 list offset = 48, so the offset field sits at bytes 40
// to 47.
constexpr size_t kHeaderSize = 4 + 4 + kClassIdDigits + 8;
// A list entry: 4-byte id, 8-byte offset, 8-byte size.
constexpr size_t kEntrySize = 4 + 8 + 8;

// Each of the 16 id bytes becomes two uppercase hex digits, e.g. 0x0A gives "0A"; snprintf's size
// 3 leaves room for its terminator, which the extra buffer byte absorbs after the last pair.
std::string classIdText(const TUID classId) {
    char text[kClassIdDigits + 1];
    for (size_t i = 0; i < 16; ++i) std::snprintf(text + 2 * i, 3, "%02X", static_cast<unsigned char>(classId[i]));
    return std::string(text, kClassIdDigits);
}

void appendBytes(std::vector<std::uint8_t>& out, const void* data, size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out.insert(out.end(), bytes, bytes + size);
}

template <class T>
void appendLittle(std::vector<std::uint8_t>& out, T value) {
    // Least significant byte first, so the same bytes come out on any host byte order.
    for (size_t i = 0; i < sizeof(T); ++i)
        out.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i)));
}

template <class T>
bool readLittle(const std::vector<std::uint8_t>& bytes, size_t at, T& value) {
    // Written as two tests so that a position past the end cannot wrap the subtraction; a read
    // that would run off the end leaves `value` untouched.
    if (at > bytes.size() || bytes.size() - at < sizeof(T)) return false;
    std::uint64_t raw = 0;
    for (size_t i = 0; i < sizeof(T); ++i) raw |= static_cast<std::uint64_t>(bytes[at + i]) << (8 * i);
    value = static_cast<T>(raw);
    return true;
}

/// What `object->getState` writes (a component's or a controller's), or nothing when it fails.
template <class Stateful>
std::vector<std::uint8_t> stateBytes(Stateful* object) {
    auto* stream = new MemoryStream();
    std::vector<std::uint8_t> bytes;
    // A failed getState yields an empty vector rather than partial bytes.
    if (object->getState(stream) == kResultOk) bytes = stream->bytes();
    // The bytes were copied out above, so they outlive the stream.
    stream->release();
    return bytes;
}

}  // namespace

// Example: 100 component bytes and 10 controller bytes give Comp at 48 (size 100), Cont at 148
// (size 10), the list at 158, and 158 + 8 + 2 × 20 = 206 bytes in all.
std::vector<std::uint8_t> encodePresetFile(const TUID classId, const ProjectState& state) {
    std::vector<std::uint8_t> out;
    appendBytes(out, "VST3", 4);
    appendLittle<int32>(out, kPresetVersion);
    appendBytes(out, classIdText(classId).data(), kClassIdDigits);
    appendLittle<int64>(out, 0);  // the list offset, filled in below

    struct Entry {
        const char* id;
        std::uint64_t offset;
        std::uint64_t size;
    };
    std::vector<Entry> entries;
    // The offset is taken before appending, so it points at the chunk's first byte.
    entries.push_back({"Comp", out.size(), state.component.size()});
    appendBytes(out, state.component.data(), state.component.size());
    if (state.hasController) {
        entries.push_back({"Cont", out.size(), state.controller.size()});
        appendBytes(out, state.controller.data(), state.controller.size());
    }
    const std::uint64_t listOffset = out.size();
    // Overwrites the zero placeholder at bytes 40 to 47, now that the data's length is known.
    for (size_t i = 0; i < 8; ++i) out[kHeaderSize - 8 + i] = static_cast<std::uint8_t>(listOffset >> (8 * i));
    appendBytes(out, "List", 4);
    appendLittle<int32>(out, static_cast<int32>(entries.size()));
    for (const Entry& entry : entries) {
        appendBytes(out, entry.id, 4);
        appendLittle<int64>(out, static_cast<int64>(entry.offset));
        appendLittle<int64>(out, static_cast<int64>(entry.size));
    }
    return out;
}

// Damaged and foreign files throw instead of falling back, so a bad file never loads as raw
// component bytes.
ProjectState decodeStateFile(const std::vector<std::uint8_t>& bytes, const TUID classId, const std::string& path) {
    ProjectState state;
    // Anything not starting with the magic, empty input included, is taken whole as bare component
    // state.
    if (bytes.size() < 4 || std::memcmp(bytes.data(), "VST3", 4) != 0) {
        state.component = bytes;
        return state;
    }
    const std::string damaged = "state file '" + path + "' is a damaged preset file";
    int32 version = 0;
    int64 listOffset = 0;
    if (!readLittle(bytes, 4, version) || !readLittle(bytes, kHeaderSize - 8, listOffset) || version < 1)
        throw HostError(damaged);
    const std::string fileClass(reinterpret_cast<const char*>(bytes.data()) + 8, kClassIdDigits);
    // The comparison is exact text, so the digits must match classIdText's uppercase form.
    if (fileClass != classIdText(classId))
        throw HostError("state file '" + path + "' belongs to another plug-in (class " + fileClass + ")");

    int32 count = 0;
    const auto list = static_cast<size_t>(listOffset);
    // The order matters: reading the count at list + 4 proves list + 8 fits before memcmp reads
    // "List". The last test fits every entry after those 8 bytes, e.g. (206 − 158 − 8) / 20 = 2
    // entries at most.
    if (listOffset < static_cast<int64>(kHeaderSize) || !readLittle(bytes, list + 4, count) ||
        std::memcmp(bytes.data() + list, "List", 4) != 0 || count < 0 ||
        static_cast<size_t>(count) > (bytes.size() - list - 8) / kEntrySize)
        throw HostError(damaged);
    bool hasComponent = false;
    for (int32 i = 0; i < count; ++i) {
        const size_t at = list + 8 + static_cast<size_t>(i) * kEntrySize;
        int64 offset = 0;
        int64 size = 0;
        // These reads cannot fail, because the count test above already placed every entry inside
        // the buffer.
        readLittle(bytes, at + 4, offset);
        readLittle(bytes, at + 12, size);
        // Each chunk must lie inside the file; the subtraction form avoids overflowing offset +
        // size.
        if (offset < 0 || size < 0 || static_cast<std::uint64_t>(offset) > bytes.size() ||
            static_cast<std::uint64_t>(size) > bytes.size() - static_cast<std::uint64_t>(offset))
            throw HostError(damaged);
        const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(offset);
        const std::vector<std::uint8_t> data(first, first + static_cast<std::ptrdiff_t>(size));
        // Unknown ids are skipped; if an id repeats, its last entry wins.
        if (std::memcmp(bytes.data() + at, "Comp", 4) == 0) {
            state.component = data;
            hasComponent = true;
        } else if (std::memcmp(bytes.data() + at, "Cont", 4) == 0) {
            state.controller = data;
            state.hasController = true;
        }
    }
    if (!hasComponent) throw HostError("state file '" + path + "' holds no component state");
    return state;
}

ProjectState captureProject(PluginInstance& plugin) {
    ProjectState state;
    state.component = stateBytes(plugin.component());
    // hasController is set even when getState failed, so an empty controller chunk is still
    // written and restored.
    if (plugin.controller()) {
        state.controller = stateBytes(plugin.controller());
        state.hasController = true;
    }
    return state;
}

tresult restoreProject(PluginInstance& plugin, const ProjectState& state) {
    const tresult result = plugin.restoreState(state.component);
    // The controller's own state is applied only after the component accepted its bytes; the
    // controller's answer is not returned.
    if (result == kResultOk && state.hasController && plugin.controller()) {
        auto* stream = new MemoryStream(state.controller);
        plugin.controller()->setState(stream);
        stream->release();
    }
    return result;
}

std::vector<std::uint8_t> readFileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw HostError("cannot read state file '" + path + "'");
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // Reaching the end sets only eofbit, so bad() alone marks a real read error.
    if (file.bad()) throw HostError("cannot read state file '" + path + "'");
    return bytes;
}

bool writeFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error) {
    const auto slash = path.rfind('/');
    // "a/b.preset" gives folder "a", "/x" gives "/", and a bare "x" gives ".", keeping the
    // temporary file in the target's folder so the rename stays within one file system.
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string temporary = folder + "/." + name + ".XXXXXX";
    // mkstemp replaces the X's in place, which is why `temporary` must be a mutable string.
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    int failure = 0;
    // write may store fewer bytes than asked, so the loop resumes where it stopped; EINTR retries,
    // and a zero-byte write counts as EIO so the loop cannot spin.
    for (size_t written = 0; written < bytes.size() && failure == 0;) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n > 0) written += static_cast<size_t>(n);
        else if (n == 0) failure = EIO;
        else if (errno != EINTR) failure = errno;
    }
    if (failure == 0 && ::fsync(fd) != 0) failure = errno;
    // mkstemp makes the file readable by its owner only: keep the old file's permissions, or make an
    // ordinary document.
    struct stat old {};
    // 07777 keeps the setuid, setgid and sticky bits along with the permissions; stat fails when
    // no file exists yet, which gives 0644.
    const mode_t mode = ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    if (failure == 0 && ::fchmod(fd, mode) != 0) failure = errno;
    // close runs even after a failure so the descriptor is never leaked, but only its first error
    // is reported.
    if (::close(fd) != 0 && failure == 0) failure = errno;
    // rename replaces `path` in one step, so readers see either the old file or the complete new
    // one.
    if (failure == 0 && std::rename(temporary.c_str(), path.c_str()) != 0) failure = errno;
    if (failure != 0) {
        error = std::strerror(failure);
        ::unlink(temporary.c_str());
        return false;
    }
    // Make the rename itself durable.
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    // Best effort: the file is already in place, so a folder that cannot be opened or synced does
    // not turn success into failure.
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return true;
}

bool audioClassId(PluginModule& module, TUID classId) {
    PClassInfo info{};
    const int32 index = module.firstAudioClass();
    // False when the module has no audio class or the factory will not describe it; `classId` is
    // then left unchanged.
    if (index < 0 || module.factory()->getClassInfo(index, &info) != kResultOk) return false;
    std::memcpy(classId, info.cid, sizeof(TUID));
    return true;
}

}  // namespace cobalt::host
