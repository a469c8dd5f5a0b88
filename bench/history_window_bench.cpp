// Times the message history window over a large Messages file, as a user
// waits for it: opened with its first rows painted, each tab chosen, and a
// jump to the middle and to the last row, and its deletion. Prints the
// median of RUNS windows, in ms.
//   messages_fill DIR 1000000 && QT_QPA_PLATFORM=offscreen history_window_times DIR [RUNS]
#include <QApplication>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "messenger/messages_file.h"
#include "messenger/windows/history_window.h"

namespace {

// Paints the list's visible rows now, as the screen would.
void Paint(QTableView& browse) {
  QCoreApplication::processEvents();
  static_cast<void>(browse.viewport()->grab());
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "Usage: history_window_times DIR [RUNS]\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  const int runs = argc == 3 ? std::max(1, std::atoi(argv[2])) : 5;
  std::int64_t count = 0;
  {
    messenger::MessagesFile messages;
    if (const auto e = messages.Open(folder);
        !e.ok() || !messages.Count(messenger::MessagesKey::DateKey, count).ok()) {
      std::fprintf(stderr, "history_window_times: %s: %s\n", argv[1], e.text.c_str());
      return 1;
    }
  }

  std::map<std::string, std::vector<double>> times;
  std::vector<std::string> order;
  std::map<std::string, int> rows;
  const auto note = [&](const std::string& what, const QElapsedTimer& timer) {
    if (times.find(what) == times.end()) order.push_back(what);
    times[what].push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
  };
  for (int run = 0; run < runs; ++run) {
    QElapsedTimer timer;
    timer.start();
    auto* window = new messenger::HistoryWindow(folder);
    window->show();
    auto& browse = *window->findChild<QTableView*>("BROWSE");
    auto& tabs = *window->findChild<QTabBar*>("CURRENTTAB");
    Paint(browse);
    note("open, first rows painted", timer);

    for (int tab = 1; tab <= tabs.count(); ++tab) {
      const int shown = tab % tabs.count();  // the last goes back to the first
      timer.restart();
      tabs.setCurrentIndex(shown);
      Paint(browse);
      const std::string what = "tab " + tabs.tabText(shown).remove('&').toStdString();
      note(what, timer);
      rows.emplace(what, browse.model()->rowCount());  // as the first run found them
    }

    // The middle is the farthest any page lies from both ends.
    timer.restart();
    const int middle = browse.model()->rowCount() / 2;
    browse.scrollTo(browse.model()->index(middle, 0), QAbstractItemView::PositionAtTop);
    Paint(browse);
    note("jump to the middle row", timer);

    timer.restart();
    browse.scrollToBottom();
    const int last = browse.model()->rowCount() - 1;
    browse.selectionModel()->setCurrentIndex(
        browse.model()->index(last, 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    Paint(browse);
    note("jump to the last row", timer);

    // The list is read again after a deletion, as far as the chosen row.
    timer.restart();
    window->findChild<QPushButton*>("DELETE")->click();
    Paint(browse);
    note("delete the last row", timer);

    timer.restart();
    delete window;
    note("close", timer);
  }

  std::printf("history window over %lld messages, median of %d runs (ms)\n",
              static_cast<long long>(count), runs);
  for (const std::string& what : order) {
    const auto counted = rows.find(what);
    std::printf(
        "  %-36s %8.1f%s\n", what.c_str(), Median(times[what]),
        counted != rows.end() ? ("  (" + std::to_string(counted->second) + " rows)").c_str() : "");
  }
  return 0;
}
