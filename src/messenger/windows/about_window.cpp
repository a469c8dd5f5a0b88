/*
 * Builds a non-modal About dialog that deletes itself on close. It shows the program icon beside a
 * column with the name, the version and two external links, above a right-aligned OK button, and
 * the layout fixes the dialog at its natural size.
 */
#include "messenger/windows/about_window.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "messenger/program_constants.h"
#include "messenger/windows/title_room.h"

namespace messenger {
namespace {

// The length is passed as well, because a string_view need not end in a null character.
QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A link the desktop's own program opens: the browser, or the mail program
// for a mailto: address, which the link shows without its scheme.
QLabel* Link(QWidget* parent, const char* name, std::string_view address) {
  const QUrl url(FromUtf8(address));
  // A mailto address shows only its path, the part after "mailto:"; any other address shows as
  // written.
  const QString shown = url.scheme() == QLatin1String("mailto") ? url.path() : url.toString();
  auto* link = new QLabel(parent);
  link->setObjectName(QString::fromLatin1(name));
  link->setTextFormat(Qt::RichText);
  // The link target is fully encoded, and both target and shown text are HTML-escaped, so a quote
  // or an ampersand cannot break the markup.
  link->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                    .arg(url.toString(QUrl::FullyEncoded).toHtmlEscaped(), shown.toHtmlEscaped()));
  link->setTextInteractionFlags(Qt::TextBrowserInteraction);
  // Clicks go to the desktop, which opens the address with its own program; the label does no
  // navigation of its own.
  link->setOpenExternalLinks(true);
  link->setToolTip(url.toString());
  return link;
}

}  // namespace

AboutWindow::AboutWindow(const QIcon& icon, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ABOUT"));
  setWindowTitle(QStringLiteral("About Tarnwick Bureau Telegraph"));
  setWindowIcon(icon);
  // Qt deletes the dialog when it closes, so a caller must not use its pointer after that.
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);

  auto* picture = new QLabel(this);
  picture->setPixmap(icon.pixmap(48, 48));
  picture->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

  auto* name = new QLabel(QStringLiteral("Bureau Telegraph"), this);
  name->setObjectName(QStringLiteral("NAME"));
  name->setTextFormat(Qt::PlainText);
  QFont larger = name->font();
  larger.setBold(true);
  // The name is bold and 1.4 times the label's usual point size.
  larger.setPointSizeF(larger.pointSizeF() * 1.4);
  name->setFont(larger);

  auto* version = new QLabel(QStringLiteral("Version ") + FromUtf8(kVersionText), this);
  version->setObjectName(QStringLiteral("VERSION"));
  version->setTextFormat(Qt::PlainText);
  // The version can be selected, so it can be copied.
  version->setTextInteractionFlags(Qt::TextSelectableByMouse);

  // The ampersand marks K as the button's mnemonic.
  auto* ok = new QPushButton(QStringLiteral("O&K"), this);
  ok->setObjectName(QStringLiteral("OK"));
  // As the default button, Enter accepts and closes the dialog.
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);

  auto* text = new QVBoxLayout;
  text->addWidget(name);
  text->addWidget(version);
  // The gap between the version and the links is half the height of the enlarged name font.
  text->addSpacing(name->fontMetrics().height() / 2);
  text->addWidget(Link(this, "WEBSITE", kMakerWebSite));
  text->addWidget(Link(this, "EMAIL", kMakerMail));
  auto* top = new QHBoxLayout;
  top->addWidget(picture);
  top->addSpacing(12);
  top->addLayout(text, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bottom->addWidget(ok);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addSpacing(8);
  layout->addLayout(bottom);
  // The dialog takes the layout's size hint and cannot be resized.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  // Called last, once the layout is complete.
  MakeRoomForTitle(*this);
}

}  // namespace messenger
