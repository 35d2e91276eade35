#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

// Brings the one main window back: fronts it when it exists (restoring it when minimized), or
// asks for a new one when it was closed. The main window reports itself when it is shown; the
// application gives the action that opens a new main window.
//
// Main thread only.
class MainWindowPresenter {
public:
    // The process-wide presenter, with nothing remembered.
    static MainWindowPresenter& shared();

    MainWindowPresenter() = default;
    MainWindowPresenter(const MainWindowPresenter&) = delete;
    MainWindowPresenter& operator=(const MainWindowPresenter&) = delete;

    // The main window is `window` (held weakly); an opening under way has ended.
    void setWindow(QWidget* window);
    QWidget* window() const { return m_window; }

    // What opens a new main window.
    void setOpenWindow(std::function<void()> openWindow) { m_openWindow = std::move(openWindow); }

    // True from the moment present() asked for a new window until the window reported itself.
    bool isOpeningWindow() const { return m_isOpeningWindow; }

    // Fronts the remembered window when it is visible or minimized; otherwise, unless an
    // opening is already under way, opens a new one.
    void present();

private:
    QPointer<QWidget> m_window;
    std::function<void()> m_openWindow;
    bool m_isOpeningWindow = false;
};
