/*
 * Builds the Remote Shutdown dialog and drives a close-down sender through it. The constructor
 * lays out the list, warning and shutdown groups. It then creates the window's own queue,
 * dispatcher and sender in that order, loads the saved warning and asks for the servers. Button
 * slots call the sender and then ShowServers, which copies the sender's list into the model and
 * keeps the marked NetNames marked. Shutdowns go through Ask, a question that does not block.
 * Finish, reached once from done or the destructor, writes the warning back and kills the sender;
 * after it, queued events and answers are ignored.
 */
#include "messenger/windows/remote_shutdown_window.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <set>
#include <utility>

#include "messenger/program_constants.h"
#include "messenger/windows/servers_model.h"
#include "messenger/windows/text_limit.h"
#include "platform/qt_event_queue.h"
#include "service_objects/event_dispatcher.h"
#include "service_objects/net_close_apps.h"
#include "transport/service_record.h"

namespace messenger {
namespace {

constexpr const char* kQuestionCaption = "Close Down Aplications";
// Ask turns each '|' into a line break, so each question shows on two lines.
constexpr const char* kShutDownSelectedQuestion =
    " Are you sure you want to close down| these selected applications?";
constexpr const char* kShutDownAllQuestion =
    " Are you sure you want to close down| these applications on ALL the machines?";

QPushButton* Button(QWidget* parent, const char* name, const char* text, const char* tip) {
  auto* button = new QPushButton(QString::fromLatin1(text), parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setToolTip(QString::fromLatin1(tip));
  // Without auto-default, a button with focus does not become the dialog's default, so Enter does
  // not press it.
  button->setAutoDefault(false);
  return button;
}

QGroupBox* Group(QWidget* parent, const char* name, const char* title) {
  auto* group = new QGroupBox(QString::fromLatin1(title), parent);
  group->setObjectName(QString::fromLatin1(name));
  return group;
}

// A width given in dialog units: a quarter of the font's average character.
int DialogUnits(const QWidget& widget, int units) {
  // Multiplied before dividing so the fraction is not lost early: 10 units at an average width of
  // 7 give 70 / 4 = 17 pixels.
  return units * widget.fontMetrics().averageCharWidth() / 4;
}

}  // namespace

RemoteShutdownWindow::RemoteShutdownWindow(service_objects::EventDispatcher& main,
                                           const std::filesystem::path& folder, QWidget* parent)
    : QDialog(parent), saved_text_(folder) {
  setObjectName(QStringLiteral("REMOTESHUTDOWN"));
  setWindowTitle(QStringLiteral("Remotely ShutDown Tarnwick Bureau Telegraph"));
  // Closing deletes the window; done has already run Finish by then, so the destructor skips it.
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);

  auto* machines = Group(this, "MACHINEGROUP", " &Application list ");
  model_ = new ServersModel(this);
  list_ = new QTreeView(machines);
  list_->setObjectName(QStringLiteral("SERVERSLIST"));
  list_->setModel(model_);
  list_->setRootIsDecorated(false);
  list_->setUniformRowHeights(true);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Speed stays in the model but is not shown here.
  list_->setColumnHidden(ServersModel::kSpeed, true);
  // Who and where whole; the service name, the same on every row, gets
  // what is left.
  QHeaderView* header = list_->header();
  for (const int column :
       {ServersModel::kDescription, ServersModel::kNetName, ServersModel::kIpAddress}) {
    header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
  }
  header->setStretchLastSection(true);
  // 267 dialog units; with an 8-pixel average character that is 267 * 8 / 4 = 534 pixels.
  list_->setMinimumWidth(DialogUnits(*list_, 131 + 43 + 53 + 40));
  // The group title's &A key moves focus to the list inside it.
  machines->setFocusProxy(list_);
  (new QVBoxLayout(machines))->addWidget(list_);

