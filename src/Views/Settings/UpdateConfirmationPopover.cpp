#include "Views/Settings/UpdateConfirmationPopover.h"

#include "Views/Chrome/ChromeFont.h"
#include "Views/Chrome/ChromeLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

UpdateConfirmationPopover::UpdateConfirmationPopover(const QString& version, std::function<void()> onProceed,
                                                     std::function<void()> onCancel, QWidget* parent)
    : QFrame(parent, Qt::Popup)
    , m_onProceed(std::move(onProceed))
    , m_onCancel(std::move(onCancel))
{
    setObjectName(QStringLiteral("update-confirmation-popover"));
    setFrameShape(QFrame::StyledPanel);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedWidth(width);

    auto* title = new QLabel(QStringLiteral("Update Available"), this);
    title->setObjectName(QStringLiteral("update-confirmation-title"));
    title->setFont(ChromeFont::system(13, QFont::DemiBold));
    auto* detail = new QLabel(this);
    detail->setObjectName(QStringLiteral("update-confirmation-detail"));
    detail->setTextFormat(Qt::PlainText);
    detail->setWordWrap(true);
    detail->setText(ChromeLabel::displayedText(
        QStringLiteral("Quillora %1 is ready to install. The app will shut down immediately to complete the update.").arg(version)));
    detail->setFont(ChromeFont::system(11));
    detail->setForegroundRole(QPalette::PlaceholderText);

    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("update-cancel-button"));
    cancel->setAutoDefault(false);
    auto* proceed = new QPushButton(QStringLiteral("Proceed"), this);
    proceed->setObjectName(QStringLiteral("update-proceed-button"));
    proceed->setDefault(true);
    proceed->setAutoDefault(true);
    connect(cancel, &QPushButton::clicked, this, [this] { finish(false); });
    connect(proceed, &QPushButton::clicked, this, [this] { finish(true); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    buttons->addWidget(proceed);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    layout->addWidget(title);
    layout->addWidget(detail);
    layout->addLayout(buttons);
    setFocusProxy(proceed);
}

UpdateConfirmationPopover::~UpdateConfirmationPopover() = default;

void UpdateConfirmationPopover::popUp(QWidget* anchor)
{
    adjustSize();
    if (anchor) {
        const QPoint below = anchor->mapToGlobal(QPoint(anchor->width() / 2, anchor->height()));
        move(below.x() - width / 2, below.y() + 6);
    }
    show();
    activateWindow();
    setFocus(Qt::PopupFocusReason);
}

void UpdateConfirmationPopover::finish(bool proceed)
{
    if (m_finished)
        return;
    m_finished = true;
    if (proceed ? m_onProceed : m_onCancel)
        (proceed ? m_onProceed : m_onCancel)();
    close();
}

void UpdateConfirmationPopover::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    // Closed by a click elsewhere or by Escape: the release is declined.
    finish(false);
}
