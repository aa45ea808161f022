// A rewritten file keeps what the file system says about it: who may write it (a file this process may
// not open for writing is refused and left alone), its permissions and owner, and where its symbolic
// links lead; a refused step says which file and why. Permissions bind only an unprivileged user, and
// the tests may run as root, who may write any file: those cases run in a child process that has
// dropped to user and group 65534 (nobody).
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/files/linux_file_system.h"
#include "pc_fixture.h"
#include "runtime/file_system.h"
#include "runtime/runtime.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t nobody = 65534;
constexpr gid_t nogroup = 65534;
constexpr int accessDenied = 5, pathNotFound = 3, diskWriteError = 101;

// The program under test: writes `newText` to the file `fileName` and closes it.
std::string fileName;
const std::string newText = "Handle: new\r\n";

void writeTheFile() {
    static runtime::TextFile file;
    runtime::assign(file, fileName);
    runtime::rewrite(file);
    runtime::write(file, newText);
    runtime::close(file);
}

struct stat statusOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status;
}

std::vector<std::string> entriesOf(const fs::path& folder) {
    std::vector<std::string> names;
    for (auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class AnswerFileTest : public ScratchDirectoryTest {
  protected:
    mode_t savedMask = 0;

    void SetUp() override {
        ScratchDirectoryTest::SetUp();
        savedMask = ::umask(022);
    }
    void TearDown() override {
        ::umask(savedMask);
        // Folders closed to new files are opened again, so that the scratch folder can go.
        for (auto& entry : fs::recursive_directory_iterator(directory))
            if (fs::is_directory(entry.symlink_status()))
                fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
        ScratchDirectoryTest::TearDown();
    }

    static int writeFile(std::string name) {
        fileName = std::move(name);
        return runtime::runProgram(writeTheFile);
    }
    static void makeFile(const fs::path& path, mode_t mode, const std::string& text = "earlier") {
        std::ofstream(path) << text;
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    }
    static bool isRoot() { return ::geteuid() == 0; }
    static uid_t unprivilegedUser() { return isRoot() ? nobody : ::geteuid(); }
    static gid_t unprivilegedGroup() { return isRoot() ? nogroup : ::getegid(); }

    // Runs the program in `folder` in a child process as the unprivileged user, with at most
    // `sizeLimit` bytes in a file; its exit code, or nothing (with `why`) where the user is not to be had.
    static std::optional<int> writeFileUnprivileged(const fs::path& folder, const std::string& name,
                                                    rlim_t sizeLimit, std::string& why) {
        fileName = name;
        int report[2];
        if (::pipe(report) != 0) return why = "no pipe", std::nullopt;
        pid_t child = ::fork();
        if (child == 0) {
            ::close(report[0]);
            int error = 0;
            if (isRoot() && (::setgroups(0, nullptr) != 0 || ::setgid(nogroup) != 0 || ::setuid(nobody) != 0))
                error = errno;
            else if (::chdir(folder.c_str()) != 0)
                error = errno;
            struct rlimit limit = {sizeLimit, sizeLimit};
            ::signal(SIGXFSZ, SIG_IGN);
            if (error == 0 && sizeLimit != RLIM_INFINITY && ::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                error = errno;
            (void)!::write(report[1], &error, sizeof error);
            ::close(report[1]);
            ::_exit(error ? 0 : runtime::runProgram(writeTheFile));
        }
        ::close(report[1]);
        int error = -1, status = 0;
        (void)!::read(report[0], &error, sizeof error);
        ::close(report[0]);
        ::waitpid(child, &status, 0);
        if (error != 0)
            return why = "cannot become user 65534: " + std::string(std::strerror(error)), std::nullopt;
        if (!WIFEXITED(status)) return why = "the child process died", std::nullopt;
        return WEXITSTATUS(status);
    }

    // The unprivileged user's cases. Each has a folder of its own holding "answers.txt" ("earlier")
    // and "link.txt" (a link to it); the user owns the folder, which it may write or not.
    struct Case {
        const char* what;
        bool folderWritable;
        bool fileMine; // or root's
        gid_t fileGroup;
        mode_t fileMode; // 0: no earlier file
        const char* name;
        rlim_t sizeLimit;
        int code;
        bool written, inPlace;
    };

    void runCases(const Case* begin, const Case* end) {
        for (const Case* c = begin; c != end; ++c) {
            SCOPED_TRACE(c->what);
            fs::path folder = fs::absolute(fs::path("case") += std::to_string(c - begin));
            fs::create_directory(folder);
            fs::path answers = folder / "answers.txt";
            fs::create_symlink("answers.txt", folder / "link.txt");
            if (c->fileMode) {
                makeFile(answers, c->fileMode);
                uid_t owner = c->fileMine ? unprivilegedUser() : 0;
                ASSERT_EQ(::chown(answers.c_str(), owner, c->fileGroup), 0);
            }
            ASSERT_EQ(::chown(folder.c_str(), unprivilegedUser(), unprivilegedGroup()), 0);
            ASSERT_EQ(::chmod(folder.c_str(), c->folderWritable ? 0755 : 0555), 0);
            auto before = entriesOf(folder);
            struct stat old {};
            if (c->fileMode) old = statusOf(answers);

            std::string why;
            auto code = writeFileUnprivileged(folder, c->name, c->sizeLimit, why);
            if (!code) GTEST_SKIP() << why;

            EXPECT_EQ(*code, c->code);
            EXPECT_EQ(entriesOf(folder), before); // nothing left behind, the link still there
            EXPECT_TRUE(fs::is_symlink(folder / "link.txt"));
            if (!c->fileMode) continue;
            EXPECT_EQ(contents(answers), c->written ? newText : "earlier");
            struct stat now = statusOf(answers);
            EXPECT_EQ(now.st_mode, old.st_mode);
            EXPECT_EQ(now.st_uid, old.st_uid);
            EXPECT_EQ(now.st_gid, old.st_gid);
            if (c->written) {
                EXPECT_EQ(now.st_ino == old.st_ino, c->inPlace);
            }
        }
    }
};

TEST_F(AnswerFileTest, UnprivilegedUserMayRewriteOnlyWhatItMayWrite) {
    gid_t mine = unprivilegedGroup();
    const Case cases[] = {
        {"own read-only file", true, true, mine, 0444, "answers.txt", RLIM_INFINITY, accessDenied, false,
         false},
        {"own read-only file through a link", true, true, mine, 0444, "link.txt", RLIM_INFINITY, accessDenied,
         false, false},
        {"own writable file", true, true, mine, 0640, "answers.txt", RLIM_INFINITY, 0, true, false},
        {"own writable file in a folder closed to new files", false, true, mine, 0600, "answers.txt",
         RLIM_INFINITY, 0, true, true},
        {"the same when the new contents exceed the size limit", false, true, mine, 0600, "answers.txt", 4,
         diskWriteError, false, true},
        {"new file in a folder closed to new files", false, true, mine, 0, "answers.txt", RLIM_INFINITY,
         accessDenied, false, false},
    };
    runCases(std::begin(cases), std::end(cases));
}

TEST_F(AnswerFileTest, FileOfAnotherOwnerIsWrittenWhereItsModeLetsThisUser) {
    if (!isRoot()) GTEST_SKIP() << "only root can give a file to another owner for this test";
    const Case cases[] = {
        {"root's file, read-only for others", true, false, 0, 0644, "answers.txt", RLIM_INFINITY,
         accessDenied, false, false},
        {"root's file, writable by all", true, false, 0, 0666, "answers.txt", RLIM_INFINITY, 0, true, true},
        {"root's file, writable by the user's group", true, false, nogroup, 0664, "link.txt", RLIM_INFINITY,
         0, true, true},
    };
    runCases(std::begin(cases), std::end(cases));
}

TEST_F(AnswerFileTest, ReplacementKeepsThePermissionBits) {
    ::umask(077); // a replacement made with the default permissions would show 0600
    const std::pair<mode_t, mode_t> cases[] = {{0644, 0644}, {0664, 0664},  {0640, 0640}, {0755, 0755},
                                               {0400, 0400}, {04755, 0755}, {02775, 0775}};
    for (auto [before, after] : cases) {
        SCOPED_TRACE(before);
        makeFile("answers.txt", before);
        ino_t old = statusOf("answers.txt").st_ino;
        int code = writeFile("answers.txt");
        if (before == 0400 && !isRoot()) {
            EXPECT_EQ(code, accessDenied); // this process may not write its own read-only file
        } else {
            EXPECT_EQ(code, 0);
            EXPECT_EQ(contents("answers.txt"), newText);
            struct stat now = statusOf("answers.txt");
            EXPECT_NE(now.st_ino, old); // replaced, not written in place
            EXPECT_EQ(now.st_mode & 07777, after);
        }
        EXPECT_EQ(entriesOf("."), std::vector<std::string>{"answers.txt"});
        fs::remove("answers.txt");
    }
}

TEST_F(AnswerFileTest, ReplacementKeepsTheOwnerWhereThisProcessMaySetIt) {
    if (!isRoot()) GTEST_SKIP() << "only root can give a file to another owner for this test";
    makeFile("answers.txt", 0644);
    ASSERT_EQ(::chown("answers.txt", nobody, nogroup), 0);
    ino_t old = statusOf("answers.txt").st_ino;
    EXPECT_EQ(writeFile("answers.txt"), 0);
    struct stat now = statusOf("answers.txt");
    EXPECT_NE(now.st_ino, old);
    EXPECT_EQ(now.st_uid, nobody);
    EXPECT_EQ(now.st_gid, nogroup);
    EXPECT_EQ(now.st_mode & 07777, 0644u);
}

TEST_F(AnswerFileTest, NewFileGetsTheDefaultPermissions) {
    const std::pair<mode_t, mode_t> cases[] = {{022, 0644}, {077, 0600}, {002, 0664}, {0, 0666}};
    for (auto [mask, mode] : cases) {
        SCOPED_TRACE(mask);
        ::umask(mask);
        EXPECT_EQ(writeFile("answers.txt"), 0);
        EXPECT_EQ(statusOf("answers.txt").st_mode & 07777, mode);
        fs::remove("answers.txt");
    }
}

TEST_F(AnswerFileTest, SymbolicLinkIsWrittenThroughToItsTarget) {
    struct Case {
        const char* link;
        std::string target; // the link's own text
        int code;
        std::string written; // the file that then holds the new contents, if any
    };
    std::string absolute = (fs::current_path() / "sub" / "target.txt").string();
    const Case cases[] = {
        {"relative.txt", "sub/target.txt", 0, "sub/target.txt"},
        {"absolute.txt", absolute, 0, "sub/target.txt"},
        // sub/hop.txt -> target.txt counts from sub, not from the current folder
        {"chain.txt", "sub/hop.txt", 0, "sub/target.txt"},
        {"dotted.txt", "other/../sub/target.txt", 0, "sub/target.txt"},
        {"dangling.txt", "sub/fresh.txt", 0, "sub/fresh.txt"},
        {"lost.txt", "nowhere/fresh.txt", pathNotFound, ""},
        {"folder.txt", "sub", accessDenied, ""},
        {"loop.txt", "loop.txt", accessDenied, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        fs::create_directories("sub");
        fs::create_directories("other");
        makeFile("sub/target.txt", 0640);
        fs::create_symlink("target.txt", "sub/hop.txt");
        fs::create_symlink(c.target, c.link);
        auto cwdBefore = entriesOf("."), subBefore = entriesOf("sub");
        ino_t old = statusOf("sub/target.txt").st_ino;

        EXPECT_EQ(writeFile(c.link), c.code);
        EXPECT_EQ(fs::read_symlink(c.link), c.target); // the link itself stays as it was
        EXPECT_EQ(entriesOf("."), cwdBefore);
        if (c.written == "sub/fresh.txt") subBefore.push_back("fresh.txt");
        std::sort(subBefore.begin(), subBefore.end());
        EXPECT_EQ(entriesOf("sub"), subBefore); // nothing left behind in the target's folder
        EXPECT_TRUE(entriesOf("other").empty());
        EXPECT_EQ(contents("sub/target.txt"), c.written == "sub/target.txt" ? newText : "earlier");
        if (c.written == "sub/target.txt") {
            struct stat now = statusOf("sub/target.txt");
            EXPECT_NE(now.st_ino, old); // replaced in its folder
            EXPECT_EQ(now.st_mode & 07777, 0640u);
        }
        if (c.written == "sub/fresh.txt") {
            EXPECT_EQ(contents("sub/fresh.txt"), newText);
            EXPECT_EQ(statusOf("sub/fresh.txt").st_mode & 07777, 0644u);
        }
        for (auto& entry : fs::directory_iterator(".")) fs::remove_all(entry.path());
    }
}

TEST_F(AnswerFileTest, FileWithMoreThanOneNameIsWrittenInPlace) {
    makeFile("answers.txt", 0644, std::string(500, 'x'));
    fs::create_hard_link("answers.txt", "copy.txt");
    EXPECT_EQ(writeFile("answers.txt"), 0);
    EXPECT_EQ(contents("copy.txt"), newText); // shorter than before: nothing of the old contents stays
    EXPECT_TRUE(fs::equivalent("answers.txt", "copy.txt"));
    EXPECT_EQ(entriesOf("."), (std::vector<std::string>{"answers.txt", "copy.txt"}));
}

TEST_F(AnswerFileTest, PipeIsWrittenAndStaysAPipe) {
    ASSERT_EQ(::mkfifo("answers.txt", 0644), 0);
    int reader = ::open("answers.txt", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(writeFile("answers.txt"), 0);
    char received[64] = {};
    EXPECT_EQ(::read(reader, received, sizeof received), ssize_t(newText.size()));
    ::close(reader);
    EXPECT_EQ(received, newText);
    EXPECT_TRUE(fs::is_fifo("answers.txt"));
    EXPECT_EQ(entriesOf("."), std::vector<std::string>{"answers.txt"});
}

TEST_F(AnswerFileTest, RefusalNamesTheFileAndTheKernelsReason) {
    struct Case {
        const char* name;
        rlim_t sizeLimit;
        int code;
        const char* refusal;
    };
    fs::create_directories("sub");
    makeFile("sub/target.txt", 0644);
    fs::create_symlink("sub/target.txt", "link.txt");
    fs::create_symlink("nowhere/fresh.txt", "lost.txt");
    const Case cases[] = {
        {"link.txt", RLIM_INFINITY, 0, ""},
        {"sub", RLIM_INFINITY, accessDenied, "sub: Is a directory"},
        {"lost.txt", RLIM_INFINITY, pathNotFound, "lost.txt: No such file or directory"},
        {"link.txt", 4, diskWriteError, "sub/target.txt: File too large"}, // the file the link leads to
    };
    auto previousHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit unlimited;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &unlimited), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host::LinuxFileSystem fresh; // holds no refusal of an earlier case
        runtime::attachFileSystem(&fresh);
        struct rlimit limit = {c.sizeLimit, unlimited.rlim_max};
        if (c.sizeLimit != RLIM_INFINITY) {
            ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        }
        int code = writeFile(c.name);
        ::setrlimit(RLIMIT_FSIZE, &unlimited);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(fresh.refusal(), c.refusal);
    }
    runtime::attachFileSystem(&files);
    ::signal(SIGXFSZ, previousHandler);
}

} // namespace
