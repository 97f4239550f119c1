// Interfaces that carry traffic between the core, the edit controller and the editor.
#pragma once

#include "shell/PluginRecords.h"

#include <cstdint>
#include <string>

/// A view the editor created by name and registered with the editor connector.
class ICustomView {
public:
    virtual void refreshView() = 0;                    ///< redraw from the current data
    virtual void pushValue(double /*value*/) {}        ///< hand the view one value
    virtual void deliverMessage(void* /*message*/) {}  ///< hand the view a message
    virtual ~ICustomView() = default;
};

/// Host and generated MIDI events, delivered to the core frame by frame (audio thread only).
class IMidiEventQueue {
public:
    virtual int eventCount() = 0;                              ///< events in the host list of this block
    virtual bool deliverEvents(std::uint32_t frameIndex) = 0;  ///< hands the events of one frame to the core
    virtual ~IMidiEventQueue() = default;
};

/// Editor to core and controller (user-interface thread).
class IGUIPluginConnector {
public:
    virtual bool attachCustomView(const std::string& name, ICustomView* view) = 0;     // slot 0
    virtual bool detachCustomView(ICustomView* view) = 0;                              // slot 1
    virtual bool editorOpened() = 0;                                                   // slot 2
    virtual bool editorClosing() = 0;                                                  // slot 3
    virtual bool editorTimerTick() = 0;                                                // slot 4
    virtual bool attachSubController(const std::string& name, ICustomView* view) = 0;  // slot 5
    virtual bool detachSubController(ICustomView* view) = 0;                           // slot 6
    virtual std::uint32_t reservedCount() = 0;                                         // slot 7
    virtual std::uint32_t reservedControlID() = 0;                                     // slot 8
    /// Offered every user change first; answering true swallows it (slot 9).
    virtual bool filterValueChange(std::int32_t tag, double normalizedValue) = 0;
    virtual void reserved10() = 0;  // slot 10
    virtual void editorParameterChanged(std::uint32_t controlID, double plainValue,
                                        double normalizedValue) = 0;  // slot 11
    virtual double normalizedValueOf(std::uint32_t controlID) = 0;    // slot 12
    virtual void reserved13() = 0;                                    // slot 13
    virtual double plainValueOf(std::uint32_t controlID) = 0;         // slot 14
    virtual void reserved15() = 0;                                    // slot 15
    virtual void reserved16() = 0;                                    // slot 16
    virtual void reserved17() = 0;                                    // slot 17
    virtual ~IGUIPluginConnector() = default;                         // slot 18
    /// A user gesture on the control `controlID` starts: the host hears beginEdit before the
    /// gesture's first editorParameterChanged.
    virtual void beginParameterEdit(std::uint32_t controlID) = 0;
    /// The gesture ends: the host hears endEdit after its last editorParameterChanged.
    virtual void endParameterEdit(std::uint32_t controlID) = 0;
};

/// Core to controller: pushes plain parameter values back into the edit controller.
class IPluginHostConnector {
public:
    virtual void relayToController(const HostMessage& message) = 0;
    virtual ~IPluginHostConnector() = default;
};

/// The editor's record of one parameter and the controls that show it, as the shell sees it.
class IParameterBinding {
public:
    /// The record's conversion of a controller's normalised value to a plain value.
    virtual double plainFromNormalized(float normalizedValue) const = 0;
    /// Stores a plain value that came from the plug-in side and refreshes every bound control.
    virtual void applyPlainFromPlugin(double plainValue) = 0;
    virtual ~IParameterBinding() = default;
};
