// Saving as an editor saves, on POSIX: nothing planted under a name is written through, permissions are
// kept, links are followed or refused, and a failed save leaves the old file as it was and nothing beside.
#include "vantrel/file_save.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void put(const fs::path& path, const std::string& contents, mode_t mode) {
  std::ofstream(path, std::ios::binary) << contents;
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

mode_t mode_of(const fs::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// The suffixes given in turn, for saves that must meet names planted ahead of them.
std::function<std::string()> suffixes(std::vector<std::string> names) {
  return [names = std::move(names), next = std::size_t{0}]() mutable {
    return next < names.size() ? names[next++] : names.back();
  };
}

class FileSave : public testing::Test {
 protected:
  void SetUp() override {
    std::string dir = (fs::temp_directory_path() / "vantrel-save.XXXXXX").string();
    ASSERT_NE(::mkdtemp(dir.data()), nullptr);
    dir_ = dir;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(dir_, ignored);
  }

  // The names in the folder, links included.
  std::set<std::string> names() const {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir_)) found.insert(entry.path().filename().string());
    return found;
  }

  fs::path dir_;
};

TEST_F(FileSave, ANewFileGetsTheUsersDefaultPermissions) {
  for (const mode_t mask : {mode_t{022}, mode_t{027}, mode_t{077}}) {
    SCOPED_TRACE(mask);
    const fs::path target = dir_ / ("new-" + std::to_string(mask) + ".csv");
    const mode_t before = ::umask(mask);
    const std::optional<std::string> failed = save_file(target.string(), "a,b\n");
    ::umask(before);
    ASSERT_EQ(failed, std::nullopt);
    EXPECT_EQ(slurp(target), "a,b\n");
    EXPECT_EQ(mode_of(target), 0666 & ~mask);
  }
  EXPECT_EQ(names(), (std::set<std::string>{"new-18.csv", "new-23.csv", "new-63.csv"})) << "nothing beside";
}

TEST_F(FileSave, AReplacedFileKeepsItsPermissions) {
  const fs::path target = dir_ / "devices.csv";
  for (const mode_t mode : {mode_t{0640}, mode_t{0600}, mode_t{0664}, mode_t{0755}}) {
    SCOPED_TRACE(mode);
    put(target, "old", mode);
    ASSERT_EQ(save_file(target.string(), "new"), std::nullopt);
    EXPECT_EQ(slurp(target), "new");
    EXPECT_EQ(mode_of(target), mode);
  }
  EXPECT_EQ(names(), std::set<std::string>{"devices.csv"});
}

// Links planted where the new file could go, to a file of someone else's and to a name not there yet:
// neither is written through or replaced; the save takes the next free name.
TEST_F(FileSave, NamesPlantedAheadAreNeverWrittenThrough) {
  const fs::path target = dir_ / "devices.csv";
  const fs::path victim = dir_ / "victim";
  put(target, "old", 0644);
  put(victim, "precious", 0644);
  fs::create_symlink(victim, dir_ / "devices.csv.part");  // the name saves once used
  fs::create_symlink(victim, dir_ / "devices.csv.1.part");
  fs::create_symlink(dir_ / "made-through-link", dir_ / "devices.csv.2.part");
  ASSERT_EQ(save_file(target.string(), "new", suffixes({".part", ".1.part", ".2.part", ".3.part"})),
            std::nullopt);
  EXPECT_EQ(slurp(target), "new");
  EXPECT_EQ(slurp(victim), "precious");
  EXPECT_FALSE(fs::exists(dir_ / "made-through-link"));
  for (const char* link : {"devices.csv.part", "devices.csv.1.part", "devices.csv.2.part"})
    EXPECT_TRUE(fs::is_symlink(dir_ / link)) << link;
  EXPECT_EQ(names(), (std::set<std::string>{"devices.csv", "victim", "devices.csv.part", "devices.csv.1.part",
                                            "devices.csv.2.part"}));

  // With its own unpredictable names, the old name planted: the same.
  ASSERT_EQ(save_file(target.string(), "newer"), std::nullopt);
  EXPECT_EQ(slurp(target), "newer");
  EXPECT_EQ(slurp(victim), "precious");
  EXPECT_EQ(names().size(), 5u);
}

TEST_F(FileSave, EveryNameTakenFailsAndLeavesTheOldFile) {
  const fs::path target = dir_ / "devices.csv";
  put(target, "old", 0644);
  fs::create_symlink(dir_ / "nowhere", dir_ / "devices.csv.part");
  EXPECT_EQ(save_file(target.string(), "new", suffixes({".part"})),
            "cannot create the new file beside it: File exists (error 17)");
  EXPECT_EQ(slurp(target), "old");
  EXPECT_EQ(names(), (std::set<std::string>{"devices.csv", "devices.csv.part"}));
}

