/*
 * An options dialog working directly on an OptionsForm. The name is written back only when Save is
 * pressed, and the two check boxes write their flags the moment they change. The remote close-down
 * group only shows this machine's identity, with a copy button, and the administrators read from
 * the settings file. Save hands the typed name to the form, closes the dialog, and only then
 * passes any note the form returns to the show_note callback.
 */
#include "messenger/windows/options_window.h"

#include <QCheckBox>
#include <QClipboard>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <optional>
#include <string>

#include "messenger/options_form.h"
#include "messenger/windows/title_room.h"

namespace messenger {
namespace {

// A check box made with its object name and starting state.
QCheckBox* FlagBox(const char* name, const char* text, bool on, QWidget* parent) {
  auto* box = new QCheckBox(QString::fromLatin1(text), parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setChecked(on);
  return box;
}

// Converted by length, so the whole UTF-8 string is used even if it holds NULs.
QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Who may close this copy from another machine: this machine's identity,
// to hand to the copies an administrator here is to close, and the
// administrators this copy obeys. Both are only shown: the identity comes
// with the user's account, the trusted ones from the settings file.
QGroupBox* RemoteCloseDownGroup(const OptionsForm& form, QWidget* parent) {
  auto* group = new QGroupBox(QStringLiteral(" Remote close-down "), parent);
  group->setObjectName(QStringLiteral("REMOTECLOSEDOWN"));

  // Read-only but still selectable; Copy gives the same text without selecting.
  auto* identity = new QLineEdit(FromUtf8(form.OwnIdentity()), group);
  identity->setObjectName(QStringLiteral("OWNIDENTITY"));
  identity->setReadOnly(true);
  auto* copy = new QPushButton(QStringLiteral("&Copy"), group);
  copy->setObjectName(QStringLiteral("COPYIDENTITY"));
  copy->setToolTip(QStringLiteral("Copy this machine's identity to the clipboard"));
  // Without this, Enter in the dialog could press Copy instead of Save.
  copy->setAutoDefault(false);
  QObject::connect(copy, &QPushButton::clicked, identity,
                   [identity] { QGuiApplication::clipboard()->setText(identity->text()); });
  auto* identity_row = new QHBoxLayout;
  identity_row->addWidget(identity, 1);
  identity_row->addWidget(copy);

  const std::vector<std::string> trusted = form.TrustedAdministrators();
  auto* list = new QListWidget(group);
  list->setObjectName(QStringLiteral("TRUSTEDADMINISTRATORS"));
  // The list only shows entries: nothing can be chosen or focused.
  list->setSelectionMode(QAbstractItemView::NoSelection);
  list->setFocusPolicy(Qt::NoFocus);
  for (const std::string& entry : trusted) list->addItem(FromUtf8(entry));
  // The single line for an empty list is an explanation, not an administrator.
  if (trusted.empty()) {
    list->addItem(QStringLiteral("None: close-down commands from other machines are refused"));
  }
  // Four lines tall plus the frame; with more entries, the list scrolls.
  list->setFixedHeight(4 * list->fontMetrics().lineSpacing() + 2 * list->frameWidth());
  auto* note = new QLabel(
      QStringLiteral("They are set in the settings file, as TrustedAdministrators=GUID1:GUID2, "
                     "..., and read when the program starts."),
      group);
  note->setObjectName(QStringLiteral("TRUSTEDNOTE"));
  note->setWordWrap(true);

  auto* layout = new QVBoxLayout(group);
  layout->addWidget(new QLabel(QStringLiteral("This machine's identity:"), group));
  layout->addLayout(identity_row);
  layout->addWidget(new QLabel(QStringLiteral("Administrators this copy obeys:"), group));
  layout->addWidget(list);
  layout->addWidget(note);
  return group;
}

}  // namespace

OptionsWindow::OptionsWindow(OptionsForm& form, std::function<void(std::string_view)> show_note,
                             QWidget* parent)
    : QDialog(parent), form_(form), show_note_(std::move(show_note)) {
  setObjectName(QStringLiteral("TOOLSOPTIONS"));
  setWindowTitle(QStringLiteral("Tarnwick Bureau Telegraph - Options"));

  auto* group = new QGroupBox(QStringLiteral(" Options "), this);
  // The name comes in as UTF-8, and the field's length cap is kNameLimit characters.
  name_ = new QLineEdit(QString::fromStdString(form_.TEMPDESCRIPTION()), group);
  name_->setObjectName(QStringLiteral("TEMPDESCRIPTION"));
  name_->setMaxLength(static_cast<int>(OptionsForm::kNameLimit));
  name_->setMinimumWidth(32 * name_->fontMetrics().averageCharWidth());
  auto* prompt = new QLabel(QStringLiteral("Your &Name:"), group);
  prompt->setBuddy(name_);
  auto* no_tip =
      FlagBox("DONTSHOWRESTORETIP", " Don't show Restore Tip", form_.DontShowRestoreTip(), group);
  auto* admin = FlagBox("ADMINRIGHTS", " Admin Rights", form_.AdminRights(), group);
  // The flags follow the boxes at once; Cancel does not undo them.
  connect(no_tip, &QCheckBox::toggled, this, [this](bool on) { form_.SetDontShowRestoreTip(on); });
  connect(admin, &QCheckBox::toggled, this, [this](bool on) { form_.SetAdminRights(on); });

  auto* fields = new QFormLayout(group);
  fields->addRow(prompt, name_);
  fields->addRow(QString(), no_tip);
  fields->addRow(QString(), admin);

  auto* save = new QPushButton(QStringLiteral("&Save"), this);
  save->setObjectName(QStringLiteral("SAVE"));
  save->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("CLOSE"));
  // Keeps Save as the only button that Enter presses.
  cancel->setAutoDefault(false);
  connect(save, &QPushButton::clicked, this, &OptionsWindow::Save);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(save);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addWidget(RemoteCloseDownGroup(form_, this));
  layout->addLayout(buttons);
  // The dialog takes exactly its content's size and cannot be resized.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  MakeRoomForTitle(*this);
  name_->setFocus();
}

void OptionsWindow::Save() {
  // The form receives the typed name as UTF-8 and may return a note to show.
  const std::optional<std::string> note = form_.Save(name_->text().toStdString());
  // The dialog closes before the note appears, so the note does not sit over a finished dialog. A
  // note is shown only if the form gives one and a callback was passed.
  accept();
  if (note && show_note_) show_note_(*note);
}

}  // namespace messenger
