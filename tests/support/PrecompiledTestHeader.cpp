// The target that compiles the test programs' shared precompiled header (gtest's); no code of its own.
