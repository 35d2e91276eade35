#pragma once

#include "Models/AmbientTerminalColor.h"
#include "Services/AmbientTerminalColorSampler.h"
#include "Services/Remote/RemoteShellTerminal.h"
#include "Services/Remote/TerminalInputLedger.h"
#include "Services/SandboxLineDiscipline.h"
#include "Services/ShellLaunchEnvironment.h"
#include "Services/TerminalBootstrapConfiguration.h"
#include "Services/TerminalSessionControlling.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

class Clock;
class ClockTimer;
class PseudoTerminal;

// The shell of one session: it owns the session's terminal view and the login zsh running in
// it, turns the view's events into the callbacks the session store observes, applies the
// renderer, font and appearance, and drives the terminal for the remote shell integration.
//
// The shell is "/bin/zsh" as a login shell (argv0 "-zsh", arguments "-il", plus "+m" inside
// the sandbox) in the session's directory, with the environment of ShellLaunchEnvironment,
// which is rebuilt at every start. A restarted shell reuses the view, its scrollback and the
// controller's settings.
//
// The view belongs to the controller for its whole life; a host widget that shows it and is
// destroyed hands it back (see ObservableTerminalView).
//
// Main thread only; reports from the upload writer's queue are posted back to it.
class TerminalProcessController final : public QObject, public TerminalSessionControlling, public RemoteShellTerminal {
    Q_OBJECT

public:
    static constexpr qreal minimumFontSize = 10;
    static constexpr qreal maximumFontSize = 30;
    static constexpr int scrollbackLines = 10000;
    static constexpr std::chrono::milliseconds remoteClientKillDelay{2000};

    // Builds the view and starts the shell in `currentDirectory` before it returns. The font
    // size is clamped to 10...30.
    TerminalProcessController(const QString& currentDirectory,
                              const std::optional<TerminalBootstrapConfiguration>& bootstrapConfiguration,
                              TerminalFontChoice fontChoice, qreal fontSize, TerminalRendererMode rendererMode,
                              QObject* parent = nullptr);
    // The same on a given pseudo-terminal (a fake in tests) and clock, which must outlive the
    // controller.
    TerminalProcessController(const QString& currentDirectory,
                              const std::optional<TerminalBootstrapConfiguration>& bootstrapConfiguration,
                              TerminalFontChoice fontChoice, qreal fontSize, TerminalRendererMode rendererMode,
                              std::unique_ptr<PseudoTerminal> pseudoTerminal, Clock& clock, QObject* parent = nullptr);
    ~TerminalProcessController() override;

    // The launch environment of the next shell ("NAME=value", sorted).
    QStringList shellEnvironment() const;

    // The user's own start-up folder for QUILLORA_ORIGINAL_ZDOTDIR.
    static QString originalStartupDirectory(const QProcessEnvironment& inherited, const QString& home,
                                            const std::function<bool(const QString&)>& isUsable)
    {
        return ShellLaunchEnvironment::originalStartupDirectory(inherited, home, isUsable);
    }

    const std::optional<TerminalBootstrapConfiguration>& bootstrapConfiguration() const { return m_bootstrapConfiguration; }
    const TerminalAppearance& terminalAppearance() const { return m_terminalAppearance; }
    AmbientTerminalColor ambientColor() const { return m_ambientColor; }
    bool isAmbientSamplingEnabled() const { return m_ambientSampler->isEnabled(); }
    // The sandbox's line discipline of the current shell.
    const SandboxLineDiscipline& lineDiscipline() const { return m_lineDiscipline; }

