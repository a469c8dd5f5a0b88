#include "messenger/windows/popup_menu.h"

#include <QAction>
#include <QCursor>
#include <QMenu>

namespace messenger {

void FillMenu(QMenu& menu, const QString& text) {
  int number = 0;
  for (const QString& item : text.split(u'|')) {
    if (item == u"-") {
      menu.addSeparator();
      continue;
    }
    const bool greyed = item.startsWith(u'~');
    QAction* action = menu.addAction(greyed ? item.mid(1) : item);
    action->setEnabled(!greyed);
    action->setData(++number);
  }
}

int CursorPopupMenu::Choose(const QString& text) {
  QMenu menu;
  FillMenu(menu, text);
  const QAction* chosen = menu.exec(QCursor::pos());
  return chosen != nullptr ? chosen->data().toInt() : 0;
}

}  // namespace messenger
