/*
 * Shows the people list of the main window's rules in a one-row-at-a-time table and lets the user
 * delete the chosen person through those rules. Redisplay reloads the model from the rules' list
 * and restores the choice by the person's GUID pair, since rows can shift on a reload. Choose is
 * where the selection is set and Delete greyed, and Chosen reads it back as a row number. The
 * first size of the dialog is worked out from the columns' contents after the first Redisplay.
 */
#include "messenger/windows/edit_to_list_window.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "messenger/main_window_logic.h"
#include "messenger/windows/people_model.h"
#include "messenger/windows/title_room.h"

namespace messenger {

EditToListWindow::EditToListWindow(MainWindowLogic& logic, QWidget* parent)
    : QDialog(parent), logic_(logic) {
  setObjectName(QStringLiteral("EDITTOLIST"));
  setWindowTitle(QStringLiteral("Tarnwick Bureau Telegraph - Edit the To List"));
  MakeRoomForTitle(*this);
  setSizeGripEnabled(true);

  auto* prompt = new QLabel(QStringLiteral("To List:"), this);
  prompt->setTextFormat(Qt::PlainText);

  model_ = new PeopleModel(this);
  list_ = new QTreeView(this);
  list_->setObjectName(QStringLiteral("PEOPLELIST"));
  list_->setModel(model_);
  list_->setRootIsDecorated(false);
  list_->setItemsExpandable(false);
  list_->setUniformRowHeights(true);
  list_->setAllColumnsShowFocus(true);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->header()->setSectionsMovable(false);
  list_->header()->setStretchLastSection(false);
  prompt->setBuddy(list_);

  delete_ = new QPushButton(QStringLiteral("&Delete"), this);
  delete_->setObjectName(QStringLiteral("DELETE"));
  delete_->setToolTip(QStringLiteral("Remove the selected name from the list"));
  delete_->setAutoDefault(false);
  auto* close = new QPushButton(QStringLiteral("Close"), this);
  close->setObjectName(QStringLiteral("CLOSE"));
  close->setDefault(true);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(delete_);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(prompt);
  layout->addWidget(list_, 1);
  layout->addLayout(buttons);

  connect(delete_, &QPushButton::clicked, this, &EditToListWindow::Delete);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);

  // Delete is greyed while nobody is chosen: it would do nothing.
  connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { delete_->setEnabled(Chosen().has_value()); });

  // Filled before sizing, so the column hints below measure real names rather than an empty list.
  Redisplay();
  // Wide enough for every name and network name, within reason, and tall
  // enough for a dozen rows.
  int wanted = 2 * list_->frameWidth() + list_->verticalScrollBar()->sizeHint().width();
  // sizeHintForColumn is public in QAbstractItemView but protected in QTreeView, so it is called
  // through a base-class reference.
  const QAbstractItemView& rows = *list_;
  for (int column = 0; column < PeopleModel::kColumnCount; ++column) {
    wanted += std::max(rows.sizeHintForColumn(column), list_->header()->sectionSizeHint(column));
  }
  const QMargins margins = layout->contentsMargins();
  const int letter = fontMetrics().averageCharWidth();
  resize(std::clamp(wanted + margins.left() + margins.right(), 56 * letter, 110 * letter),
         18 * fontMetrics().height());
}

void EditToListWindow::Redisplay() {
  // The chosen person is remembered by GUID pair, not by row, because the reset below may reorder
  // or drop rows.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> chosen;
  if (const auto row = Chosen()) {
    const Person& person = model_->people()[*row];
    chosen.emplace(person.GUID1, person.GUID2);
  }
  model_->Reset(logic_.people().entries());
  FitColumns();
  // With nobody chosen before, Choose gets no row and clears the selection.
  Choose(chosen ? logic_.people().FindByGuid(chosen->first, chosen->second) : std::nullopt);
}

// The header forgets its column modes when the model is reset.
void EditToListWindow::FitColumns() {
  QHeaderView* header = list_->header();
  header->setSectionResizeMode(PeopleModel::kName, QHeaderView::Stretch);
  header->setSectionResizeMode(PeopleModel::kNetName, QHeaderView::ResizeToContents);
  header->setSectionResizeMode(PeopleModel::kOnline, QHeaderView::ResizeToContents);
}

void EditToListWindow::Delete() {
  // DeletePerson takes the chosen row, or none, and gives the row to choose afterwards; calling
  // Choose after Redisplay puts that row in place of whatever Redisplay restored.
  const std::optional<std::size_t> next = logic_.DeletePerson(Chosen());
  Redisplay();
  Choose(next);
  list_->setFocus();
}

std::optional<std::size_t> EditToListWindow::Chosen() const {
  const QModelIndexList rows = list_->selectionModel()->selectedRows();
  if (rows.isEmpty()) return std::nullopt;
  // Single selection by rows, so the first selected row is the only one.
  return static_cast<std::size_t>(rows.first().row());
}

void EditToListWindow::Choose(std::optional<std::size_t> row) {
  QItemSelectionModel* selection = list_->selectionModel();
  // No row, or a row past the end (as after deleting the last person), counts as nobody: Delete is
  // greyed and the selection cleared.
  const bool known = row && *row < model_->people().size();
  delete_->setEnabled(known);
  if (!known) {
    selection->clear();
    return;
  }
  // The Name cell with the Rows flag selects the whole row and makes it current.
  const QModelIndex index = model_->index(static_cast<int>(*row), PeopleModel::kName);
  selection->setCurrentIndex(index,
                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  list_->scrollTo(index);
}

}  // namespace messenger
