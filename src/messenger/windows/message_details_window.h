#pragma once

#include <QDialog>

#include "messenger/messages_file.h"

namespace messenger {

// One message of the history, shown as stored and never written back: it
// can only be closed.
class MessageDetailsWindow final : public QDialog {
  Q_OBJECT

 public:
  explicit MessageDetailsWindow(const MessageRecord& message, QWidget* parent = nullptr);
};

}  // namespace messenger
