#include "Views/Terminal/ManPageSectionListView.h"

#include "Views/Chrome/ChromeFont.h"
#include "Views/Chrome/ChromeLabel.h"
#include "Views/Chrome/ChromePalette.h"
#include "Views/Chrome/ChromePaletteWatcher.h"
#include "Views/Chrome/ChromeTint.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

using Section = ManPageSectionListView::Section;

constexpr Section allSections[] = {Section::description, Section::usage, Section::options, Section::examples};

bool hasContent(const CommandDescription& page, Section section)
{
    switch (section) {
    case Section::description: return !page.description.isEmpty();
    case Section::usage: return page.usage.has_value();
    case Section::options: return page.options && !page.options->isEmpty();
    case Section::examples: return page.examples && !page.examples->isEmpty();
    }
    return false;
}

QString cssColor(const QColor& color)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alphaF());
}

QLabel* textLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(ChromeLabel::displayedText(text, ChromeLabel::LineFeeds::kept));
    label->setWordWrap(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

} // namespace

ManPageSectionListView::ManPageSectionListView(bool compact, QWidget* parent)
    : QWidget(parent)
    , m_compact(compact)
    , m_tabRow(new QWidget(this))
    , m_tabLayout(new QHBoxLayout(m_tabRow))
    , m_scroll(new QScrollArea(this))
{
    setObjectName(QStringLiteral("man-page-sections"));
    m_tabLayout->setContentsMargins(0, 0, 0, compact ? 4 : 0);
    m_tabLayout->setSpacing(compact ? 8 : 12);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(compact ? 12 : 16);
    layout->addWidget(m_tabRow);
    if (!compact) {
        auto* divider = new QFrame(this);
        divider->setFrameShape(QFrame::HLine);
        divider->setFrameShadow(QFrame::Plain);
        divider->setObjectName(QStringLiteral("man-page-divider"));
        ChromeTint::setColor(divider, QPalette::WindowText, &ChromePalette::separator);
        layout->addWidget(divider);
    }
    layout->addWidget(m_scroll, 1);
    rebuildTabs();
    // The tabs and the texts are drawn in the colours of the theme: drawn again for a new one.
    ChromePaletteWatcher::whenChanged(this, [this] {
        rebuildTabs();
        rebuildContent();
    });
    rebuildContent();
}

ManPageSectionListView::~ManPageSectionListView() = default;

QString ManPageSectionListView::title(Section section)
{
    switch (section) {
    case Section::description: return QStringLiteral("Description");
    case Section::usage: return QStringLiteral("Usage");
    case Section::options: return QStringLiteral("Options");
    case Section::examples: return QStringLiteral("Examples");
    }
    return {};
}

QStringList ManPageSectionListView::tabTitles(const CommandDescription& page)
{
    if (!page.usage && !page.options && !page.examples)
        return {};
    QStringList titles;
    for (Section section : allSections) {
        if (hasContent(page, section))
            titles.append(title(section));
    }
    return titles;
}

void ManPageSectionListView::setManPage(const CommandDescription& page)
{
    m_page = page;
    rebuildTabs();
    rebuildContent();
}

void ManPageSectionListView::setSelectedSection(Section section)
{
    if (m_selected == section)
        return;
    m_selected = section;
    rebuildTabs();
    rebuildContent();
}

