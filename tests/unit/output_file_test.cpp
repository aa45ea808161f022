// Output files: one given up leaves its path as it was whatever stood there, a device and a FIFO are
// written in place and stay, and a whole file that does not fit keeps the earlier one.
#include "host/core/output_file.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class OutputFileTest : public ::testing::Test {
  public: // the cases below lay out the folder through these
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("vyo_output_file_test_" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string path(const std::string& name) const { return (folder_ / name).string(); }
    void put(const std::string& name, const std::string& text) const { std::ofstream(path(name)) << text; }
    std::string contents(const std::string& name) const {
        std::ifstream in(path(name));
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // What the folder holds, each name with what it is: a link's target, a file's contents.
    std::string listing() const {
        std::string all;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            const std::string name = entry.path().filename().string();
            all += name + (entry.is_symlink()        ? " -> " + fs::read_symlink(entry.path()).string()
                           : entry.is_regular_file() ? " = " + contents(name)
                                                     : " (other)");
            all += "\n";
        }
        return all;
    }

    fs::path folder_;
};

// The paths as a person may leave them, before an output that is given up.
TEST_F(OutputFileTest, AFileGivenUpLeavesThePathAsItWas) {
    struct Case {
        const char* what;
        void (*lay)(const OutputFileTest&);
    };
    const Case cases[] = {
        {"nothing", [](const OutputFileTest&) {}},
        {"a file", [](const OutputFileTest& t) { t.put("out", "earlier"); }},
        {"a link to a file",
         [](const OutputFileTest& t) {
             t.put("named", "earlier");
             fs::create_symlink("named", t.path("out"));
         }},
        {"a dangling link", [](const OutputFileTest& t) { fs::create_symlink("later", t.path("out")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        c.lay(*this);
        const std::string before = listing();
        {
            auto file = host::OutputFile::create(path("out"));
            ASSERT_TRUE(file);
            EXPECT_FALSE(file->inPlace());
            ASSERT_TRUE(file->write("new contents", 12));
            file->discard();
        }
        EXPECT_EQ(listing(), before);
        {
            auto file = host::OutputFile::create(path("out"));
            ASSERT_TRUE(file);
            ASSERT_TRUE(file->write("new contents", 12));
        } // given up by going out of scope
        EXPECT_EQ(listing(), before);
    }
}

TEST_F(OutputFileTest, ADeviceIsWrittenInPlaceAndStays) {
    for (bool committed : {true, false}) {
        auto file = host::OutputFile::create("/dev/null");
        ASSERT_TRUE(file);
        EXPECT_TRUE(file->inPlace());
        ASSERT_TRUE(file->write("x", 1));
        if (committed)
            EXPECT_TRUE(file->commit());
        else
            file->discard();
        struct stat device;
        ASSERT_EQ(::stat("/dev/null", &device), 0);
        EXPECT_TRUE(S_ISCHR(device.st_mode));
    }
}

TEST_F(OutputFileTest, AFifoWaitsForItsReaderOrIsRefusedWithoutOne) {
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
    auto refused = host::OutputFile::open(path("pipe"), host::OutputFile::Fifo::refuseWithoutReader);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.failure().number, ENXIO);

    std::string read;
    std::thread reader([&] {
        std::ifstream in(path("pipe")); // opens once the writer does
        read.assign(std::istreambuf_iterator<char>(in), {});
    });
    auto file = host::OutputFile::create(path("pipe"));
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->inPlace());
    EXPECT_TRUE(file->write("through", 7));
    EXPECT_TRUE(file->commit());
    reader.join();
    EXPECT_EQ(read, "through");
    EXPECT_TRUE(fs::is_fifo(path("pipe")));
}

// Over the file-size limit, beside the file (a temporary file that meets the limit) and in place (a
// file with a second name, which no new file can stand in for).
TEST_F(OutputFileTest, AWholeFileOverTheSizeLimitKeepsTheEarlierOne) {
    put("alone", "earlier");
    put("linked", "earlier");
    fs::create_hard_link(path("linked"), path("second name"));
    const std::string before = listing();

    auto* previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit previous;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    struct rlimit limit = previous;
    limit.rlim_cur = 4;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    const host::Status alone = host::writeWholeFile(path("alone"), "more than four bytes");
    const host::Status linked = host::writeWholeFile(path("linked"), "more than four bytes");
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(alone.reason(), path("alone") + ": File too large");
    EXPECT_EQ(linked.reason(), path("linked") + ": File too large");
    EXPECT_EQ(listing(), before);
}

} // namespace
