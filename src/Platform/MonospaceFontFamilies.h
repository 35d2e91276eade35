#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The monospaced font families installed on the system, as fontconfig knows them: fonts whose
// spacing is "mono" and that are not colour fonts (a colour emoji font declares itself
// monospaced too, but no text is set in it).
namespace MonospaceFontFamilies {

// Every such family, each once, sorted by name (case-insensitively).
QStringList installed();

// The installed monospaced family fontconfig gives for `requested` (its aliases and
// substitutions: "Courier" may give "Liberation Mono", "monospace" the desktop's default);
// absent when it gives none.
std::optional<QString> nearest(const QString& requested);

} // namespace MonospaceFontFamilies
