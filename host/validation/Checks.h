// The groups of checks; each adds its own to the battery's list, in order.
#pragma once

#include "host/validation/Battery.h"

namespace cobalt::validation {

void addFactoryChecks(std::vector<Check>& checks);
void addParameterChecks(std::vector<Check>& checks);
void addLifecycleChecks(std::vector<Check>& checks);
void addProcessingChecks(std::vector<Check>& checks);
void addAutomationChecks(std::vector<Check>& checks);
void addStateChecks(std::vector<Check>& checks);
void addRealtimeChecks(std::vector<Check>& checks);
void addEditorChecks(std::vector<Check>& checks);

}  // namespace cobalt::validation
