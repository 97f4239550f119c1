// The host's run loop: descriptor handlers, timers, and changes made from inside callbacks.
#include "host/window/X11RunLoop.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using namespace Steinberg;

// Minimal COM-style base: addRef and release return 1 and never delete, so handlers can live on
// the stack. queryInterface always clears the out pointer and answers kNoInterface.
template <typename Interface>
class Handler : public Interface {
public:
    tresult PLUGIN_API queryInterface(const TUID, void** object) override {
        *object = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

class PipeReader : public Handler<Linux::IEventHandler> {
public:
    // Reads one byte per call, so bytes written together need one runOnce each: "ab" takes the two
    // runOnce calls that follow the write. With unregisterOnCall set, it removes itself after its
    // first byte, so "d" stays unread in the pipe.
    void PLUGIN_API onFDIsSet(Linux::FileDescriptor fd) override {
        char byte;
        if (read(fd, &byte, 1) == 1) received += byte;
        if (unregisterOnCall) loop->unregisterEventHandler(this);
    }
    std::string received;
    bool unregisterOnCall{false};
    Cobalt::Host::X11RunLoop* loop{nullptr};
};

class Ticker : public Handler<Linux::ITimerHandler> {
public:
    void PLUGIN_API onTimer() override {
        ++ticks;
        // A stopAfter of 0 means never unregister. With 3, the third tick removes the timer from
        // inside its own callback, which checks that the loop tolerates changes during dispatch.
        if (stopAfter > 0 && ticks == stopAfter) loop->unregisterTimer(this);
    }
    int ticks{0};
    int stopAfter{0};
    Cobalt::Host::X11RunLoop* loop{nullptr};
};

TEST(HostRunLoop, CallsDescriptorHandlersWhenReadable) {
    auto* loop = new Cobalt::Host::X11RunLoop;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    PipeReader reader;
    reader.loop = loop;
    EXPECT_EQ(loop->registerEventHandler(&reader, fds[0]), kResultTrue);
    // Registering the same handler and descriptor a second time must not report kResultTrue.
    EXPECT_NE(loop->registerEventHandler(&reader, fds[0]), kResultTrue) << "registered once";
    loop->runOnce(0);
    EXPECT_EQ(reader.received, "") << "nothing to read yet";
    ASSERT_EQ(write(fds[1], "ab", 2), 2);
    loop->runOnce(1000);
    loop->runOnce(1000);
    EXPECT_EQ(reader.received, "ab");

    reader.unregisterOnCall = true;
    ASSERT_EQ(write(fds[1], "cd", 2), 2);
    loop->runOnce(1000);
    loop->runOnce(0);
    EXPECT_EQ(reader.received, "abc") << "a handler that unregisters itself is not called again";
    EXPECT_EQ(loop->eventHandlerCount(), 0u);
    close(fds[0]);
    close(fds[1]);
    loop->release();
}

TEST(HostRunLoop, FiresTimersUntilUnregistered) {
    auto* loop = new Cobalt::Host::X11RunLoop;
    Ticker ticker;
    ticker.loop = loop;
    ticker.stopAfter = 3;
    // A zero interval is rejected with kInvalidArgument and registers nothing.
    EXPECT_EQ(loop->registerTimer(&ticker, 0), kInvalidArgument);
    EXPECT_EQ(loop->registerTimer(&ticker, 2), kResultTrue);
    // Each call waits for the next due timer (2 ms away), so each fires it once; once the
    // timer is gone the calls only sleep their 20 ms.
    for (int i = 0; i < 6; ++i) loop->runOnce(20);
    EXPECT_EQ(ticker.ticks, 3);
    EXPECT_EQ(loop->timerCount(), 0u);
    // The timer already removed itself, so a second removal must fail with kInvalidArgument.
    EXPECT_EQ(loop->unregisterTimer(&ticker), kInvalidArgument);
    loop->release();
}

TEST(HostRunLoop, AnswersItsInterfaceOnly) {
    auto* loop = new Cobalt::Host::X11RunLoop;
    void* object = nullptr;
    EXPECT_EQ(loop->queryInterface(Linux::IRunLoop::iid, &object), kResultOk);
    EXPECT_EQ(object, static_cast<Linux::IRunLoop*>(loop));
    // The successful query counted as a reference, so it is released here, and the final release
    // follows at the end.
    loop->release();
    // A failed query must also null the out pointer, which still held the loop from the previous
    // query.
    EXPECT_EQ(loop->queryInterface(IPlugFrame::iid, &object), kNoInterface);
    EXPECT_EQ(object, nullptr);
    loop->release();
}

}  // namespace
