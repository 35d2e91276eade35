#include "Views/Settings/ShortcutsSettingsTab.h"

#include "Views/Settings/CustomShortcutsEditorView.h"
#include "Views/Settings/ToolbarShortcutsEditorView.h"

#include <QFrame>
#include <QVBoxLayout>

ShortcutsSettingsTab::ShortcutsSettingsTab(CustomShortcutStore* store, Clock* clock, QWidget* parent)
    : QWidget(parent)
    , m_toolbar(new ToolbarShortcutsEditorView(store, clock, this))
    , m_custom(new CustomShortcutsEditorView(store, this))
{
    setObjectName(QStringLiteral("settings-shortcuts-tab"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(18);
    layout->addWidget(m_toolbar);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    layout->addWidget(divider);
    layout->addWidget(m_custom);
    layout->addStretch(1);
}

ShortcutsSettingsTab::~ShortcutsSettingsTab() = default;
