// Signal makers for tests: the project's deterministic generators, plus comparison helpers.
#pragma once

#include "tools/signals/Signals.h"
