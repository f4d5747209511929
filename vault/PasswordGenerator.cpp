#include "PasswordGenerator.h"

#include "MemoryWipe.h"
#include "WordList.h"

#include <QRandomGenerator>
#include <QStringList>
#include <QVector>
#include <QtMath>

#include <sodium.h>
#include <zxcvbn.h>

namespace {
const PasswordGenerator::CharacterClass allClasses[] = {
    PasswordGenerator::Upper, PasswordGenerator::Lower, PasswordGenerator::Digits,
    PasswordGenerator::Symbols};

const char *classCharacters(PasswordGenerator::CharacterClass characterClass)
{
    switch (characterClass) {
    case PasswordGenerator::Upper:
        return "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    case PasswordGenerator::Lower:
        return "abcdefghijklmnopqrstuvwxyz";
    case PasswordGenerator::Digits:
        return "0123456789";
    case PasswordGenerator::Symbols:
        return "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";
    }
    return "";
}

const QString lookAlikes = QStringLiteral("0Oo1lI|");

QString classAlphabet(PasswordGenerator::CharacterClass characterClass, bool avoidLookAlikes)
{
    QString characters = QString::fromLatin1(classCharacters(characterClass));
    if (avoidLookAlikes) {
        for (const QChar lookAlike : lookAlikes)
            characters.remove(lookAlike);
    }
    return characters;
}

QVector<QString> chosenAlphabets(const PasswordGenerator::Options &options)
{
    QVector<QString> alphabets;
    for (const auto characterClass : allClasses) {
        if (options.classes.testFlag(characterClass))
            alphabets.append(classAlphabet(characterClass, options.avoidLookAlikes));
    }
    return alphabets;
}

// bounded() draws without the bias that a modulo of a raw random number would bring.
QChar drawFrom(const QString &characters)
{
    return characters.at(int(QRandomGenerator::system()->bounded(quint32(characters.size()))));
}

void shuffle(QString &text)
{
    for (int i = text.size() - 1; i > 0; --i) {
        const int j = int(QRandomGenerator::system()->bounded(quint32(i + 1)));
        const QChar kept = text.at(i);
        text[i] = text.at(j);
        text[j] = kept;
    }
}
} // namespace

int PasswordGenerator::clampedLength(int length)
{
    return qBound(minLength, length, maxLength);
}

QString PasswordGenerator::alphabet(const Options &options)
{
    QString characters;
    for (const QString &classCharacters : chosenAlphabets(options))
        characters += classCharacters;
    return characters;
}

// One character of every chosen class first, the rest from all of them, then the order is
// drawn at random so that the guaranteed characters sit nowhere in particular.
QString PasswordGenerator::generate(const Options &options)
{
    const QVector<QString> alphabets = chosenAlphabets(options);
    if (alphabets.isEmpty())
        return QString();
    const QString characters = alphabet(options);
    const int length = clampedLength(options.length);
    QString password;
    password.reserve(length);
    for (const QString &classCharacters : alphabets)
        password += drawFrom(classCharacters);
    while (password.size() < length)
        password += drawFrom(characters);
    shuffle(password);
    return password;
}

// zxcvbn knows dictionary words, names, dates, keyboard runs and repeats, which counting
// character classes rates as strong as random text.
double PasswordGenerator::strengthBitsOf(const QString &text)
{
    if (text.isEmpty())
        return 0;
    // The text is a password: its UTF-8 copy is zeroed too.
    QByteArray utf8 = text.toUtf8();
    const double bits = ZxcvbnMatch(utf8.constData(), nullptr, nullptr);
    MemoryWipe::wipe(utf8);
    return bits;
}

int PasswordGenerator::clampedWordCount(int count)
{
    return qBound(minWords, count, maxWords);
}

// randombytes_uniform draws below the bound without the bias of a modulo.
QString PasswordGenerator::generateWords(const WordList &list, int count)
{
    if (!list.isUsable() || sodium_init() < 0)
        return QString();
    const QStringList &words = list.words();
    QStringList drawn;
    for (int i = 0; i < clampedWordCount(count); ++i)
        drawn << words.at(int(randombytes_uniform(quint32(words.size()))));
    return drawn.join(QLatin1Char('-'));
}

double PasswordGenerator::wordStrengthBits(const WordList &list, int count)
{
    return clampedWordCount(count) * list.bitsPerWord();
}
