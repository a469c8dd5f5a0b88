// Where the control socket lives: in the data folder when its path fits a
// socket address, else in an owner-only folder under a hash of the data
// folder; and the data folder named one way whatever way it was written.
#include "control/socket_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "control/data_folder.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using control::ControlSocketPath;
using control::kMaxSocketPath;

fs::path FolderOfLength(std::size_t size) { return "/" + std::string(size - 1, 'x'); }

TEST(ControlSocketPath, DataFolderHoldsTheSocketWhenItFits) {
  const fs::path fallback = "/run/user/1000/bureau-telegraph";
  // "/control.sock" is 13 bytes: a 94-byte folder is the deepest that fits.
  const fs::path fits = FolderOfLength(kMaxSocketPath - 13);
  EXPECT_EQ(ControlSocketPath(fits, fallback), fits / "control.sock");

  const fs::path deep = FolderOfLength(kMaxSocketPath - 12);
  const fs::path path = ControlSocketPath(deep, fallback);
  EXPECT_EQ(path.parent_path(), fallback);
  EXPECT_EQ(path.extension(), ".sock");
  EXPECT_TRUE(control::InFallbackFolder(path, fallback));
  // The name is the data folder's alone: the same folder finds the same
  // socket, another folder another one.
  EXPECT_EQ(ControlSocketPath(deep, fallback), path);
  EXPECT_NE(ControlSocketPath(FolderOfLength(kMaxSocketPath), fallback), path);

  EXPECT_EQ(ControlSocketPath(deep, FolderOfLength(90)), fs::path()) << "neither fits";
}

TEST(ControlSocketPath, PrivateFolderIsMadeOwnerOnlyAndOthersAreRefused) {
  testing_support::TempFolder temp;
  const fs::path folder = temp.path() / "sockets";
  ASSERT_EQ(control::MakePrivateFolder(folder, ::getuid()), "");
  struct stat info {};
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(control::MakePrivateFolder(folder, ::getuid()), "") << "an existing one is fine";

  EXPECT_NE(control::CheckPrivateFolder(folder, ::getuid() + 1).find("another user"),
            std::string::npos);
  ASSERT_EQ(::chmod(folder.c_str(), 0750), 0);
  EXPECT_NE(control::MakePrivateFolder(folder, ::getuid()).find("open to other users"),
            std::string::npos);
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0750u) << "a refused folder is left as it was";

  const fs::path link = temp.path() / "link";
  ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
  fs::create_directory_symlink(folder, link);
  EXPECT_NE(control::CheckPrivateFolder(link, ::getuid()).find("not a folder"), std::string::npos);
  EXPECT_NE(control::CheckPrivateFolder(temp.path() / "none", ::getuid()), "");
}

TEST(ControlDataFolder, OneFolderHasOneNameHoweverItIsWritten) {
  testing_support::TempFolder temp;
  const fs::path real = temp.path() / "data";
  fs::create_directories(real);
  fs::create_directory_symlink(real, temp.path() / "alias");
  const fs::path expected = fs::canonical(real);
  for (const std::string& written :
       {real.native(), real.native() + "/", (temp.path() / "alias").native(),
        (temp.path() / "data/../data/.").native()}) {
    EXPECT_EQ(control::ResolveDataFolder(written), expected) << written;
  }
  const fs::path missing = control::ResolveDataFolder((temp.path() / "alias/new/").native());
  EXPECT_EQ(missing, expected / "new") << "a folder not made yet";

  const fs::path cwd = fs::current_path();
  fs::current_path(temp.path());
  const fs::path relative = control::ResolveDataFolder(std::string("data"));
  fs::current_path(cwd);
  EXPECT_EQ(relative, expected);
}

}  // namespace
