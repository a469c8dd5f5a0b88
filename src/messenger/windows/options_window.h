#pragma once

#include <QDialog>
#include <functional>
#include <string_view>

class QLineEdit;

namespace messenger {

class OptionsForm;

// Tools, Options: the user's name for the next start and the two flags,
// which act the moment their boxes are clicked; and, only shown, this
// machine's identity and the administrators who may close it remotely. Modal.
class OptionsWindow final : public QDialog {
  Q_OBJECT

 public:
  // `show_note` shows the note a saved name change gives, after this window
  // has closed.
  OptionsWindow(OptionsForm& form, std::function<void(std::string_view)> show_note,
                QWidget* parent = nullptr);

 private:
  void Save();

  OptionsForm& form_;
  std::function<void(std::string_view)> show_note_;
  QLineEdit* name_ = nullptr;
};

}  // namespace messenger
