#pragma once

#include "Models/ShortcutChord.h"

#include <QWidget>

#include <optional>

// The field in which the user presses a key chord: the optional chord of a new custom
// shortcut and the dictation hotkey. It shows the chord ("Ctrl+Alt+J") or "Press shortcut",
// takes the keyboard when clicked, draws its rounded border in the accent colour while it has
// the focus, records the first key press that makes a chord (ShortcutChord::fromKeyPress)
// and clears with Escape, Backspace or Delete. Every other key press is swallowed, the
// application's own chords included, except Tab and Shift+Tab, which move the focus on.
class ShortcutRecorderField final : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ displayedText)

public:
    static inline const QString placeholder = QStringLiteral("Press shortcut");

    explicit ShortcutRecorderField(QWidget* parent = nullptr);
    ~ShortcutRecorderField() override;

    std::optional<ShortcutChord> chord() const { return m_chord; }
    // Shows `chord` without reporting it (chordRecorded is only for the user's changes).
    void setChord(const std::optional<ShortcutChord>& chord);
    // What the field shows: the chord's title or the placeholder.
    QString displayedText() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    // After each change the user makes; none when the chord was cleared.
    void chordRecorded(const std::optional<ShortcutChord>& chord);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<ShortcutChord> m_chord;
};
