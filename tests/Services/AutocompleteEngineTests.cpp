#include "Services/AutocompleteEngine.h"

#include "QtPrinters.h"
#include "Platform/ManualClock.h"
#include "Platform/MemoryDefaultsStore.h"
#include "Platform/UserDefaults.h"
#include "Services/CommandHistoryParser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

CommandEntry entry(const QString& command)
{
    return CommandEntry{CommandHistoryParser::tokenize(command), command, {}, QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC)};
}

NGramPrediction prediction(const QString& suggestion, double probability)
{
    return {QUuid::createUuid(), suggestion, probability, confidenceFor(probability), {}, suggestion.section(' ', -1)};
}

QStringList texts(const std::vector<NGramPrediction>& predictions)
{
    QStringList result;
    for (const auto& p : predictions)
        result.append(p.suggestion);
    return result;
}

void writeHistory(const QString& path, const QStringList& commands)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    qint64 time = 1700000000;
    for (const QString& command : commands)
        file.write(QStringLiteral(": %1:0;%2\n").arg(time++).arg(command).toUtf8());
}

class AutocompleteEngineTest : public ::testing::Test {
protected:
    AutocompleteEngineTest()
        : defaults(std::make_unique<MemoryDefaultsStore>())
    {
    }

    std::unique_ptr<AutocompleteEngine> makeEngine()
    {
        auto engine = std::make_unique<AutocompleteEngine>(defaults, clock, folder.filePath(QStringLiteral("ngram_model.json")));
        engine->setSearch([this](const QString& query, int maxResults) {
            searches.append(query);
            QList<SearchResult> results;
            for (int i = 0; i < searchResultCount && i < maxResults + 2; ++i)
                results.append({QUuid::createUuid(), CommandDescription{QStringLiteral("cmd%1").arg(i), QStringLiteral("does %1").arg(i)}, 1.0 / (i + 1),
                                SearchResult::SearchMatchType::prefixName});
            return results;
        });
        return engine;
    }

    // Trains from a history file and waits for the retrain to be applied.
    void retrain(AutocompleteEngine& engine, const QStringList& commands)
    {
        const QString path = folder.filePath(QStringLiteral("zsh_history"));
        writeHistory(path, commands);
        engine.setHistoryFilePath(path);
        QSignalSpy finished(&engine, &AutocompleteEngine::retrainFinished);
        engine.performFullRetrain();
        ASSERT_TRUE(finished.wait(60000));
    }

    QTemporaryDir folder;
    UserDefaults defaults;
    ManualClock clock;
    QStringList searches;
    int searchResultCount = 3;
};

TEST_F(AutocompleteEngineTest, settingsReadTrueWhenAbsentOrOfAnotherType)
{
    struct Case {
        QVariant stored;
        bool expected;
    };
    for (const Case& c : {Case{QVariant(), true}, Case{QVariant(false), false}, Case{QVariant(true), true},
                          Case{QVariant(QStringLiteral("false")), true}, Case{QVariant(0), true}}) {
        for (const QString& key : {AutocompleteEngine::enabledDefaultsKey, AutocompleteEngine::acceptsWithTabDefaultsKey}) {
            UserDefaults store(std::make_unique<MemoryDefaultsStore>(c.stored.isValid() ? QVariantMap{{key, c.stored}} : QVariantMap{}));
            AutocompleteEngine engine(store, clock, folder.filePath(QStringLiteral("m.json")));
            const bool value = key == AutocompleteEngine::enabledDefaultsKey ? engine.isEnabled() : engine.acceptsWithTab();
            EXPECT_EQ(value, c.expected) << qPrintable(key) << " stored " << qPrintable(c.stored.toString());
        }
    }
    auto engine = makeEngine();
    engine->setEnabled(false);
    EXPECT_EQ(defaults.boolValue(AutocompleteEngine::enabledDefaultsKey), std::optional<bool>(false));
    engine->setAcceptsWithTab(false);
    EXPECT_FALSE(defaults.boolValue(AutocompleteEngine::acceptsWithTabDefaultsKey).has_value())
        << "the settings pane stores the Tab setting itself";
}

