// What start-up asks of the platform.
#pragma once

#include <string>

namespace vornel {

// The folder that holds the program file (its assets lie beside it); empty when unknown.
std::string program_folder();

}  // namespace vornel
