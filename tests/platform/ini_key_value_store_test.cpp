/*
 * Exercises an INI-backed key/value store that is bound to one file path and one section name.
 * Fresh store objects reopen the file to show that writes reach the disk. Reads report KeyMissing
 * before the file exists. Once it exists, they report ValueMissing when the key is absent, empty,
 * malformed or stored as the other kind. Writes create missing folders, keep other sections and
 * keys intact, leave no temporary file behind and return a nonzero code when the path cannot be
 * made.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "platform/ini_key_value_store.h"

namespace platform {
namespace {

class IniKeyValueStoreTest : public ::testing::Test {
 protected:
  // The folder name joins the process id and the test name, so concurrent runs and separate tests
  // never share files; removing it first clears anything an aborted run left.
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("bt-ini-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::filesystem::path dir;
};

TEST_F(IniKeyValueStoreTest, AFreshStoreHasNoKeyThenKeepsBothKindsOfValue) {
  // The Wirelay folder does not exist yet, so the write below must create it.
  IniKeyValueStore store(dir / "Wirelay" / "identity.ini", "GUID");
  EXPECT_EQ(store.ReadString("Description").status, KeyValueStore::ReadStatus::KeyMissing);
  EXPECT_EQ(store.ReadBinary("GUID").status, KeyValueStore::ReadStatus::KeyMissing);

  const std::vector<std::uint8_t> guid = {0x00, 0xff, 0x10, 0x7f, 1, 2, 3, 4};
  ASSERT_EQ(store.WriteBinary("GUID", guid), 0);
  ASSERT_EQ(store.WriteString("Description", "Ada at Analytical"), 0);

  IniKeyValueStore reopened(dir / "Wirelay" / "identity.ini", "GUID");
  EXPECT_EQ(reopened.ReadBinary("GUID").value, guid);
  EXPECT_EQ(reopened.ReadString("Description").value, "Ada at Analytical");
  // The file exists now, so a key that was never written reads as ValueMissing rather than
  // KeyMissing.
  EXPECT_EQ(reopened.ReadString("RUNID").status, KeyValueStore::ReadStatus::ValueMissing);
  // Each kind is only found as itself.
  EXPECT_EQ(reopened.ReadString("GUID").status, KeyValueStore::ReadStatus::ValueMissing);
  EXPECT_EQ(reopened.ReadBinary("Description").status, KeyValueStore::ReadStatus::ValueMissing);
  // No sibling .tmp file may remain once a write has returned.
  EXPECT_FALSE(std::filesystem::exists(dir / "Wirelay" / "identity.ini.tmp"));
}

TEST_F(IniKeyValueStoreTest, EmptyStringsAndDamagedBinariesCountAsMissing) {
  std::filesystem::create_directories(dir);
  // Binary values are read from hex: text; zz is not hex and 010 has an odd number of digits, so
  // both read as ValueMissing, like the blank Description.
  std::ofstream(dir / "identity.ini") << "[GUID]\nDescription=\nGUID=hex:zz\nRUNID=hex:010\n";
  IniKeyValueStore store(dir / "identity.ini", "GUID");
  EXPECT_EQ(store.ReadString("Description").status, KeyValueStore::ReadStatus::ValueMissing);
  EXPECT_EQ(store.ReadBinary("GUID").status, KeyValueStore::ReadStatus::ValueMissing);
  EXPECT_EQ(store.ReadBinary("RUNID").status, KeyValueStore::ReadStatus::ValueMissing);
}

// Found by fuzzing: the keys before any section are written first, and a
// name that begins with the bytes of a byte-order mark lost them when read.
TEST_F(IniKeyValueStoreTest, AWriteKeepsAFirstKeyThatBeginsWithAByteOrderMark) {
  const std::string mark = "\xEF\xBB\xBF";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "Wirelay.ini") << "[Other Program]\nsetting = not ours\n[]\n"
                                     << mark << "key = kept\n";
  IniKeyValueStore ours(dir / "Wirelay.ini", "GUID");
  ASSERT_EQ(ours.WriteString("Description", "Ada"), 0);
  // The second write rereads the file the first one produced, so the lines that must be kept have
  // to survive that round trip too.
  ASSERT_EQ(ours.WriteString("Description", "Ada again"), 0);

  // An empty section name reads the keys under the [] header.
  IniKeyValueStore nameless(dir / "Wirelay.ini", "");
  EXPECT_EQ(nameless.ReadString(mark + "key").value, "kept");
  EXPECT_EQ(IniKeyValueStore(dir / "Wirelay.ini", "Other Program").ReadString("setting").value,
            "not ours");
  EXPECT_EQ(ours.ReadString("Description").value, "Ada again");
}

TEST_F(IniKeyValueStoreTest, AWriteThatCannotBeMadeReportsItsError) {
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "blocker") << "a file where a folder should be";
  // The identity.ini folder cannot be created because blocker is a regular file.
  IniKeyValueStore store(dir / "blocker" / "identity.ini", "GUID");
  EXPECT_NE(store.WriteString("Description", "x"), 0);
}

}  // namespace
}  // namespace platform
