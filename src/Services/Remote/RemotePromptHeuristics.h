#pragma once

#include "Models/TerminalPromptLineSnapshot.h"

#include <QStringList>

// Judges whether the line at the terminal's cursor is an idle shell prompt, before the remote
// integration's loader line is typed into it on the user's behalf. A password question, a
// host-key confirmation or a half-typed command must never pass.
namespace RemotePromptHeuristics {

// The characters a prompt may end with: "$", "#", "%", ">", "❯", "➜", "λ", "»", "→".
const QStringList& promptEndings();

// True when the trimmed line ends in a prompt character with the cursor behind it, is no
// password, passphrase or yes/no question, and shows something prompts show ("@", ":", "~",
// "/", "bash", "zsh"); a line of at most three characters passes when the row above shows it
// (the last row of a two-line prompt). "❯" and "➜" endings pass without further tests.
bool looksLikeShellPrompt(const TerminalPromptLineSnapshot& snapshot);

} // namespace RemotePromptHeuristics
