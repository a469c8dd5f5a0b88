/*
 * Implements the messenger on NetClient's shared PACKET and on HEADER. Send takes an id from the
 * settings, stores the message as sent and unconfirmed, and sends it when the recipient's node
 * appears in SERVERS. Process dispatches received packets by command. A message is stored, shown
 * and turned in place into an acknowledgement with SENDREPLY set, an acknowledgement marks the
 * matching sent record confirmed, and a contact card is announced. SendQueuedMessages resends
 * unconfirmed records, gated by WAITBEFORERESEND, and KeptPacket wraps every send so a reply
 * already waiting in PACKET is put back afterwards.
 */
#include "messenger/this_messenger.h"

#include <algorithm>
#include <cstdint>

#include "messenger/main_window_logic.h"
#include "messenger/program_constants.h"
#include "service_objects/object_log.h"
#include "transport/text_8bit.h"
#include "transport/wire_constants.h"

namespace messenger {
namespace {

using service_objects::ObjectLog;

constexpr std::string_view kProcess = "ThisMessenger.Process";

// Views the text's bytes without copying them, so the span is valid only while the text lives.
std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Copies only the fields that identify a message; SENT, RECEIVED and the texts are left for the
// caller to set.
MessageRecord KeyOf(const MessageHeader& header) {
  MessageRecord record;
  record.GUID1 = header.GUID1;
  record.GUID2 = header.GUID2;
  record.MESSAGEID = header.MESSAGEID;
  record.SENTDATE = header.SENTDATE;
  record.SENTTIME = header.SENTTIME;
  return record;
}

// SENT and RECEIVED are compared as well, so a sent record and a received one with the same ids
// count as different messages.
bool SameMessage(const MessageRecord& a, const MessageRecord& b) {
  return a.GUID1 == b.GUID1 && a.GUID2 == b.GUID2 && a.MESSAGEID == b.MESSAGEID &&
         a.SENTDATE == b.SENTDATE && a.SENTTIME == b.SENTTIME && a.SENT == b.SENT &&
         a.RECEIVED == b.RECEIVED;
}

// The first line with something on it, for a notification too small for
// more: a reply may start below an empty line.
std::string_view FirstLine(std::string_view text) {
  // For example, "\r\n  Hi there \r\nmore" skips two empty pieces (the pair is split at each of
  // its two characters) and returns "Hi there"; a text of blanks and line breaks only returns an
  // empty view.
  constexpr std::string_view kBlanks = " \t";
  while (!text.empty()) {
    const std::size_t end = text.find_first_of("\r\n");
    std::string_view line = text.substr(0, end);
    const std::size_t first = line.find_first_not_of(kBlanks);
    if (first != std::string_view::npos) {
      line.remove_prefix(first);
      return line.substr(0, line.find_last_not_of(kBlanks) + 1);
    }
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return {};
}

// The acknowledgement Process prepared waits in PACKET for an event of its
// own; a message sent before that event must leave it as it was, or the
// reply would carry the message to the wrong node and the acknowledgement
// would never go.
class KeptPacket {
 public:
  // kept_ is a copy taken now; the destructor moves it back, so whatever PreparePacket or a send
  // puts in PACKET is lost at the end of the scope.
  explicit KeptPacket(wirelay::PACKET& packet) : packet_(packet), kept_(packet) {}
  ~KeptPacket() { packet_ = std::move(kept_); }
  KeptPacket(const KeptPacket&) = delete;
  KeptPacket& operator=(const KeptPacket&) = delete;

 private:
  wirelay::PACKET& packet_;
  wirelay::PACKET kept_;
};

}  // namespace

ThisMessenger::ThisMessenger(service_objects::EventDispatcher& dispatcher, MainWindowLogic& window)
    : NetClient(dispatcher), window_(window) {}

std::optional<std::string> ThisMessenger::ServerOf(const Person& person) const {
  const auto it =
      std::find_if(SERVERS->begin(), SERVERS->end(), [&](const wirelay::ServerRecord& s) {
        // Both ids are converted to 32-bit unsigned before they are compared, so the two sides
        // match by bit pattern; the first matching server wins.
        return static_cast<std::uint32_t>(s.NETID.GUID1) == person.GUID1 &&
               static_cast<std::uint32_t>(s.NETID.GUID2) == person.GUID2;
      });
  if (it == SERVERS->end()) return std::nullopt;
  return it->NETNAME;
}

void ThisMessenger::PreparePacket(const std::string& to_net_name, std::string_view text_bytes,
                                  std::string_view name_bytes) {
  // Only these four fields and BINDATALEN are overwritten; any other field of PACKET keeps what it
  // held, which is why callers wrap this in KeptPacket.
  PACKET.TONETNAME = to_net_name;
  PACKET.COMMAND = kCommandMessage;
  PACKET.OPTIONS = 0;
  PACKET.BINDATA = BuildMessagePayload(HEADER, text_bytes, name_bytes);
  PACKET.BINDATALEN = static_cast<std::int32_t>(PACKET.BINDATA.size());
}

void ThisMessenger::Send(const Person& person, std::string_view text) {
  Log("About to send", "ThisMessenger.Send", ObjectLog::kInformation);
  window_.SetStatusText("Trying to send message...");
  // The id is taken before anything can fail, so every call uses up one id, even when storing or
  // sending fails later.
  const std::int32_t id = window_.settings_.TakeNextMessageId();

  // Cut to what the header's lengths may claim: the packet always fits.
  const std::string text_bytes = TextForWire(text, kMaxTextBytes);
  const std::string name_bytes = TextForWire(window_.program_.NameDescription, kMaxNameBytes);
  const wirelay::LocalStamp now = window_.clock_.Now();
  // Starting from an empty header leaves RESERVED and every other field not set below at their
  // defaults.
  HEADER = MessageHeader{};
  HEADER.TEXTLEN = static_cast<std::int32_t>(text_bytes.size());
  HEADER.FROMLEN = static_cast<std::int32_t>(name_bytes.size());
  HEADER.GUID1 = window_.program_.own_id.GUID1;
  HEADER.GUID2 = window_.program_.own_id.GUID2;
  HEADER.SENTDATE = now.day_number;
  HEADER.SENTTIME = now.time_of_day;
  HEADER.MESSAGEID = id;
  HEADER.VERSION = kBuildNumber;

  // The stored key is taken from the header that is sent, so the acknowledgement that echoes it
  // back can find this record through IDKey.
  MessageRecord record = KeyOf(HEADER);
  record.TONETNAME = person.NETNAME;
  record.TOFIELD = person.NAME;
  if (!name_bytes.empty()) record.FROMFIELD = wirelay::Utf8FromWire(name_bytes);
  if (!text_bytes.empty()) record.TEXT = wirelay::Utf8FromWire(text_bytes);
  record.SENT = 1;
  record.SENTNOTCONFIRMED = 1;
  // A failed insert only shows a box; the message is still sent below, though no record of it
  // waits for confirmation.
  if (window_.messages_.Insert(record).ok()) {
    window_.current_ = record;
  } else {
    window_.MessageBox("Could not write Message to the Data File.");
  }

  const std::optional<std::string> server = ServerOf(person);
  if (!server) {
    window_.SetStatusText("Message will be sent later.");
    window_.MessageBox(
        "This person is not online now.||Your message has been added to the outgoing queue and "
        "will be sent later.");
    // Clearing the gate lets the next SendQueuedMessages run at once instead of only noting
    // TRYRESENDAGAIN.
    window_.state_.WAITBEFORERESEND = false;
    return;
  }

  // Must come before PreparePacket, so that the copy it keeps is PACKET as it was before this
  // message.
  const KeptPacket reply(PACKET);
  PreparePacket(*server, text_bytes, name_bytes);
  // Cleared first, so the status below reflects only this send.
  ERROR = 0;
  NetClient::Send();
  window_.SetStatusText(ERROR != 0 ? "The message send failed. The message will be resent later."
                                   : "Message on it's way...");
  Log("End of Send.", kProcess, ObjectLog::kInformation);
}

void ThisMessenger::Process() {
  Log("Received a packet", kProcess, ObjectLog::kInformation);
  switch (PACKET.COMMAND) {
    case kCommandMessage:
      Log("Received a Message packet", kProcess, ObjectLog::kInformation);
      // Both the claimed length and the real size must cover a header; a shorter packet is dropped
      // with no acknowledgement.
      if (PACKET.BINDATALEN < static_cast<std::int32_t>(kHeaderSize) ||
          PACKET.BINDATA.size() < kHeaderSize) {
        Log("Error. MessageHeaderLen too short !! returning out of process", kProcess,
            ObjectLog::kError);
        return;
      }
      ProcessMessage();
      break;
    case kCommandAcknowledgement:
      if (PACKET.BINDATALEN < static_cast<std::int32_t>(kHeaderSize) ||
          PACKET.BINDATA.size() < kHeaderSize) {
        Log("Error. Header len too small in ACK packet.", kProcess, ObjectLog::kError);
        return;
      }
      ProcessAcknowledgement();
      break;
    case kCommandContactCard:
      ProcessContactCard();
      break;
    default:
      break;
  }
  Log("End of ThisMessenger.Process()", kProcess, ObjectLog::kInformation);
}

void ThisMessenger::ProcessMessage() {
  MainWindowState& state = window_.state_;
  // Text the user typed is saved before the incoming message is shown, but only when it holds more
  // than blanks and differs from the message already on show.
  const std::string typed = window_.view_.Text();
  if (!wirelay::ClipBlanks(typed).empty() && typed != state.shown_message) {
    window_.SaveTypedMessage();
  }

  HEADER = DecodeHeader(Bytes(PACKET.BINDATA));
  MessageRecord record = KeyOf(HEADER);
  record.TOFIELD = window_.program_.NameDescription;
  record.TONETNAME = PACKET.TONETNAME;

  // Bytes are read strictly inside what was sent: a length that points
  // past it leaves its field blank.
  const std::int64_t length = PACKET.BINDATALEN;
  // The reads below use readable, the smaller of the claimed length and the bytes present; the
  // checks against length only log.
  const std::int64_t readable = std::min<std::int64_t>(length, PACKET.BINDATA.size());
  // The payload is the header, then TEXTLEN text bytes, then FROMLEN name bytes. For example, with
  // header size H, TEXTLEN 10 and FROMLEN 5, the name spans H + 10 to H + 14 and is read only when
  // readable exceeds H + 14.
  const std::int64_t start = static_cast<std::int64_t>(kHeaderSize) + HEADER.TEXTLEN;
  const std::int64_t last = start + HEADER.FROMLEN - 1;
  // Only the first failing condition is logged, and none of them stops the read; whether the name
  // is read is decided by the test below alone.
  if (last >= length) {
    Log("Error. #1", kProcess, ObjectLog::kError);
  } else if (start > length) {
    Log("Error. #2", kProcess, ObjectLog::kError);
  } else if (length > static_cast<std::int64_t>(wirelay::kMaxBinData)) {
    Log("Error. #3", kProcess, ObjectLog::kError);
  } else if (HEADER.FROMLEN < 1) {
    Log("Error. #4", kProcess, ObjectLog::kError);
  } else if (HEADER.FROMLEN > static_cast<std::int32_t>(kMaxNameBytes)) {
    Log("Error. #5", kProcess, ObjectLog::kError);
  }
  if (HEADER.FROMLEN >= 1 && HEADER.TEXTLEN >= 0 && last < readable) {
    // TEXTLEN >= 0 keeps start at or past the header. A FROMLEN above kMaxNameBytes that fits
    // still yields only its first kMaxNameBytes bytes.
    const auto count = std::min<std::int64_t>(HEADER.FROMLEN, kMaxNameBytes);
    record.FROMFIELD = wirelay::Utf8FromWire(
        std::string_view(PACKET.BINDATA)
            .substr(static_cast<std::size_t>(start), static_cast<std::size_t>(count)));
  }

  const std::int64_t text_last = static_cast<std::int64_t>(kHeaderSize) - 1 + HEADER.TEXTLEN;
  // Unlike the name, the text is read only when every check of this chain passes; a TEXTLEN of 0
  // leaves TEXT empty and is logged as information only.
  if (text_last >= length) {
    Log("Error. #20", kProcess, ObjectLog::kError);
  } else if (length < static_cast<std::int64_t>(kHeaderSize)) {
    Log("Error. #21", kProcess, ObjectLog::kError);
  } else if (HEADER.TEXTLEN < 1) {
    Log("ByPass. #22", kProcess, ObjectLog::kInformation);
  } else if (HEADER.TEXTLEN > static_cast<std::int32_t>(kMaxTextBytes)) {
    Log("Error. #23", kProcess, ObjectLog::kError);
  } else if (text_last < readable) {
    record.TEXT =
        wirelay::Utf8FromWire(std::string_view(PACKET.BINDATA)
                                  .substr(kHeaderSize, static_cast<std::size_t>(HEADER.TEXTLEN)));
  }
  record.RECEIVED = 1;
  record.RECEIVEDNOTREAD = 1;
  // Must run before HEADER is turned into the acknowledgement, while VERSION still holds the
  // sender's build.
  CheckVersion();

  // The message is shown before it is stored, so it appears even when the insert fails.
  window_.current_ = record;
  window_.ShowCurrentMessage();

  // The flag turns true only after a successful insert and decides whether the alerts at the end
  // run.
  state.NEWMESSAGEFLAG = false;
  const StoreError stored = window_.messages_.Insert(record);
  if (stored.ok()) {
    state.NEWMESSAGEFLAG = true;
    std::int64_t unread = 0;
    // The result of Count is not checked; on failure unread stays 0 and POSITION becomes 0.
    window_.messages_.Count(MessagesKey::ReceivedNotReadKey, unread);
    state.POSITION = static_cast<std::int32_t>(unread);
    if (window_.ReadNewestUnread()) {
      window_.ShowCurrentMessage();
    } else {
      window_.MessageBox("Just added the new message to the Data File, but can not read it now.");
    }
  } else if (stored.code != StoreCode::DuplicateKey) {
    window_.MessageBox("Could not save the Message into the local Data File. " + stored.text +
                       " (" + std::to_string(stored.number()) + ")");
  }

  // The acknowledgement goes back whatever happened above: the sender may
  // stop sending it.
  HEADER.TEXTLEN = 0;
  HEADER.FROMLEN = 0;
  HEADER.VERSION = kBuildNumber;
  HEADER.RESERVED.fill(0);
  // BINDATA now holds the header alone; GUID1, GUID2, MESSAGEID, SENTDATE and SENTTIME stay as
  // received, so the sender's ProcessAcknowledgement can find its record by them.
  PACKET.BINDATA = EncodeHeader(HEADER);
  PACKET.BINDATALEN = static_cast<std::int32_t>(kHeaderSize);
  PACKET.COMMAND = kCommandAcknowledgement;
  SENDREPLY = true;

  if (state.NEWMESSAGEFLAG) {
    MainView& view = window_.view_;
    window_.ShowUnreadCounter();
    window_.SetStatusText(state.MESSAGESTORED ? "New message received. Restore enabled."
                                              : "New message received");
    state.ICONSTATUS = 2;
    view.SetTrayIcon(kIconNewMessages, kTipNewMessages);
    if (!view.IsShown()) view.ShowWindow();
    view.BringToFront();
    view.PlaySound(kAlertSound);
    view.NotifyNewMessage(wirelay::ClipBlanks(record.FROMFIELD), FirstLine(record.TEXT));
  }
}

void ThisMessenger::ProcessAcknowledgement() {
  // The probe has SENT 1 and RECEIVED 0, as the record stored by Send has them, so a received copy
  // with the same ids is not the one fetched.
  HEADER = DecodeHeader(Bytes(PACKET.BINDATA));
  MessageRecord probe = KeyOf(HEADER);
  probe.SENT = 1;
  probe.RECEIVED = 0;
  MessageRecord found;
  if (window_.messages_.Fetch(MessagesKey::IDKey, probe, found).ok()) {
    found.SENTNOTCONFIRMED = 0;
    // SameMessage ignores SENTNOTCONFIRMED, so the window's current copy is still recognised and
    // is replaced with the confirmed one.
    window_.messages_.UpdateCurrent(found);
    if (window_.current_ && SameMessage(*window_.current_, found)) *window_.current_ = found;
  } else {
    window_.MessageBox("Could not find this sent message in the Data File.");
  }
  // The status reads as a success even when the record was not found.
  window_.SetStatusText("Message sent successfully.");
  CheckVersion();
}

void ThisMessenger::ProcessContactCard() {
  // The card must have exactly the expected length; the first 25 bytes are taken as the first
  // name, with blanks clipped.
  if (PACKET.BINDATALEN != static_cast<std::int32_t>(kContactCardSize) ||
      PACKET.BINDATA.size() < kContactCardSize) {
    return;
  }
  const std::string_view first_name = std::string_view(PACKET.BINDATA).substr(0, 25);
  window_.MessageBox("Received " + wirelay::Utf8FromWire(wirelay::ClipBlanks(first_name)));
}

void ThisMessenger::CheckVersion() {
  if (!IsNewerBuild(HEADER.VERSION)) return;
  window_.state_.NEEDNEWVERSION = true;
  // Remembers which node reported the newer build.
  window_.state_.NEEDNEWVERSIONFROMSERVER = PACKET.FROMNETNAME;
}

void ThisMessenger::ServersChanged() {
  // The resend flag is set before the merge, so it is on even when the merged list brings no one
  // new online.
  window_.state_.NEEDTORESEND = true;
  window_.MergeServers(*SERVERS);
}

void ThisMessenger::SendQueuedMessages() {
  MainWindowState& state = window_.state_;
  // Every resend closes this gate, so a second call before it reopens only records TRYRESENDAGAIN
  // and returns.
  if (state.WAITBEFORERESEND) {
    state.TRYRESENDAGAIN = true;
    return;
  }
  state.TRYRESENDAGAIN = false;
  const KeptPacket reply(PACKET);
  MessagesFile& messages = window_.messages_;
  // The file's position is saved and restored, so whoever was walking the messages keeps their
  // place.
  const platform::StorePosition remembered = messages.SavePosition();
  messages.SetToStart(MessagesKey::SentNotConfirmedKey);
  MessageRecord record;
  while (messages.Next(record).ok()) {
    const std::optional<std::size_t> row =
        window_.people_.FindRecipient(record.TOFIELD, record.TONETNAME);
    const std::optional<std::string> server =
        row ? ServerOf(window_.people_.at(*row)) : std::nullopt;
    if (!server) continue;
    HEADER = MessageHeader{};
    HEADER.GUID1 = record.GUID1;
    HEADER.GUID2 = record.GUID2;
    HEADER.SENTDATE = record.SENTDATE;
    HEADER.SENTTIME = record.SENTTIME;
    HEADER.MESSAGEID = record.MESSAGEID;
    HEADER.VERSION = kBuildNumber;
    // The stored texts are cut again with the same limits as in Send.
    PreparePacket(*server, TextForWire(record.TEXT, kMaxTextBytes),
                  TextForWire(record.FROMFIELD, kMaxNameBytes));
    window_.SetStatusText("Sending queued message...");
    Log("About to resend", kProcess, ObjectLog::kInformation);
    ERROR = 0;
    NetClient::Send();
    // The gate closes after any resend, whatever ERROR holds afterwards.
    state.WAITBEFORERESEND = true;
  }
  messages.RestorePosition(remembered);
}

void ThisMessenger::ErrorTrap(const std::string& text, std::string_view routine) {
  if (ERROR != -3) {
    NetClient::ErrorTrap(text, routine);
    return;
  }
  // Another copy runs on this machine: say so here, and let the base only log it.
  window_.view_.SetTrayIcon(kIconAlreadyRunning, kTipAlreadyRunning);
  window_.MessageBox(
      "This application is already running on your machine. You can only run one copy at a "
      "time. Please switch to the copy that is already running. This copy will close now.");
  // The flag is raised only around this one call, so other errors reach the base with messages
  // shown as usual.
  SUPPRESSERRORMSG = true;
  NetClient::ErrorTrap(text, routine);
  SUPPRESSERRORMSG = false;
}

}  // namespace messenger
