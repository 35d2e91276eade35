#include "Services/AutocompleteEngine.h"

#include "Platform/Clock.h"
#include "Platform/MainThread.h"
#include "Platform/SerialQueue.h"
#include "Platform/UserDefaults.h"
#include "Services/CommandHistoryParser.h"
#include "Services/CommandSearchEngine.h"
#include "Services/GraphemeString.h"
#include "Services/NGramTraining.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

bool isBlankOrNewline(QChar c)
{
    return c.isSpace();
}

QString trimmedOfBlanksAndTabs(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(text.at(start)))
        ++start;
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

bool holdsControlCharacter(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0);
    });
}

SemanticCommand::SemanticMatchType semanticMatchType(SearchResult::SearchMatchType type)
{
    switch (type) {
    case SearchResult::SearchMatchType::recipe: return SemanticCommand::SemanticMatchType::recipe;
    case SearchResult::SearchMatchType::exactName: return SemanticCommand::SemanticMatchType::exact;
    case SearchResult::SearchMatchType::prefixName:
    case SearchResult::SearchMatchType::expandedTermInName: return SemanticCommand::SemanticMatchType::prefix;
    case SearchResult::SearchMatchType::expandedTermInDescription:
    case SearchResult::SearchMatchType::fuzzyDescription: break;
    }
    return SemanticCommand::SemanticMatchType::semantic;
}

} // namespace

