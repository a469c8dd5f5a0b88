/*
 * Builds a small modeless tip that deletes itself when closed: an icon, a fixed text, a "Don't
 * show" box and a close button, in a fixed-size layout widened to fit its title. The close button,
 * a click on the box and a 15-second timer all reject the dialog. If the box is ticked at that
 * moment, done emits switchedOff once.
 */
#include "messenger/windows/restore_tip.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "messenger/program_constants.h"
#include "messenger/windows/data_folder_file.h"
#include "messenger/windows/title_room.h"

namespace messenger {

RestoreTip::RestoreTip(QWidget* parent) : QDialog(parent) {
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
  setObjectName(QStringLiteral("RESTORETIP"));
  setWindowTitle(QStringLiteral("Tarnwick Bureau Telegraph Tip"));
  // A tip of fixed size: only a title and a close button.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);

  auto* picture = new QLabel(this);
  picture->setPixmap(QIcon(DataFolderOrBuiltIn(kIconNormal)).pixmap(32, 32));
  picture->setAlignment(Qt::AlignTop);

  auto* text = new QLabel(
      QStringLiteral("A new message has arrived. The message you were typing has been saved. "
                     "You can press the Restore button to restore it."),
      this);
  // Plain text, so no part of the message is read as markup.
  text->setTextFormat(Qt::PlainText);
  text->setWordWrap(true);
  text->setMinimumWidth(260);

  dont_show_ = new QCheckBox(QStringLiteral(" Don't show this tip in future"), this);
  auto* close = new QPushButton(QStringLiteral("close"), this);
  close->setDefault(true);

  auto* top = new QHBoxLayout;
  top->addWidget(picture);
  top->addWidget(text, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(dont_show_);
  bottom->addStretch(1);
  bottom->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(bottom);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  // Called after the title and layout are set, because a fixed-size layout takes the width as a
  // strut.
  MakeRoomForTitle(*this);

  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  // Any click on the box closes the tip; switchedOff follows only if that click left the box
  // ticked.
  connect(dont_show_, &QCheckBox::clicked, this, &QDialog::reject);
  // The timer has this dialog as its context, so it does not fire once the dialog is gone.
  QTimer::singleShot(kShownMs, this, &QDialog::reject);
}

void RestoreTip::done(int result) {
  // reported_ keeps the signal to one emission if done runs again.
  if (dont_show_->isChecked() && !reported_) {
    reported_ = true;
    emit switchedOff();
  }
  QDialog::done(result);
}

}  // namespace messenger