  auto* warning = Group(this, "WARNINGGROUP", "Warning message");
  text_ = new QPlainTextEdit(warning);
  text_->setObjectName(QStringLiteral("DISPLAYTEXT"));
  text_->setTabChangesFocus(true);
  text_->setMinimumWidth(DialogUnits(*text_, 150));
  // Fixed at six lines of text, whatever the dialog's height.
  text_->setFixedHeight(6 * text_->fontMetrics().lineSpacing());
  // Typed or pasted text beyond the warning text's own limit is cut.
  LimitCharacters(*text_, static_cast<int>(RemoteWarningText::kLimit));
  auto* warn_selection = Button(warning, "WARNINGSELECTION", "&Selection",
                                "Send a warning to the people you have selected");
  auto* warn_all =
      Button(warning, "SENDWARNING", "&Warn All", "Sends this warning message to ALL the machines");
  auto* warning_buttons = new QHBoxLayout;
  warning_buttons->addWidget(warn_selection);
  warning_buttons->addWidget(warn_all);
  auto* warning_layout = new QVBoxLayout(warning);
  warning_layout->addWidget(text_);
  warning_layout->addLayout(warning_buttons);

  auto* shutdown = Group(this, "GROUP3", " Shutdown ");
  auto* prompt =
      new QLabel(QStringLiteral("Important! This will close down these applications !!"), shutdown);
  prompt->setObjectName(QStringLiteral("PROMPT1"));
  prompt->setWordWrap(true);
  auto* shut_selection =
      Button(shutdown, "SHUTDOWNSELECTION", "Selec&tion",
             "Send the SHUTDOWN command to the applications you have selected on the left");
  auto* shut_all = Button(shutdown, "FORCECLOSE", "&All",
                          "SHUTDOWN ALL these application on everyone\n's machine.");
  auto* shutdown_buttons = new QHBoxLayout;
  shutdown_buttons->addWidget(shut_selection);
  shutdown_buttons->addWidget(shut_all);
  auto* shutdown_layout = new QVBoxLayout(shutdown);
  shutdown_layout->addWidget(prompt);
  shutdown_layout->addLayout(shutdown_buttons);

  auto* refresh = Button(this, "REFRESH", "Refresh", "Refresh the list of applications");
  auto* close = Button(this, "CLOSEBUTTON", "Close", "Close this window only");
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bottom->addWidget(refresh);
  bottom->addWidget(close);

  auto* right = new QVBoxLayout;
  right->addWidget(warning);
  right->addWidget(shutdown);
  right->addStretch(1);
  right->addLayout(bottom);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(machines, 1);
  layout->addLayout(right);

  connect(warn_selection, &QPushButton::clicked, this, &RemoteShutdownWindow::WarnSelection);
  connect(warn_all, &QPushButton::clicked, this, &RemoteShutdownWindow::WarnAll);
  connect(shut_selection, &QPushButton::clicked, this, &RemoteShutdownWindow::ShutDownSelection);
  connect(shut_all, &QPushButton::clicked, this, &RemoteShutdownWindow::ShutDownAll);
  connect(refresh, &QPushButton::clicked, this, &RemoteShutdownWindow::Refresh);
  connect(close, &QPushButton::clicked, this, &QWidget::close);

  // The window's own queue: every event goes to its sender, whose list may
  // have changed with it.
  queue_ = std::make_unique<platform::QtEventQueue>([this](std::int32_t event) {
    // Events that arrive after Finish are dropped, because the sender has been killed.
    if (finished_) return;
    dispatcher_->Dispatch(event);
    ShowServers();
  });
  // The queue's lambda reads dispatcher_ only when an event runs, so the dispatcher can be made
  // after the queue it is built on; the sender is then built on the dispatcher.
  dispatcher_ = std::make_unique<service_objects::EventDispatcher>(*queue_, main.port(), main.log(),
                                                                   main.message_box());
  sender_ = std::make_unique<service_objects::NetCloseApps>(*dispatcher_);

