/*
 * Supplies names that do harm if a label renders them as rich text, and checks how a widget shows
 * them. The rows feed a data-driven test, which passes each name to the check after putting it in
 * its widget. The pipe behind one of the names is made once and shared by later calls.
 */
#include "HostileText.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {
// A named pipe nobody writes to, for as long as the test runs.
QString fifoPath()
{
    // Static, so the folder and its pipe stay until the program exits; removing them earlier would
    // leave a picture path that no longer blocks.
    static QTemporaryDir folder;
    static const QString path = [] {
        const QString fifo = folder.filePath(QStringLiteral("pipe"));
        return mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0 ? fifo : QString();
    }();
    return path;
}
} // namespace

void HostileText::addNameRows()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("endless device") << QStringLiteral("<img src=\"/dev/zero\">x");
    // On failure this returns from here, leaving only the row above.
    QVERIFY(!fifoPath().isEmpty());
    QTest::newRow("named pipe") << QStringLiteral("<img src=\"%1\">").arg(fifoPath());
    QTest::newRow("markup") << QStringLiteral("<b>x</b>");
}

QString HostileText::plainTextProblem(QWidget *root, const QString &name)
{
    root->show();
    QCoreApplication::processEvents();
    root->grab();
    // findChildren() leaves out root itself, which may be the label under test.
    QList<QLabel *> labels = root->findChildren<QLabel *>();
    if (auto *label = qobject_cast<QLabel *>(root))
        labels.append(label);
    int showing = 0;
    for (const QLabel *label : labels) {
        if (!label->text().contains(name))
            continue;
        ++showing;
        // Automatic format is refused too, since Qt then guesses from the text whether it is rich.
        if (label->textFormat() != Qt::PlainText)
            return QStringLiteral("label %1 may render rich text").arg(label->objectName());
    }
    // A name that no label shows counts as a problem, so the check cannot pass for want of labels.
    return showing > 0 ? QString() : QStringLiteral("no label shows ") + name;
}
