#ifndef WORDLIST_H
#define WORDLIST_H

#include <QString>
#include <QStringList>

// The words a passphrase is drawn from: a system word list (by default the one of the Debian
// package wamerican), kept to plain lower-case words of 3 to 8 letters, each once, so that
// every word is easy to type and counts fully towards the strength.
class WordList
{
public:
    static const QString systemPath;
    // Fewer words than a diceware list would make a passphrase of a few words too weak.
    static constexpr int minSize = 7776;

    explicit WordList(const QString &path = systemPath);

    bool isUsable() const { return m_words.size() >= minSize; }
    // What the user is told when the list cannot be used; empty when it can.
    QString problem() const;
    const QStringList &words() const { return m_words; }
    // The bits one word drawn at random adds: log2 of the list's size.
    double bitsPerWord() const;

private:
    QString m_path;
    QStringList m_words;
};

#endif // WORDLIST_H
