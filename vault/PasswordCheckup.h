#ifndef PASSWORDCHECKUP_H
#define PASSWORDCHECKUP_H

#include <QDateTime>
#include <QFlags>
#include <QList>
#include <QString>

#include <functional>

class VaultCatalogue;

// Looks over the password entries of every archive of the vault for weak, reused, old and
// empty passwords. It keeps no password: it reads each entry's password alone, zeroes it once
// rated, and tells reuse by a hash under a random key of the run's own, zeroed when the run
// ends. What it finds names the entry and the reasons only. Nothing is written.
class PasswordCheckup
{
public:
    enum Reason
    {
        Weak = 0x1,
        Reused = 0x2,
        Old = 0x4,
        Empty = 0x8
    };
    Q_DECLARE_FLAGS(Reasons, Reason)

    struct Finding
    {
        QString archiveFile;
        QString archiveName;
        int itemId = 0;
        QString title;
        Reasons reasons;
    };

    // Called after each archive with the archives done and their number; false stops the run.
    using Progress = std::function<bool(int done, int total)>;

    // False when the progress stopped it; the findings are then left empty.
    bool run(VaultCatalogue &catalogue, const QDateTime &now, const Progress &progress = {});
    void clear();

    // "弱密码", "重复使用", "超过一年未修改", "空密码", joined with "、".
    static QString reasonText(Reasons reasons);
    // "共检查 N 条密码：空 e 条，弱 a 条，重复 b 条，超过一年未修改 c 条"
    QString summary() const;

    QList<Finding> findings;
    int checked = 0;

private:
    int countOf(Reason reason) const;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(PasswordCheckup::Reasons)

#endif // PASSWORDCHECKUP_H
