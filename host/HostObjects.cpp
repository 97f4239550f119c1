/*
 * Provides the host-side objects a plug-in talks to: parameter queues and event lists of fixed
 * capacity for a processing call, an in-memory byte stream for state, the host application that
 * creates messages, and a component handler that logs edits. ParameterChanges makes all its queues
 * up front; adding queues and points only moves values inside that storage, and a request beyond
 * capacity is refused. MemoryStream grows on write and lets seek go past the end. ComponentHandler
 * writes each call as one line to an optional log under a mutex.
 */
#include "host/HostObjects.h"

#include "host/HostMessage.h"

#include "pluginterfaces/base/ustring.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace cobalt::host {

// Capacity is clamped to at least 1, so a zero or negative request still gives room for one point.
ParamValueQueue::ParamValueQueue(int32 capacity) : points(static_cast<size_t>(std::max(capacity, 1))) {}

void ParamValueQueue::reset(ParamID id) {
    parameterID = id;
    count = 0;
}

tresult PLUGIN_API ParamValueQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value) {
    // Only the first count slots hold points; the rest is spare capacity.
    if (index < 0 || index >= count) return kResultFalse;
    sampleOffset = points[static_cast<size_t>(index)].offset;
    value = points[static_cast<size_t>(index)].value;
    return kResultTrue;
}

tresult PLUGIN_API ParamValueQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index) {
    // Points stay sorted by offset; a point at an existing offset replaces it.
    int32 at = 0;
    while (at < count && points[static_cast<size_t>(at)].offset < sampleOffset) ++at;
    // Example: with points at offsets 0 and 64, adding 32 moves 64 up one slot and returns index
    // 1; adding 64 again only changes its value, and this works even when the queue is full.
    if (at < count && points[static_cast<size_t>(at)].offset == sampleOffset) {
        points[static_cast<size_t>(at)].value = value;
        index = at;
        return kResultTrue;
    }
    // A new offset is refused once every slot is taken, and the queue is left unchanged.
    if (count >= static_cast<int32>(points.size())) return kResultFalse;
    for (int32 i = count; i > at; --i) points[static_cast<size_t>(i)] = points[static_cast<size_t>(i - 1)];
    points[static_cast<size_t>(at)] = {sampleOffset, value};
    ++count;
    index = at;
    return kResultTrue;
}

// maxQueues queues are created here, each with room for maxPointsPerQueue points; the destructor
// releases each one once.
ParameterChanges::ParameterChanges(int32 maxQueues, int32 maxPointsPerQueue) {
    queues.reserve(static_cast<size_t>(maxQueues));
    for (int32 i = 0; i < maxQueues; ++i) queues.push_back(new ParamValueQueue(maxPointsPerQueue));
}

ParameterChanges::~ParameterChanges() {
    for (ParamValueQueue* queue : queues) queue->release();
}

IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData(int32 index) {
    // Only queues below used are visible to the plug-in, whatever capacity remains.
    if (index < 0 || index >= used) return nullptr;
    return queues[static_cast<size_t>(index)];
}

IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData(const ParamID& id, int32& index) {
    // A parameter already present gets its existing queue back, so all points for one id collect
    // in a single queue.
    for (int32 i = 0; i < used; ++i) {
        if (queues[static_cast<size_t>(i)]->getParameterId() == id) {
            index = i;
            return queues[static_cast<size_t>(i)];
        }
    }
    if (used >= static_cast<int32>(queues.size())) return nullptr;
    index = used;
    // reset drops any points left from earlier use of this slot before it is handed out.
    queues[static_cast<size_t>(used)]->reset(id);
    return queues[static_cast<size_t>(used++)];
}

// Returns false when no queue is free or the queue is full; replacing a point at an existing
// offset counts as success.
bool ParameterChanges::add(ParamID id, int32 sampleOffset, ParamValue value) {
    int32 index = 0;
    IParamValueQueue* queue = addParameterData(id, index);
    if (!queue) return false;
    int32 pointIndex = 0;
    return queue->addPoint(sampleOffset, value, pointIndex) == kResultTrue;
}

EventList::EventList(int32 capacity) : events(static_cast<size_t>(std::max(capacity, 1))) {}

tresult PLUGIN_API EventList::getEvent(int32 index, Event& e) {
    if (index < 0 || index >= count) return kResultFalse;
    e = events[static_cast<size_t>(index)];
    return kResultOk;
}

