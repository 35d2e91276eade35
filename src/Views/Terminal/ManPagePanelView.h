#pragma once

#include "Models/CommandDescription.h"

#include <QWidget>

#include <functional>

class QLabel;

// The documentation of one command in the window's side column: its name, description and
// usage, with a close button.
//
// This is the panel's outline; the full documentation views (options, examples) come with the
// documentation panel.
class ManPagePanelView final : public QWidget {
    Q_OBJECT

public:
    explicit ManPagePanelView(QWidget* parent = nullptr);
    ~ManPagePanelView() override;

    void setManPage(const CommandDescription& description);
    std::function<void()> onDismiss;

private:
    QLabel* m_name;
    QLabel* m_description;
    QLabel* m_usage;
};