// The shells keep their own grey inline suggestion off while this file exists.
TEST_F(AutocompleteEngineTest, theSuggestionPanelFlagExistsExactlyWhileSuggestionsAreOn)
{
    auto engine = makeEngine();
    const QString flag = folder.filePath(QStringLiteral("zsh-startup/suggestion-panel-on"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(flag).path()));
    engine->setSuggestionPanelFlagPath(flag);
    EXPECT_TRUE(QFileInfo::exists(flag));
    EXPECT_EQ(QFileInfo(flag).permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::WriteGroup),
              QFileDevice::Permissions());
    engine->setEnabled(false);
    EXPECT_FALSE(QFileInfo::exists(flag));
    engine->setEnabled(true);
    EXPECT_TRUE(QFileInfo::exists(flag));

    // An engine that starts switched off takes a flag left by an earlier run away.
    engine.reset();
    defaults.setBool(AutocompleteEngine::enabledDefaultsKey, false);
    auto off = makeEngine();
    off->setSuggestionPanelFlagPath(flag);
    EXPECT_FALSE(QFileInfo::exists(flag));
}

TEST_F(AutocompleteEngineTest, hashLinesAreSearchesOnlyWithWordsAndTheCursorAtTheEnd)
{
    auto engine = makeEngine();
    engine->model().loadModel(NGramModel::trainedModel({entry("#"), entry("git status")}));
    struct Case {
        QString line;
        int cursor;
        bool search;
        bool showing;
    };
    const Case cases[] = {
        {"#", 1, false, false},           // a prediction request for the word "#"
        {"#   ", 4, false, false},        // trimmed to "#": a prediction request too
        {"#x", 2, true, true},
        {"  # list files ", 15, true, true},
        {"#list", 3, false, false},       // cursor inside the line
        {"git st", 6, false, true},
        {"git st", 4, false, false},
    };
    for (const Case& c : cases) {
        searches.clear();
        engine->getSuggestions(c.line, c.cursor);
        EXPECT_EQ(!searches.isEmpty(), c.search) << qPrintable(c.line);
        EXPECT_EQ(engine->isShowingOverlay(), c.showing) << qPrintable(c.line);
    }
    engine->getSuggestions(QStringLiteral("  # list files "), 15);
    EXPECT_EQ(searches.value(0), QStringLiteral("list files")) << "the query is trimmed of the # and blanks";

    searchResultCount = 12;
    engine->getSuggestions(QStringLiteral("#find"), 5);
    EXPECT_EQ(engine->semanticSuggestions().size(), 8u);
    EXPECT_TRUE(engine->suggestions().empty());
    EXPECT_EQ(engine->semanticSuggestions().front().matchType, SemanticCommand::SemanticMatchType::prefix);
    searchResultCount = 0;
    engine->getSuggestions(QStringLiteral("#nothing"), 8);
    EXPECT_FALSE(engine->isShowingOverlay());
    EXPECT_TRUE(engine->semanticSuggestions().empty());
}

TEST_F(AutocompleteEngineTest, disabledOrBlankLinesClearThePanel)
{
    auto engine = makeEngine();
    engine->model().loadModel(NGramModel::trainedModel({entry("git status")}));
    engine->getSuggestions(QStringLiteral("git "), 4);
    ASSERT_TRUE(engine->isShowingOverlay());
    engine->setEnabled(false);
    EXPECT_FALSE(engine->isShowingOverlay());
    engine->getSuggestions(QStringLiteral("git "), 4);
    EXPECT_FALSE(engine->isShowingOverlay());
    engine->setEnabled(true);
    engine->getSuggestions(QStringLiteral("git "), 4);
    EXPECT_TRUE(engine->isShowingOverlay());
    engine->getSuggestions(QStringLiteral("   "), 3);
    EXPECT_FALSE(engine->isShowingOverlay());
    EXPECT_TRUE(engine->suggestions().empty());
}

