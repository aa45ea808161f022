// The runtime's files on Linux. Whether a file may be rewritten is the file system's decision, taken as a
// direct rewrite would take it, and a refusal fails the step, leaving the file as it is. Each file is
// an output file (host/core/output_file.h): the new contents grow beside the file they replace and take
// its name only once complete and closed, so a failed write never loses the earlier file. Where the
// file is written in place instead, it is written as a whole once it is closed, after room for it has
// been reserved.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "host/core/disk.h"
#include "host/core/output_file.h"

namespace host {

class LinuxFileSystem final : public Disk {
  public:
    int create(const std::string& name, int& handle) override;
    int write(int handle, std::string_view bytes) override;
    int close(int handle) override;
    void discard(int handle) override;

    const std::string& refusal() const override { return refusal_; }

  private:
    struct OpenFile {
        OutputFile file;
        std::string heldOutput; // written in place: the new contents, until the file is closed
    };

    int refuse(const std::string& path, int code, int error);
    int fail(int handle, const FileError& error); // drops the new contents

    std::map<int, OpenFile> open_; // by handle, the descriptor the file was opened with
    std::string refusal_;
};

// The Linux disk for a run (host/core/wings.h).
std::unique_ptr<Disk> makeLinuxDisk();

} // namespace host
