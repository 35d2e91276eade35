#pragma once

#include <QObject>

#include <functional>

// Tells views that the colours of the chrome changed: the application palette was replaced
// (the Theme setting, the desktop switching between light and dark) or Increase Contrast was
// switched. Colours read from ChromePalette::current() while painting need nothing more than
// the repaint that follows; a view that keeps a chrome colour anywhere else (a role of a
// widget palette, a rendered symbol, a style sheet, a colour handed to another object) applies
// it again through whenChanged().
//
// Qt itself tells only top-level widgets of a new application palette, and the palette of a
// widget under a style sheet does not follow it at all, which is why a view cannot wait for
// its own change events.
//
//     ChromePaletteWatcher::whenChanged(this, [this] { applyColours(); });
//
// Main thread only.
class ChromePaletteWatcher final : public QObject {
    Q_OBJECT

public:
    static ChromePaletteWatcher& shared();

    // Runs `apply` after every change while `context` lives (not now: the caller applies the
    // colours it starts with itself).
    static void whenChanged(const QObject* context, std::function<void()> apply);

Q_SIGNALS:
    // After the change, once the widgets have their new palettes; several changes in one turn
    // of the event loop are reported once.
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ChromePaletteWatcher();
    void schedule();

    bool m_pending = false;
};
