#pragma once

#include "App/TerminalAppearance.h"
#include "Views/RootView.h"

#include <QMainWindow>

#include <functional>

class WindowBackdropView;

// The one main window: the root view on the window backdrop, with the menu bar. Its title is
// the selected session's name ("Quillora" with none); the subtitle sits in the toolbar.
//
// Closing the window quits the application: `shouldClose` (the quit guard) is asked first and
// may keep the window open. Main thread only.
class MainWindow final : public QMainWindow {
    Q_OBJECT

public:
    // `canBeTranslucent`: a compositor draws the window, so it is made with an alpha channel.
    MainWindow(const RootView::Services& services, bool canBeTranslucent, QWidget* parent = nullptr);
    ~MainWindow() override;

    RootView* rootView() const { return m_rootView; }
    WindowBackdropView* backdrop() const { return m_backdrop; }

    // The material and whether the backdrop shows; the background opacity belongs to the
    // terminal views.
    void setAppearance(const TerminalAppearance& appearance);

    // Full screen through the window manager (F11), and back to the window it was.
    void toggleFullScreen();
    bool isFullScreenShown() const { return isFullScreen(); }

    // Asked when the user closes the window; false keeps it open.
    std::function<bool()> shouldClose;

Q_SIGNALS:
    void shown();
    void hidden();
    void closed();
    void fullScreenChanged(bool fullScreen);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    WindowBackdropView* m_backdrop;
    RootView* m_rootView;
};
