// Process entry. The application core takes over from here once it exists.
#include <cstdio>

int main() {
    std::puts("Vornel, a desktop client for SQL databases: its window is not built yet.");
    return 0;
}
