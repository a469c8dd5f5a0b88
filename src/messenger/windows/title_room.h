#pragma once

#include <QBoxLayout>
#include <QFont>
#include <QFontMetrics>
#include <QWidget>
#include <algorithm>

namespace messenger {

// A window manager cuts a title wider than its window; most draw it bold,
// beside an icon and up to three buttons. Call once the title and the
// layout are set: a layout of fixed size takes the width as a strut.
inline void MakeRoomForTitle(QWidget& window) {
  QFont bold = window.font();
  bold.setBold(true);
  const QFontMetrics metrics(bold);
  const int wanted = metrics.horizontalAdvance(window.windowTitle()) + 8 * metrics.height();
  if (auto* box = qobject_cast<QBoxLayout*>(window.layout())) {
    box->addStrut(wanted);
  } else {
    window.setMinimumWidth(std::max(window.minimumWidth(), wanted));
  }
}

}  // namespace messenger
