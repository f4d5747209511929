#include "PassphraseCheck.h"

#include "ArchiveFormat.h"
#include "DurableFile.h"
#include "SqliteDatabase.h"
#include "SqliteWrapper.h"

#include <QFile>
#include <QFileInfo>

namespace {
const QString kWord = QStringLiteral("Brisallo");
} // namespace

PassphraseCheck::PassphraseCheck(const QString &path) : m_path(path) {}

bool PassphraseCheck::exists() const
{
    return QFileInfo(m_path).isFile();
}

bool PassphraseCheck::write(const QString &passphrase) const
{
    if (passphrase.isEmpty())
        return false;
    const QString temporary = DurableFile::hiddenSibling(m_path, QStringLiteral(".tmp"));
    QFile::remove(temporary);
    if (DurableFile::createPrivate(temporary) && writeContent(temporary, passphrase) &&
        DurableFile::sync(temporary) && DurableFile::replace(temporary, m_path))
        return true;
    ArchiveFormat::removeWithJournal(temporary);
    return false;
}

bool PassphraseCheck::verify(const QString &passphrase) const
{
    SqliteDatabase database;
    if (passphrase.isEmpty() || !exists() ||
        !database.open(m_path, passphrase, QString(), false,
                       QStringLiteral("QSQLITE_OPEN_READONLY")))
        return false;
    SqliteWrapper wrapper(&database); // gone before the database closes
    return wrapper.execute(QStringLiteral("select word from passphraseCheck")) && wrapper.next() &&
           wrapper.value(0).toString() == kWord;
}

bool PassphraseCheck::moveTo(const PassphraseCheck &other) const
{
    return DurableFile::replace(m_path, other.m_path);
}

bool PassphraseCheck::remove() const
{
    return DurableFile::remove(m_path);
}

bool PassphraseCheck::writeContent(const QString &path, const QString &passphrase)
{
    SqliteDatabase database;
    if (!database.open(path, passphrase))
        return false;
    SqliteWrapper wrapper(&database);
    if (!wrapper.execute(QStringLiteral("create table passphraseCheck (word TEXT NOT NULL)")) ||
        wrapper.stepFailed() ||
        !wrapper.prepare(QStringLiteral("insert into passphraseCheck "
                                        "values (:word)")))
        return false;
    wrapper.bindValue(QStringLiteral(":word"), kWord);
    return wrapper.exec() && !wrapper.stepFailed() && wrapper.changes() == 1;
}
