#pragma once

#include "Models/NGramPrediction.h"
#include "Models/SearchResult.h"
#include "Models/SemanticCommand.h"
#include "Services/NGramModel.h"
#include "Services/NGramModelPersistence.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Clock;
class ClockTimer;
class SerialQueue;
class UserDefaults;

// The process-wide engine behind the suggestions shown while typing at a shell prompt.
//
// It answers the typed line: a line that starts with "#" (and has more than that) is a request
// in plain words, answered with at most 8 commands of the command search; any other line is
// continued by the prediction model, whose rows below 0.7 times the best are not shown. It
// publishes both lists and whether the panel shows, and remembers a line on which the user
// dismissed the panel, so that typing on within the same word does not bring it back.
//
// A row is always the typed line exactly as typed followed by the predicted continuation in
// the spelling (quotes and escapes included) that the command was learned with; a word the
// engine has no spelling for and that would need quoting is not offered.
//
// It keeps the model trained: load() reads the model saved by the last run, starts the
// retrain timer (every 300 s, skipped while the history file is unchanged) and retrains from
// the history file; every command a local session runs is learned at once. Parsing and
// training run on the queue "com.quillora.autocomplete-training", never on the main thread.
//
// Settings: "autocompleteEnabled" and "autocompleteAcceptsWithTab", true when absent or not a
// Boolean.
//
// Main thread only.
class AutocompleteEngine final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isEnabled READ isEnabled WRITE setEnabled NOTIFY isEnabledChanged)
    Q_PROPERTY(bool acceptsWithTab READ acceptsWithTab WRITE setAcceptsWithTab NOTIFY acceptsWithTabChanged)
    Q_PROPERTY(bool isShowingOverlay READ isShowingOverlay NOTIFY isShowingOverlayChanged)

public:
    static inline const QString enabledDefaultsKey = QStringLiteral("autocompleteEnabled");
    static inline const QString acceptsWithTabDefaultsKey = QStringLiteral("autocompleteAcceptsWithTab");
    static constexpr int maximumRows = 8;
    static constexpr double confidenceThreshold = 0.7;
    static constexpr std::chrono::seconds batchRetrainInterval{300};
    static constexpr int maximumRecentCommands = 10;

    // Answers a "#" request with at most `maxResults` results; the shared command search by
    // default.
    using Search = std::function<QList<SearchResult>(const QString& query, int maxResults)>;

    // `modelFilePath` overrides where the model is saved (ngram_model.json in the application's
    // support folder by default).
    AutocompleteEngine(UserDefaults& defaults, Clock& clock, const QString& modelFilePath = {},
                       QObject* parent = nullptr);
    ~AutocompleteEngine() override;

    // The one engine, made on first use with the standard settings and the system clock.
    static AutocompleteEngine& shared();

    // The heavy start-up work, once: the saved model is read in the background and applied
    // unless a retrain finished first; the retrain timer starts; and the history file, when
    // known, is retrained from. Later calls only ask for a retrain. Never blocks.
    void load();
    bool hasStartedLoading() const { return m_loadStarted; }

    bool isEnabled() const { return m_isEnabled; }
    // Also stores "autocompleteEnabled"; switching off hides the panel.
    void setEnabled(bool enabled);
    bool acceptsWithTab() const { return m_acceptsWithTab; }
    // The settings pane stores the key itself.
    void setAcceptsWithTab(bool accepts);

    const std::vector<NGramPrediction>& suggestions() const { return m_suggestions; }
    const std::vector<SemanticCommand>& semanticSuggestions() const { return m_semanticSuggestions; }
    bool isShowingOverlay() const { return m_isShowingOverlay; }

    // The directory used as context when learning or predicting commands.
    QString currentCWD() const { return m_currentCWD; }
    void setCurrentCWD(const QString& path) { m_currentCWD = path; }
    std::optional<QString> historyFilePath() const { return m_historyFilePath; }
    void setHistoryFilePath(const std::optional<QString>& path) { m_historyFilePath = path; }

    void setSearch(Search search) { m_search = std::move(search); }

    // The file that tells the application's shells that the panel is switched on (they keep
    // zsh-autosuggestions' grey inline suggestion off meanwhile): from now on it exists exactly
    // while isEnabled() is true.
    void setSuggestionPanelFlagPath(const QString& path);

    // Recomputes both lists for the typed line with the cursor at character `cursorPosition`.
    void getSuggestions(const QString& buffer, int cursorPosition);
    // Empties both lists and hides the panel; `dismissedByUser` remembers the line.
    void hideOverlay(bool dismissedByUser);
    // Each empties both lists, hides the panel and gives the text for the command line.
    std::optional<QString> acceptSuggestion(const NGramPrediction& prediction);
    std::optional<QString> acceptSemanticSuggestion(const SemanticCommand& command);

    // Learns one executed command at once, run in the working directory `directory` (the
    // current directory when not given), and puts it first among the recent commands. A command
    // the model may not learn (no words, a leading blank) is ignored; of one that holds a
    // control character only the words before it are learned, and it is not among the recent
    // commands.
    void incrementalUpdate(const QString& command);
    void incrementalUpdate(const QString& command, const QString& directory);
    // The latest executed commands, newest first, at most maximumRecentCommands.
    QStringList recentCommands() const { return m_recentCommands; }

    // Rebuilds the model from the history file when its modification time moved on since the
    // last retrain; never two at once (a request during one is dropped).
    void performFullRetrain();
    bool isRetraining() const { return m_isRetraining; }
    bool hasCompletedFullRetrain() const { return m_hasCompletedFullRetrain; }

    NGramModel& model() { return m_model; }

    // Rows ordered best first (equal probabilities by text), those below 0.7 times the best
    // and repeated texts left out, at most 8; nothing when the best is not above 0.
    static std::vector<NGramPrediction> rankedSuggestions(std::vector<NGramPrediction> predictions);
    // The typed line `buffer` followed by what `rawWord` (a word as written in a learned
    // command) adds to the word being typed, or `rawWord` after a line ending in a blank
    // outside quotes. Absent when nothing would be added, when the word being typed (as
    // written, quotes and letter case included) does not begin `rawWord`, or when the addition
    // holds a control character.
    static std::optional<QString> completedLine(const QString& buffer, const QString& rawWord);
    // Records the spelling of every word of a learned command line, keyed by the word
    // lower-cased.
    static void learnSpellings(QHash<QString, QString>& spellings, const QString& rawCommand);
    // A word that reads the same to the shell unquoted.
    static bool isPlainWord(const QString& word);

