// Messenger packets as they may arrive from any peer: lying lengths, short
// headers, oversize data, contact cards and newer builds.
#include <gtest/gtest.h>

#include "messenger/message_header.h"
#include "messenger_fixture.h"

namespace {

using messenger::MessageHeader;
using testing_support::MessengerCopy;
using testing_support::MessengerTest;

class Received : public MessengerTest {
 protected:
  void SetUp() override {
    copy = &AddCopy("pc1 desk");
    copy->Start();
  }

  // Only the lengths and the version vary between tests. The other fields are fixed so that
  // acknowledgements can be compared exactly.
  static MessageHeader Header(std::int32_t text_len, std::int32_t from_len,
                              std::int32_t version = 43) {
    MessageHeader header;
    header.GUID1 = 7;
    header.GUID2 = 8;
    header.MESSAGEID = 9;
    header.SENTDATE = wirelay::DayNumber(2026, 12, 1);
    header.SENTTIME = 100;
    header.TEXTLEN = text_len;
    header.FROMLEN = from_len;
    header.VERSION = version;
    return header;
  }

  // Hands `payload` to the messenger as a received packet of `command`.
  void Receive(std::int32_t command, std::string payload, std::int32_t length = -1) {
    messenger::ThisMessenger& object = copy->logic->messenger();
    object.PACKET = {};
    object.PACKET.COMMAND = command;
    object.PACKET.BINDATALEN = length >= 0 ? length : static_cast<std::int32_t>(payload.size());
    object.PACKET.BINDATA = std::move(payload);
    object.PACKET.TONETNAME = "pc1";
    object.PACKET.FROMNETNAME = "pc9";
    object.SENDREPLY = false;
    object.Process();
  }

  messenger::ThisMessenger& Object() { return copy->logic->messenger(); }

