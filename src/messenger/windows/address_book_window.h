#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "messenger/address_book.h"
#include "messenger/windows/link_opener.h"

class QLineEdit;
class QModelIndex;
class QPushButton;
class QTabBar;
class QTableView;

namespace messenger {

class AddressModel;

// The address book: the contacts in one of four orders, a locator for the
// name orders, and Insert, Edit and Delete through the entry window. Each
// window opens the Address file for itself and closes it when it closes;
// several may be open at once. It deletes itself when closed.
class AddressBookWindow final : public QDialog {
  Q_OBJECT

 public:
  explicit AddressBookWindow(const std::filesystem::path& data_folder, QWidget* parent = nullptr,
                             std::unique_ptr<LinkOpener> opener = DesktopLinkOpener());
  ~AddressBookWindow() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ChooseTab(int tab);
  void LocateTyped();
  void Insert();
  void Edit();
  void Delete();
  void OpenLink(const QModelIndex& index);
  [[nodiscard]] QModelIndex LinkAt(const QPoint& point) const;
  [[nodiscard]] std::optional<int> Chosen() const;
  void Choose(std::optional<std::int64_t> row);
  // A store failure, with the store's own text.
  void Report(const QString& caption, const QString& text);
  void FitColumns();
  // Runs a read or write of the book and shows its rows again.
  StoreError Rewrite(const std::function<StoreError(AddressBook&)>& change);

  AddressFile file_;
  AddressBook book_{file_};
  std::unique_ptr<LinkOpener> opener_;
  AddressModel* model_ = nullptr;
  QTabBar* tabs_ = nullptr;
  std::array<QLineEdit*, 3> locators_{};
  QTableView* list_ = nullptr;
  QPushButton* insert_ = nullptr;
  QPushButton* edit_ = nullptr;
  QPushButton* delete_ = nullptr;
  bool usable_ = false;
};

}  // namespace messenger
