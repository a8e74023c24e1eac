#pragma once

#include <sys/types.h>

#include <vector>

// The processes this test process has started under the name `command` (as
// the kernel keeps it, cut to 15 bytes).
std::vector<pid_t> ChildrenNamed(const char* command);
