#pragma once

#include "Views/Chrome/GlassPanelView.h"

#include <QPointer>

#include <functional>

class ChromeLabel;
class ChromeSymbolButton;
class QFrame;
class QLineEdit;
class QToolButton;
class TerminalFindController;

// The find bar of a terminal pane: a capsule of glass with the search field ("Find in
// scrollback"), the "n of m" status, the Match case toggle ("Aa"), previous and next buttons
// and a close button. It edits its TerminalFindController and follows it.
//
// Keys, only while the bar's own field has the focus (so a rename field elsewhere in the
// window keeps them): Return and Enter go to the next match and Shift-Return to the previous
// one; the find next and previous chords of KeyChords (Ctrl+Shift+G and Ctrl+Alt+Shift+G,
// F3 and Shift+F3) do the same; Escape closes the bar, as it does anywhere inside the bar.
//
// Accessibility identifiers: "terminal-find-bar", "terminal-find-field",
// "terminal-find-status", "terminal-find-case-toggle", "terminal-find-previous-button",
// "terminal-find-next-button", "terminal-find-close-button".
class TerminalFindBarView final : public GlassPanelView {
    Q_OBJECT

public:
    // `onClose` is the pane's close action (it closes the controller).
    TerminalFindBarView(TerminalFindController* controller, std::function<void()> onClose, QWidget* parent = nullptr);
    ~TerminalFindBarView() override;

    QLineEdit* field() const { return m_field; }
    ChromeLabel* statusLabel() const { return m_status; }
    QToolButton* caseToggle() const { return m_caseToggle; }
    ChromeSymbolButton* previousButton() const { return m_previous; }
    ChromeSymbolButton* nextButton() const { return m_next; }
    ChromeSymbolButton* closeButton() const { return m_close; }

    // Puts the keyboard focus in the search field.
    void focusField();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void followController();
    void applyChrome();
    bool handleFieldKey(const QKeyEvent& event, bool perform);

    QPointer<TerminalFindController> m_controller;
    std::function<void()> m_onClose;
    QLineEdit* m_field = nullptr;
    ChromeLabel* m_status = nullptr;
    QFrame* m_divider = nullptr;
    QToolButton* m_caseToggle = nullptr;
    ChromeSymbolButton* m_previous = nullptr;
    ChromeSymbolButton* m_next = nullptr;
    ChromeSymbolButton* m_close = nullptr;
};
