#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// One ssh command of the gcloud tool ("gcloud compute ssh", "gcloud cloud-shell ssh",
// "gcloud compute tpus tpu-vm ssh"): which instance it reaches, as whom, and its words.
//
// Global flags written before the command group are not recognised: such a line is not a gcloud
// ssh command here. Pure functions; callable on any thread.
struct GcloudSSHCommand {
    // The part before the last "@" of the instance word.
    std::optional<QString> user;
    // The instance (after the last "@"), or "Cloud Shell" for cloud-shell without an instance.
    QString instance;
    // Every word after the gcloud program word.
    QStringList arguments;

    friend bool operator==(const GcloudSSHCommand&, const GcloudSSHCommand&) = default;

    // A typed command line whose program word is gcloud.
    static std::optional<GcloudSSHCommand> parse(const QString& commandLine);
    // A process argument vector holding gcloud or gcloud.py (possibly after an interpreter).
    static std::optional<GcloudSSHCommand> parse(const QStringList& arguments);
    // The words after the gcloud program word.
    static std::optional<GcloudSSHCommand> parseGcloudArguments(const QStringList& words);

    // user "@" instance when a non-empty user is given, else the instance.
    QString displayName() const;
    // "gcloud" and every argument quoted for the shell, joined with single spaces.
    QString commandLine() const;
};
