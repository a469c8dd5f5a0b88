#include "messenger/windows/popup_menu.h"

#include <QAction>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>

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

int CursorPopupMenu::Choose(const QString& text, const QRect& beside) {
  QMenu menu;
  FillMenu(menu, text);
  // Opened at the mouse the menu would cover the panel the icon sits in:
  // it goes above an icon in the lower half of the screen, below one in the
  // upper half.
  QPoint at = QCursor::pos();
  if (beside.isValid()) {
    const QScreen* screen = QGuiApplication::screenAt(beside.center());
    const bool low = screen != nullptr && beside.center().y() > screen->geometry().center().y();
    at.setY(low ? beside.top() - menu.sizeHint().height() : beside.bottom() + 1);
  }
  const QAction* chosen = menu.exec(at);
  return chosen != nullptr ? chosen->data().toInt() : 0;
}

}  // namespace messenger