  QString text = QString::fromStdString(saved_text_.Read());
  // WarningText saves lines ending in CR LF; the editor is given plain newlines.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text_->setPlainText(text);
  // The sender is started on the close-down service before its list is asked for and before the
  // copies are asked to announce.
  sender_->Init(std::string(kCloseDownService), wirelay::kServiceStart);
  sender_->GetServers();
  Refresh();
  list_->setFocus();
}

RemoteShutdownWindow::~RemoteShutdownWindow() {
  // Closed with its parent: the window that would show a report is going.
  if (!finished_) {
    // Set before Finish, so it holds while the sender is killed.
    sender_->SUPPRESSERRORMSG = true;
    Finish();
  }
}

void RemoteShutdownWindow::done(int result) {
  // Runs before QDialog::done, so the text is written and the sender stopped while the window
  // still exists.
  Finish();
  QDialog::done(result);
}

void RemoteShutdownWindow::Finish() {
  // exchange sets finished_ and returns its old value, so a second call returns here.
  if (std::exchange(finished_, true)) return;
  // The text is kept before the sender is killed.
  saved_text_.Write(WarningText());
  sender_->Kill();
}

void RemoteShutdownWindow::Refresh() {
  // Every node marks its peers' services inactive and is asked to announce
  // itself again: the copies that answer come back into the list. Twice, as
  // one announcement may be lost.
  sender_->Announce(1, 2);
  sender_->Announce(1, 2);
  // The list is redrawn at once from what the sender already has; answers arrive later as queue
  // events.
  ShowServers();
}

void RemoteShutdownWindow::WarnSelection() {
  // Names go in list order; an empty selection gives an empty vector.
  sender_->WarnSelected(MarkedNetNames(), WarningText());
  ShowServers();
}

void RemoteShutdownWindow::WarnAll() {
  sender_->WarnAll(WarningText());
  ShowServers();
}

void RemoteShutdownWindow::ShutDownSelection() {
  // The names are copied into the lambda now, so marks changed while the question is open do not
  // change the targets.
  Ask(kShutDownSelectedQuestion, [this, names = MarkedNetNames()] {
    sender_->ShutDownSelected(names);
    ShowServers();
  });
}

void RemoteShutdownWindow::ShutDownAll() {
  Ask(kShutDownAllQuestion, [this] {
    sender_->ShutDownAll();
    ShowServers();
  });
}

// The question does not wait: the window's events, and the main window's,
// go on while it is open.
void RemoteShutdownWindow::Ask(const char* question, std::function<void()> on_yes) {
  auto* box = new QMessageBox(QMessageBox::Question, QString::fromLatin1(kQuestionCaption),
                              QString::fromLatin1(question).replace(u'|', u'\n'),
                              QMessageBox::Yes | QMessageBox::No, this);
  box->setObjectName(QStringLiteral("CONFIRMSHUTDOWN"));
  // No is the default, so Enter alone shuts nothing down.
  box->setDefaultButton(QMessageBox::No);
  box->setAttribute(Qt::WA_DeleteOnClose);
  connect(box, &QMessageBox::finished, this, [this, on_yes = std::move(on_yes)](int answer) {
    // Checked when the answer comes, because the window may have been finished while the box was
    // open.
    if (answer == QMessageBox::Yes && !finished_) on_yes();
  });
  // Unlike exec, open returns at once; the answer arrives through finished.
  box->open();
}

void RemoteShutdownWindow::ShowServers() {
  if (finished_) return;
  // Read before Reset, because resetting the model clears the view's selection.
  const std::vector<std::string> marked = MarkedNetNames();
  // When the rows are unchanged, nothing is reset and the selection is left as it was.
  if (!model_->Reset(*sender_->SERVERS)) return;
  // Matched by NetName, so a copy keeps its mark after it moves to another row; every row that
  // shares a marked NetName is marked.
  const std::set<std::string> keep(marked.begin(), marked.end());
  QItemSelection selection;
  for (int row = 0; row < model_->rowCount(); ++row) {
    if (keep.contains(model_->servers()[static_cast<std::size_t>(row)].NETNAME)) {
      // Covers the whole row, columns 0 to 4, including the hidden Speed column.
      selection.select(model_->index(row, 0), model_->index(row, ServersModel::kColumnCount - 1));
    }
  }
  // ClearAndSelect replaces any selection with exactly the matched rows.
  list_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

std::vector<std::string> RemoteShutdownWindow::MarkedNetNames() const {
  QModelIndexList rows = list_->selectionModel()->selectedRows();
  // selectedRows comes in the order the rows were marked; after sorting, names go out from top to
  // bottom.
  std::sort(rows.begin(), rows.end(),
            [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  std::vector<std::string> names;
  for (const QModelIndex& row : rows) {
    names.push_back(model_->servers()[static_cast<std::size_t>(row.row())].NETNAME);
  }
  return names;
}

std::string RemoteShutdownWindow::WarningText() const {
  QString text = text_->toPlainText();
  // Lines end with CR LF in what is sent and saved; the constructor undoes this when it loads the
  // text.
  text.replace(u'\n', QStringLiteral("\r\n"));
  return text.toStdString();
}

}  // namespace messenger
