#pragma once

#include <QDialog>
#include <filesystem>

#include "messenger/history_list.h"
#include "messenger/messages_file.h"

class QPushButton;
class QTabBar;
class QTableView;

namespace messenger {

class HistoryModel;

// Every message this copy sent or received, in five views, with the
// details of one and the deletion of one. Modeless and deleted on close;
// each window reads the Messages file of `folder` through a connection of
// its own, opened here and closed with the window. A file that cannot be
// opened is reported in a message box and the list stays empty.
//   auto* history = new HistoryWindow(folder, parent);
//   history->show();
class HistoryWindow final : public QDialog {
  Q_OBJECT

 public:
  explicit HistoryWindow(const std::filesystem::path& folder, QWidget* parent = nullptr);
  ~HistoryWindow() override;

 signals:
  // A message was deleted from the Messages file.
  void messageDeleted();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ChooseView(int tab);
  void View();
  void Delete();
  void RefuseInsert();
  void Choose(int row);
  [[nodiscard]] int Chosen() const;
  void ShowProblem(const QString& text);
  void FitColumns();

  MessagesFile file_;
  HistoryList list_;
  HistoryModel* model_ = nullptr;
  QTabBar* tabs_ = nullptr;
  QTableView* browse_ = nullptr;
  QPushButton* view_ = nullptr;
  QPushButton* delete_ = nullptr;
};

}  // namespace messenger
