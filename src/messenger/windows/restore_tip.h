#pragma once

#include <QDialog>

class QCheckBox;

namespace messenger {

// Tells the user that the text being typed was kept when a message came in.
// It does not wait for the user: it closes itself after a while, or as soon
// as any of its controls is used.
class RestoreTip final : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kShownMs = 15000;

  explicit RestoreTip(QWidget* parent = nullptr);

  void done(int result) override;

 signals:
  // Closed with "Don't show this tip in future" ticked.
  void switchedOff();

 private:
  QCheckBox* dont_show_ = nullptr;
  bool reported_ = false;
};

}  // namespace messenger
