// Test support is a thin layer over the project's signal makers.
#include "tests/support/Signals.h"
