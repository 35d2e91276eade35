#pragma once

#include "Models/CommandDescription.h"
#include "Models/TerminalCaretGeometry.h"

#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <optional>

class ChromePresentation;
class InlineDescriptionView;
class ObservableTerminalView;
class TerminalSession;

// The one-line description of the typed command, floating under the caret (or above it when
// there is no room below). It covers the pane, takes no mouse events, and shows an
// InlineDescriptionView when the typed line passes shouldShowDescription() and the command
// descriptions know the line.
//
// The rules are static so that they can be checked without a screen.
class InlineDescriptionOverlay final : public QWidget {
    Q_OBJECT

public:
    // Finds the description of a typed line; the shared CommandDescriptionService by default.
    using Lookup = std::function<std::optional<CommandDescription>(const QString& line)>;

    explicit InlineDescriptionOverlay(QWidget* parent = nullptr);
    ~InlineDescriptionOverlay() override;

    void setSession(TerminalSession* session);
    void setTerminalView(ObservableTerminalView* view);
    // The suggestion panel shows prediction rows (then the description stays hidden).
    void setAutocompleteOverlayVisible(bool visible);
    void setLookup(Lookup lookup);

    // Recomputes what is shown and where (the caret may have moved).
    void refresh();
    // The description shown now, if any, and where.
    std::optional<CommandDescription> shownDescription() const { return m_shown; }
    TerminalCaretGeometry::Placement placement() const { return m_placement; }
    InlineDescriptionView* descriptionView() const { return m_view; }

    // The typed line, trimmed of spaces and tabs, is at least 2 characters long ("#" search
    // requests: at least 3 and without a space) and no prediction rows show.
    static bool shouldShowDescription(const QString& typedLine, bool isAutocompleteOverlayVisible);
    // 8 points per character of the name and 6 per character of the description, plus 44,
    // clamped to 180...420; 240 without a description.
    static double descriptionWidthEstimate(const std::optional<CommandDescription>& description);
    // Below the caret line with a 4-point gap when 44 points fit below it, else above it; never
    // less than 24 from the top; leading at the caret's left edge, pulled left so that
    // `widthEstimate` fits, never less than 8. Without a geometry or a container height: top
    // 24, leading 8.
    static TerminalCaretGeometry::Placement descriptionPlacement(const std::optional<TerminalCaretGeometry>& geometry,
                                                                 const QSizeF& containerSize, double widthEstimate);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void scheduleRefresh();

    QPointer<TerminalSession> m_session;
    QPointer<ObservableTerminalView> m_terminalView;
    bool m_isAutocompleteOverlayVisible = false;
    Lookup m_lookup;
    InlineDescriptionView* m_view;
    ChromePresentation* m_presentation;
    std::optional<CommandDescription> m_shown;
    TerminalCaretGeometry::Placement m_placement{24, 8, false};
    bool m_refreshPending = false;
};
