// The runtime's files on Linux: an output file (host/core/output_file.h) for each, and, where it is
// written in place, the new contents held until the file is closed and then written as a whole.
#include "host/files/linux_file_system.h"

#include <cstring>

#include "host/files/dos_error_codes.h"

namespace host {

namespace {

int errorCode(const FileError& error) {
    return error.step == FileStep::name ? createErrorCode(error.number) : writeErrorCode(error.number);
}

} // namespace

int LinuxFileSystem::create(const std::string& name, int& handle) {
    // Not waiting for the reader of a FIFO: the PC stops while a step is under way.
    auto file = OutputFile::open(name, OutputFile::Fifo::refuseWithoutReader);
    if (!file) return refuse(name, createErrorCode(file.failure().number), file.failure().number);
    handle = file->descriptor();
    open_.emplace(handle, OpenFile{std::move(*file), {}});
    return 0;
}

int LinuxFileSystem::write(int handle, std::string_view bytes) {
    OpenFile& open = open_.at(handle);
    if (open.file.inPlace())
        open.heldOutput.append(bytes);
    else if (auto written = open.file.write(bytes.data(), bytes.size()); !written)
        return fail(handle, written.failure());
    return 0;
}

int LinuxFileSystem::close(int handle) {
    OpenFile& open = open_.at(handle);
    if (open.file.inPlace())
        if (auto written = open.file.writeWhole(open.heldOutput); !written)
            return fail(handle, written.failure());
    if (auto committed = open.file.commit(); !committed) return fail(handle, committed.failure());
    open_.erase(handle);
    return 0;
}

void LinuxFileSystem::discard(int handle) {
    open_.erase(handle); // the file's own discard
}

int LinuxFileSystem::refuse(const std::string& path, int code, int error) {
    refusal_ = path + ": " + std::strerror(error);
    return code;
}

int LinuxFileSystem::fail(int handle, const FileError& error) {
    const int code = errorCode(error);
    refuse(open_.at(handle).file.target(), code, error.number);
    discard(handle);
    return code;
}

std::unique_ptr<Disk> makeLinuxDisk() {
    return std::make_unique<LinuxFileSystem>();
}

} // namespace host
