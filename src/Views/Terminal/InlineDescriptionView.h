#pragma once

#include "Views/Chrome/GlassPanelView.h"

class ChromeLabel;

// A one-line description of the command being typed, shown next to the caret: the command's
// name (semibold, monospaced, in the accent colour), a dash and its description (cut at its
// end) on a glass capsule. The pane only places it.
class InlineDescriptionView final : public GlassPanelView {
    Q_OBJECT
    // "name — description", for accessibility and the window-state report.
    Q_PROPERTY(QString text READ text)

public:
    explicit InlineDescriptionView(QWidget* parent = nullptr);
    ~InlineDescriptionView() override;

    void setDescription(const QString& commandName, const QString& description);
    QString commandName() const;
    QString descriptionText() const;
    QString text() const;

private:
    ChromeLabel* m_name;
    ChromeLabel* m_dash;
    ChromeLabel* m_description;
};