tresult PLUGIN_API EventList::addEvent(Event& e) {
    // Events keep the order they were added in, with no sorting by offset; once the list is full,
    // further events are refused.
    if (count >= static_cast<int32>(events.size())) return kResultFalse;
    events[static_cast<size_t>(count++)] = e;
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead) {
    if (numBytesRead) *numBytesRead = 0;
    if (!buffer || numBytes < 0) return kInvalidArgument;
    // available is negative when seek has moved past the end, and the clamp to 0 then reads
    // nothing. Example: with 10 bytes and position 8, asking for 4 reads 2, moves position to 10
    // and returns kResultFalse.
    const int64 available = static_cast<int64>(data.size()) - position;
    const int32 count = static_cast<int32>(std::max<int64>(0, std::min<int64>(available, numBytes)));
    if (count > 0) std::memcpy(buffer, data.data() + position, static_cast<size_t>(count));
    position += count;
    if (numBytesRead) *numBytesRead = count;
    return count == numBytes ? kResultOk : kResultFalse;
}

tresult PLUGIN_API MemoryStream::write(void* buffer, int32 numBytes, int32* numBytesWritten) {
    if (numBytesWritten) *numBytesWritten = 0;
    if (!buffer || numBytes < 0) return kInvalidArgument;
    // Writing past the end grows the buffer, and resize fills any gap left by a seek beyond the
    // end with zero bytes.
    const auto end = static_cast<size_t>(position) + static_cast<size_t>(numBytes);
    if (end > data.size()) data.resize(end);
    std::memcpy(data.data() + position, buffer, static_cast<size_t>(numBytes));
    position = static_cast<int64>(end);
    if (numBytesWritten) *numBytesWritten = numBytes;
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::seek(int64 pos, int32 mode, int64* result) {
    int64 target = pos;
    // Only the three standard seek modes are accepted; a target before the start fails, while one
    // past the end is allowed and left to read and write.
    if (mode == kIBSeekCur) target = position + pos;
    else if (mode == kIBSeekEnd) target = static_cast<int64>(data.size()) + pos;
    else if (mode != kIBSeekSet) return kInvalidArgument;
    if (target < 0) return kResultFalse;
    position = target;
    if (result) *result = position;
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::tell(int64* pos) {
    if (!pos) return kInvalidArgument;
    *pos = position;
    return kResultOk;
}

tresult PLUGIN_API HostApplication::getName(String128 name) {
    // The name is written as UTF-16 into the 128-unit buffer the interface supplies.
    UString(name, 128).fromAscii("cobalt-host");
    return kResultOk;
}

// Objects are made only when class and interface id match exactly, for IMessage or IAttributeList;
// any other request leaves *obj null and returns kResultFalse, and the new object's creation
// reference goes to the caller.
tresult PLUGIN_API HostApplication::createInstance(TUID cid, TUID interfaceID, void** obj) {
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    // Plug-ins ask for messages (to send through connection points) and attribute lists.
    if (FUnknownPrivate::iidEqual(cid, IMessage::iid) && FUnknownPrivate::iidEqual(interfaceID, IMessage::iid)) {
        *obj = static_cast<IMessage*>(new HostMessage);
        return kResultOk;
    }
    if (FUnknownPrivate::iidEqual(cid, IAttributeList::iid) &&
        FUnknownPrivate::iidEqual(interfaceID, IAttributeList::iid)) {
        *obj = static_cast<IAttributeList*>(new HostAttributeList);
        return kResultOk;
    }
    return kResultFalse;
}

std::string ComponentHandler::performEditLine(ParamID id, ParamValue valueNormalized) {
    char value[32];
    // to_chars without a precision writes the shortest text that reads back to the same double, so
    // logged values are exact: 0.5 prints as "0.5".
    const auto written = std::to_chars(value, value + sizeof value, valueNormalized);
    return "performEdit " + std::to_string(id) + " " + std::string(value, written.ptr);
}

void ComponentHandler::logLine(const std::string& line) {
    if (callLog == nullptr) return;
    // The null check comes before the lock, so with no log nothing is locked; the mutex keeps
    // lines whole when calls come from several threads, and endl flushes each line.
    std::lock_guard<std::mutex> hold(logMutex);
    *callLog << line << std::endl;
}

tresult PLUGIN_API ComponentHandler::beginEdit(ParamID id) {
    logLine("beginEdit " + std::to_string(id));
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::performEdit(ParamID id, ParamValue valueNormalized) {
    // edits counts every performEdit, logged or not, before the onEdit callback sees it.
    ++edits;
    logLine(performEditLine(id, valueNormalized));
    if (onEdit) onEdit(id, valueNormalized);
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::endEdit(ParamID id) {
    logLine("endEdit " + std::to_string(id));
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::restartComponent(int32 flags) {
    logLine("restartComponent " + std::to_string(flags));
    return kResultOk;
}

}  // namespace cobalt::host
