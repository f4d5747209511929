#ifndef PASSWORDGENERATOR_H
#define PASSWORDGENERATOR_H

#include <QFlags>
#include <QString>

class WordList;

// Random passwords from the system's cryptographic source: a length and the character
// classes to draw from, every chosen class present at least once; or passphrases of words
// drawn from a word list, joined by "-".
class PasswordGenerator
{
public:
    enum CharacterClass
    {
        Upper = 0x1,
        Lower = 0x2,
        Digits = 0x4,
        Symbols = 0x8
    };
    Q_DECLARE_FLAGS(CharacterClasses, CharacterClass)

    static constexpr int minLength = 8;
    static constexpr int maxLength = 64;
    static constexpr int defaultLength = 20;
    static constexpr int minWords = 5;
    static constexpr int maxWords = 12;
    static constexpr int defaultWords = 6;

    struct Options
    {
        int length = defaultLength; // clamped to minLength..maxLength
        CharacterClasses classes = {Upper, Lower, Digits, Symbols};
        bool avoidLookAlikes = false; // leaves out characters easily read as one another
    };

    // Every character a password may hold under the options.
    static QString alphabet(const Options &options);
    // Empty when no class is chosen.
    static QString generate(const Options &options);
    // zxcvbn's estimate of the bits an attacker must guess; 0 for an empty text.
    static double strengthBitsOf(const QString &text);
    static int clampedLength(int length);

    // count words (clamped to minWords..maxWords), each drawn uniformly from the list; empty
    // when the list is not usable.
    static QString generateWords(const WordList &list, int count);
    // What a passphrase of count words of the list is worth, known from how it was drawn:
    // count × log2(list size).
    static double wordStrengthBits(const WordList &list, int count);
    static int clampedWordCount(int count);
};

Q_DECLARE_OPERATORS_FOR_FLAGS(PasswordGenerator::CharacterClasses)

#endif // PASSWORDGENERATOR_H
