#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The fixed word lists with which SessionTopicAnalyzer names a session: which commands say
// nothing about the work, which activity a command stands for, which words after a command
// only pick a subcommand, and how long-running tools are called on screen.
//
// Every lookup is an exact comparison against a word the analyser has already lower-cased.
namespace SessionTopicVocabulary {

// What a session's commands are mostly doing. The raw value of each class is its name as
// written here, in lower camel case ("containerOps").
enum class ActivityClass {
    Reviewing,
    Committing,
    Branching,
    Syncing,
    Merging,
    Testing,
    Building,
    Installing,
    Running,
    Editing,
    Searching,
    Networking,
    ContainerOps,
    ClusterOps,
    Generic,
};

QString rawValue(ActivityClass activity);
std::optional<ActivityClass> activityFromRawValue(const QString& rawValue);
// The first word of an activity headline ("Committing", "Cluster Ops", "Working On").
QString headlineWord(ActivityClass activity);
// The tag an activity contributes ("commit", "k8s", "shell").
QString tag(ActivityClass activity);

// First words whose commands are ignored altogether (ls, cd, sudo, ...).
const QSet<QString>& noiseVerbs();
// First words and the activity their commands stand for when no finer rule applies.
const QHash<QString, ActivityClass>& verbDefaultActivity();
// The finer rule for a command whose first word, lower-cased, is `verb`: decided by its
// second (and for "npm run" third) blank-separated word. Absent when no rule applies.
std::optional<ActivityClass> specificActivity(const QString& verb, const QString& command);
// First words and the words right after them that only pick a subcommand or resource kind.
const QHash<QString, QSet<QString>>& subcommandTokens();
// Words skipped after any first word when looking for a session's subject.
const QSet<QString>& genericSubcommandWords();
// First words of long-running tools and the name shown for a session of that tool.
const QHash<QString, QString>& toolDisplayNames();
// File-name endings that mark a source file, in the order they are tried.
const QStringList& sourceExtensions();

} // namespace SessionTopicVocabulary
