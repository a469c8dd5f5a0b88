#pragma once

#include <QDialog>
#include <cstddef>
#include <optional>

class QPushButton;
class QTreeView;

namespace messenger {

class MainWindowLogic;
class PeopleModel;

// Lets the user take people off the To list. Modal; the main window's rules
// announce and save the list once it is closed.
class EditToListWindow final : public QDialog {
  Q_OBJECT

 public:
  explicit EditToListWindow(MainWindowLogic& logic, QWidget* parent = nullptr);

  // Shows the people list as it is now; the chosen person stays chosen.
  void Redisplay();

 private:
  void Delete();
  [[nodiscard]] std::optional<std::size_t> Chosen() const;
  void Choose(std::optional<std::size_t> row);
  void FitColumns();

  MainWindowLogic& logic_;
  PeopleModel* model_ = nullptr;
  QTreeView* list_ = nullptr;
  QPushButton* delete_ = nullptr;
};

}  // namespace messenger
