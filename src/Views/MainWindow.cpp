/*
 * Places the root view inside the backdrop as the central widget and keeps the window title equal
 * to the root view's. The event overrides call the base class, then turn Qt's show, hide, close
 * and state events into this window's own signals. Hence a listener hears of changes the program
 * makes, not of every window system event.
 */
#include "Views/MainWindow.h"

#include "Views/Chrome/WindowBackdropView.h"

#include <QCloseEvent>
#include <QWindowStateChangeEvent>
#include <QVBoxLayout>

MainWindow::MainWindow(const RootView::Services& services, bool canBeTranslucent, QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("main-window"));
    // Set before the window is first shown, since the alpha channel is chosen when the native
    // window is created.
    if (canBeTranslucent)
        setAttribute(Qt::WA_TranslucentBackground);
    m_backdrop = new WindowBackdropView(canBeTranslucent, this);
    m_rootView = new RootView(services, m_backdrop);
    auto* layout = new QVBoxLayout(m_backdrop);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_rootView);
    setCentralWidget(m_backdrop);
    setWindowTitle(m_rootView->windowTitleText());
    connect(m_rootView, &RootView::windowTitleChanged, this, &QWidget::setWindowTitle);
    setMinimumSize(640, 400);
    resize(1100, 720);
}

MainWindow::~MainWindow() = default;

void MainWindow::setAppearance(const TerminalAppearance& appearance)
{
    m_backdrop->setMaterial(appearance.material);
    m_backdrop->setBackdropEnabled(appearance.isBackdropEnabled);
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Spontaneous events come from the window system, such as a restore from minimized, and emit
    // nothing; hideEvent keeps the same rule.
    if (!event->spontaneous())
        Q_EMIT shown();
}

void MainWindow::hideEvent(QHideEvent* event)
{
    QMainWindow::hideEvent(event);
    if (!event->spontaneous())
        Q_EMIT hidden();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // With no guard set, the window closes.
    if (shouldClose && !shouldClose()) {
        event->ignore();
        return;
    }
    event->accept();
    Q_EMIT closed();
}

// The exclusive or flips only the full-screen bit, so a maximized window comes back maximized.
void MainWindow::toggleFullScreen()
{
    // A window state the window manager carries out (_NET_WM_STATE_FULLSCREEN on X11).
    setWindowState(windowState() ^ Qt::WindowFullScreen);
}

void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        const bool fullScreen = windowState().testFlag(Qt::WindowFullScreen);
        // Maximizing and minimizing also raise this event, so the old and new bits are compared.
        if (fullScreen != static_cast<QWindowStateChangeEvent*>(event)->oldState().testFlag(Qt::WindowFullScreen))
            Q_EMIT fullScreenChanged(fullScreen);
    }
}