void ManPageSectionListView::rebuildTabs()
{
    while (QLayoutItem* item = m_tabLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QStringList titles = tabTitles(m_page);
    m_tabRow->setVisible(!titles.isEmpty());
    const ChromePalette& palette = ChromePalette::current();
    for (Section section : allSections) {
        if (!titles.contains(title(section)))
            continue;
        const bool selected = section == m_selected;
        auto* tab = new QPushButton(title(section), m_tabRow);
        tab->setObjectName(QStringLiteral("man-page-tab-") + title(section).toLower());
        tab->setFlat(true);
        tab->setFocusPolicy(Qt::NoFocus);
        tab->setCursor(Qt::PointingHandCursor);
        tab->setFont(ChromeFont::system(11, selected ? QFont::DemiBold : QFont::Normal));
        const QColor text = selected ? palette.primaryText() : palette.secondaryText();
        QColor fill = palette.accent();
        fill.setAlphaF(selected && !m_compact ? 0.18 : 0.0);
        tab->setStyleSheet(QStringLiteral("QPushButton { border: none; color: %1; background: %2; padding: %3px %4px; border-radius: 6px; }")
                               .arg(cssColor(text), cssColor(fill))
                               .arg(m_compact ? 0 : 5)
                               .arg(m_compact ? 0 : 10));
        connect(tab, &QPushButton::clicked, this, [this, section] { setSelectedSection(section); });
        m_tabLayout->addWidget(tab);
    }
    m_tabLayout->addStretch(1);
}

void ManPageSectionListView::rebuildContent()
{
    const ChromePalette& palette = ChromePalette::current();
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(m_compact ? 8 : 12);
    m_shownTexts.clear();
    const double bodySize = m_compact ? 12 : 14;
    const auto add = [&](QWidget* widget, const QString& text) {
        layout->addWidget(widget);
        m_shownTexts.append(text);
    };
    const auto placeholder = [&](const QString& text) {
        add(textLabel(text, ChromeFont::system(bodySize), palette.secondaryText(), content), text);
    };
    const auto box = [&](const QString& text, double size) {
        QLabel* label = textLabel(text, ChromeFont::system(size, QFont::Normal, true), palette.primaryText(), content);
        const int padding = m_compact ? 8 : 12;
        label->setContentsMargins(padding, padding, padding, padding);
        label->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: %2px; }")
                                 .arg(cssColor(palette.subtleFill()))
                                 .arg(m_compact ? 6 : 8));
        label->setTextInteractionFlags(Qt::NoTextInteraction);
        return label;
    };

    switch (m_selected) {
    case Section::description:
        add(textLabel(m_page.description, ChromeFont::system(bodySize), palette.primaryText(), content), m_page.description);
        break;
    case Section::usage:
        if (m_page.usage)
            add(box(*m_page.usage, m_compact ? 12 : 13), *m_page.usage);
        else
            placeholder(QStringLiteral("No usage information available."));
        break;
    case Section::options:
        if (m_page.options && !m_page.options->isEmpty()) {
            auto* list = new QWidget(content);
            auto* rows = new QVBoxLayout(list);
            rows->setContentsMargins(0, 0, 0, 0);
            rows->setSpacing(m_compact ? 6 : 8);
            for (const CommandOption& option : *m_page.options) {
                auto* row = new QHBoxLayout;
                row->setSpacing(m_compact ? 8 : 12);
                QLabel* flag = textLabel(option.flag, ChromeFont::system(m_compact ? 11 : 12, QFont::Medium, true), palette.accent(), list);
                flag->setWordWrap(false);
                flag->setMinimumWidth(m_compact ? 80 : 100);
                flag->setAlignment(Qt::AlignLeft | Qt::AlignTop);
                QLabel* text = textLabel(option.description, ChromeFont::system(m_compact ? 11 : 13), palette.primaryText(), list);
                row->addWidget(flag, 0, Qt::AlignTop);
                row->addWidget(text, 1, Qt::AlignTop);
                rows->addLayout(row);
                m_shownTexts.append(option.flag + QLatin1Char(' ') + option.description);
            }
            layout->addWidget(list);
        } else {
            placeholder(QStringLiteral("No options information available."));
        }
        break;
    case Section::examples:
        if (m_page.examples && !m_page.examples->isEmpty()) {
            int number = 0;
            for (const QString& example : *m_page.examples) {
                const QString label = QStringLiteral("Example %1:").arg(++number);
                auto* block = new QVBoxLayout;
                block->setSpacing(m_compact ? 4 : 6);
                block->addWidget(textLabel(label, ChromeFont::system(m_compact ? 10 : 11, QFont::Medium), palette.secondaryText(), content));
                block->addWidget(box(example, m_compact ? 11 : 12));
                layout->addLayout(block);
                m_shownTexts.append(label);
                m_shownTexts.append(example);
            }
        } else {
            placeholder(QStringLiteral("No examples available."));
        }
        break;
    }
    layout->addStretch(1);
    m_scroll->setWidget(content);
    m_content = content;
}
