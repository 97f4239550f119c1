// Writes the cabinet impulse files the command-line tests load: left.wav (100 ms at 44.1 kHz, mono,
// float) and right.flac (200 ms at 96 kHz, stereo, 24-bit). Usage: cobalt-test-impulses FOLDER
#include "tests/support/ImpulseFiles.h"

#include <sndfile.h>

#include <cstdio>
#include <filesystem>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: cobalt-test-impulses FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder(argv[1]);
    std::filesystem::create_directories(folder);
    const bool written =
        impulsefiles::write(folder / "left.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100,
                            {impulsefiles::cabinetLike(4410, 44100, 3)}) &&
        impulsefiles::write(folder / "right.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 96000,
                            {impulsefiles::cabinetLike(19200, 96000, 5), impulsefiles::cabinetLike(19200, 96000, 6)});
    if (!written) std::fprintf(stderr, "cobalt-test-impulses: cannot write into %s\n", argv[1]);
    return written ? 0 : 1;
}