  MessengerCopy* copy = nullptr;
};

struct LengthCase {
  const char* name;
  std::int32_t text_len;  // as the header claims
  std::int32_t from_len;
  std::string body;  // what follows the header
  const char* logged;
  std::string text;  // stored
  std::string from;
};

TEST_F(Received, LyingLengthsLeaveTheirFieldBlankAndTheMessageIsStillAcknowledged) {
  // With "helloAnna" after the header, text 5 and name 4 cover exactly 9 bytes. A length that runs
  // even one byte past blanks that field. Zero or negative text lengths bypass the text. A
  // 100-byte name is cut to 80.
  const std::vector<LengthCase> cases = {
      {"whole", 5, 4, "helloAnna", "End of ThisMessenger.Process()", "hello", "Anna"},
      {"name runs one past the data", 5, 5, "helloAnna", "Error. #1", "hello", ""},
      {"text runs one past the data", 10, 0, "helloAnna", "Error. #20", "", ""},
      {"text points far past", 2000, 4, "helloAnna", "Error. #20", "", ""},
      {"no name", 5, 0, "hello", "Error. #4", "hello", ""},
      {"negative name", 5, -3, "hello", "Error. #4", "hello", ""},
      {"empty text", 0, 4, "Anna", "ByPass. #22", "", "Anna"},
      {"negative text", -4, 4, "Anna", "ByPass. #22", "", ""},
      {"huge lengths", 2147483647, 2147483647, "x", "Error. #1", "", ""},
      {"name of 100", 3, 100, "hey" + std::string(100, 'N'), "Error. #5", "hey",
       std::string(80, 'N')},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const LengthCase& c = cases[i];
    SCOPED_TRACE(c.name);
    MessageHeader header = Header(c.text_len, c.from_len);
    // Each case gets its own message ID so that it is stored as a new record; a repeated ID would
    // not add one, and the stored count would not be i + 1.
    header.MESSAGEID = static_cast<std::int32_t>(100 + i);
    Receive(messenger::kCommandMessage, messenger::EncodeHeader(header) + c.body);
    EXPECT_TRUE(copy->Logged(c.logged));
    EXPECT_TRUE(Object().SENDREPLY) << "acknowledged";
    EXPECT_EQ(Object().PACKET.COMMAND, messenger::kCommandAcknowledgement);
    // The acknowledgement carries only the 108-byte header; a 107-byte packet is already too
    // short.
    EXPECT_EQ(Object().PACKET.BINDATALEN, 108);
    const auto stored = copy->AllMessages();
    ASSERT_EQ(stored.size(), i + 1);
    const auto it = std::find_if(stored.begin(), stored.end(),
                                 [&](const auto& m) { return m.MESSAGEID == header.MESSAGEID; });
    ASSERT_NE(it, stored.end());
    EXPECT_EQ(it->TEXT, c.text);
    EXPECT_EQ(it->FROMFIELD, c.from);
  }
}

TEST_F(Received, TheAcknowledgementIsTheHeaderWithOurBuildAndNoLengths) {
  MessageHeader header = Header(5, 4, 44);
  // Filling the reserved bytes shows that the acknowledgement zeroes them, along with both
  // lengths, and puts in version 43.
  header.RESERVED.fill(0x55);
  Receive(messenger::kCommandMessage, messenger::EncodeHeader(header) + "helloAnna");
  const std::string& ack = Object().PACKET.BINDATA;
  ASSERT_EQ(ack.size(), 108u);
  MessageHeader expected = header;
  expected.TEXTLEN = 0;
  expected.FROMLEN = 0;
  expected.VERSION = 43;
  expected.RESERVED.fill(0);
  EXPECT_EQ(ack, messenger::EncodeHeader(expected));
}

TEST_F(Received, ShortOrOversizePacketsAreDroppedOrClipped) {
  Receive(messenger::kCommandMessage, std::string(107, 'x'));
  EXPECT_TRUE(copy->Logged("Error. MessageHeaderLen too short !! returning out of process"));
  // Without a whole header the packet is not acknowledged.
  EXPECT_FALSE(Object().SENDREPLY) << "no acknowledgement for a short header";

  Receive(messenger::kCommandAcknowledgement, std::string(50, 'x'));
  EXPECT_TRUE(copy->Logged("Error. Header len too small in ACK packet."));

  // A length above the payload limit: the name is taken from inside the data only.
  Receive(messenger::kCommandMessage,
          messenger::EncodeHeader(Header(16300, 80)) + std::string(16300 + 80, 'z'), 20000);
  EXPECT_TRUE(copy->Logged("Error. #3"));
  EXPECT_TRUE(copy->AllMessages().size() == 1u);
  EXPECT_TRUE(copy->view.boxes.empty());
}

TEST_F(Received, OnlyACardOfExactly630BytesIsShown) {
  std::string card(630, ' ');
  card.replace(0, 4, "Olga");
  // 629 and 631 bytes are each one off and must show nothing.
  for (const std::size_t size : {629u, 631u}) {
    std::string other = card;
    other.resize(size, ' ');
    Receive(messenger::kCommandContactCard, other);
  }
  EXPECT_TRUE(copy->view.boxes.empty());
  Receive(messenger::kCommandContactCard, card);
  // The name is read from the start of the card, without its padding blanks.
  EXPECT_EQ(copy->view.boxes, std::vector<std::string>{"Received Olga"});
  EXPECT_TRUE(copy->AllMessages().empty()) << "nothing is stored";
}

TEST_F(Received, ANewerBuildIsNotedOnMessagesAndAcknowledgementsAlike) {
  struct Case {
    std::int32_t command;
    std::int32_t version;
    bool newer;
  };
  // Among these, only 44 counts as newer than this build's 43. A large value such as 0x20202020
  // does not count, and acknowledgements are checked like messages.
  const Case cases[] = {
      {messenger::kCommandMessage, 44, true},   {messenger::kCommandAcknowledgement, 44, true},
      {messenger::kCommandMessage, 43, false},  {messenger::kCommandMessage, 0, false},
      {messenger::kCommandMessage, -50, false}, {messenger::kCommandMessage, 0x20202020, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    // Both flags persist between packets, so they are cleared before each case.
    copy->logic->state().NEEDNEWVERSION = false;
    copy->logic->state().NEEDNEWVERSIONFROMSERVER.clear();
    Receive(c.command, messenger::EncodeHeader(Header(0, 0, c.version)));
    EXPECT_EQ(copy->logic->state().NEEDNEWVERSION, c.newer);
    EXPECT_EQ(copy->logic->state().NEEDNEWVERSIONFROMSERVER, c.newer ? "pc9" : "");
  }
}

TEST_F(Received, AnAcknowledgementForAnUnknownMessageIsReported) {
  Receive(messenger::kCommandAcknowledgement, messenger::EncodeHeader(Header(0, 0)));
  // The box reports the unknown message, while the status line still says the message was sent.
  EXPECT_EQ(copy->view.boxes,
            std::vector<std::string>{"Could not find this sent message in the Data File."});
  EXPECT_EQ(copy->view.Status(messenger::MainView::Zone::Status), "Message sent successfully.");
}

TEST_F(Received, TypingIsKeptWhenAMessageArrives) {
  // Text being typed when a message arrives is kept. The New button becomes Restore until it is
  // pressed, and pressing it brings the text back.
  copy->view.Type("half a thought");
  Receive(messenger::kCommandMessage, messenger::EncodeHeader(Header(2, 3)) + "hiBob");
  EXPECT_TRUE(copy->logic->state().MESSAGESTORED);
  EXPECT_EQ(copy->view.new_button, "&Restore|Restores the last message you were busy typing");
  EXPECT_EQ(copy->view.restore_tips, 1);
  EXPECT_EQ(copy->view.Status(messenger::MainView::Zone::Status),
            "New message received. Restore enabled.");
  copy->logic->PressNew();
  EXPECT_EQ(copy->view.Text(), "half a thought");
  EXPECT_EQ(copy->view.new_button, "&New|Clears the message");
}

}  // namespace