    // --- TerminalSessionControlling ---
    ObservableTerminalView* terminalView() const override;
    TerminalFontChoice terminalFontChoice() const override { return m_fontChoice; }
    void setTerminalFontChoice(TerminalFontChoice choice) override { m_fontChoice = choice; }
    qreal terminalFontSize() const override { return m_fontSize; }
    void setTerminalFontSize(qreal size) override;
    TerminalRendererMode terminalRendererMode() const override { return m_rendererMode; }
    void setTerminalRendererMode(TerminalRendererMode mode) override { m_rendererMode = mode; }
    TerminalRendererMode originalRendererMode() const override { return m_originalRendererMode; }
    void setOriginalRendererMode(TerminalRendererMode mode) override { m_originalRendererMode = mode; }
    bool isTUIActive() const override { return m_isTUIActive; }
    // Samples the view's colours after output, scrolling, resizing and appearance changes;
    // each tint it publishes becomes ambientColor() and goes to onAmbientColorChange.
    AmbientTerminalColorSampler* ambientSampler() const override { return m_ambientSampler.get(); }
    void startShell(const QString& directory) override;
    void configureTerminalRenderer() override;
    void applyTerminalAppearance(const TerminalAppearance& appearance) override;
    void sendShortcut(const ShortcutKind& kind) override;
    std::optional<QString> captureTerminalTail(int maxLines) override;
    void terminateRemoteClient(ProcessHandle::Shared client) override;
    bool isShellRunning() const override;
    pid_t shellProcessIdentifier() const override;
    int terminalFileDescriptor() const override;
    void sendUserEquivalentInput(const QByteArray& bytes) override;
    void feedTerminal(const QByteArray& bytes) override;
    void terminateShell() override;
    void applyTerminalFont(TerminalFontChoice choice, qreal size) override;
    void setMaximumFrameRate(int framesPerSecond) override;
    void setAmbientSamplingEnabled(bool enabled) override;
    void setClipboardWriteAllowed(bool allowed) override;

    // --- RemoteShellTerminal ---
    const TerminalInputLedger& inputLedger() const override { return m_inputLedger; }
    QDateTime lastOutputAt() const override;
    bool isAlternateScreenActive() const override;
    void beginHiddenOperation() override;
    void sendToShell(const QString& text) override;
    void releaseHeldInput() override;
    void revealConcealedOutput() override;
    QString concealedOutputText() const override;
    TerminalPromptLineSnapshot promptLineSnapshot() const override;
    std::optional<TerminalCursorAnchor> currentCursorAnchor() const override;
    void endRemoteOperation(const std::optional<TerminalCursorAnchor>& anchor, int fallbackRows) override;
    void revealConcealedOutputWithoutDataLines() override;
    std::optional<int> linesSince(const TerminalCursorAnchor& anchor) const override;
    RemoteDataStream streamRemoteOperationData(const QByteArray& data, const QByteArray& cancellationTail,
                                               const ProcessHandle::Shared& receiver,
                                               std::function<void(qint64 bytesWritten)> progress,
                                               std::function<void(bool success)> completion) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Says once per run, at debug level, that the GPU renderer fell back to the CPU renderer.
    static void noteGpuRendererUnavailable(const QString& reason);
    void installViewCallbacks();
    void styleView();
    void applyColors();
    void followTheme();
    void fullScreenChanged(bool active);
    void directoryReported(const QString& location);
    void processTerminated(std::optional<int> waitStatus);
    void probeRemoteClient();
    QColor backgroundColor() const;

    Clock& m_clock;
    QPointer<ObservableTerminalView> m_view;
    TerminalFontChoice m_fontChoice;
    qreal m_fontSize;
    TerminalRendererMode m_rendererMode;
    TerminalRendererMode m_originalRendererMode;
    bool m_isTUIActive = false;
    TerminalAppearance m_terminalAppearance;
    // Its nonce is renewed for every shell started.
    std::optional<TerminalBootstrapConfiguration> m_bootstrapConfiguration;
    SandboxLineDiscipline m_lineDiscipline;
    TerminalInputLedger m_inputLedger;
    AmbientTerminalColor m_ambientColor = AmbientTerminalColor::neutral();
    std::unique_ptr<AmbientTerminalColorSampler> m_ambientSampler;
    // Delayed kills of remote clients that were asked to end.
    std::vector<std::unique_ptr<ClockTimer>> m_killTimers;
};
