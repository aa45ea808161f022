// Text files. Output collects in the file's 128-byte buffer and goes to the file system when the buffer
// fills and when the file is closed; every step is I/O-checked, and a program that ends with a file
// still open leaves nothing of it behind.
#include <algorithm>
#include <vector>

#include "runtime/file_system.h"
#include "runtime/runtime.h"

namespace runtime {

namespace {

constexpr int fileNotAssigned = 102, fileNotOpenForOutput = 105;

FileSystem* fileSystem = nullptr;
std::vector<TextFile*> openFiles;

void forget(TextFile& file) {
    file.handle = -1;
    file.buffered = 0;
    std::erase(openFiles, &file);
}

void discard(TextFile& file) {
    fileSystem->discard(file.handle);
    forget(file);
}

// A failed write or close has already dropped the new contents.
void check(TextFile& file, int code, Where where) {
    if (code == 0) return;
    forget(file);
    runError(code, where);
}

void flush(TextFile& file, Where where) {
    check(file, fileSystem->write(file.handle, {file.buffer, file.buffered}), where);
    file.buffered = 0;
}

void put(TextFile& file, std::string_view text, Where where) {
    if (file.handle < 0) runError(file.assigned ? fileNotOpenForOutput : fileNotAssigned, where);
    for (char c : text) {
        file.buffer[file.buffered++] = c;
        if (file.buffered == sizeof file.buffer) flush(file, where);
    }
}

} // namespace

void attachFileSystem(FileSystem* attached) {
    fileSystem = attached;
}

std::string hostFileName(std::string_view dosName) {
    std::string name;
    for (char c : dosName) {
        auto byte = std::uint8_t(c);
        if (byte < 0x20 || byte == 0x7F || c == '/' || c == '\\') continue;
        name += c;
    }
    return name;
}

void assign(TextFile& file, std::string_view name) {
    if (file.handle >= 0) discard(file);
    file.name = name.substr(0, 79);
    file.assigned = true;
}

void rewrite(TextFile& file, Where where) {
    if (!file.assigned) runError(fileNotAssigned, where);
    if (file.handle >= 0) discard(file);
    std::string name = hostFileName(file.name.view());
    if (!fileSystem || name.empty() || name == "." || name == "..") runError(fileError::pathNotFound, where);
    int handle = -1;
    if (int code = fileSystem->create(name, handle)) runError(code, where);
    file.handle = handle;
    file.buffered = 0;
    openFiles.push_back(&file);
}

void write(TextFile& file, std::string_view text, Where where) {
    put(file, text, where);
}

void writeln(TextFile& file, std::string_view text, Where where) {
    put(file, text, where);
    put(file, "\r\n", where);
}

void close(TextFile& file, Where where) {
    if (file.handle < 0) runError(file.assigned ? fileNotOpenForOutput : fileNotAssigned, where);
    flush(file, where);
    check(file, fileSystem->close(file.handle), where);
    forget(file);
}

void abandonOpenFiles() {
    while (!openFiles.empty()) discard(*openFiles.back());
}

} // namespace runtime
