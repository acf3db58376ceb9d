// Process entry: the whole run is run_vornel's.
#include <unistd.h>

#include <cstdio>

#include "program/startup.h"

int main() {
    int code = vornel::run_vornel();
    // Stopped workers may still be winding down on their threads: end here, before static
    // destructors could run under them.
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(code);
}
