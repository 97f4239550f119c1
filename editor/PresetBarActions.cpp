// What the player does with the preset bar: choosing, stepping, saving, renaming and deleting
// presets, and comparing two states in the A/B slots (user-interface thread).
#include "editor/PresetBar.h"

#include "ui/Frame.h"

namespace VSTGUI {

// The index counts entries of `listed`, the menu as last filled; an index out of range does
// nothing. A factory entry goes through the host's program change, while a user entry can fail and
// then leaves the shown preset as it was.
void CPresetBar::choose(int index) {
    if (index < 0 || static_cast<size_t>(index) >= listed.size()) return;
    const MenuItem item = listed[static_cast<size_t>(index)];
    say({});
    if (item.factoryIndex >= 0) {
        host.selectFactoryPreset(item.factoryIndex);
        // programSeen is set to the program just chosen, so it matches the host's.
        programSeen = host.currentFactoryPreset();
        ShownPreset preset;
        preset.name = item.name;
        preset.factoryIndex = item.factoryIndex;
        // The reference is taken after the program change, so later edits are measured against the
        // preset's own values.
        preset.reference = host.soundValues();
        show(preset);
    } else {
        loadUserPreset(item);
    }
    // Refilled after every choice, so the menu matches the folder's files now.
    fillMenu();
}

// Two steps can fail: reading and decoding the file, then loading its state into the host. Either
// failure only sets the message. The shown name is the decoded one (the Info chunk's, else the
// file's name), not the menu's title.
void CPresetBar::loadUserPreset(const MenuItem& item) {
    PresetFileContents contents;
    if (std::string failure = userPresets.load(item.userPath, contents); !failure.empty()) {
        say(failure + ": nothing changed");
        return;
    }
    if (std::string failure = host.restoreState(contents.component, contents.controller); !failure.empty()) {
        // Load failures already name the file; a restore failure is prefixed with the entry's name
        // here.
        say(item.name + ": " + failure + ": nothing changed");
        return;
    }
    ShownPreset preset;
    preset.name = contents.name;
    preset.userPath = item.userPath;
    preset.reference = host.soundValues();
    show(preset);
}

void CPresetBar::step(int direction) {
    // Refilled first, so stepping counts the folder's files as they are now.
    fillMenu();
    if (listed.empty()) return;
    const int count = static_cast<int>(listed.size());
    int current = -1;
    for (int i = 0; i < count; ++i) {
        const MenuItem& item = listed[static_cast<size_t>(i)];
        // The shown preset is found by its factory index or its file path. When nothing matches,
        // as after a delete, current stays -1.
        if (item.factoryIndex >= 0 ? item.factoryIndex == session.shown.factoryIndex
                                   : item.userPath == session.shown.userPath)
            current = i;
    }
    // Wraps both ways. With 5 entries, current 4 and +1 gives (5 % 5 + 5) % 5 = 0, and current 0
    // and -1 gives (-1 % 5 + 5) % 5 = 4. With no current entry, +1 starts at the first entry and
    // -1 at the last.
    const int next = current < 0 ? (direction > 0 ? 0 : count - 1) : ((current + direction) % count + count) % count;
    choose(next);
}

void CPresetBar::startNameEntry(bool renaming) {
    if (renaming && !shownIsUserPreset()) {
        say("Only your own presets can be renamed");
        return;
    }
    showQuestion(false);
    entryMode = renaming ? EntryMode::renaming : EntryMode::saving;
    // Rename always starts from the shown name; Save does only for a user preset, so a factory
    // preset's name is not offered.
    entry->setText(shownIsUserPreset() || renaming ? session.shown.name : std::string());
    showEntry(true);
    say(renaming ? "New name, then Enter (Escape cancels)" : "Name of your preset, then Enter (Escape cancels)");
    if (CFrame* frame = getFrame()) frame->setFocusView(entry.get());
}

void CPresetBar::save(const std::string& typed) {
    const std::string name = trimmedPresetName(typed);
    if (name.empty()) {
        say("A preset needs a name");
        return;
    }
    // An existing file of that name turns this into a question: the name waits in pendingName
    // until confirm writes it.
    if (userPresets.exists(name)) {
        pendingName = name;
        say("Replace your preset \"" + name + "\"?", true);
        pending = Pending::replace;
        return;
    }
    writePreset(name);
}

void CPresetBar::writePreset(const std::string& name) {
    const std::string failure = userPresets.save(name, host.componentState(), host.controllerState());
    if (!failure.empty()) {
        say(failure);
        return;
    }
    ShownPreset preset;
    preset.name = name;
    preset.userPath = userPresets.pathFor(name);
    // The new reference is the sound as saved, so later edits are measured against it.
    preset.reference = host.soundValues();
    show(preset);
    say("Saved \"" + name + "\"");
    fillMenu();
}

void CPresetBar::rename(const std::string& typed) {
    // Without a user preset this does nothing; an empty or blank name is refused by the store.
    if (!shownIsUserPreset()) return;
    const std::string name = trimmedPresetName(typed);
    std::string newPath;
    if (std::string failure = userPresets.rename(session.shown.userPath, name, newPath); !failure.empty()) {
        say(failure);
        return;
    }
    // Only the name and path change; the reference stays, so the modified marker is unaffected.
    session.shown.name = name;
    session.shown.userPath = newPath;
    refreshShownText();
    say("Renamed to \"" + name + "\"");
    fillMenu();
}

void CPresetBar::askDelete() {
    if (!shownIsUserPreset()) {
        say("Only your own presets can be deleted");
        return;
    }
    say("Delete your preset \"" + session.shown.name + "\"?", true);
    pending = Pending::remove;
}

void CPresetBar::confirm(bool yes) {
    // The question and its name are read before the question is hidden and before any step below
    // runs.
    const Pending question = pending;
    const std::string name = pendingName;
    showQuestion(false);
    if (!yes) {
        say({});
        return;
    }
    if (question == Pending::replace) {
        writePreset(name);
    } else if (question == Pending::remove) {
        // A failed delete leaves the shown preset and its file as they were.
        if (std::string failure = userPresets.remove(session.shown.userPath); !failure.empty()) {
            say(failure);
            return;
        }
        const std::string gone = session.shown.name;
        // The sound stays; it no longer has a preset file.
        session.shown.userPath.clear();
        // With neither a path nor a factory index, Rename and Delete are refused, and stepping
        // starts from either end.
        session.shown.factoryIndex = -1;
        session.shown.name = gone + " (deleted)";
        refreshButtons();
        refreshShownText();
        say("Deleted \"" + gone + "\"");
        fillMenu();
    }
}

void CPresetBar::selectSlot(int slot) {
    // Choosing the active slot, or one outside 0..1, only refreshes the buttons.
    if (slot == session.activeSlot || slot < 0 || slot > 1) {
        refreshButtons();
        return;
    }
    // The slot being left stores the whole state and the shown preset, so coming back restores
    // both.
    ComparisonSlot& leaving = session.slots[session.activeSlot];
    leaving.filled = true;
    leaving.component = host.componentState();
    leaving.controller = host.controllerState();
    leaving.preset = session.shown;
    ComparisonSlot& coming = session.slots[slot];
    if (coming.filled) {
        // On a failed restore the active slot stays, but the slot being left has already been
        // stored.
        if (std::string failure = host.restoreState(coming.component, coming.controller); !failure.empty()) {
            say(failure);
            refreshButtons();
            return;
        }
        // Switched only after the restore has succeeded.
        session.activeSlot = slot;
        show(coming.preset);
        // The reference stays the preset's: a slot with edits shows the marker.
        modified = soundDiffers(session.shown.reference);
        refreshShownText();
    } else {
        // An empty slot takes over the current sound as it is; that sound is stored when this slot
        // is left.
        session.activeSlot = slot;
        refreshButtons();
    }
    say(std::string("Comparing: slot ") + (slot == 0 ? "A" : "B"));
}

void CPresetBar::copySlot() {
    // 1 - activeSlot is the other slot: 0 gives 1 and 1 gives 0. Its content is overwritten, and
    // it counts as filled from then on.
    ComparisonSlot& other = session.slots[1 - session.activeSlot];
    other.filled = true;
    other.component = host.componentState();
    other.controller = host.controllerState();
    other.preset = session.shown;
    say(std::string("Copied ") + (session.activeSlot == 0 ? "A to B" : "B to A"));
}

}  // namespace VSTGUI
