/*
 * Reads a whole word file once, in the constructor, keeping the lines that pass the filter in file
 * order. A file that cannot be opened or is too large leaves the list empty. isUsable() and
 * problem() then report it.
 */
#include "WordList.h"

#include <QFile>
#include <QSet>
#include <QtMath>

namespace {
constexpr int kShortestWord = 3;
constexpr int kLongestWord = 8;
// A word list of a few megabytes at most: anything larger is not one.
constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;

// Compares single bytes, so capitals, apostrophes and accented UTF-8 letters fail: "it's" is
// dropped.
bool isPlainWord(const QByteArray &line)
{
    if (line.size() < kShortestWord || line.size() > kLongestWord)
        return false;
    for (const char c : line) {
        if (c < 'a' || c > 'z')
            return false;
    }
    return true;
}
} // namespace

const QString WordList::systemPath = QStringLiteral("/usr/share/dict/american-english");

WordList::WordList(const QString &path) : m_path(path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileSize)
        return;
    QSet<QByteArray> seen;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QByteArray word = line.trimmed();
        if (isPlainWord(word) && !seen.contains(word)) {
            seen.insert(word);
            m_words.append(QString::fromLatin1(word));
        }
    }
}

QString WordList::problem() const
{
    if (isUsable())
        return QString();
    return QStringLiteral("找不到可用的单词表 %1（至少需要 %2 个单词），"
                          "请安装 wamerican 软件包。")
        .arg(m_path)
        .arg(minSize);
}

double WordList::bitsPerWord() const
{
    // An empty list gives 0, as log2(0) would be minus infinity; 7776 words give about 12.9 bits
    // each.
    return m_words.isEmpty() ? 0 : std::log2(double(m_words.size()));
}
