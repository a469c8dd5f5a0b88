#pragma once

#include <QDialog>

namespace messenger {

// The program's name, version and links to its maker. It does not hold up
// the main window; the main window keeps only one open at a time.
class AboutWindow final : public QDialog {
  Q_OBJECT

 public:
  explicit AboutWindow(const QIcon& icon, QWidget* parent = nullptr);
};

}  // namespace messenger
