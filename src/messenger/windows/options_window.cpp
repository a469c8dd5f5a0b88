#include "messenger/windows/options_window.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <optional>
#include <string>

#include "messenger/options_form.h"
#include "messenger/windows/title_room.h"

namespace messenger {
namespace {

QCheckBox* FlagBox(const char* name, const char* text, bool on, QWidget* parent) {
  auto* box = new QCheckBox(QString::fromLatin1(text), parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setChecked(on);
  return box;
}

}  // namespace

OptionsWindow::OptionsWindow(OptionsForm& form, std::function<void(std::string_view)> show_note,
                             QWidget* parent)
    : QDialog(parent), form_(form), show_note_(std::move(show_note)) {
  setObjectName(QStringLiteral("TOOLSOPTIONS"));
  setWindowTitle(QStringLiteral("Tarnwick Bureau Telegraph - Options"));

  auto* group = new QGroupBox(QStringLiteral(" Options "), this);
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
  cancel->setAutoDefault(false);
  connect(save, &QPushButton::clicked, this, &OptionsWindow::Save);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(save);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  MakeRoomForTitle(*this);
  name_->setFocus();
}

void OptionsWindow::Save() {
  const std::optional<std::string> note = form_.Save(name_->text().toStdString());
  accept();
  if (note && show_note_) show_note_(*note);
}

}  // namespace messenger
