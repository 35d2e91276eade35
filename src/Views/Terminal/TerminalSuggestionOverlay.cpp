#include "Views/Terminal/TerminalSuggestionOverlay.h"

TerminalSuggestionOverlay::TerminalSuggestionOverlay(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

TerminalSuggestionOverlay::~TerminalSuggestionOverlay() = default;

void TerminalSuggestionOverlay::paneAppeared(const std::optional<QString>&) { }

void TerminalSuggestionOverlay::setContext(ObservableTerminalView*, const QString&) { }

void TerminalSuggestionOverlay::requestSuggestions(const QString&, int) { }

void TerminalSuggestionOverlay::clearSuggestions() { }

bool TerminalSuggestionOverlay::isShowingPredictionRows() const
{
    return false;
}