TEST_F(AutocompleteEngineTest, rankingKeepsRowsWithin70PercentOfTheBestOnceEach)
{
    struct Case {
        std::vector<NGramPrediction> input;
        QStringList expected;
    };
    std::vector<NGramPrediction> many;
    for (int i = 0; i < 12; ++i)
        many.push_back(prediction(QStringLiteral("c%1").arg(i, 2, 10, QLatin1Char('0')), 0.5));
    const Case cases[] = {
        {{prediction("a", 0.5), prediction("b", 0.4), prediction("c", 0.3)}, {"a", "b"}},
        {{prediction("b", 0.35), prediction("a", 0.5)}, {"a", "b"}},
        {{prediction("same", 0.5), prediction("same", 0.45)}, {"same"}},
        {{prediction("x", 0.0), prediction("y", 0.0)}, {}},
        {{prediction("z", 0.6), prediction("y", 0.6)}, {"y", "z"}},
        {many, {"c00", "c01", "c02", "c03", "c04", "c05", "c06", "c07"}},
        {{}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(texts(AutocompleteEngine::rankedSuggestions(c.input)), c.expected);
}

TEST_F(AutocompleteEngineTest, aDismissedWordStaysHiddenUntilABlankOrAnotherLine)
{
    auto engine = makeEngine();
    engine->model().loadModel(NGramModel::trainedModel({entry("git checkout main"), entry("git cherry-pick x"), entry("gitk")}));
    engine->getSuggestions(QStringLiteral("git ch"), 6);
    ASSERT_TRUE(engine->isShowingOverlay());
    engine->hideOverlay(true);
    struct Case {
        QString line;
        bool showing;
    };
    for (const Case& c : {Case{"git che", false}, Case{"git chec", false}, Case{"git checkout ", true}}) {
        engine->getSuggestions(c.line, c.line.size());
        EXPECT_EQ(engine->isShowingOverlay(), c.showing) << qPrintable(c.line);
    }
    engine->getSuggestions(QStringLiteral("git ch"), 6);
    engine->hideOverlay(true);
    engine->getSuggestions(QStringLiteral("gi"), 2);
    EXPECT_TRUE(engine->isShowingOverlay()) << "a line that no longer starts with the dismissed one";
    engine->getSuggestions(QStringLiteral("git ch"), 6);
    EXPECT_TRUE(engine->isShowingOverlay());
}

TEST_F(AutocompleteEngineTest, aPredictionEqualToTheTypedLineIsNotShown)
{
    auto engine = makeEngine();
    engine->model().loadModel(NGramModel::trainedModel({entry("git status"), entry("git status"), entry("git stash")}));
    engine->getSuggestions(QStringLiteral("GIT STATUS"), 10);
    EXPECT_FALSE(texts(engine->suggestions()).contains(QStringLiteral("GIT STATUS"))) << texts(engine->suggestions()).join('|').toStdString();
    engine->getSuggestions(QStringLiteral("git "), 4);
    // The typed text is kept as typed; only the word is added.
    EXPECT_EQ(texts(engine->suggestions()).value(0), QStringLiteral("git status"));
    engine->getSuggestions(QStringLiteral("  GIT sta"), 9);
    for (const QString& row : texts(engine->suggestions()))
        EXPECT_TRUE(row.startsWith(QStringLiteral("  GIT sta"))) << qPrintable(row);
}

// Every row at every prefix of a learned command begins with the prefix exactly as typed, and
// the row that continues the command is a prefix of the command's own text: quoting and
// redirections are never rewritten.
TEST_F(AutocompleteEngineTest, rowsKeepTheTypedTextAndTheLearnedSpelling)
{
    auto engine = makeEngine();
    const QStringList commands{QStringLiteral("make 2>&1 | tee build.log"), QStringLiteral("grep '^d' notes.txt"),
                               QStringLiteral("git commit -m \"fix the bug\""), QStringLiteral("cp My\\ File.txt /tmp/"),
                               QStringLiteral("ls -la ~/Projects")};
    retrain(*engine, commands);
    for (const QString& command : commands) {
        for (int length = 1; length <= command.size(); ++length) {
            const QString typed = command.left(length);
            engine->getSuggestions(typed, typed.size());
            for (const QString& row : texts(engine->suggestions())) {
                EXPECT_TRUE(row.startsWith(typed)) << qPrintable(typed) << " -> " << qPrintable(row);
                EXPECT_NE(row, typed);
            }
        }
    }
    struct Case {
        QString typed;
        QString expected;
    };
    for (const Case& c : {Case{"make 2>&1 | tee build.", "make 2>&1 | tee build.log"}, Case{"make 2", "make 2>&1"},
                          Case{"make 2>", "make 2>&1"}, Case{"grep ", "grep '^d'"},
                          Case{"git commit -m ", "git commit -m \"fix the bug\""}, Case{"git commit -m \"fix", "git commit -m \"fix the bug\""},
                          Case{"make 2>&1 ", "make 2>&1 |"}, Case{"LS -LA ", "LS -LA ~/Projects"}}) {
        engine->getSuggestions(c.typed, c.typed.size());
        EXPECT_EQ(texts(engine->suggestions()).value(0), c.expected) << qPrintable(c.typed);
    }
    // A word typed differently from how it was learned (unquoted) is not completed into a
    // quoted one.
    engine->getSuggestions(QStringLiteral("git commit -m fix"), 17);
    EXPECT_TRUE(engine->suggestions().empty());
}

// A row continues the word being typed or starts the next one, and never repeats what the line
// already holds: typed character by character, every learned command is only ever offered
// its own continuation, also where the directory's words are the only match left (the blank
// inside an open quote is part of the word being typed, not the start of a new one).
TEST_F(AutocompleteEngineTest, rowsNeverRepeatTheTypedLineInsideOpenQuotes)
{
    auto engine = makeEngine();
    const QString repo = folder.filePath(QStringLiteral("repo"));
    const QStringList commands{QStringLiteral("cd repo"), QStringLiteral("git commit -m \"fix the login\""),
                               QStringLiteral("echo \"hello world\""), QStringLiteral("grep -rn 'two words' src")};
    engine->setCurrentCWD(repo);
    for (const QString& command : commands)
        engine->incrementalUpdate(command);
    for (const QString& command : commands) {
        for (int length = 1; length < command.size(); ++length) {
            const QString typed = command.left(length);
            engine->getSuggestions(typed, typed.size());
            for (const QString& row : texts(engine->suggestions())) {
                ASSERT_TRUE(row.startsWith(typed)) << qPrintable(typed) << " -> " << qPrintable(row);
                const bool continuesALearnedCommand
                    = std::any_of(commands.begin(), commands.end(), [&](const QString& learned) { return learned.startsWith(row); });
                EXPECT_TRUE(continuesALearnedCommand) << qPrintable(typed) << " -> " << qPrintable(row);
            }
        }
    }
    struct Case {
        QString typed;
        QString expected;
    };
    for (const Case& c : {Case{"echo \"hello ", "echo \"hello world\""}, Case{"echo \"", "echo \"hello world\""},
                          Case{"git commit -m \"fix ", "git commit -m \"fix the login\""}, Case{"grep -rn 'two ", "grep -rn 'two words'"}}) {
        engine->getSuggestions(c.typed, c.typed.size());
        EXPECT_EQ(texts(engine->suggestions()).value(0), c.expected) << qPrintable(c.typed);
    }
    const QString closed = QStringLiteral("git commit -m \"fix the login\" ");
    engine->getSuggestions(closed, closed.size());
    EXPECT_TRUE(engine->suggestions().empty()) << texts(engine->suggestions()).join('|').toStdString();
}

// Letter case matters on Linux: a row shows the command as it was learned, so a typed word in
// another case than the learned one is not completed into a mix of both.
TEST_F(AutocompleteEngineTest, aCompletionKeepsTheLearnedCaseOrIsNotOffered)
{
    auto engine = makeEngine();
    retrain(*engine, {QStringLiteral("find . -name '*.txt'"), QStringLiteral("vim Makefile"), QStringLiteral("ls Documents")});
    struct Case {
        QString typed;
        QStringList rows;
    };
    const Case cases[] = {
        {"F", {}},
        {"f", {"find"}},
        {"vim M", {"vim Makefile"}},
        {"vim m", {}},
        {"VIM M", {"VIM Makefile"}},  // the words already typed stay as typed
        {"ls d", {}},
        {"ls D", {"ls Documents"}},
    };
    for (const Case& c : cases) {
        engine->getSuggestions(c.typed, c.typed.size());
        EXPECT_EQ(texts(engine->suggestions()), c.rows) << qPrintable(c.typed);
    }
}

// What zsh writes for unusual commands still teaches the model: a command with a literal tab
// (learned up to that word), and one of several lines (no row ending in the backslash that
// joined its lines).
TEST_F(AutocompleteEngineTest, commandsWithTabsAndSeveralLinesAreLearnedWithoutStrayCharacters)
{
    auto engine = makeEngine();
    // As zsh writes "docker run \" and "  --rm -it ubuntu" typed on two lines.
    const QString written = QStringLiteral("docker run \\\\\n  --rm -it ubuntu");
    retrain(*engine, {written, written});
    engine->getSuggestions(QStringLiteral("docker run "), 11);
    EXPECT_EQ(texts(engine->suggestions()).value(0), QStringLiteral("docker run --rm")) << texts(engine->suggestions()).join('|').toStdString();

    for (const QString& typed : {QStringLiteral("docker "), QStringLiteral("docker run "), QStringLiteral("docker run --rm ")}) {
        engine->getSuggestions(typed, typed.size());
        for (const QString& row : texts(engine->suggestions()))
            EXPECT_FALSE(row.contains(QLatin1Char('\\')) || row.contains(QLatin1Char('\n'))) << qPrintable(row);
    }

    engine->incrementalUpdate(QStringLiteral("zzcut -d '\t' -f2 data.tsv"));
    engine->getSuggestions(QStringLiteral("zzc"), 3);
    EXPECT_EQ(texts(engine->suggestions()), QStringList{QStringLiteral("zzcut")});
    engine->getSuggestions(QStringLiteral("zzcut "), 6);
    EXPECT_EQ(texts(engine->suggestions()), QStringList{QStringLiteral("zzcut -d")});
    engine->getSuggestions(QStringLiteral("zzcut -d "), 9);
    EXPECT_TRUE(engine->suggestions().empty()) << "the word with the tab is never offered, nor what followed it";
}

TEST_F(AutocompleteEngineTest, completedLineAddsOnlyTheRestOfTheWord)
{
    struct Case {
        QString buffer;
        QString raw;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"git ch", "checkout", "git checkout"},
        // A word is completed only in the letter case it was learned with.
        {"git CH", "checkout", std::nullopt},
        {"F", "find", std::nullopt},
        {"vim M", "Makefile", "vim Makefile"},
        {"vim m", "Makefile", std::nullopt},
        {"git ", "'a b'", "git 'a b'"},
        {"git 'a", "'a b'", "git 'a b'"},
        {"git a", "'a b'", std::nullopt},
        {"git checkout", "checkout", std::nullopt},
        {"echo ", QStringLiteral("a\u0007"), std::nullopt},
        {"echo ", QStringLiteral("a\nb"), std::nullopt},
        {"", "ls", "ls"},
        // A blank inside an open quote belongs to the word being typed.
        {"echo \"hello ", "\"hello world\"", "echo \"hello world\""},
        {"echo \"hello ", "world", std::nullopt},
        {"echo \"", "\"hello world\"", "echo \"hello world\""},
        {"echo \"\"", "x", std::nullopt},
        {"make 2", "2>&1", "make 2>&1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AutocompleteEngine::completedLine(c.buffer, c.raw), c.expected) << qPrintable(c.buffer);
}

TEST_F(AutocompleteEngineTest, executedCommandsAreLearnedUnlessBlankHiddenOrControl)
{
    auto engine = makeEngine();
    engine->incrementalUpdate(QStringLiteral("   "));
    engine->incrementalUpdate(QStringLiteral(" secret-tool --password x"));
    engine->incrementalUpdate(QStringLiteral("printf 'a\u001b[2Jb'"));
    engine->incrementalUpdate(QStringLiteral("zzlocal --flag \"two words\""));
    EXPECT_EQ(engine->recentCommands(), QStringList{QStringLiteral("zzlocal --flag \"two words\"")});
    engine->getSuggestions(QStringLiteral("s"), 1);
    EXPECT_TRUE(engine->suggestions().empty()) << "a command typed with a leading blank is not learned";
    engine->getSuggestions(QStringLiteral("zzlocal --flag "), 15);
    EXPECT_EQ(texts(engine->suggestions()).value(0), QStringLiteral("zzlocal --flag \"two words\""));
}

TEST_F(AutocompleteEngineTest, retrainRunsOncePerHistoryChangeAndSavesThePrivateModelFile)
{
    auto engine = makeEngine();
    retrain(*engine, {QStringLiteral("kubectl get pods"), QStringLiteral("kubectl get nodes")});
    EXPECT_TRUE(engine->hasCompletedFullRetrain());
    engine->getSuggestions(QStringLiteral("kubectl g"), 9);
    EXPECT_EQ(texts(engine->suggestions()).value(0), QStringLiteral("kubectl get"));

    engine->performFullRetrain();
    EXPECT_FALSE(engine->isRetraining()) << "an unchanged history is not read again";

    const QString history = *engine->historyFilePath();
    QFile file(history);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(60), QFileDevice::FileModificationTime);
    file.close();
    QSignalSpy finished(engine.get(), &AutocompleteEngine::retrainFinished);
    engine->performFullRetrain();
    EXPECT_TRUE(engine->isRetraining());
    engine->performFullRetrain();  // dropped while one runs
    ASSERT_TRUE(finished.wait(60000));
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.count(), 1);

    // The model reaches its file (owner-only) and a new engine starts from it.
    engine.reset();
    const QString modelPath = folder.filePath(QStringLiteral("ngram_model.json"));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(modelPath).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    auto next = makeEngine();
    QSignalSpy loaded(next.get(), &AutocompleteEngine::persistedModelLoaded);
    next->load();
    ASSERT_TRUE(loaded.wait(60000));
    next->getSuggestions(QStringLiteral("kubectl get "), 12);
    ASSERT_FALSE(next->suggestions().empty());
    EXPECT_EQ(next->suggestions().front().suggestion, QStringLiteral("kubectl get nodes")) << "the newer command";
}

TEST_F(AutocompleteEngineTest, theTimerRetrainsEvery300SecondsWhenTheHistoryChanged)
{
    auto engine = makeEngine();
    const QString path = folder.filePath(QStringLiteral("zsh_history"));
    writeHistory(path, {QStringLiteral("terraform plan")});
    engine->setHistoryFilePath(path);
    QSignalSpy finished(engine.get(), &AutocompleteEngine::retrainFinished);
    engine->load();
    ASSERT_TRUE(finished.wait(60000));
    engine->getSuggestions(QStringLiteral("terraform "), 10);
    EXPECT_EQ(texts(engine->suggestions()).value(0), QStringLiteral("terraform plan"));

    clock.advance(std::chrono::seconds(300));
    EXPECT_FALSE(engine->isRetraining()) << "the history did not change";

    writeHistory(path, {QStringLiteral("terraform plan"), QStringLiteral("terraform apply"), QStringLiteral("terraform apply")});
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(120), QFileDevice::FileModificationTime);
    file.close();
    clock.advance(std::chrono::seconds(299));
    EXPECT_FALSE(engine->isRetraining());
    clock.advance(std::chrono::seconds(1));
    EXPECT_TRUE(engine->isRetraining());
    ASSERT_TRUE(finished.wait(60000));
    engine->getSuggestions(QStringLiteral("terraform "), 10);
    EXPECT_EQ(texts(engine->suggestions()).value(0), QStringLiteral("terraform apply"));
}

TEST_F(AutocompleteEngineTest, missingHistoryChangesNothing)
{
    auto engine = makeEngine();
    engine->performFullRetrain();
    EXPECT_FALSE(engine->isRetraining());
    engine->setHistoryFilePath(folder.filePath(QStringLiteral("absent")));
    engine->load();
    EXPECT_FALSE(engine->isRetraining());
    EXPECT_TRUE(engine->hasStartedLoading());
}

} // namespace
