#pragma once

#include <QRect>
#include <QString>

class QMenu;

namespace messenger {

// A pop-up menu described by a text: '|' separates the items, an item "-"
// is a separator, a leading '~' greys an item out and '&' marks its key.
class PopupMenu {
 public:
  virtual ~PopupMenu() = default;
  // Shows the menu at the mouse and waits for the user: the number of the
  // chosen item, counting from 1 without the separators, or 0 when none was
  // chosen. The menu stays clear of `beside`, the icon it belongs to, where
  // its place is known.
  virtual int Choose(const QString& text, const QRect& beside) = 0;
};

// Puts the items of such a text into `menu`; each carries its number as data.
void FillMenu(QMenu& menu, const QString& text);

class CursorPopupMenu final : public PopupMenu {
 public:
  int Choose(const QString& text, const QRect& beside) override;
};

}  // namespace messenger
