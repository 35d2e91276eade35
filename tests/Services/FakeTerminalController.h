#pragma once

#include "Services/SessionStore.h"
#include "Services/TerminalSessionControlling.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A controller without a view or a process: it records what the store asks of it and lets a
// test play the shell's reports (exit, output, directory, commands) through the callbacks the
// store installed. A new controller's shell "runs" at once, like the real one.
class FakeTerminalController final : public TerminalSessionControlling {
public:
    explicit FakeTerminalController(const SessionStore::ControllerSetup& setup)
        : bootstrapConfiguration(setup.bootstrapConfiguration)
        , m_fontChoice(setup.fontChoice)
        , m_fontSize(setup.fontSize)
        , m_rendererMode(setup.rendererMode)
        , m_originalRendererMode(setup.rendererMode)
    {
        startShell(setup.directory);
    }

    // What the store did.
    std::optional<TerminalBootstrapConfiguration> bootstrapConfiguration;
    QStringList startedDirectories;
    QByteArray typed;  // sendUserEquivalentInput
    QByteArray fed;    // feedTerminal
    QList<ShortcutKind> shortcuts;
    // The shells ended by terminateShell(), by pid; kept after the controller is gone.
    static inline QList<pid_t> terminatedShells;
    std::optional<TerminalAppearance> appearance;
    int frameRate = -1;
    std::optional<bool> samplingEnabled;
    std::optional<bool> clipboardWriteAllowed;
    std::optional<qreal> appliedFontSize;
    int rendererConfigurations = 0;

    // The shell's state as the store reads it.
    bool running = false;
    pid_t pid = 0;
    bool tuiActive = false;

    // The shell ended with `rawStatus`, reported as the real controller does.
    void exitShell(std::optional<int> rawStatus)
    {
        running = false;
        if (onStateChange)
            onStateChange(false);
        if (onProcessExit)
            onProcessExit(rawStatus);
    }

    ObservableTerminalView* terminalView() const override { return nullptr; }
    TerminalFontChoice terminalFontChoice() const override { return m_fontChoice; }
    void setTerminalFontChoice(TerminalFontChoice choice) override { m_fontChoice = choice; }
    qreal terminalFontSize() const override { return m_fontSize; }
    void setTerminalFontSize(qreal size) override { m_fontSize = size; }
    TerminalRendererMode terminalRendererMode() const override { return m_rendererMode; }
    void setTerminalRendererMode(TerminalRendererMode mode) override { m_rendererMode = mode; }
    TerminalRendererMode originalRendererMode() const override { return m_originalRendererMode; }
    void setOriginalRendererMode(TerminalRendererMode mode) override { m_originalRendererMode = mode; }
    bool isTUIActive() const override { return tuiActive; }
    AmbientTerminalColorSampler* ambientSampler() const override { return nullptr; }

    void startShell(const QString& directory) override
    {
        startedDirectories.append(directory);
        running = true;
        pid = s_nextPid++;
    }
    void configureTerminalRenderer() override { ++rendererConfigurations; }
    void applyTerminalAppearance(const TerminalAppearance& value) override { appearance = value; }
    void sendShortcut(const ShortcutKind& kind) override { shortcuts.append(kind); }
    std::optional<QString> captureTerminalTail(int) override { return std::nullopt; }
    void terminateRemoteClient(ProcessHandle::Shared) override { }

    bool isShellRunning() const override { return running; }
    pid_t shellProcessIdentifier() const override { return pid; }
    // The descriptor is the pid, so a test's job table can key on either.
    int terminalFileDescriptor() const override { return running ? static_cast<int>(pid) : -1; }

    void sendUserEquivalentInput(const QByteArray& bytes) override { typed += bytes; }
    void feedTerminal(const QByteArray& bytes) override { fed += bytes; }
    void terminateShell() override
    {
        terminatedShells.append(pid);
        running = false;
    }
    void applyTerminalFont(TerminalFontChoice, qreal size) override { appliedFontSize = size; }
    void setMaximumFrameRate(int framesPerSecond) override { frameRate = framesPerSecond; }
    void setAmbientSamplingEnabled(bool enabled) override { samplingEnabled = enabled; }
    void setClipboardWriteAllowed(bool allowed) override { clipboardWriteAllowed = allowed; }

private:
    static inline pid_t s_nextPid = 1000;
    TerminalFontChoice m_fontChoice;
    qreal m_fontSize;
    TerminalRendererMode m_rendererMode;
    TerminalRendererMode m_originalRendererMode;
};
