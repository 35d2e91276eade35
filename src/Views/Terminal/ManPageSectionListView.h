#pragma once

#include "Models/CommandDescription.h"

#include <QStringList>
#include <QWidget>

class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;

// The body of a documentation page: a row of section tabs (Description, Usage, Options,
// Examples; a tab only for a section with content, the row only when the page has usage,
// options or examples) over a scrolling area with the selected section. A section the page
// lacks shows its placeholder ("No usage information available.", "No options information
// available.", "No examples available."). The full layout (side panel) has larger type, tab
// backgrounds and a divider under the tabs; the compact one (card) is smaller.
//
// The selection stays when the page is replaced; resetSelection() starts again at Description.
// All page text is shown as plain text with control and bidi characters escaped.
class ManPageSectionListView final : public QWidget {
    Q_OBJECT

public:
    enum class Section { description, usage, options, examples };

    explicit ManPageSectionListView(bool compact, QWidget* parent = nullptr);
    ~ManPageSectionListView() override;

    void setManPage(const CommandDescription& page);
    Section selectedSection() const { return m_selected; }
    void setSelectedSection(Section section);
    void resetSelection() { setSelectedSection(Section::description); }

    // The tab titles offered for a page, in order (empty when the page has no tab row).
    static QStringList tabTitles(const CommandDescription& page);
    static QString title(Section section);
    // The texts the selected section shows, in order (labels, boxes, placeholders).
    QStringList shownTexts() const { return m_shownTexts; }
    QStringList shownTabTitles() const { return tabTitles(m_page); }

private:
    void rebuildTabs();
    void rebuildContent();

    bool m_compact;
    CommandDescription m_page;
    Section m_selected = Section::description;
    QWidget* m_tabRow;
    QHBoxLayout* m_tabLayout;
    QScrollArea* m_scroll;
    QWidget* m_content = nullptr;
    QStringList m_shownTexts;
};