AutocompleteEngine::AutocompleteEngine(UserDefaults& defaults, Clock& clock, const QString& modelFilePath, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_clock(clock)
    , m_search([](const QString& query, int maxResults) { return CommandSearchEngine::shared().search(query, maxResults); })
    , m_model(&clock)
    , m_persistence(std::make_shared<NGramModelPersistence>(modelFilePath))
    , m_workQueue(std::make_unique<SerialQueue>(QStringLiteral("com.quillora.autocomplete-training")))
{
    m_isEnabled = defaults.boolValue(enabledDefaultsKey).value_or(true);
    m_acceptsWithTab = defaults.boolValue(acceptsWithTabDefaultsKey).value_or(true);
}

AutocompleteEngine::~AutocompleteEngine()
{
    // Let the queued work finish while the members it uses still exist.
    m_workQueue.reset();
}

AutocompleteEngine& AutocompleteEngine::shared()
{
    static AutocompleteEngine* engine = new AutocompleteEngine(UserDefaults::standard(), Clock::system());
    return *engine;
}

void AutocompleteEngine::load()
{
    if (!m_loadStarted) {
        m_loadStarted = true;
        m_workQueue->async([this, persistence = m_persistence] {
            std::optional<TrainedModel> saved = persistence->load();
            if (!saved)
                return;
            MainThread::post(this, [this, saved = std::move(*saved)]() mutable {
                // A retrain that finished first is newer than the saved model.
                if (m_hasCompletedFullRetrain)
                    return;
                m_model.loadModel(std::move(saved));
                Q_EMIT persistedModelLoaded();
            });
        });
        m_batchRetrainTimer = m_clock.createTimer();
        m_batchRetrainTimer->setSingleShot(false);
        m_batchRetrainTimer->setCallback([this] { performFullRetrain(); });
        m_batchRetrainTimer->start(batchRetrainInterval);
    }
    performFullRetrain();
}

void AutocompleteEngine::setEnabled(bool enabled)
{
    m_defaults.setBool(enabledDefaultsKey, enabled);
    if (m_isEnabled != enabled) {
        m_isEnabled = enabled;
        writeSuggestionPanelFlag();
        Q_EMIT isEnabledChanged();
    }
    if (!enabled)
        clear();
}

void AutocompleteEngine::setSuggestionPanelFlagPath(const QString& path)
{
    m_suggestionPanelFlagPath = path;
    writeSuggestionPanelFlag();
}

void AutocompleteEngine::writeSuggestionPanelFlag()
{
    if (m_suggestionPanelFlagPath.isEmpty())
        return;
    if (!m_isEnabled) {
        QFile::remove(m_suggestionPanelFlagPath);
        return;
    }
    // The engine reports nothing: without the file a shell only keeps its grey suggestion.
    QFile flag(m_suggestionPanelFlagPath);
    if (!flag.exists())
        flag.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void AutocompleteEngine::setAcceptsWithTab(bool accepts)
{
    if (m_acceptsWithTab == accepts)
        return;
    m_acceptsWithTab = accepts;
    Q_EMIT acceptsWithTabChanged();
}

void AutocompleteEngine::setSuggestions(std::vector<NGramPrediction> suggestions)
{
    if (suggestions.empty() && m_suggestions.empty())
        return;
    m_suggestions = std::move(suggestions);
    Q_EMIT suggestionsChanged();
}

void AutocompleteEngine::setSemanticSuggestions(std::vector<SemanticCommand> suggestions)
{
    if (suggestions.empty() && m_semanticSuggestions.empty())
        return;
    m_semanticSuggestions = std::move(suggestions);
    Q_EMIT semanticSuggestionsChanged();
}

void AutocompleteEngine::setShowingOverlay(bool showing)
{
    if (m_isShowingOverlay == showing)
        return;
    m_isShowingOverlay = showing;
    Q_EMIT isShowingOverlayChanged();
}

void AutocompleteEngine::clear()
{
    setSuggestions({});
    setSemanticSuggestions({});
    setShowingOverlay(false);
}

void AutocompleteEngine::getSuggestions(const QString& buffer, int cursorPosition)
{
    m_lastBuffer = buffer;
    if (!m_isEnabled) {
        clear();
        return;
    }
    const QString trimmed = buffer.trimmed();
    if (trimmed.isEmpty()) {
        m_dismissedBuffer.reset();
        clear();
        return;
    }
    if (isSuppressedByDismissal(buffer)) {
        clear();
        return;
    }
    const bool cursorAtEnd = cursorPosition == GraphemeString::countOf(buffer);

    if (trimmed.startsWith(QLatin1Char('#')) && trimmed.size() >= 2) {
        const QString query = trimmedOfBlanksAndTabs(trimmed.mid(1));
        if (!cursorAtEnd || query.isEmpty() || !m_search) {
            clear();
            return;
        }
        std::vector<SemanticCommand> rows;
        for (const SearchResult& result : m_search(query, maximumRows)) {
            if (static_cast<int>(rows.size()) == maximumRows)
                break;
            rows.push_back({QUuid::createUuid(), result.command, result.matchScore, semanticMatchType(result.matchType)});
        }
        if (rows.empty()) {
            clear();
            return;
        }
        setSemanticSuggestions(std::move(rows));
        setSuggestions({});
        setShowingOverlay(true);
        return;
    }

    if (!cursorAtEnd) {
        clear();
        return;
    }
    // The words of the line as typed, untrimmed: a blank at the end inside an open quote is
    // part of the word being typed, not the start of the next one.
    const TypedLine typed = typedLine(buffer);
    if (typed.words.isEmpty()) {
        clear();
        return;
    }
    // Unless the last word is the one being typed, the model is asked for a new word (one
    // whose text has not begun: after a blank, or after only its opening quote).
    QStringList tokens = typed.words;
    if (!typed.wordStart || typed.wordStart != typed.lastWordStart)
        tokens.append(QString());
    std::vector<NGramPrediction> predictions = spelledPredictions(buffer, m_model.predict(tokens, m_currentCWD));
    const QString typedText = trimmed.toLower();
    predictions.erase(std::remove_if(predictions.begin(), predictions.end(),
                                     [&](const NGramPrediction& p) { return p.suggestion.trimmed().toLower() == typedText; }),
                      predictions.end());
    std::vector<NGramPrediction> ranked = rankedSuggestions(std::move(predictions));
    if (ranked.empty()) {
        clear();
        return;
    }
    setSemanticSuggestions({});
    setSuggestions(std::move(ranked));
    setShowingOverlay(true);
}

AutocompleteEngine::TypedLine AutocompleteEngine::typedLine(const QString& buffer)
{
    TypedLine line;
    qsizetype unclosed = -1;
    const auto spans = CommandHistoryParser::tokenizeWithSpans(buffer, &unclosed);
    for (const CommandHistoryParser::Token& token : spans)
        line.words.append(token.text);
    if (!spans.empty())
        line.lastWordStart = spans.back().start;
    if (unclosed >= 0) {
        line.wordStart = unclosed;
    } else if (!buffer.isEmpty() && !isBlankOrNewline(buffer.back())) {
        if (!spans.empty() && spans.back().end == buffer.size()) {
            line.wordStart = spans.back().start;
        } else {
            // A word without text so far, such as an empty pair of quotes.
            qsizetype start = buffer.size();
            while (start > 0 && !isBlankOrNewline(buffer.at(start - 1)))
                --start;
            line.wordStart = start;
        }
    }
    return line;
}

std::vector<NGramPrediction> AutocompleteEngine::spelledPredictions(const QString& buffer,
                                                                    std::vector<NGramPrediction> predictions) const
{
    std::vector<NGramPrediction> result;
    result.reserve(predictions.size());
    for (NGramPrediction& prediction : predictions) {
        const auto known = m_spellings.constFind(prediction.word.toLower());
        QString raw;
        if (known != m_spellings.cend())
            raw = known.value();
        else if (isPlainWord(prediction.word))
            raw = prediction.word;
        else
            continue;
        const std::optional<QString> line = completedLine(buffer, raw);
        if (!line)
            continue;
        prediction.suggestion = *line;
        result.push_back(std::move(prediction));
    }
    return result;
}

std::optional<QString> AutocompleteEngine::completedLine(const QString& buffer, const QString& rawWord)
{
    QString continuation;
    const TypedLine typed = typedLine(buffer);
    if (!typed.wordStart) {
        continuation = rawWord;
    } else {
        // The word is completed only in the spelling it was learned with, letter case
        // included: what is typed stays as typed, and the row must read as the learned word.
        const QStringView typedWord = QStringView(buffer).sliced(*typed.wordStart);
        if (rawWord.size() <= typedWord.size() || !QStringView(rawWord).startsWith(typedWord))
            return std::nullopt;
        continuation = rawWord.mid(typedWord.size());
    }
    if (continuation.isEmpty() || holdsControlCharacter(continuation))
        return std::nullopt;
    return buffer + continuation;
}

void AutocompleteEngine::learnSpellings(QHash<QString, QString>& spellings, const QString& rawCommand)
{
    // Only the words the model learns: those before the first that holds a control character.
    for (const CommandHistoryParser::Token& token : CommandHistoryParser::tokenizeWithSpans(rawCommand)) {
        const QString raw = rawCommand.mid(token.start, token.end - token.start);
        if (holdsControlCharacter(token.text) || holdsControlCharacter(raw))
            break;
        spellings.insert(token.text.toLower(), raw);
    }
}

bool AutocompleteEngine::isPlainWord(const QString& word)
{
    static const QStringList operators{QStringLiteral("|"), QStringLiteral(";"), QStringLiteral(">"),  QStringLiteral(">>"),
                                       QStringLiteral("<"), QStringLiteral("<<"), QStringLiteral("&"), QStringLiteral("&&")};
    if (operators.contains(word))
        return true;
    if (word.isEmpty())
        return false;
    // A redirection such as "2>&1", ">&2" or "&>>".
    const bool redirection = std::all_of(word.begin(), word.end(), [](QChar c) { return c.isDigit() || QStringView(u"<>&|-").contains(c); })
        && std::any_of(word.begin(), word.end(), [](QChar c) { return QStringView(u"<>&|").contains(c); });
    if (redirection)
        return true;
    return std::all_of(word.begin(), word.end(), [](QChar c) {
        return c.isLetterOrNumber() || QStringView(u"@%+=:,./-_~").contains(c);
    });
}

std::vector<NGramPrediction> AutocompleteEngine::rankedSuggestions(std::vector<NGramPrediction> predictions)
{
    if (predictions.empty())
        return {};
    double best = 0;
    for (const NGramPrediction& prediction : predictions)
        best = std::max(best, prediction.probability);
    if (!(best > 0))
        return {};
    std::stable_sort(predictions.begin(), predictions.end(), [](const NGramPrediction& a, const NGramPrediction& b) {
        if (a.probability != b.probability)
            return a.probability > b.probability;
        return a.suggestion < b.suggestion;
    });
    std::vector<NGramPrediction> kept;
    for (NGramPrediction& prediction : predictions) {
        if (static_cast<int>(kept.size()) == maximumRows)
            break;
        if (prediction.probability < confidenceThreshold * best)
            continue;
        const bool repeated = std::any_of(kept.begin(), kept.end(),
                                          [&](const NGramPrediction& k) { return k.suggestion == prediction.suggestion; });
        if (!repeated)
            kept.push_back(std::move(prediction));
    }
    return kept;
}

bool AutocompleteEngine::isSuppressedByDismissal(const QString& buffer)
{
    if (!m_dismissedBuffer)
        return false;
    if (buffer.startsWith(*m_dismissedBuffer)) {
        const QString typedAfter = buffer.mid(m_dismissedBuffer->size());
        if (std::none_of(typedAfter.begin(), typedAfter.end(), isBlankOrNewline))
            return true;
    }
    m_dismissedBuffer.reset();
    return false;
}

void AutocompleteEngine::hideOverlay(bool dismissedByUser)
{
    if (dismissedByUser)
        m_dismissedBuffer = m_lastBuffer;
    clear();
}

std::optional<QString> AutocompleteEngine::acceptSuggestion(const NGramPrediction& prediction)
{
    clear();
    return prediction.suggestion;
}

std::optional<QString> AutocompleteEngine::acceptSemanticSuggestion(const SemanticCommand& command)
{
    clear();
    return command.command.name;
}

void AutocompleteEngine::incrementalUpdate(const QString& command)
{
    incrementalUpdate(command, m_currentCWD);
}

void AutocompleteEngine::incrementalUpdate(const QString& command, const QString& directory)
{
    const QStringList tokens = CommandHistoryParser::tokenize(command);
    if (!NGramTraining::isLearnable({tokens, command, directory, {}}))
        return;
    m_model.trainExecutedCommand(command, directory);
    learnSpellings(m_spellings, command);
    if (m_isRetraining)
        learnSpellings(m_spellingsDuringRetrain, command);
    // Only a command without control characters is kept whole among the recent ones.
    if (NGramTraining::learnableTokens(tokens).size() != tokens.size())
        return;
    m_recentCommands.prepend(command);
    while (m_recentCommands.size() > maximumRecentCommands)
        m_recentCommands.removeLast();
}

void AutocompleteEngine::performFullRetrain()
{
    if (!m_historyFilePath || m_isRetraining)
        return;
    const QFileInfo info(*m_historyFilePath);
    if (!info.exists())
        return;
    std::optional<QDateTime> modified;
    if (const QDateTime time = info.lastModified(); time.isValid())
        modified = time;
    if (m_lastRetrainedHistoryModificationDate && modified && *modified <= *m_lastRetrainedHistoryModificationDate)
        return;
    m_lastRetrainedHistoryModificationDate = modified;
    m_isRetraining = true;
    const QDateTime now = m_clock.now();
    m_workQueue->async([this, path = *m_historyFilePath, now, persistence = m_persistence] {
        const std::vector<CommandEntry> entries = CommandHistoryParser().parseFile(path);
        if (entries.empty()) {
            MainThread::post(this, [this] {
                m_spellingsDuringRetrain.clear();
                m_isRetraining = false;
                Q_EMIT retrainFinished();
            });
            return;
        }
        TrainedModel model = NGramTraining::trainedModel(entries, now);
        QHash<QString, QString> spellings;
        for (const CommandEntry& entry : entries) {
            if (NGramTraining::isLearnable(entry))
                learnSpellings(spellings, entry.rawCommand);
        }
        persistence->save(model);
        MainThread::post(this, [this, model = std::move(model), spellings = std::move(spellings)]() mutable {
            m_model.loadModel(std::move(model));
            // The history's spellings replace the table (so that it does not grow without end);
            // commands run while the history was read are newer than it.
            for (auto it = m_spellingsDuringRetrain.cbegin(); it != m_spellingsDuringRetrain.cend(); ++it)
                spellings.insert(it.key(), it.value());
            m_spellings = std::move(spellings);
            m_spellingsDuringRetrain.clear();
            m_hasCompletedFullRetrain = true;
            m_isRetraining = false;
            Q_EMIT retrainFinished();
        });
    });
}
