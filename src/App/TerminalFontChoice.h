#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The terminal font family: the desktop's fixed-width font ("System Monospaced"), or one of the
// monospaced families installed on the system. Stored in the user defaults by its raw string:
// "systemMonospaced", or the family's name.
//
// The first stored form named three fonts of another desktop by the raw strings "menlo",
// "monaco" and "courier". Such a value still reads: as the installed family fontconfig gives
// for that name (Courier may give Liberation Mono), or as the system font when that is what it
// gives or nothing is installed for it.
class TerminalFontChoice {
public:
    // What the system has, to read a stored choice against and to offer.
    struct Catalog {
        // The installed monospaced families, sorted by name.
        QStringList families;
        // The family of the desktop's fixed-width font, when known.
        std::optional<QString> defaultFamily;
        // The installed monospaced family the font system gives for a name, if any.
        std::function<std::optional<QString>(const QString& requested)> nearest;

        // The system's, through fontconfig.
        static Catalog system();
    };

    static const TerminalFontChoice systemMonospaced;

    // The choice of `name`; the system font for an empty name.
    static TerminalFontChoice family(const QString& name);

    bool isSystemMonospaced() const { return m_family.isEmpty(); }
    // The family's name; empty for the system font.
    const QString& familyName() const { return m_family; }

    QString rawValue() const;
    // The name offered in the settings: "System Monospaced" or the family's name.
    QString title() const;

    // The choice a stored raw string names on a system with `fonts`; absent for any other
    // string (a family that is not installed, a different letter case), for which the caller
    // takes the default.
    static std::optional<TerminalFontChoice> fromRawValue(const QString& raw, const Catalog& fonts);

    // What the settings offer: the system font first, then every installed family.
    static QList<TerminalFontChoice> offered(const Catalog& fonts);

    friend bool operator==(const TerminalFontChoice&, const TerminalFontChoice&) = default;

private:
    QString m_family;
};

inline const TerminalFontChoice TerminalFontChoice::systemMonospaced{};
