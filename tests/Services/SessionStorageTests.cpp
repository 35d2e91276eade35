#include "Services/SessionStorage.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class SessionStorageTest : public ::testing::Test {
protected:
    SessionStorageTest()
    {
        support = folder.filePath("Quillora");
        legacy = support + "/history.txt";
        configuration.historyFilePath = support + "/history/zsh_history";
        configuration.zshStartupDirectoryPath = support + "/zsh-startup";
        configuration.bootstrapScriptPath = "/r/quillora_bootstrap.zsh";
        configuration.nonce = "00112233445566778899aabbccddeeff";
    }

    QString startupFile(const QString& name) const { return configuration.zshStartupDirectoryPath + "/" + name; }

    QTemporaryDir folder;
    QString support;
    QString legacy;
    TerminalBootstrapConfiguration configuration;
};

const QByteArray chainLines =
    "original_zdotdir=\"${QUILLORA_ORIGINAL_ZDOTDIR:-$HOME}\"\n"
    "original_file=\"${original_zdotdir}/NAME\"\n"
    "if [[ -f \"${original_file}\" ]]; then\n"
    "  source \"${original_file}\"\n"
    "fi\n";

QByteArray chainTo(const char* name)
{
    return QByteArray(chainLines).replace("NAME", name);
}

TEST_F(SessionStorageTest, firstLaunchCreatesTheFoldersFilesAndCopiesTheLegacyHistory)
{
    QDir().mkpath(support);
    writeFile(legacy, ": 1700000000:0;ls\n");

    EXPECT_TRUE(SessionStorage::bootstrapStorage(support, legacy, configuration));

    EXPECT_EQ(readFile(configuration.historyFilePath), ": 1700000000:0;ls\n");
    EXPECT_TRUE(QFileInfo::exists(legacy));
    EXPECT_EQ(QDir(configuration.zshStartupDirectoryPath).entryList(QDir::Files | QDir::Hidden),
              (QStringList{".zlogin", ".zlogout", ".zprofile", ".zshenv", ".zshrc"}));
    EXPECT_EQ(readFile(startupFile(".zlogin")), chainTo(".zlogin"));
    EXPECT_EQ(readFile(startupFile(".zlogout")), chainTo(".zlogout"));
    EXPECT_EQ(readFile(startupFile(".zshrc")),
              chainTo(".zshrc")
                  + "if [[ -n \"${QUILLORA_BOOTSTRAP:-}\" ]]; then\n"
                    "  if [[ -f \"${QUILLORA_BOOTSTRAP}\" ]]; then\n"
                    "    source \"${QUILLORA_BOOTSTRAP}\"\n"
                    "  else\n"
                    "    print -ru2 -- \"Quillora: bootstrap script not found at ${QUILLORA_BOOTSTRAP}; shell "
                    "integration is disabled.\"\n"
                    "  fi\n"
                    "fi\n");
    // .zshenv and .zprofile chain the same way, around the lines that keep ZDOTDIR ours.
    EXPECT_TRUE(readFile(startupFile(".zshenv")).contains(chainTo(".zshenv")));
    EXPECT_TRUE(readFile(startupFile(".zprofile")).contains(chainTo(".zprofile")));
}

TEST_F(SessionStorageTest, laterLaunchesRewriteTheFilesButNeverTheHistory)
{
    ASSERT_TRUE(SessionStorage::bootstrapStorage(support, legacy, configuration));
    writeFile(configuration.historyFilePath, ": 1:0;mine\n");
    writeFile(legacy, ": 0:0;old\n");
    writeFile(startupFile(".zshrc"), "edited\n");

    EXPECT_TRUE(SessionStorage::bootstrapStorage(support, legacy, configuration));
    EXPECT_EQ(readFile(configuration.historyFilePath), ": 1:0;mine\n");
    EXPECT_EQ(readFile(legacy), ": 0:0;old\n");
    EXPECT_EQ(readFile(startupFile(".zshrc")), SessionStorage::zshStartupFileText(".zshrc"));
}

TEST_F(SessionStorageTest, withoutConfigurationOnlyTheSupportFolderIsMade)
{
    EXPECT_TRUE(SessionStorage::bootstrapStorage(support, legacy, std::nullopt));
    EXPECT_EQ(QDir(support).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

TEST_F(SessionStorageTest, aFileInPlaceOfTheSupportFolderIsLoggedOnceAndWritesNothing)
{
    writeFile(support, "not a folder");
    LogCapture log;
    EXPECT_FALSE(SessionStorage::bootstrapStorage(support, legacy, configuration));
    EXPECT_EQ(log.lines().filter("Failed to prepare app support storage:").size(), 1);
    EXPECT_FALSE(QFileInfo::exists(configuration.zshStartupDirectoryPath));
}

} // namespace
