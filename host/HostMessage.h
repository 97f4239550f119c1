// Messages a host hands to a plug-in's connection point (IMessage with its IAttributeList), made by
// the host context's createInstance or directly.
#pragma once

#include "host/HostObjects.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include <map>
#include <string>
#include <vector>

namespace cobalt::host {

/// Attributes by id: integers, floats, strings and binary blobs, each kept as set.
class HostAttributeList : public HostObject<IAttributeList> {
public:
    tresult PLUGIN_API setInt(AttrID id, int64 value) override;
    tresult PLUGIN_API getInt(AttrID id, int64& value) override;
    tresult PLUGIN_API setFloat(AttrID id, double value) override;
    tresult PLUGIN_API getFloat(AttrID id, double& value) override;
    tresult PLUGIN_API setString(AttrID id, const TChar* string) override;
    tresult PLUGIN_API getString(AttrID id, TChar* string, uint32 sizeInBytes) override;
    tresult PLUGIN_API setBinary(AttrID id, const void* data, uint32 sizeInBytes) override;
    tresult PLUGIN_API getBinary(AttrID id, const void*& data, uint32& sizeInBytes) override;

private:
    std::map<std::string, int64> integers;
    std::map<std::string, double> floats;
    std::map<std::string, std::vector<TChar>> strings;  ///< with the terminating 0
    std::map<std::string, std::vector<std::uint8_t>> blobs;
};

/// A message: an id and its attribute list.
class HostMessage : public HostObject<IMessage> {
public:
    HostMessage();
    ~HostMessage() override;
    FIDString PLUGIN_API getMessageID() override { return messageID.c_str(); }
    void PLUGIN_API setMessageID(FIDString id) override { messageID = id ? id : ""; }
    IAttributeList* PLUGIN_API getAttributes() override { return attributes; }

private:
    std::string messageID;
    HostAttributeList* attributes;
};

/// Asks a plug-in that takes the "LoadCabinetImpulse" message (Cobaltine's user cabinets) to load
/// an impulse file for a side (0 left, 1 right), through its component's connection point. Returns
/// the plug-in's message on failure (or why it could not be asked), empty on success.
std::string loadCabinetImpulse(class PluginInstance& plugin, int side, const std::string& path);

/// The same with the "LoadCapture" message: a capture file for a side (Cobaltine's captures).
std::string loadCapture(class PluginInstance& plugin, int side, const std::string& path);

}  // namespace cobalt::host
