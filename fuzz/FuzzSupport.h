#ifndef FUZZSUPPORT_H
#define FUZZSUPPORT_H

#include <QString>

// Shared by the fuzz targets.
namespace FuzzSupport {
// Reports a broken promise of the code under test and aborts, so that libFuzzer keeps the
// input that broke it.
void require(bool condition, const char *promise);
// The Qt application object: the targets need the program's folder and Qt's event machinery.
void startApplication(int *argc, char ***argv);
// Leaves folder empty, creating it when missing.
void resetFolder(const QString &folder);
} // namespace FuzzSupport

#endif // FUZZSUPPORT_H
