#pragma once

#include <QColor>

class QPalette;

// The named colours of the window chrome. Views take every colour from here instead of
// writing literal values, so the interface follows the desktop's light or dark palette, its
// accent colour and Increase Contrast in one place.
//
// A palette is resolved from a Scheme: the application palette's window, text and highlight
// colours and the Increase Contrast flag. Text, fill and separator colours are the palette's
// text colour at graded opacities; the signal colours (green, orange, blue, teal, yellow) have
// a light and a dark variant and a stronger one of each for Increase Contrast.
//
//     painter.setPen(ChromePalette::current().secondaryText());
class ChromePalette {
public:
    // One of the named colours, chosen without resolving it: `&ChromePalette::secondaryText`.
    using Role = QColor (ChromePalette::*)() const;

    struct Scheme {
        QColor window;  // the window background
        QColor ink;     // the ordinary text colour
        QColor accent;  // the desktop's accent (selection highlight) colour
        bool increaseContrast = false;

        // Dark when the window is darker than its text.
        bool isDark() const;

        // The scheme of a Qt palette (Window, WindowText, Highlight of the active group).
        static Scheme fromPalette(const QPalette& palette, bool increaseContrast);
    };

    explicit ChromePalette(const Scheme& scheme);

    // The application palette of the Dark theme. Its disabled colours differ from the active
    // ones for every role a control is drawn with, so that a disabled control (a slider, a
    // picker) looks disabled.
    static QPalette darkApplicationPalette();

    // The palette of the running application: resolved from QGuiApplication::palette() and
    // the shared Increase Contrast flag, again only when either changed. Main thread only.
    static const ChromePalette& current();

    const Scheme& scheme() const { return m_scheme; }

    QColor primaryText() const { return m_primaryText; }
    QColor secondaryText() const { return m_secondaryText; }
    QColor tertiaryText() const { return m_tertiaryText; }
    QColor separator() const { return m_separator; }
    QColor selectionFill() const { return m_selectionFill; }
    QColor hoverFill() const { return m_hoverFill; }
    QColor subtleFill() const { return m_subtleFill; }
    QColor accent() const { return m_accent; }
    QColor activeIndicator() const { return m_activeIndicator; }
    QColor idleIndicator() const { return m_idleIndicator; }
    QColor warning() const { return m_warning; }
    QColor remoteBadge() const { return m_remoteBadge; }
    QColor symlink() const { return m_symlink; }
    QColor folder() const { return m_folder; }
    QColor fileText() const { return m_fileText; }
    QColor metricCPU() const { return m_metricCPU; }
    QColor metricMemory() const { return m_metricMemory; }
    QColor metricEnergy() const { return m_metricEnergy; }
    QColor currentDirectoryFill() const { return m_currentDirectoryFill; }
    QColor currentDirectoryAncestorFill() const { return m_currentDirectoryAncestorFill; }
    QColor currentDirectoryIndicator() const { return m_currentDirectoryIndicator; }
    QColor fileSelectionFill() const { return m_fileSelectionFill; }

    // The signal colours before any opacity, resolved for the scheme.
    QColor systemGreen() const { return m_green; }
    QColor systemOrange() const { return m_orange; }
    QColor systemBlue() const { return m_blue; }
    QColor systemTeal() const { return m_teal; }
    QColor systemYellow() const { return m_yellow; }

private:
    Scheme m_scheme;
    QColor m_green, m_orange, m_blue, m_teal, m_yellow;

    QColor m_primaryText, m_secondaryText, m_tertiaryText, m_separator, m_selectionFill, m_hoverFill,
        m_subtleFill, m_accent, m_activeIndicator, m_idleIndicator, m_warning, m_remoteBadge, m_symlink,
        m_folder, m_fileText, m_metricCPU, m_metricMemory, m_metricEnergy, m_currentDirectoryFill,
        m_currentDirectoryAncestorFill, m_currentDirectoryIndicator, m_fileSelectionFill;
};
