#pragma once

#include <QDialog>
#include <QString>
#include <array>
#include <functional>

#include "messenger/address_file.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;

namespace messenger {

// Edits one contact. "OK" hands the contact to `save`, which writes it and
// returns the store's error text or nothing; the window closes only once it
// is written, so a failed write loses none of the user's typing.
class AddressEntryWindow final : public QDialog {
  Q_OBJECT

 public:
  using Save = std::function<QString(const AddressRecord&)>;
  enum class Mode { Adding, Editing };

  AddressEntryWindow(Mode mode, const AddressRecord& record, Save save, QWidget* parent = nullptr);

  [[nodiscard]] AddressRecord Record() const;

 private:
  void Ok();
  void KeepNotesShort();

  Save save_;
  std::array<QLineEdit*, 11> fields_{};
  QCheckBox* shared_ = nullptr;
  QPlainTextEdit* notes_ = nullptr;
};

}  // namespace messenger
