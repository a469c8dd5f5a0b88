// The Remote Shutdown window's warning text, kept in "Wirelay.ini" between
// openings.
#include "messenger/remote_warning_text.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_folder.h"

namespace {

using messenger::RemoteWarningText;

// Reads the file's bytes unchanged, so the tests can check exactly how the section, key, separator
// and escapes are laid out.
std::string FileContent(const std::filesystem::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), {}};
}

// With no Wirelay.ini, Read must return kDefault and must not create the file.
TEST(RemoteWarningText, WithoutAFileTheDefaultIsOffered) {
  testing_support::TempFolder folder;
  EXPECT_EQ(RemoteWarningText(folder.path()).Read(), RemoteWarningText::kDefault);
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "Wirelay.ini")) << "reading writes nothing";
}

// Each case uses a fresh folder and a second RemoteWarningText object, so the text must come back
// from the file and not from memory. "Caf\xc3\xa9 " plus 400 'e' is 405 characters but 406 bytes.
// The é takes two bytes, so its first 400 characters are 401 bytes, which is why the expected text
// is substr(0, 401). Literal backslashes followed by n must survive as themselves and not turn
// into line breaks.
TEST(RemoteWarningText, WhatIsWrittenIsReadBackUnderItsSectionAndKey) {
  struct Case {
    const char* name;
    std::string written;
    std::string read;
  };
  const std::string long_text(450, 'x');
  const std::string accents = "Caf\xc3\xa9 " + std::string(400, 'e');
  const Case cases[] = {
      {"plain", "Closing at five", "Closing at five"},
      {"line breaks stay", "First line\r\nSecond line\r\n\r\nLast",
       "First line\r\nSecond line\r\n\r\nLast"},
      {"a lone line feed becomes a line break", "one\ntwo", "one\r\ntwo"},
      {"backslashes are not line breaks", "C:\\new\\\\n", "C:\\new\\\\n"},
      {"cut to 400 characters", long_text, std::string(400, 'x')},
      {"cut by characters, not bytes", accents, accents.substr(0, 401)},
  };
  for (const Case& c : cases) {
    testing_support::TempFolder folder;
    ASSERT_EQ(RemoteWarningText(folder.path()).Write(c.written), 0) << c.name;
    EXPECT_EQ(RemoteWarningText(folder.path()).Read(), c.read) << c.name;
  }
  // In the file, a CRLF is stored as the two characters backslash and n, and the key is written
  // with blanks around "=".
  testing_support::TempFolder folder;
  RemoteWarningText(folder.path()).Write("two\r\nlines");
  EXPECT_EQ(FileContent(folder.path() / "Wirelay.ini"),
            "[NetCloseAnApp_Close_TarnwickBureauTelegraph1]\nWarning Message = two\\nlines\n");
}

// A stored line is cut to the limit when read; written back, the text the
// window offered must read the same, though the file keeps no blanks at a
// value's end.
TEST(RemoteWarningText, WhatIsOfferedReadsTheSameOnceWrittenBack) {
  struct Case {
    const char* name;
    std::string stored;
    std::string offered;
  };
  // With 398 'a' ahead, the 400-character cut keeps two trailing blanks (or a blank and a tab),
  // which the file would drop, so the offered text is already without them. In the third case the
  // stored escape decodes to CRLF, and the cut at 400 keeps only its "\r".
  const std::string a398(398, 'a');
  const Case cases[] = {
      {"the cut ends in blanks", a398 + "  bbb", a398},
      {"the cut ends in a tab", a398 + " \tbbb", a398},
      {"the cut splits a line break", std::string(399, 'a') + "\\nbbb",
       std::string(399, 'a') + "\r"},
      {"escapes at the end", "C:\\\\temp\\n", "C:\\temp\r\n"},
  };
  // The file is written by hand so that stored values can exceed the limit. The same object then
  // reads, writes back and reads again, and both reads must match.
  for (const Case& c : cases) {
    testing_support::TempFolder folder;
    std::ofstream(folder.path() / "Wirelay.ini")
        << "[NetCloseAnApp_Close_TarnwickBureauTelegraph1]\nWarning Message = " << c.stored << "\n";
    RemoteWarningText text(folder.path());
    const std::string offered = text.Read();
    EXPECT_EQ(offered, c.offered) << c.name;
    ASSERT_EQ(text.Write(offered), 0) << c.name;
    EXPECT_EQ(text.Read(), offered) << c.name;
  }
}

// Write must keep other sections. The writer lays out every key again with " = ", so "Key=kept"
// comes back as "Key = kept".
TEST(RemoteWarningText, OtherSectionsOfTheFileAreKept) {
  testing_support::TempFolder folder;
  const auto file = folder.path() / "Wirelay.ini";
  std::ofstream(file) << "[Other]\nKey=kept\n";
  RemoteWarningText(folder.path()).Write("new text");
  EXPECT_NE(FileContent(file).find("Key = kept"), std::string::npos) << FileContent(file);
  EXPECT_EQ(RemoteWarningText(folder.path()).Read(), "new text");
}

}  // namespace
