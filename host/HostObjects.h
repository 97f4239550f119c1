// The host side of the VST3 process and state calls: parameter changes, event lists, memory
// streams, a host application context and a component handler. Containers are sized up front so
// that filling them between blocks never allocates once they are warm.
#pragma once

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace cobalt::host {

using namespace Steinberg;
using namespace Steinberg::Vst;

/// Reference counting and interface lookup for a host object that implements one interface.
template <class Interface>
class HostObject : public Interface {
public:
    virtual ~HostObject() = default;
    tresult PLUGIN_API queryInterface(const TUID queried, void** obj) override {
        if (!obj) return kInvalidArgument;
        if (FUnknownPrivate::iidEqual(queried, Interface::iid) || FUnknownPrivate::iidEqual(queried, FUnknown::iid)) {
            *obj = static_cast<Interface*>(this);
            addRef();
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return ++references; }
    uint32 PLUGIN_API release() override {
        const uint32 remaining = --references;
        if (remaining == 0) delete this;
        return remaining;
    }

private:
    std::atomic<uint32> references{1};
};

/// The points of one parameter in one block.
class ParamValueQueue : public HostObject<IParamValueQueue> {
public:
    explicit ParamValueQueue(int32 capacity);
    void reset(ParamID id);
    ParamID PLUGIN_API getParameterId() override { return parameterID; }
    int32 PLUGIN_API getPointCount() override { return count; }
    tresult PLUGIN_API getPoint(int32 index, int32& sampleOffset, ParamValue& value) override;
    tresult PLUGIN_API addPoint(int32 sampleOffset, ParamValue value, int32& index) override;

private:
    struct Point {
        int32 offset;
        ParamValue value;
    };
    ParamID parameterID = 0;
    std::vector<Point> points;
    int32 count = 0;
};

/// The parameter changes of one block, in or out.
class ParameterChanges : public HostObject<IParameterChanges> {
public:
    ParameterChanges(int32 maxQueues = 512, int32 maxPointsPerQueue = 64);
    ~ParameterChanges() override;
    /// Forgets every queue (keeps the storage).
    void clear() { used = 0; }
    /// Adds one point for a parameter (creating its queue in this block if needed).
    bool add(ParamID id, int32 sampleOffset, ParamValue value);
    int32 PLUGIN_API getParameterCount() override { return used; }
    IParamValueQueue* PLUGIN_API getParameterData(int32 index) override;
    IParamValueQueue* PLUGIN_API addParameterData(const ParamID& id, int32& index) override;

private:
    std::vector<ParamValueQueue*> queues;
    int32 used = 0;
};

/// The events of one block.
class EventList : public HostObject<IEventList> {
public:
    explicit EventList(int32 capacity = 1024);
    void clear() { count = 0; }
    int32 PLUGIN_API getEventCount() override { return count; }
    tresult PLUGIN_API getEvent(int32 index, Event& e) override;
    tresult PLUGIN_API addEvent(Event& e) override;

private:
    std::vector<Event> events;
    int32 count = 0;
};

/// A growable in-memory stream, readable from the start after writing.
class MemoryStream : public HostObject<IBStream> {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<std::uint8_t> bytes) : data(std::move(bytes)) {}
    tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead) override;
    tresult PLUGIN_API write(void* buffer, int32 numBytes, int32* numBytesWritten) override;
    tresult PLUGIN_API seek(int64 pos, int32 mode, int64* result) override;
    tresult PLUGIN_API tell(int64* pos) override;
    const std::vector<std::uint8_t>& bytes() const { return data; }
    void rewind() { position = 0; }

private:
    std::vector<std::uint8_t> data;
    int64 position = 0;
};

/// The host context handed to initialize.
class HostApplication : public HostObject<IHostApplication> {
public:
    tresult PLUGIN_API getName(String128 name) override;
    tresult PLUGIN_API createInstance(TUID cid, TUID interfaceID, void** obj) override;
};

/// Receives the controller's edits; records them and forwards them to an optional callback.
/// With a call log, every call also writes one line to it, flushed at once:
/// "beginEdit ID", "performEdit ID VALUE", "endEdit ID", "restartComponent FLAGS" (decimal; the
/// value is the normalised value, the shortest text that reads back as the same double).
class ComponentHandler : public HostObject<IComponentHandler> {
public:
    using EditCallback = std::function<void(ParamID, ParamValue)>;
    void setEditCallback(EditCallback callback) { onEdit = std::move(callback); }
    /// Where to write one line per call (not owned; null for none). Set it while the plug-in is idle.
    void setCallLog(std::ostream* log) { callLog = log; }
    tresult PLUGIN_API beginEdit(ParamID id) override;
    tresult PLUGIN_API performEdit(ParamID id, ParamValue valueNormalized) override;
    tresult PLUGIN_API endEdit(ParamID id) override;
    tresult PLUGIN_API restartComponent(int32 flags) override;
    int performedEdits() const { return edits; }

    /// The call log's line of a performEdit, without the line end.
    static std::string performEditLine(ParamID id, ParamValue valueNormalized);

private:
    void logLine(const std::string& line);

    EditCallback onEdit;
    int edits = 0;
    std::ostream* callLog = nullptr;
    /// A plug-in may call from more than one thread; the lines stay whole.
    std::mutex logMutex;
};

}  // namespace cobalt::host
