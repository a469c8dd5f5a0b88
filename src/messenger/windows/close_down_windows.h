#pragma once

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <string_view>

#include "service_objects/close_down_notices.h"

class QWidget;

namespace messenger {

class NoticeWindow;

// The warning and close-down windows the close-down server shows. Each is a
// window of its own, without a parent, kept above the others, so it shows
// even while the main window is hidden in the notification area. Neither is
// modal and neither waits: a timer of its own ends it, so the events of the
// other services keep flowing while it is open. A close-down is never
// cancelled: a warning shown over it closes the program at once, and a later
// close-down takes over its closing. No time at all leaves a notice to its
// buttons.
//   messenger::CloseDownWindows notices(&main_window);
//   messenger::MainWindowLogic logic({..., dispatcher, notices, clock, ...});
class CloseDownWindows final : public QObject, public service_objects::CloseDownNotices {
  Q_OBJECT

 public:
  // `parent` only decides the lifetime: the windows go with it.
  explicit CloseDownWindows(QWidget* parent = nullptr);
  ~CloseDownWindows() override;

  void ShowWarning(std::string_view sender_line, std::string_view text,
                   std::int32_t hundredths) override;
  void ShowCloseDown(std::string_view sender_line, std::string_view text, std::int32_t hundredths,
                     std::function<void()> close_program) override;

  // The window open now, if any: for the tests and screenshots.
  [[nodiscard]] QWidget* Current() const;

 private:
  void Replace(NoticeWindow* next);

  QPointer<NoticeWindow> current_;
};

}  // namespace messenger