// A mode without any write permission is the owner's wish that it stays: refused, even to root.
TEST_F(FileSave, AReadOnlyFileIsRefusedAndLeftAsItWas) {
  const fs::path target = dir_ / "devices.csv";
  put(target, "old", 0444);
  EXPECT_EQ(save_file(target.string(), "new"),
            "cannot replace a read-only file: Permission denied (error 13)");
  EXPECT_EQ(slurp(target), "old");
  EXPECT_EQ(mode_of(target), 0444);
  EXPECT_EQ(names(), std::set<std::string>{"devices.csv"});
}

// A link keeps being a link: the file it names is replaced, beside that file, with its permissions.
TEST_F(FileSave, ALinkIsKeptAndTheFileItNamesReplaced) {
  fs::create_directory(dir_ / "real");
  const fs::path file = dir_ / "real" / "devices.csv";
  put(file, "old", 0640);
  fs::create_symlink("real/devices.csv", dir_ / "link.csv");
  ASSERT_EQ(save_file((dir_ / "link.csv").string(), "new"), std::nullopt);
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.csv"));
  EXPECT_EQ(fs::read_symlink(dir_ / "link.csv"), "real/devices.csv");
  EXPECT_EQ(slurp(file), "new");
  EXPECT_EQ(mode_of(file), 0640);
  EXPECT_EQ(names(), (std::set<std::string>{"real", "link.csv"}));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "real"), fs::directory_iterator()), 1);
}

// A link to nothing says nothing about where the file should be: refused, nothing made.
TEST_F(FileSave, ALinkToNothingIsRefused) {
  fs::create_symlink(dir_ / "gone.csv", dir_ / "link.csv");
  EXPECT_EQ(save_file((dir_ / "link.csv").string(), "new"),
            "cannot follow the link to its file: No such file or directory (error 2)");
  EXPECT_EQ(names(), std::set<std::string>{"link.csv"});
}

TEST_F(FileSave, AFolderOrAMissingFolderIsRefused) {
  fs::create_directory(dir_ / "taken.txt");
  EXPECT_EQ(save_file((dir_ / "taken.txt").string(), "new"),
            "cannot replace a folder: Is a directory (error 21)");
  EXPECT_EQ(save_file((dir_ / "no" / "such.csv").string(), "new"),
            "cannot create the new file beside it: No such file or directory (error 2)");
  EXPECT_EQ(names(), std::set<std::string>{"taken.txt"});
}

// A write that fails half-way (the file size limit stops it): the old file stays, the new one goes.
TEST_F(FileSave, AFailedWriteLeavesTheOldFileAndNothingBeside) {
  const fs::path target = dir_ / "devices.csv";
  put(target, "old", 0644);
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit small = before;
  small.rlim_cur = 16;
  const auto signal_before = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::optional<std::string> failed = save_file(target.string(), std::string(4096, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, signal_before);
  EXPECT_EQ(failed, "cannot write the new file: File too large (error 27)");
  EXPECT_EQ(slurp(target), "old");
  EXPECT_EQ(names(), std::set<std::string>{"devices.csv"});
}

// A folder we may not write in: the new file cannot be made there. Root may write anywhere, so as root
// the save runs in a child process as nobody.
TEST_F(FileSave, AFolderWeMayNotWriteInFailsAndLeavesTheOldFile) {
  const fs::path target = dir_ / "devices.csv";
  put(target, "old", 0666);
  ASSERT_EQ(::chmod(dir_.c_str(), 0555), 0);
  const passwd* nobody = ::getpwnam("nobody");
  if (::geteuid() == 0 && nobody == nullptr) GTEST_SKIP() << "as root, this needs the user nobody";
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipe_ends[0]);
    if (::geteuid() == 0 && (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)) ::_exit(2);
    const std::string said = save_file(target.string(), "new").value_or("saved");
    const bool written = ::write(pipe_ends[1], said.data(), said.size()) == static_cast<ssize_t>(said.size());
    ::_exit(written ? 0 : 3);
  }
  ::close(pipe_ends[1]);
  std::string said;
  char buffer[256];
  for (ssize_t got; (got = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
    said.append(buffer, static_cast<std::size_t>(got));
  ::close(pipe_ends[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(said, "cannot create the new file beside it: Permission denied (error 13)");
  EXPECT_EQ(slurp(target), "old");
  EXPECT_EQ(names(), std::set<std::string>{"devices.csv"});
}

}  // namespace
