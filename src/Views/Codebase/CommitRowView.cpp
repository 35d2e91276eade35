#include "Views/Codebase/CommitRowView.h"

#include "Platform/Clock.h"
#include "Views/Chrome/ChromeLabel.h"
#include "Views/Chrome/ChromePalette.h"
#include "Views/Chrome/ChromePaletteWatcher.h"
#include "Views/Chrome/ChromeTint.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>

namespace {

QFont pixelFont(const QFont& base, int pixels, QFont::Weight weight = QFont::Normal)
{
    QFont font = base;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

} // namespace

CommitRowView::CommitRowView(const GitCommit& commit, bool isLast, Clock* clock, QWidget* parent)
    : QWidget(parent)
    , m_commit(commit)
    , m_isLast(isLast)
    , m_clock(clock ? clock : &Clock::system())
{
    setObjectName(QStringLiteral("git-commit-row"));
    auto* message = new ChromeLabel(pixelFont(font(), 12, QFont::Medium), &ChromePalette::primaryText, 3, this);
    message->setObjectName(QStringLiteral("git-commit-message"));
    message->setText(commit.message);

    m_hashButton = new QToolButton(this);
    m_hashButton->setObjectName(QStringLiteral("git-commit-hash"));
    m_hashButton->setAutoRaise(true);
    m_hashButton->setFont(pixelFont(QFontDatabase::systemFont(QFontDatabase::FixedFont), 10));
    m_hashButton->setText(commit.shortHash);
    m_hashButton->setCursor(Qt::PointingHandCursor);
    const auto colourHash = [this] {
        m_hashButton->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; color: %1; }"
                                                   "QToolButton:hover { color: %2; }")
                                        .arg(ChromePalette::current().secondaryText().name(QColor::HexArgb),
                                             ChromePalette::current().accent().name(QColor::HexArgb)));
    };
    colourHash();
    ChromePaletteWatcher::whenChanged(m_hashButton, colourHash);
    connect(m_hashButton, &QToolButton::clicked, this, &CommitRowView::copyHash);

    m_copiedLabel = new QLabel(QStringLiteral("Copied!"), this);
    m_copiedLabel->setObjectName(QStringLiteral("git-commit-copied"));
    m_copiedLabel->setFont(pixelFont(font(), 9, QFont::Medium));
    ChromeTint::setColor(m_copiedLabel, QPalette::WindowText, &ChromePalette::activeIndicator);
    m_copiedLabel->hide();

    auto* author = new ChromeLabel(pixelFont(font(), 10), &ChromePalette::secondaryText, 1, this);
    author->setObjectName(QStringLiteral("git-commit-author"));
    author->setText(commit.author);
    auto* date = new ChromeLabel(pixelFont(font(), 10), &ChromePalette::secondaryText, 1, this);
    date->setObjectName(QStringLiteral("git-commit-date"));
    date->setText(commit.date);

    auto* details = new QHBoxLayout;
    details->setContentsMargins(0, 0, 0, 0);
    details->setSpacing(6);
    details->addWidget(m_hashButton);
    details->addWidget(m_copiedLabel);
    details->addWidget(author, 1);
    details->addWidget(date);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 8);
    column->setSpacing(3);
    column->addWidget(message);
    column->addLayout(details);
}

CommitRowView::~CommitRowView() = default;

void CommitRowView::copyHash()
{
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(m_commit.shortHash);
    }
    setJustCopied(true);
    std::unique_ptr<ClockTimer> reset = m_clock->createTimer();
    reset->setSingleShot(true);
    reset->setCallback([this] { setJustCopied(false); });
    reset->start(std::chrono::milliseconds(1500));
    m_resets.push_back(std::move(reset));
}

void CommitRowView::setJustCopied(bool copied)
{
    if (m_justCopied == copied)
        return;
    m_justCopied = copied;
    m_hashButton->setText(copied ? QStringLiteral("\u2713") : m_commit.shortHash);
    m_copiedLabel->setVisible(copied);
}

void CommitRowView::paintEvent(QPaintEvent*)
{
    if (m_isLast)
        return;
    QPainter painter(this);
    painter.setPen(ChromePalette::current().separator());
    painter.drawLine(16, height() - 1, width(), height() - 1);
}
