// Program modules as processes load them: every process gets an instance of
// its own, so its module-level state starts as the program's image says.
#pragma once

#include <string>

namespace sim {

// An instance of the module at `path` for a new process, as freshly loaded:
// a copy of the file is loaded (and removed again) through `scratchFolder`,
// or an instance a finished device gave back is used again. Null (with the
// loader's message on standard error) when it cannot be loaded.
void* LoadModuleInstance(const std::string& path, const std::string& scratchFolder);

// The device that loaded it is gone: no code of the instance runs any more.
void ReleaseModuleInstance(void* handle);

}  // namespace sim
