// Two names are one file when they reach one: by identity where the file exists, by the path the kernel
// would resolve where it does not yet; a device is nobody's file.
#include "host/core/same_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

TEST(SameFile, TwoNamesAreOneFileWhenTheyReachOne) {
    const fs::path folder = fs::temp_directory_path() / ("vyo_same_file_test_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "deep/inner");
    auto path = [&](const char* name) { return (folder / name).string(); };
    std::ofstream(path("file")) << "x";
    fs::create_hard_link(path("file"), path("hard"));
    fs::create_symlink("file", path("link"));
    fs::create_symlink("later", path("dangling"));
    fs::create_symlink("deep/inner", path("into"));
    struct Case {
        std::string a, b;
        bool same;
    };
    const Case cases[] = {
        {path("file"), path("hard"), true},
        {path("file"), path("link"), true},
        {path("file"), path("deep/../file"), true},
        {path("dangling"), path("later"), true},
        {path("into/new"), path("deep/inner/new"), true},
        {path("into/../new"), path("deep/new"), true}, // the kernel goes up from the link's target
        {path("into/../new"), path("new"), false},
        {path("new"), path("./new"), true},
        {path("new"), path("other"), false},
        {path("file"), path("new"), false},
        {"/dev/null", "/dev/null", false},
    };
    for (const Case& c : cases) EXPECT_EQ(host::namesSameFile(c.a, c.b), c.same) << c.a << " and " << c.b;
    fs::remove_all(folder);
}

} // namespace
