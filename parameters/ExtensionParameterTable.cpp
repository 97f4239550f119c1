/*
 * Checks the extension row table at compile time and declares its rows into a registry that may
 * already hold the amplifier's controls. The predicates walk extensionParameterRows() for the id
 * range, uniqueness among themselves and against amplifier and reserved ids, defaults, member
 * binding and output settings. declareExtensionParameters first refuses when any id is already
 * registered, then builds, flags, binds and adds each row and rebuilds the registry's arrays.
 */
#include "parameters/ExtensionParameterTable.h"

#include "parameters/ParameterRegistry.h"

namespace {

// ---- compile-time checks of the table ------------------------------------------------------------

constexpr bool idsAreInTheExtensionRange() {
    // Keeps extension ids below the MIDI controller ids, which start at 1000.
    for (const ExtensionParameterRow& row : extensionParameterRows())
        if (row.controlID < firstExtensionID || row.controlID > lastExtensionID) return false;
    return true;
}

constexpr bool idsAreUnique() {
    // Walks by pointer over extensionParameterRows(), which leaves out the end marker.
    for (const ExtensionParameterRow* a = extensionParameterRows().begin(); a != extensionParameterRows().end(); ++a)
        for (const ExtensionParameterRow* b = a + 1; b != extensionParameterRows().end(); ++b)
            if (a->controlID == b->controlID) return false;
    return true;
}

constexpr bool idsAvoidTheAmplifiersAndReservedIds() {
    for (const ExtensionParameterRow& row : extensionParameterRows()) {
        if (controlID::isReservedID(row.controlID)) return false;
        // Each extension id is also compared with every amplifier row, since both tables are
        // declared into the same registry.
        for (const AmpParameterRow& amp : ampParameterRows)
            if (amp.controlID == row.controlID) return false;
    }
    return true;
}

constexpr bool defaultsAreInRange() {
    for (const ExtensionParameterRow& row : extensionParameterRows()) {
        if (row.isList() && listEntryIndex(row.entries, row.defaultEntry) < 0) return false;
        if (!(row.minimum < row.maximum)) return false;
        if (row.defaultValue < row.minimum || row.defaultValue > row.maximum) return false;
    }
    return true;
}

constexpr bool rowsAreBoundAndNamed() {
    for (const ExtensionParameterRow& row : extensionParameterRows()) {
        if (row.name == nullptr || row.title == nullptr || row.title[0] == '\0') return false;
        // Exactly one member must be set: a switch row, built through EXT_LIST, has only
        // intMember, so it passes both this check and the next.
        if ((row.doubleMember == nullptr) == (row.intMember == nullptr)) return false;
        if (row.isList() != (row.intMember != nullptr)) return false;
    }
    return true;
}

constexpr bool outputsAreNeitherCookedNorAutomated() {
    for (const ExtensionParameterRow& row : extensionParameterRows())
        if (row.isOutput() && (row.group != ExtensionGroup::none || row.access != ExtensionAccess::fixed)) return false;
    return true;
}

static_assert(idsAreInTheExtensionRange(), "extension ids lie in 200 .. 999");
static_assert(idsAreUnique(), "extension ids must be unique");
static_assert(idsAvoidTheAmplifiersAndReservedIds(),
              "extension ids must not reuse an amplifier id or an id the shell or the editor keeps");
static_assert(defaultsAreInRange(), "extension defaults must lie in their range");
static_assert(rowsAreBoundAndNamed(), "every extension row has a title and drives one member of its kind");
static_assert(outputsAreNeitherCookedNorAutomated(), "outputs are written by the core, never cooked or automated");

PluginParameter* constructParameter(const ExtensionParameterRow& row) {
    PluginParameter* parameter = row.isList()
                                     ? new PluginParameter(row.controlID, row.title, row.entries, row.defaultEntry)
                                     : new PluginParameter(row.controlID, row.title, row.units, kindDouble, row.minimum,
                                                           row.maximum, row.defaultValue, row.taper, row.precision);
    // Every row gets flagExtension; outputs add flagOutput and flagNotAutomatable, and fixed
    // controls add flagNotAutomatable.
    parameter->setFlags(row.flags());
    return parameter;
}

}  // namespace

bool declareExtensionParameters(ParameterRegistry& registry, ExtensionControls& controls) {
    // All ids are checked before any row is added, so a collision declares nothing rather than
    // part of the table; unlike the amplifier's declaration, a non-empty registry is accepted.
    for (const ExtensionParameterRow& row : extensionParameterRows())
        if (registry.findParameter(row.controlID) != nullptr) return false;

    for (const ExtensionParameterRow& row : extensionParameterRows()) {
        PluginParameter* parameter = constructParameter(row);
        if (row.doubleMember != nullptr) parameter->bindVariable(&(controls.*row.doubleMember));
        if (row.intMember != nullptr) parameter->bindVariable(&(controls.*row.intMember));
        registry.addParameter(parameter);
    }
    // Rebuilt so the arrays include the rows just added.
    registry.buildParameterArrays();
    return true;
}
