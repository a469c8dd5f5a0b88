/*
 * Maps a MessageRecord to and from the generic row the record store keeps, and describes the
 * Messages file: twelve fields, a text memo of up to 10000 bytes and eight keys over GUID, flags
 * and send date and time. Layout builds that description once. ToRow and FromRow address fields
 * through the Field indices, so the enum, the field list and both conversions must keep one order.
 */
#include "messenger/messages_file.h"

#include "messenger/record_fields.h"

namespace messenger {
namespace {

// Positions in the row's field list. Adding or moving a field means changing the layout list,
// ToRow and FromRow together, or values land in the wrong columns.
enum Field : std::size_t {
  kGuid1,
  kGuid2,
  kMessageId,
  kSent,
  kSentNotConfirmed,
  kReceived,
  kReceivedNotRead,
  kToNetName,
  kToField,
  kFromField,
  kSentDate,
  kSentTime,
};
constexpr std::size_t kNameWidth = 80;

platform::FileLayout MakeLayout() {
  using platform::KeyDef;
  // The two lambdas build key parts that differ only in their flag: clear for up and set for down.
  const auto up = [](std::size_t f) { return platform::KeyPart{f, false}; };
  const auto down = [](std::size_t f) { return platform::KeyPart{f, true}; };
  // Keys in the order of MessagesKey.
  return {
      "Messages",
      MessagesFormat::kVersion,
      {IntegerField("MES:GUID1"), IntegerField("MES:GUID2"), IntegerField("MES:MESSAGEID"),
       IntegerField("MES:SENT"), IntegerField("MES:SENTNOTCONFIRMED"), IntegerField("MES:RECEIVED"),
       IntegerField("MES:RECEIVEDNOTREAD"), TextField("MES:TONETNAME", kNameWidth),
       TextField("MES:TOFIELD", kNameWidth), TextField("MES:FROMFIELD", kNameWidth),
       IntegerField("MES:SENTDATE"), IntegerField("MES:SENTTIME")},
      "MES:TEXT",
      MessagesFormat::kTextLimit,
      {KeyDef{"MES:IDKey",
              {up(kGuid1), up(kGuid2), up(kMessageId), up(kSentDate), up(kSentTime), up(kSent),
               up(kReceived)},
              true,
              true},
       KeyDef{"MES:SentKey", {down(kSent), down(kSentDate), down(kSentTime)}, false, true},
       KeyDef{"MES:SentNotConfirmedKey", {up(kSentNotConfirmed)}, false, true},
       KeyDef{"MES:DISPLAYSENTNOTCONFIRMED",
              {down(kSentNotConfirmed), down(kSentDate), down(kSentTime)},
              false,
              true},
       KeyDef{"MES:ReceivedNotReadKey", {up(kReceivedNotRead)}, false, true},
       KeyDef{"MES:DISPLAYRECEIVENOTREAD",
              {down(kReceivedNotRead), down(kSentDate), down(kSentTime)},
              false,
              true},
       KeyDef{"MES:ReceivedKey", {down(kReceived), down(kSentDate), down(kSentTime)}, false, true},
       KeyDef{"MES:DateKey", {down(kSentDate), down(kSentTime)}, false, true}}};
}

}  // namespace

// Built on the first call and shared afterwards; a function-local static is initialised only once,
// even when several threads call at the same time.
const platform::FileLayout& MessagesFormat::Layout() {
  static const platform::FileLayout layout = MakeLayout();
  return layout;
}

// Integers widen to 64 bits. Texts are fitted to the 80-byte fields, so "Sales  " is stored as
// "Sales", and a longer name is cut to the width.
platform::Row MessagesFormat::ToRow(const MessageRecord& r) {
  return {{std::int64_t{r.GUID1}, std::int64_t{r.GUID2}, std::int64_t{r.MESSAGEID},
           std::int64_t{r.SENT}, std::int64_t{r.SENTNOTCONFIRMED}, std::int64_t{r.RECEIVED},
           std::int64_t{r.RECEIVEDNOTREAD}, FixedText(r.TONETNAME, kNameWidth),
           FixedText(r.TOFIELD, kNameWidth), FixedText(r.FROMFIELD, kNameWidth),
           std::int64_t{r.SENTDATE}, std::int64_t{r.SENTTIME}},
          MemoText(r.TEXT)};
}

// Flags come back as bytes and the other integers as 32 bits, through plain casts. A field holding
// the wrong type makes std::get throw. Texts return as they were stored, so a record read back can
// differ from the one that was written.
MessageRecord MessagesFormat::FromRow(const platform::Row& row) {
  const auto i32 = [&](std::size_t f) { return static_cast<std::int32_t>(IntegerAt(row, f)); };
  const auto flag = [&](std::size_t f) { return static_cast<std::uint8_t>(IntegerAt(row, f)); };
  return {i32(kGuid1),
          i32(kGuid2),
          i32(kMessageId),
          flag(kSent),
          flag(kSentNotConfirmed),
          flag(kReceived),
          flag(kReceivedNotRead),
          TextAt(row, kToNetName),
          TextAt(row, kToField),
          TextAt(row, kFromField),
          i32(kSentDate),
          i32(kSentTime),
          row.memo};
}

}  // namespace messenger
