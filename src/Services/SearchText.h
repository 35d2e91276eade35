#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// The text rules shared by the "#" command search, its index, its query normalizer and the
// TF-IDF vectorizer.
//
// - Lower-casing is the full Unicode mapping (one character may become several).
// - Cleaning keeps every scalar of the Unicode letter, mark and number categories and turns
//   every other one into a space; the words are what lies between the spaces. Each word comes
//   out in canonical composition (NFC), so that two canonically equivalent words are equal as
//   QStrings and can be looked up in sets and dictionaries.
// - Counts are in user-perceived characters (see GraphemeString).
// - Order is code-point order of the canonical text.
namespace SearchText {

// The scalar at `index` of `text`, moving `index` past it; a lone surrogate reads as U+FFFD.
char32_t nextScalar(QStringView text, qsizetype& index);

// Full Unicode lower-casing.
QString lowercased(const QString& text);

// The canonical composition (NFC) of `text`.
QString canonical(const QString& text);

// Alphanumeric cleaning: the words of `text` (not lower-cased), canonical, empty ones dropped.
// "what's up?" gives what, s, up.
QStringList cleanedWords(const QString& text);

// True when the scalar is a letter, a mark or a number.
bool isLetterMarkOrNumber(char32_t scalar);

// True when the character (one grapheme) has a Unicode numeric type: the digits, but also
// fractions, circled numbers and numeric ideographs.
bool isNumber(QStringView character);

// True for a text of exactly one character that is not a number: such a text is never a
// search term (a lone letter), while a lone digit is.
bool isSingleNonNumber(const QString& text);

// Code-point order (UTF-16 order differs from it for characters beyond the BMP).
bool codePointLess(const QString& a, const QString& b);

// True when `text` contains `part` as whole words: " text " contains " part ".
bool containsWholeWords(const QString& text, const QString& part);

} // namespace SearchText
