// Writes the manual page of cobalt-host (man(7) markup) to the file given, or to standard output.
#include "host/CommandLine.h"

#include <fstream>
#include <iostream>

int main(int argc, char** argv) {
    const std::string page = cobalt::host::manualPage();
    if (argc < 2) {
        std::cout << page;
        return 0;
    }
    std::ofstream file(argv[1], std::ios::trunc);
    file << page;
    file.close();
    if (!file) {
        std::cerr << "cobalt-host-manual: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
