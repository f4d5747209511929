#ifndef HOSTILETEXT_H
#define HOSTILETEXT_H

#include <QString>

class QWidget;

// Names as a phone or a synced archive may send them to make a label render them as rich
// text: a picture read from an endless device (the program dies of its memory), one read from
// a named pipe without a writer (the program hangs), and plain markup. Shown as plain text
// they are harmless characters.
namespace HostileText {
// A QString column "name" with one row per hostile name.
void addNameRows();
// Shows and paints root (a label that renders name as rich text hangs or aborts there), then
// checks that some label under it shows name and that every such label shows it as plain
// text. What is wrong, or an empty text.
QString plainTextProblem(QWidget *root, const QString &name);
} // namespace HostileText

#endif // HOSTILETEXT_H
