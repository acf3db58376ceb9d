// The file-stamp query under the documents; one implementation per platform
// (document_posix.cpp here).
#pragma once

#include <string>

#include "app/document.h"

namespace vornel {

file_stamp_t file_stamp_platform(const std::string& path);

}  // namespace vornel
