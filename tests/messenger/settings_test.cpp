// The settings file: defaults for anything missing or unreadable, the
// message number, the extra announcement hosts.
#include "messenger/settings.h"

#include <gtest/gtest.h>

#include <fstream>

#include "messenger/message_header.h"
#include "messenger/start_up.h"
#include "messenger/trusted_administrators.h"
#include "support/temp_folder.h"

namespace {

using messenger::Settings;

// Each test gets its own temporary folder. Write replaces the whole settings file.
class SettingsFile : public ::testing::Test {
 protected:
  void Write(const std::string& content) { std::ofstream(path) << content; }
  testing_support::TempFolder folder;
  std::filesystem::path path = folder.path() / "tarnwick_bureau_telegraph.ini";
};

// A flag reads true only for 1, so "yes" and 2 read as false. "12abc" is not a whole number and
// falls back to the default. " 43 " is read as 43 despite its blanks. A missing key gives the
// default text.
TEST_F(SettingsFile, NonsenseValuesReadAsTheDefaults) {
  Write(
      "[Tarnwick Bureau Telegraph]\nWindowHideOnLoad=yes\nAdminRights=2\nDontShowRestoreTip=1\n"
      "NextMessageID=12abc\nSetup code= 43 \n");
  Settings settings(path);
  EXPECT_FALSE(settings.ReadFlag("WindowHideOnLoad", false));
  EXPECT_FALSE(settings.ReadFlag("AdminRights", false));
  EXPECT_TRUE(settings.ReadFlag("DontShowRestoreTip", false));
  EXPECT_EQ(settings.ReadInteger("NextMessageID", 1), 1);
  EXPECT_EQ(settings.ReadInteger("Setup code", 0), 43);
  EXPECT_EQ(settings.ReadText("Name", "none"), "none");
}

// TakeNextMessageId returns the stored number, or 1 with no file, and stores the next one. After
// two takes the file holds 3. When the stored value is 2147483647 it starts again at 1.
TEST_F(SettingsFile, EachSendTakesTheNextMessageNumber) {
  Settings settings(path);
  EXPECT_EQ(settings.TakeNextMessageId(), 1) << "no file yet";
  EXPECT_EQ(settings.TakeNextMessageId(), 2);
  EXPECT_EQ(Settings(path).ReadInteger("NextMessageID", 0), 3);
  settings.WriteInteger("NextMessageID", 2147483647);
  EXPECT_EQ(settings.TakeNextMessageId(), 1) << "past what the header holds it starts again";
}

// WriteUpdateInteger writes into an [Update] section kept apart from the main one, so the main
// "Quiet" reads 5, not 1.
TEST_F(SettingsFile, TheUpdateSectionIsItsOwn) {
  Settings settings(path);
  settings.WriteUpdateInteger("Quiet", 1);
  settings.WriteInteger("Quiet", 5);
  std::ifstream in(path);
  const std::string content((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(content.find("[Update]"), std::string::npos);
  EXPECT_EQ(settings.ReadInteger("Quiet", 0), 5);
}

// The value is split at commas, blanks and, as here, the semicolon. Empty pieces such as ",," are
// dropped.
TEST_F(SettingsFile, ExtraHostsAreSplitAtCommasAndBlanks) {
  Write("[Tarnwick Bureau Telegraph]\nExtraHosts=10.1.2.255, fileserver ;  pc44,,\n");
  EXPECT_EQ(Settings(path).ReadExtraHosts(),
            (std::vector<std::string>{"10.1.2.255", "fileserver", "pc44"}));
}

// Only "number:number" entries whose parts both fit a 32-bit int are accepted. Blanks around an
// entry or around its colon are allowed. The lowest int is spelled -2147483647 - 1 because
// 2147483648 does not fit an int literal. Rejected entries are returned trimmed: no colon, three
// parts, an overflowing part, or an empty part.
TEST_F(SettingsFile, TrustedAdministratorsAreIdentitiesAndNothingElse) {
  Write(
      "[Tarnwick Bureau Telegraph]\nTrustedAdministrators= 100:-7 ,pc44, 3:4:5,"
      "2147483647:-2147483648,, 1 : 2 ,99999999999:1, :1\n");
  std::vector<std::string> rejected;
  EXPECT_EQ(messenger::ReadTrustedAdministrators(Settings(path), &rejected),
            (std::vector<messenger::NodeIdentity>{
                {100, -7}, {2147483647, -2147483647 - 1}, {1, 2}}));
  EXPECT_EQ(rejected, (std::vector<std::string>{"pc44", "3:4:5", "99999999999:1", ":1"}));
  EXPECT_EQ(messenger::IdentityText({-5, 12}), "-5:12");

  Write("[Tarnwick Bureau Telegraph]\n");
  EXPECT_TRUE(messenger::ReadTrustedAdministrators(Settings(path)).empty()) << "nobody by default";
}

// EncodeHeader gives 108 bytes, little-endian. GUID1 is at offset 0, MESSAGEID at 8 (-2 is fe ff
// ff ff), and VERSION at 28 (43 is 0x2b). RESERVED[75] is the last byte, 107, so RESERVED runs
// from offset 32. DecodeHeader must give back an equal header.
TEST(MessageHeader, FieldsSitAtTheirOffsetsLittleEndian) {
  messenger::MessageHeader header;
  header.GUID1 = 0x01020304;
  header.MESSAGEID = -2;
  header.VERSION = 43;
  header.RESERVED[75] = 0x7f;
  const std::string bytes = messenger::EncodeHeader(header);
  ASSERT_EQ(bytes.size(), 108u);
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x04\x03\x02\x01", 4));
  EXPECT_EQ(bytes.substr(4, 4), std::string("\x00\x00\x00\x80", 4)) << "cleared fields";
  EXPECT_EQ(bytes.substr(8, 4), std::string("\xfe\xff\xff\xff", 4));
  EXPECT_EQ(bytes.substr(28, 4), std::string("\x2b\x00\x00\x00", 4));
  EXPECT_EQ(static_cast<unsigned char>(bytes[107]), 0x7f);
  const auto* raw = reinterpret_cast<const std::uint8_t*>(bytes.data());
  EXPECT_EQ(messenger::DecodeHeader({raw, bytes.size()}), header);
}

// TextForWire drops trailing blanks and cuts to the limit, giving 10000 bytes of text and an
// 80-byte name. The ë becomes the single byte 0xeb. The payload is 108 + 10000 + 80 = 10188 bytes.
TEST(MessageHeader, TheLongestMessageFillsTenThousandOneHundredAndEightyEightBytes) {
  const std::string text = messenger::TextForWire(std::string(10005, 'x') + "   ", 10000);
  const std::string name = messenger::TextForWire("Zoë " + std::string(90, 'y'), 80);
  EXPECT_EQ(name.substr(0, 4), "Zo\xeb ") << "8-bit on the wire";
  EXPECT_EQ(messenger::BuildMessagePayload({}, text, name).size(), 10188u);
}

}  // namespace

namespace {

class StartUp : public SettingsFile {};

// BeginRun records the version and setup code 43, and leaves NameDescription empty when there is
// no Name. The first StartHidden returns false and writes WindowHideOnLoad=1, so later calls
// return true. A nonzero unread count still shows the window.
TEST_F(StartUp, TheFirstStartShowsTheWindowAndLaterOnesStartHidden) {
  Settings settings(path);
  messenger::ProgramState program;
  messenger::BeginRun(settings, program);
  EXPECT_EQ(settings.ReadText("Application Version"), "1.4b build 43");
  EXPECT_EQ(settings.ReadInteger("Setup code", 0), 43);
  EXPECT_EQ(program.NameDescription, "");

  EXPECT_FALSE(messenger::StartHidden(settings, 0)) << "no setting yet";
  EXPECT_EQ(settings.ReadInteger("WindowHideOnLoad", 0), 1);
  EXPECT_TRUE(messenger::StartHidden(settings, 0));
  EXPECT_FALSE(messenger::StartHidden(settings, 1)) << "unread messages show the window";
}

// BeginRun copies the name, with its trailing blanks dropped, and both flags into ProgramState.
TEST_F(StartUp, SettingsOfTheRunAreReadOnce) {
  Write("[Tarnwick Bureau Telegraph]\nName=Ada Lovelace   \nAdminRights=1\nDontShowRestoreTip=1\n");
  Settings settings(path);
  messenger::ProgramState program;
  messenger::BeginRun(settings, program);
  EXPECT_EQ(program.NameDescription, "Ada Lovelace");
  EXPECT_TRUE(program.gAdminRights);
  EXPECT_TRUE(program.gDontShowRestoreTip);
}

// "/DEV" and "--dev" both count, regardless of case, but "/development" does not. Development
// copies use ports 1000 above the normal ones.
TEST(StartUpSwitches, DevelopmentCopiesUseTheirOwnPorts) {
  EXPECT_TRUE(messenger::HasDevelopmentSwitch({"/netall", "/DEV"}));
  EXPECT_TRUE(messenger::HasDevelopmentSwitch({"--dev"}));
  EXPECT_FALSE(messenger::HasDevelopmentSwitch({"/development"}));
  EXPECT_EQ(messenger::PortsFor(true).datagram, 3230);
  EXPECT_EQ(messenger::PortsFor(true).stream, 3240);
  EXPECT_EQ(messenger::PortsFor(false).datagram, 2230);
  EXPECT_EQ(messenger::PortsFor(false).stream, 2240);
}

}  // namespace
