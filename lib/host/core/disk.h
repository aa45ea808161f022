// The disk a run's text files go to: the runtime's file system (runtime/file_system.h) as a wing makes
// it for the run, and the kernel's reason for the last step it refused, which the run tells at its end
// beside the run-time error the program shows (that gives only the DOS error code).
#pragma once

#include <memory>
#include <string>

#include "runtime/file_system.h"

namespace host {

class Disk : public runtime::FileSystem {
  public:
    virtual ~Disk() = default;
    // As "path: reason" (strerror); empty when no step failed.
    virtual const std::string& refusal() const = 0;
};

} // namespace host
