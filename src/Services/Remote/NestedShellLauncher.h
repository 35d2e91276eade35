#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Recognises command lines that open another interactive shell on top of the current one (an
// ssh to a further host, a root shell through sudo, doas or su, a shell inside a container, or
// a shell program run without a script) and names that shell: the host, the target user, the
// container, or the shell program.
//
// Pure functions; callable on any thread.
namespace NestedShellLauncher {

// The name of the nested shell `commandLine` opens; absent when it opens none.
std::optional<QString> describe(const QString& commandLine);

} // namespace NestedShellLauncher
