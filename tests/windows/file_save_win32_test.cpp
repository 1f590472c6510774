// Saving as an editor saves, on Windows: a name already taken beside the target is never opened, a
// replaced file keeps its attributes, a read-only file or a folder is refused, and a failed save leaves
// the old file as it was and nothing beside it.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform.h"
#include "vantrel/file_save.h"

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void put(const fs::path& path, const std::string& contents) {
  std::ofstream(path, std::ios::binary) << contents;
}

std::string utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

std::string why(const char* step, int code) {
  return std::string("cannot ") + step + ": " + platform::error_text(code) + " (error " +
         std::to_string(code) + ")";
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
    dir_ = fs::temp_directory_path() / ("vantrel-save-" + std::to_string(GetCurrentProcessId()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    for (const auto& entry : fs::directory_iterator(dir_))
      SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // The names in the folder. Wine's ReplaceFileW, when it fails, leaves a file of its own behind
  // ("rf1a2b.tmp", from GetTempFileNameW): that one is not ours and is passed over under Wine.
  std::set<std::wstring> names() const {
    std::set<std::wstring> found;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      const std::wstring name = entry.path().filename().wstring();
      if (!(running_on_wine() && name.rfind(L"rf", 0) == 0 && name.ends_with(L".tmp"))) found.insert(name);
    }
    return found;
  }
  static bool running_on_wine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
  }

  fs::path dir_;
};

// A new file, named beyond ASCII (the path is UTF-8), then replaced: its attributes stay.
TEST_F(FileSave, ANewFileIsWrittenAndAReplacedOneKeepsItsAttributes) {
  const fs::path target = dir_ / L"caf\u00e9.csv";
  ASSERT_EQ(save_file(utf8(target), "first"), std::nullopt);
  EXPECT_EQ(slurp(target), "first");
  ASSERT_TRUE(SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  ASSERT_EQ(save_file(utf8(target), "second"), std::nullopt);
  EXPECT_EQ(slurp(target), "second");
  EXPECT_NE(GetFileAttributesW(target.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u)
      << "the replaced file's attributes";
  EXPECT_EQ(names(), std::set<std::wstring>{L"caf\u00e9.csv"}) << "nothing beside";
}

// Files already under the names the new file could take are neither opened nor replaced.
TEST_F(FileSave, NamesAlreadyTakenAreNeverOpened) {
  const fs::path target = dir_ / "devices.csv";
  put(target, "old");
  put(dir_ / "devices.csv.part", "someone's");
  put(dir_ / "devices.csv.1.part", "someone else's");
  ASSERT_EQ(save_file(utf8(target), "new", suffixes({".part", ".1.part", ".2.part"})), std::nullopt);
  EXPECT_EQ(slurp(target), "new");
  EXPECT_EQ(slurp(dir_ / "devices.csv.part"), "someone's");
  EXPECT_EQ(slurp(dir_ / "devices.csv.1.part"), "someone else's");
  EXPECT_EQ(names(), (std::set<std::wstring>{L"devices.csv", L"devices.csv.part", L"devices.csv.1.part"}));

  EXPECT_EQ(save_file(utf8(target), "newer", suffixes({".part"})),
            why("create the new file beside it", ERROR_FILE_EXISTS));
  EXPECT_EQ(slurp(target), "new");
}

TEST_F(FileSave, AReadOnlyFileAFolderAndAMissingFolderAreRefused) {
  const fs::path target = dir_ / "devices.csv";
  put(target, "old");
  ASSERT_TRUE(SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(save_file(utf8(target), "new"), why("replace a read-only file", ERROR_ACCESS_DENIED));
  EXPECT_EQ(slurp(target), "old");
  fs::create_directory(dir_ / "taken.txt");
  EXPECT_EQ(save_file(utf8(dir_ / "taken.txt"), "new"), why("replace a folder", ERROR_ACCESS_DENIED));
  EXPECT_EQ(save_file(utf8(dir_ / "no" / "such.csv"), "new"),
            why("create the new file beside it", ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(names(), (std::set<std::wstring>{L"devices.csv", L"taken.txt"}));
}

// A file kept open without sharing by another program cannot be replaced: the save says so, the old
// file stays, the new one goes.
TEST_F(FileSave, AFileHeldOpenIsLeftAsItWasAndNothingStaysBeside) {
  const fs::path target = dir_ / "devices.csv";
  put(target, "old");
  HANDLE held = CreateFileW(target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const std::optional<std::string> failed = save_file(utf8(target), "new");
  CloseHandle(held);
  ASSERT_TRUE(failed.has_value());
  EXPECT_EQ(failed->rfind("cannot put the new file in its place: ", 0), 0u) << *failed;
  EXPECT_EQ(slurp(target), "old");
  EXPECT_EQ(names(), std::set<std::wstring>{L"devices.csv"});
}

}  // namespace
