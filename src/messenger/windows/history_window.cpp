/*
 * Shows the Messages file of a folder in a tabbed table, one tab per history view, with buttons
 * and keys to view or delete the chosen message. The window owns the file connection and the list
 * built on it; the model reads through the list, and every change goes through the model so the
 * table is reset. Choose sets the selection and greys View and Delete, and Chosen gives -1 unless
 * a row is both current and selected. Problems are shown in message boxes opened window-modal that
 * delete themselves on close.
 */
#include "messenger/windows/history_window.h"

#include <QDate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTabBar>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "messenger/windows/history_model.h"
#include "messenger/windows/message_details_window.h"
#include "messenger/windows/title_room.h"

namespace messenger {
namespace {

const QString kCaption = QStringLiteral("Message History");

}  // namespace

HistoryWindow::HistoryWindow(const std::filesystem::path& folder, QWidget* parent)
    : QDialog(parent), list_(file_) {
  setObjectName(QStringLiteral("VIEWHISTORY"));
  setWindowTitle(kCaption);
  setAttribute(Qt::WA_DeleteOnClose);
  setSizeGripEnabled(true);

  tabs_ = new QTabBar(this);
  tabs_->setObjectName(QStringLiteral("CURRENTTAB"));
  tabs_->setExpanding(false);
  tabs_->setDrawBase(true);
  // Tabs follow the order of HistoryViews, so a tab's index is the view index ChooseView hands to
  // the model.
  for (const HistoryView& view : HistoryViews()) {
    tabs_->addTab(QString::fromUtf8(view.title.data(), static_cast<qsizetype>(view.title.size())));
  }

  model_ = new HistoryModel(list_, this);
  browse_ = new QTableView(this);
  browse_->setObjectName(QStringLiteral("BROWSE"));
  browse_->setModel(model_);
  browse_->setSelectionMode(QAbstractItemView::SingleSelection);
  browse_->setSelectionBehavior(QAbstractItemView::SelectRows);
  browse_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  browse_->setWordWrap(false);
  browse_->setTextElideMode(Qt::ElideRight);
  browse_->setShowGrid(false);
  browse_->setAlternatingRowColors(true);
  browse_->setTabKeyNavigation(false);
  // Rows of one height, so a list of a million messages never measures one.
  QHeaderView* rows = browse_->verticalHeader();
  rows->hide();
  rows->setSectionResizeMode(QHeaderView::Fixed);
  rows->setDefaultSectionSize(fontMetrics().height() + 6);
  browse_->horizontalHeader()->setSectionsMovable(false);
  browse_->horizontalHeader()->setHighlightSections(false);
  // The filter lets Enter, Delete and Insert on the table act here before the table itself handles
  // them.
  browse_->installEventFilter(this);
  FitColumns();

  view_ = new QPushButton(QStringLiteral("&View"), this);
  view_->setObjectName(QStringLiteral("VIEW"));
  delete_ = new QPushButton(QStringLiteral("&Delete"), this);
  delete_->setObjectName(QStringLiteral("DELETE"));
  auto* close = new QPushButton(QStringLiteral("Close"), this);
  close->setObjectName(QStringLiteral("CLOSE"));
  // Enter belongs to the list, where it views the chosen message.
  for (QPushButton* button : {view_, delete_, close}) button->setAutoDefault(false);

  auto* sheet = new QVBoxLayout;
  sheet->setSpacing(0);
  sheet->addWidget(tabs_);
  sheet->addWidget(browse_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(view_);
  buttons->addWidget(delete_);
  buttons->addStretch(1);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(sheet, 1);
  layout->addLayout(buttons);
  MakeRoomForTitle(*this);

  // The first addTab above changed the current tab before this connection existed, so the first
  // view is chosen by hand at the end.
  connect(tabs_, &QTabBar::currentChanged, this, &HistoryWindow::ChooseView);
  connect(browse_, &QAbstractItemView::doubleClicked, this, &HistoryWindow::View);
  connect(view_, &QPushButton::clicked, this, &HistoryWindow::View);
  connect(delete_, &QPushButton::clicked, this, &HistoryWindow::Delete);
  // View and Delete are greyed while no message is chosen.
  connect(browse_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    view_->setEnabled(Chosen() >= 0);
    delete_->setEnabled(Chosen() >= 0);
  });
  // Closing rather than hiding, so WA_DeleteOnClose deletes the window.
  connect(close, &QPushButton::clicked, this, &QDialog::close);

  // Room for a text of some seventy characters beside the other columns.
  const QFontMetrics metrics = fontMetrics();
  // Seventy average letters for the text, both table frames and the scroll bar, plus the widths
  // FitColumns gave To, From, Date and Time; with 7-pixel letters the text alone asks 490 pixels.
  int wanted = 70 * metrics.averageCharWidth() + 2 * browse_->frameWidth() +
               browse_->verticalScrollBar()->sizeHint().width();
  for (int column = HistoryModel::kTo; column < HistoryModel::kText; ++column) {
    wanted += browse_->columnWidth(column);
  }
  const QMargins margins = layout->contentsMargins();
  // Never narrower than the layout's own hint, and 26 lines tall.
  resize(std::max(wanted + margins.left() + margins.right(), sizeHint().width()),
         26 * metrics.height());

  // On failure the table stays empty with View and Delete greyed, and ChooseView is not reached.
  if (const StoreError e = file_.Open(folder); !e.ok()) {
    ShowProblem(QStringLiteral("The Messages file could not be opened.\n") +
                QString::fromStdString(e.text));
    Choose(-1);
    return;
  }
  // Loads the first view and chooses its first row, if any.
  ChooseView(0);
  browse_->setFocus();
}

HistoryWindow::~HistoryWindow() {
  // The model reads through the list; it goes before the file closes.
  browse_->setModel(nullptr);
  file_.Close();
}

// Widths for what the columns usually hold; the user may drag them, and
// the text takes whatever is left.
void HistoryWindow::FitColumns() {
  QHeaderView* header = browse_->horizontalHeader();
  header->setSectionResizeMode(QHeaderView::Interactive);
  header->setStretchLastSection(true);
  // No column can be dragged narrower than two digits.
  header->setMinimumSectionSize(fontMetrics().horizontalAdvance(QStringLiteral("00")));
  const QFontMetrics metrics = browse_->fontMetrics();
  // Padding is the focus frame margin on each side and 12 pixels more.
  const int padding = 2 * browse_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 12;
  // A date with two-digit month and day, in the system's short format, gives the width of the
  // widest date.
  const QString widest_date = QLocale::system().toString(QDate(2028, 12, 28), QLocale::ShortFormat);
  const auto fit = [&](int column, int content) {
    // Each column gets the wider of its content plus padding and its title's own hint.
    header->resizeSection(column, std::max(content + padding, header->sectionSizeHint(column)));
  };
  fit(HistoryModel::kTo, 18 * metrics.averageCharWidth());
  fit(HistoryModel::kFrom, 18 * metrics.averageCharWidth());
  fit(HistoryModel::kDate, metrics.horizontalAdvance(widest_date));
  fit(HistoryModel::kTime, metrics.horizontalAdvance(QStringLiteral("00:00")));
}

bool HistoryWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == browse_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
        View();
        // Returning true consumes the key, so the table does not act on it as well.
        return true;
      case Qt::Key_Delete:
        Delete();
        return true;
      case Qt::Key_Insert:
        RefuseInsert();
        return true;
      default:
        break;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void HistoryWindow::ChooseView(int tab) {
  // Tab changes do nothing while the file failed to open.
  if (!file_.IsOpen()) return;
  if (const StoreError e = model_->ChooseView(static_cast<std::size_t>(tab)); !e.ok()) {
    ShowProblem(QStringLiteral("The messages could not be read.\n") +
                QString::fromStdString(e.text));
  }
  // Even after a failed read the table was reset, so the top is shown and row 0 chosen; Choose
  // clears the selection when there are no rows.
  browse_->scrollToTop();
  Choose(0);
}

void HistoryWindow::View() {
  // Chosen gives -1 with nothing chosen; the null check also covers a row whose message could not
  // be read.
  const MessageRecord* message = model_->Message(Chosen());
  if (message == nullptr) return;
  auto* details = new MessageDetailsWindow(*message, this);
  details->open();
}

void HistoryWindow::Delete() {
  const int row = Chosen();
  if (row < 0) return;
  const StoreError e = model_->Delete(row);
  // The signal goes only on success; NotFound tells the user the message had already gone, and
  // other errors show their own text.
  if (e.ok()) emit messageDeleted();
  if (e.code == StoreCode::NotFound) {
    ShowProblem(QStringLiteral("This message is no longer in the Messages file."));
  } else if (!e.ok()) {
    ShowProblem(QStringLiteral("The message could not be deleted.\n") +
                QString::fromStdString(e.text));
  }
  // Chooses the same row, which now holds the next message, or the new last row: with 5 rows,
  // deleting row 4 gives min(4, 3) = 3. With none left the row is -1 and Choose clears.
  Choose(std::min(row, model_->rowCount() - 1));
  browse_->setFocus();
}

// Messages come only from the network; none is made up here.
void HistoryWindow::RefuseInsert() {
  auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Invalid Request"),
                              QStringLiteral("This form cannot be used to insert a record"),
                              QMessageBox::Ok, this);
  box->setTextFormat(Qt::PlainText);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

void HistoryWindow::ShowProblem(const QString& text) {
  auto* box = new QMessageBox(QMessageBox::Warning, kCaption, text, QMessageBox::Ok, this);
  // Plain text, so an error's own text is never read as markup.
  box->setTextFormat(Qt::PlainText);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

int HistoryWindow::Chosen() const {
  const QModelIndex current = browse_->selectionModel()->currentIndex();
  // The current index can outlive a cleared selection, so it counts only while its row is also
  // selected.
  return current.isValid() && browse_->selectionModel()->isRowSelected(current.row())
             ? current.row()
             : -1;
}

void HistoryWindow::Choose(int row) {
  // Any row outside 0 to rowCount - 1, -1 included, means none.
  const bool known = row >= 0 && row < model_->rowCount();
  view_->setEnabled(known);
  delete_->setEnabled(known);
  QItemSelectionModel* selection = browse_->selectionModel();
  if (!known) {
    selection->clear();
    return;
  }
  const QModelIndex index = model_->index(row, HistoryModel::kTo);
  selection->setCurrentIndex(index,
                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  browse_->scrollTo(index);
}

}  // namespace messenger
