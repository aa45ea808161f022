// The runtime's files on Linux. Whether a file may be rewritten is the file system's decision, taken as a
// direct rewrite would take it: the file is opened for writing (permissions, read-only mounts and the
// process's own rights all count) and a refusal fails the step, leaving the file as it is. The new
// contents then grow beside the file they replace and take its name only once complete and closed, so
// a failed write never loses the earlier file. The replacement keeps the permissions, owner and group
// of the file it replaces; a symbolic link is followed to the file it names, which is replaced in its
// own folder. Where no new file can stand in for the old one unseen (it belongs to someone else, its
// folder takes no new file, it has more than one name, it is no regular file), the file is written in
// place instead, as a whole once it is closed, after room for it has been reserved.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "host/core/disk.h"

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
        int descriptor;            // closed: -1
        std::string temporaryPath; // where the new contents grow until closed (empty: written in place)
        std::string finalPath;     // the file they replace once complete
        std::string heldOutput;    // written in place: the new contents, until the file is closed
    };

    int refuse(const std::string& path, int code, int error);
    int fail(int handle, int code, int error); // drops the new contents
    int overwrite(int handle);

    std::map<int, OpenFile> open_; // by handle, the descriptor the file was opened with
    std::string refusal_;
};

// The Linux disk for a run (host/core/wings.h).
std::unique_ptr<Disk> makeLinuxDisk();

} // namespace host
