/*
 * Checks the amplifier's row table at compile time and declares its controls into a parameter
 * registry. The constexpr predicates walk ampParameterRows for kind counts, unique and unreserved
 * ids, in-range defaults, row order and consistent core columns, and the static_asserts stop the
 * build when any fails. declareAmpParameters builds one PluginParameter per row through
 * constructParameter and binds each bound row to its AmpControls member. It then sets attribute 6
 * on the bound controls, appends the unbound rows and builds the registry's arrays.
 */
#include "parameters/AmpParameterTable.h"

#include "parameters/ParameterRegistry.h"

namespace {

// ---- compile-time checks of the table ------------------------------------------------------------

constexpr size_t countRows(bool lists, bool bound) {
    // Counts rows by kind: `lists` selects list rows and `bound` selects rows driving a core
    // member; the assertions below pin each count, so adding a row means updating them.
    size_t count = 0;
    for (const AmpParameterRow& row : ampParameterRows)
        if (row.isList() == lists && row.isBound() == bound) ++count;
    return count;
}

constexpr bool idsAreUnique() {
    for (size_t i = 0; i < ampParameterCount; ++i)
        for (size_t j = i + 1; j < ampParameterCount; ++j)
            if (ampParameterRows[i].controlID == ampParameterRows[j].controlID) return false;
    return true;
}

constexpr bool defaultsAreInRange() {
    for (const AmpParameterRow& row : ampParameterRows) {
        // A default text not found in the list gives -1 here, which listRow would otherwise store
        // as the default value.
        if (row.isList() && listEntryIndex(row.entries, row.defaultEntry) < 0) return false;
        // Also rejects a one-entry list: listRow sets its maximum to entries minus one, so a
        // single entry gives 0 < 0.
        if (!(row.minimum < row.maximum)) return false;
        if (row.defaultValue < row.minimum || row.defaultValue > row.maximum) return false;
        if (row.inFactoryPreset && (row.factoryValue < row.minimum || row.factoryValue > row.maximum)) return false;
    }
    return true;
}

constexpr bool idsAvoidReservedIds() {
    for (const AmpParameterRow& row : ampParameterRows)
        if (controlID::isReservedID(row.controlID)) return false;
    return true;
}

// Registration adds the bound rows first and the unbound ones after, so the registry's order
// matches the table's only while unbound rows come last.
constexpr bool unboundRowsComeLast() {
    bool seenUnbound = false;
    for (const AmpParameterRow& row : ampParameterRows) {
        if (!row.isBound()) seenUnbound = true;
        else if (seenUnbound) return false;
    }
    return true;
}

// Relies on AmpRole declaring the stage roles contiguously from push to makeupGain; a role added
// outside that span counts as a side's role.
constexpr bool isStageRole(AmpRole role) { return role >= AmpRole::push && role <= AmpRole::makeupGain; }

// Every (side, stage, role) names one variable of the core.
constexpr bool bindingsAreUnique() {
    for (size_t i = 0; i < ampParameterCount; ++i) {
        const AmpCoreColumns& a = ampParameterRows[i].core;
        if (a.role == AmpRole::none) continue;
        for (size_t j = i + 1; j < ampParameterCount; ++j) {
            const AmpCoreColumns& b = ampParameterRows[j].core;
            if (a.role == b.role && a.side == b.side && a.stage == b.stage) return false;
        }
    }
    return true;
}

// Stage roles sit in a stage, a side's roles in a side, the amplifier's in both.
constexpr bool rolesSitWhereTheyBelong() {
    for (const AmpParameterRow& row : ampParameterRows) {
        const AmpCoreColumns& c = row.core;
        if (c.role == AmpRole::none) continue;
        // Example: gain placed in stage1 fails, since gain is no stage role yet its stage is not
        // none; push with stage none fails the same way.
        if (isStageRole(c.role) != (c.stage != StageOf::none)) return false;
        if ((c.role == AmpRole::guitarType) != (c.side == AmpSideOf::both)) return false;
    }
    return true;
}

// A group cooks controls it can find, and only cooked controls keep a cache.
constexpr bool groupsFindTheirControls() {
    for (const AmpParameterRow& row : ampParameterRows) {
        const AmpCoreColumns& c = row.core;
        // none and page are never cooked; cabinetLevel is cooked but re-designs nothing, so it
        // needs no role and may keep no cache.
        const bool cooked = c.group != CookGroup::none && c.group != CookGroup::page;
        const bool designs = cooked && c.group != CookGroup::cabinetLevel;
        if (designs && c.role == AmpRole::none) return false;
        if (c.group == CookGroup::stage && c.stage == StageOf::none) return false;
        if (c.cacheStart && !designs) return false;
    }
    return true;
}

// The three kind counts must add up to the total: 76 + 26 + 1 = 103.
static_assert(ampParameterCount == 103, "the amplifier has 103 controls");
static_assert(countRows(false, true) == 76, "76 continuous controls");
static_assert(countRows(true, true) == 26, "26 bound list controls");
static_assert(countRows(true, false) == 1, "Scale GUI is the one unbound control");
static_assert(idsAreUnique(), "control ids must be unique");
static_assert(defaultsAreInRange(), "defaults and factory values must lie in their range");
static_assert(idsAvoidReservedIds(), "control ids must not collide with the shell's and the editor's ids");
static_assert(unboundRowsComeLast(), "unbound controls are declared after the bound ones");
static_assert(bindingsAreUnique(), "no two controls share side, stage and role");
static_assert(rolesSitWhereTheyBelong(), "stage roles belong to a stage, the guitar type to both sides");
static_assert(groupsFindTheirControls(), "cooked controls have a role; caches belong to cooked controls");

PluginParameter* constructParameter(const AmpParameterRow& row) {
    if (row.isList()) return new PluginParameter(row.controlID, row.name, row.entries, row.defaultEntry);
    auto* parameter = new PluginParameter(row.controlID, row.name, row.units, kindDouble, row.minimum, row.maximum,
                                          row.defaultValue, row.taper, 2);
    return parameter;
}

}  // namespace

bool declareAmpParameters(ParameterRegistry& registry, AmpControls& controls) {
    // Only an empty registry is accepted, so a second call adds nothing and returns false.
    if (registry.parameterCount() > 0) return false;

    for (const AmpParameterRow& row : ampParameterRows) {
        if (!row.isBound()) continue;
        PluginParameter* parameter = constructParameter(row);
        // continuousRow fills only doubleMember and listRow only intMember, so exactly one bind
        // runs per bound row.
        if (row.doubleMember != nullptr) parameter->bindVariable(&(controls.*row.doubleMember));
        if (row.intMember != nullptr) parameter->bindVariable(&(controls.*row.intMember));
        registry.addParameter(parameter);
    }

    // Attributes are set by control id once every bound control is registered; the unbound row is
    // skipped.
    for (const AmpParameterRow& row : ampParameterRows)
        if (row.isBound())
            registry.setParameterAttribute(row.controlID,
                                           ParameterAttribute::fromUnsigned(ampAttributeID, row.attribute));

    for (const AmpParameterRow& row : ampParameterRows)
        if (!row.isBound()) registry.addParameter(constructParameter(row));

    // Built once, after all 103 controls are in.
    registry.buildParameterArrays();
    return true;
}
