/*
 * A read-only dialog for one history message, with To, From, sent date and time and the text on a
 * single tab, and Close as the only working button. It deletes itself on close, so a caller can
 * show it and keep no pointer. Fields are sized by character counts of the dialog's font, and the
 * window opens roughly as wide as a typed message.
 */
#include "messenger/windows/message_details_window.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "messenger/history_list.h"
#include "messenger/windows/title_room.h"

namespace messenger {
namespace {

// A read-only line edit with the cursor at the start, so a long value shows its beginning. Its
// minimum width is `characters` zeros plus 12 px. With a 7 px zero and 30 characters, that is 222
// px.
QLineEdit* Field(const char* name, const std::string& value, int characters, QWidget* parent) {
  auto* field = new QLineEdit(QString::fromStdString(value), parent);
  field->setObjectName(QString::fromLatin1(name));
  field->setReadOnly(true);
  field->setCursorPosition(0);
  const QFontMetrics metrics = field->fontMetrics();
  field->setMinimumWidth(metrics.horizontalAdvance(QLatin1Char('0')) * characters + 12);
  return field;
}

QLabel* Prompt(const char* text, QWidget* buddy, QWidget* parent) {
  auto* prompt = new QLabel(QString::fromLatin1(text), parent);
  prompt->setTextFormat(Qt::PlainText);
  // The buddy lets the prompt's & key move focus to its field.
  prompt->setBuddy(buddy);
  return prompt;
}

}  // namespace

MessageDetailsWindow::MessageDetailsWindow(const MessageRecord& message, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("HISTORYDETAILS"));
  setWindowTitle(QStringLiteral("View Message Details"));
  setAttribute(Qt::WA_DeleteOnClose);
  setSizeGripEnabled(true);

  auto* tabs = new QTabWidget(this);
  tabs->setObjectName(QStringLiteral("TAB"));
  auto* sheet = new QWidget(tabs);
  auto* form = new QFormLayout(sheet);
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

  QLineEdit* to = Field("TOFIELD", message.TOFIELD, 30, sheet);
  QLineEdit* from = Field("FROMFIELD", message.FROMFIELD, 30, sheet);
  QLineEdit* date = Field("SENTDATE", DayMonthYear(message.SENTDATE), 10, sheet);
  QLineEdit* time = Field("SENTTIME", HoursMinutes(message.SENTTIME), 5, sheet);
  auto* text = new QPlainTextEdit(sheet);
  text->setObjectName(QStringLiteral("TEXT"));
  text->setReadOnly(true);
  text->setTabChangesFocus(true);
  QString shown = QString::fromStdString(message.TEXT);
  // Line ends are turned into LF as in the main window, so CR LF does not show doubled breaks.
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  shown.replace(u'\r', u'\n');
  text->setPlainText(shown);

  // The date and time are short; they share a row rather than stretch.
  auto* when = new QHBoxLayout;
  when->addWidget(date);
  when->addSpacing(12);
  when->addWidget(Prompt("&Time:", time, sheet));
  when->addWidget(time);
  when->addStretch(1);
  // The maximum equals the minimum, so the date and time fields never grow past their character
  // widths.
  date->setMaximumWidth(date->minimumWidth());
  time->setMaximumWidth(time->minimumWidth());

  form->addRow(Prompt("&To:", to, sheet), to);
  form->addRow(Prompt("&From:", from, sheet), from);
  form->addRow(Prompt("&Date:", date, sheet), when);
  form->addRow(Prompt("Te&xt:", text, sheet), text);
  tabs->addTab(sheet, QStringLiteral("Message Details"));

  // Nothing here is ever saved, so there is nothing to confirm.
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("OK"));
  ok->hide();
  auto* close = new QPushButton(QStringLiteral("Close"), this);
  close->setObjectName(QStringLiteral("CANCEL"));
  // Close is the default button, so Enter closes the dialog through reject.
  close->setDefault(true);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs, 1);
  layout->addLayout(buttons);
  MakeRoomForTitle(*this);

  const QFontMetrics metrics = fontMetrics();
  // About as wide as a message is written in the main window.
  resize(std::max(88 * metrics.averageCharWidth(), sizeHint().width()), 28 * metrics.height());
  // The text has focus, so it can be scrolled by keys at once.
  text->setFocus();
}

}  // namespace messenger
