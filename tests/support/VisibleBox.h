#ifndef VISIBLEBOX_H
#define VISIBLEBOX_H

class QMessageBox;

namespace VisibleBox {
// The message box shown on screen now, or null.
QMessageBox *messageBox();
} // namespace VisibleBox

#endif // VISIBLEBOX_H
