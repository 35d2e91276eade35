#include "App/MainWindowPresenter.h"

#include "Platform/WindowActivation.h"

MainWindowPresenter& MainWindowPresenter::shared()
{
    static MainWindowPresenter presenter;
    return presenter;
}

void MainWindowPresenter::setWindow(QWidget* window)
{
    m_window = window;
    if (window)
        m_isOpeningWindow = false;
}

void MainWindowPresenter::present()
{
    if (m_window && (m_window->isVisible() || m_window->isMinimized())) {
        if (m_window->isMinimized())
            m_window->setWindowState((m_window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        m_window->show();
        WindowActivation::activate(*m_window);
        return;
    }
    if (m_isOpeningWindow || !m_openWindow)
        return;
    m_isOpeningWindow = true;
    m_openWindow();
}
