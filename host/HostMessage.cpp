/*
 * Implements the attribute list and message that a plug-in receives through its connection point,
 * and the two load requests built on them. Each kind of attribute has its own map keyed by id, so
 * one id can hold an integer and a blob at once; a null id is refused on set and reads as absent
 * on get. sendLoadMessage fills a HostMessage with a side and a path, notifies the component, then
 * reads back an "error" blob the plug-in may have written into the same message.
 */
#include "host/HostMessage.h"

#include "host/PluginModule.h"

#include <cstring>

namespace cobalt::host {

tresult PLUGIN_API HostAttributeList::setInt(AttrID id, int64 value) {
    if (!id) return kInvalidArgument;
    integers[id] = value;
    return kResultOk;
}

tresult PLUGIN_API HostAttributeList::getInt(AttrID id, int64& value) {
    // Building a std::string key from a null pointer is undefined behaviour, so a null id is
    // mapped to end() and reported as absent.
    const auto found = id ? integers.find(id) : integers.end();
    if (found == integers.end()) return kResultFalse;
    value = found->second;
    return kResultOk;
}

tresult PLUGIN_API HostAttributeList::setFloat(AttrID id, double value) {
    if (!id) return kInvalidArgument;
    floats[id] = value;
    return kResultOk;
}

tresult PLUGIN_API HostAttributeList::getFloat(AttrID id, double& value) {
    const auto found = id ? floats.find(id) : floats.end();
    if (found == floats.end()) return kResultFalse;
    value = found->second;
    return kResultOk;
}

tresult PLUGIN_API HostAttributeList::setString(AttrID id, const TChar* string) {
    if (!id || !string) return kInvalidArgument;
    std::vector<TChar> text;
    // Characters are copied up to the terminating 0, and the 0 is stored too, so every stored
    // string has at least one element.
    for (const TChar* c = string; *c; ++c) text.push_back(*c);
    text.push_back(0);
    strings[id] = std::move(text);
    return kResultOk;
}

tresult PLUGIN_API HostAttributeList::getString(AttrID id, TChar* string, uint32 sizeInBytes) {
    const auto found = id ? strings.find(id) : strings.end();
    if (found == strings.end() || !string || sizeInBytes < sizeof(TChar)) return kResultFalse;
    // room counts whole TChars. The copy is cut to fit, and its last copied slot is set to 0, so
    // the result is always terminated. Example: 5 characters (6 with the 0) into 8 bytes of 2-byte
    // TChars gives room 4, so 3 characters and a 0.
    const size_t room = sizeInBytes / sizeof(TChar);
    const size_t count = std::min(room, found->second.size());
    std::memcpy(string, found->second.data(), count * sizeof(TChar));
    string[count - 1] = 0;
    return kResultOk;
}

tresult PLUGIN_API HostAttributeList::setBinary(AttrID id, const void* data, uint32 sizeInBytes) {
    // A null pointer is accepted only with size 0, which stores an empty blob.
    if (!id || (!data && sizeInBytes > 0)) return kInvalidArgument;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    blobs[id].assign(bytes, bytes + sizeInBytes);
    return kResultOk;
}

tresult PLUGIN_API HostAttributeList::getBinary(AttrID id, const void*& data, uint32& sizeInBytes) {
    const auto found = id ? blobs.find(id) : blobs.end();
    if (found == blobs.end()) return kResultFalse;
    // The pointer is into the map's own storage and stays valid until the same id is set again or
    // the list is destroyed.
    data = found->second.data();
    sizeInBytes = static_cast<uint32>(found->second.size());
    return kResultOk;
}

HostMessage::HostMessage() : attributes(new HostAttributeList) {}

// The message owns one reference to its list and gives it up here.
HostMessage::~HostMessage() { attributes->release(); }

namespace {

/// Sends `messageID` with a side and a path; the plug-in's error, or why it could not be asked.
std::string sendLoadMessage(PluginInstance& plugin, const char* messageID, const char* what, int side,
                            const std::string& path) {
    IConnectionPoint* connection = nullptr;
    // The connection point is asked of the component, not the controller; the reference
    // queryInterface adds is released before returning.
    if (plugin.component()->queryInterface(IConnectionPoint::iid, reinterpret_cast<void**>(&connection)) != kResultOk ||
        connection == nullptr)
        return std::string("the plug-in takes no messages, so no ") + what;
    auto* message = new HostMessage;
    message->setMessageID(messageID);
    message->getAttributes()->setInt("side", side);
    // The path is sent as a blob of its bytes without a terminating 0, and the side as an integer.
    message->getAttributes()->setBinary("path", path.data(), static_cast<uint32>(path.size()));
    const tresult result = connection->notify(message);
    std::string error;
    const void* text = nullptr;
    uint32 size = 0;
    // A non-empty "error" blob is the plug-in's own text and is used even when the result code
    // also fails; only a failure without text gets the generic message.
    if (message->getAttributes()->getBinary("error", text, size) == kResultOk && size > 0)
        error.assign(static_cast<const char*>(text), size);
    if (result != kResultOk && error.empty()) error = "the plug-in did not load it";
    message->release();
    connection->release();
    return error;
}

}  // namespace

std::string loadCabinetImpulse(PluginInstance& plugin, int side, const std::string& path) {
    return sendLoadMessage(plugin, "LoadCabinetImpulse", "impulse files", side, path);
}

std::string loadCapture(PluginInstance& plugin, int side, const std::string& path) {
    return sendLoadMessage(plugin, "LoadCapture", "capture files", side, path);
}

}  // namespace cobalt::host
