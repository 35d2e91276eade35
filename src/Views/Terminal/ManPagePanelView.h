#pragma once

#include "Models/CommandDescription.h"

#include <QWidget>

#include <functional>

class ManPageSectionListView;
class QLabel;

// One documentation page: a header with the command's name (semibold, monospaced, in the accent
// colour, shrinking to 0.7 of its size before it is cut) and a close button that runs onDismiss,
// over the page's sections (ManPageSectionListView).
//
// The full form is the window's side column (320 to 520 wide, ideally 400; padding 20); the
// compact form is the content of the card over the terminal (ManPagePopoverView; padding 16).
class ManPagePanelView final : public QWidget {
    Q_OBJECT
    // The page's command name, for accessibility and the window-state report.
    Q_PROPERTY(QString text READ text)

public:
    static constexpr int minimumPanelWidth = 320;
    static constexpr int idealPanelWidth = 400;
    static constexpr int maximumPanelWidth = 520;

    explicit ManPagePanelView(QWidget* parent = nullptr, bool compact = false);
    ~ManPagePanelView() override;

    void setManPage(const CommandDescription& description);
    const CommandDescription& manPage() const { return m_page; }
    QString text() const;
    ManPageSectionListView* sections() const { return m_sections; }
    std::function<void()> onDismiss;

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitName();

    bool m_compact;
    CommandDescription m_page;
    QLabel* m_name;
    ManPageSectionListView* m_sections;
};
