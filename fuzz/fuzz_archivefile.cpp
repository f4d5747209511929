// Any bytes as an archive file in the vault, read the ways the program reads archives: the
// vault scan, the archive summary, an item's record, text and content, and a walk over every
// table with the connection classes.
//
// The first byte picks how the rest is opened. Even: without a key, so the bytes are the
// database itself; the shipped default key is known to anyone, so a crafted archive can hold
// any database and this is what the program sees once it has decrypted one. Odd: under a raw
// key, so the bytes go through the cipher's page checks without the slow key derivation.
#include "FuzzSupport.h"
#include "ItemStore.h"
#include "SqliteDatabase.h"
#include "SqliteWrapper.h"
#include "StorageFolders.h"
#include "VaultCatalogue.h"

#include <QCoreApplication>
#include <QFile>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {
const QString rawKey =
    QStringLiteral("x'2DD29CA851E7B56E4697B0E1F08507293D761A05CE4D1B628663F411A8086D99'");

QString archivePath()
{
    return StorageFolders::vaultFolder() + QStringLiteral("/0123456789abcdef0123456789abcdef.dat");
}

void writeArchive(const char *data, size_t size)
{
    QFile file(archivePath());
    FuzzSupport::require(file.open(QIODevice::WriteOnly) &&
                             file.write(data, qint64(size)) == qint64(size),
                         "the archive file can be written");
}

// Every value of every table through the wrapper; returns the first item id listed, or 1.
int walkTables(const QString &key)
{
    SqliteDatabase database;
    if (!database.open(archivePath(), key))
        return 1;
    auto wrapper = std::make_unique<SqliteWrapper>(&database);
    int firstItem = 1;
    for (const QString &table : wrapper->tables(true, true, true)) {
        QString identifier = table;
        identifier.replace(QLatin1Char('"'), QLatin1String("\"\""));
        if (!wrapper->execute(QStringLiteral("select * from \"%1\"").arg(identifier)))
            continue;
        while (wrapper->next()) {
            for (int i = 0; i < wrapper->columnNames().size(); ++i)
                wrapper->value(i);
            if (table == QLatin1String("ItemLists") && firstItem == 1)
                firstItem = wrapper->value(QStringLiteral("ItemID")).toInt();
        }
    }
    return firstItem;
}

void readArchive(const QString &key)
{
    ArchiveRecord record;
    VaultCatalogue(StorageFolders::vaultFolder(), key).loadArchive(archivePath(), record);

    ItemStore(archivePath(), key).summary();

    const int itemId = walkTables(key);
    ItemStore(archivePath(), key).record(itemId);
    ItemStore(archivePath(), key).text(itemId);
    ItemStore(archivePath(), key)
        .exportContent(itemId, StorageFolders::exportRoot() + QStringLiteral("/item"));
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::startApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    FuzzSupport::resetFolder(StorageFolders::vaultFolder());
    FuzzSupport::resetFolder(StorageFolders::exportRoot());
    writeArchive(reinterpret_cast<const char *>(data) + 1, size - 1);
    readArchive((data[0] & 1) ? rawKey : QString());
    return 0;
}