Q_SIGNALS:
    void isEnabledChanged();
    void acceptsWithTabChanged();
    void suggestionsChanged();
    void semanticSuggestionsChanged();
    void isShowingOverlayChanged();
    // A full retrain ended (applied or found nothing); the saved model was applied.
    void retrainFinished();
    void persistedModelLoaded();

private:
    void writeSuggestionPanelFlag();

    // The words of a typed line and where the word being typed begins: absent after a blank
    // outside quotes (the next word is about to start), else the start of the last word, or
    // of the open quote that begins it.
    struct TypedLine {
        QStringList words;
        std::optional<qsizetype> wordStart;
        std::optional<qsizetype> lastWordStart;
    };
    static TypedLine typedLine(const QString& buffer);

    void clear();
    void setSuggestions(std::vector<NGramPrediction> suggestions);
    void setSemanticSuggestions(std::vector<SemanticCommand> suggestions);
    void setShowingOverlay(bool showing);
    bool isSuppressedByDismissal(const QString& buffer);
    std::vector<NGramPrediction> spelledPredictions(const QString& buffer, std::vector<NGramPrediction> predictions) const;

    UserDefaults& m_defaults;
    Clock& m_clock;
    bool m_isEnabled = true;
    bool m_acceptsWithTab = true;
    std::vector<NGramPrediction> m_suggestions;
    std::vector<SemanticCommand> m_semanticSuggestions;
    bool m_isShowingOverlay = false;
    Search m_search;
    std::optional<QString> m_historyFilePath;
    QString m_currentCWD;
    QString m_suggestionPanelFlagPath;
    QString m_lastBuffer;
    std::optional<QString> m_dismissedBuffer;
    bool m_loadStarted = false;
    bool m_hasCompletedFullRetrain = false;
    bool m_isRetraining = false;
    std::optional<QDateTime> m_lastRetrainedHistoryModificationDate;
    std::unique_ptr<ClockTimer> m_batchRetrainTimer;
    QStringList m_recentCommands;
    // Lower-cased word to the way it was last written in a learned command.
    QHash<QString, QString> m_spellings;
    // Spellings of the commands run while a retrain reads the history.
    QHash<QString, QString> m_spellingsDuringRetrain;
    NGramModel m_model;
    std::shared_ptr<NGramModelPersistence> m_persistence;
    // Declared last so that it is destroyed first, while what its tasks use still exists.
    std::unique_ptr<SerialQueue> m_workQueue;
};
