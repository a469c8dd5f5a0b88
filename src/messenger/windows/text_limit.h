#pragma once

#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

namespace messenger {

// Keeps a multi-line field within `limit` characters, however the text came
// in: typed, pasted or dropped.
inline void LimitCharacters(QPlainTextEdit& field, int limit) {
  QObject::connect(field.document(), &QTextDocument::contentsChange, &field,
                   [&field, limit](int position, int /*removed*/, int added) {
                     QTextDocument* document = field.document();
                     // Without the closing separator.
                     const int length = document->characterCount() - 1;
                     const int excess = length - limit;
                     if (excess <= 0) return;
                     // Cut the end of what was just put in, so what was there
                     // stays whole.
                     const int end = std::min(position + added, length);
                     QTextCursor cut(document);
                     cut.setPosition(std::max(position, end - excess));
                     cut.setPosition(end, QTextCursor::KeepAnchor);
                     cut.removeSelectedText();
                   });
}

}  // namespace messenger
