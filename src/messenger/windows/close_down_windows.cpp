#include "messenger/windows/close_down_windows.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

namespace messenger {
namespace {

// How the two windows differ; their parts are otherwise the same.
struct NoticeLook {
  const char* name;
  const char* heading;
  bool heading_first;  // the warning names its sender below the heading
  const char* sender_name;
  const char* text_name;
  const char* close_name;
  const char* close_text;
  const char* icon_name;
};

constexpr NoticeLook kWarning{"SHUTDOWNWARNING", "Shutdown Warning", true,    "WARNINGMESSAGEFROM",
                              "DISPLAYTEXT",     "CLOSEBUTTON1",     "Close", "BUTTON2"};
constexpr NoticeLook kCloseDown{"SHUTDOWNMESSAGE",  "Shutdown Message", false,
                                "CLOSEMESSAGEFROM", "CLOSEDOWNTEXT",    "CLOSEBUTTON2",
                                "Close Now",        "BUTTON4"};

constexpr int kSenderWidth = 64;  // characters

QString Shown(std::string_view utf8) {
  QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(u'\r', u'\n');
  return text;
}

QLabel* PlainLabel(QWidget* parent, const char* name, const QString& text) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::PlainText);  // a sender's text is never markup
  label->setWordWrap(true);
  label->setText(text);
  return label;
}

}  // namespace

// One notice: ended by its time, either button or the user closing it.
class NoticeWindow final : public QWidget {
 public:
  // `on_end` runs on `owner`'s thread after the window closed, unless the
  // owner has gone by then.
  NoticeWindow(QObject& owner, const NoticeLook& look, const QString& sender_line,
               const QString& text, std::int32_t hundredths, std::function<void()> on_end)
      : QWidget(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint),
        owner_(owner),
        on_end_(std::move(on_end)) {
    setObjectName(QString::fromLatin1(look.name));
    setAttribute(Qt::WA_DeleteOnClose);
    // No caption: an empty one would show the program's name instead.
    setWindowTitle(QStringLiteral(" "));

    auto* box = new QFrame(this);
    box->setFrameShape(QFrame::Box);
    auto* heading = PlainLabel(box, "HEADING", QString::fromLatin1(look.heading));
    QFont bold = heading->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.25);
    heading->setFont(bold);
    auto* sender = PlainLabel(box, look.sender_name, sender_line);
    sender->setMinimumWidth(kSenderWidth * sender->fontMetrics().averageCharWidth());
    auto* shown = PlainLabel(box, look.text_name, text);
    shown->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    auto* inside = new QVBoxLayout(box);
    inside->addWidget(look.heading_first ? heading : sender);
    inside->addWidget(look.heading_first ? sender : heading);
    inside->addSpacing(heading->fontMetrics().height() / 2);
    inside->addWidget(shown, 1);

    auto* icon = new QPushButton(this);
    icon->setObjectName(QString::fromLatin1(look.icon_name));
    icon->setIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
    icon->setIconSize(QSize(32, 32));
    icon->setFlat(true);
    auto* close = new QPushButton(QString::fromLatin1(look.close_text), this);
    close->setObjectName(QString::fromLatin1(look.close_name));
    close->setDefault(true);
    connect(icon, &QPushButton::clicked, this, &QWidget::close);
    connect(close, &QPushButton::clicked, this, &QWidget::close);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(icon);
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(box, 1);
    layout->addLayout(buttons);

    // No time at all leaves the notice to its buttons.
    if (hundredths > 0) {
      timer_.setSingleShot(true);
      timer_.setInterval(std::chrono::milliseconds(std::int64_t{hundredths} * 10));
      connect(&timer_, &QTimer::timeout, this, &QWidget::close);
      timer_.start();
    }
    close->setFocus();
  }

  // Closes the window without what its end would bring.
  void Drop() {
    on_end_ = {};
    close();
  }

 protected:
  // Every end comes here, its time, a button or the user closing the window;
  // what it brings runs once, after the window is gone, since it may close
  // the program and with it the owner.
  void closeEvent(QCloseEvent* event) override {
    event->accept();
    timer_.stop();
    if (std::function<void()> on_end = std::exchange(on_end_, {})) {
      QMetaObject::invokeMethod(&owner_, std::move(on_end), Qt::QueuedConnection);
    }
  }

 private:
  QObject& owner_;
  QTimer timer_;
  std::function<void()> on_end_;
};

CloseDownWindows::CloseDownWindows(QWidget* parent) : QObject(parent) {}

CloseDownWindows::~CloseDownWindows() {
  if (current_ != nullptr) {
    current_->Drop();
    delete current_.data();
  }
}

void CloseDownWindows::ShowWarning(std::string_view sender_line, std::string_view text,
                                   std::int32_t hundredths) {
  // A close-down cannot be cancelled: a warning that replaces it closes the
  // program at once, as its Close Now would.
  if (current_ != nullptr) current_->close();
  Replace(new NoticeWindow(*this, kWarning, Shown(sender_line), Shown(text), hundredths, {}));
}

void CloseDownWindows::ShowCloseDown(std::string_view sender_line, std::string_view text,
                                     std::int32_t hundredths, std::function<void()> close_program) {
  // A later close-down takes over the closing of an earlier one.
  if (current_ != nullptr) current_->Drop();
  Replace(new NoticeWindow(*this, kCloseDown, Shown(sender_line), Shown(text), hundredths,
                           std::move(close_program)));
}

QWidget* CloseDownWindows::Current() const {
  return current_ != nullptr && current_->isVisible() ? current_.data() : nullptr;
}

void CloseDownWindows::Replace(NoticeWindow* next) {
  current_ = next;
  next->show();
  next->raise();
  next->activateWindow();
}

}  // namespace messenger
