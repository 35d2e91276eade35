#pragma once

#include "App/PowerState.h"

#include <QPointer>
#include <QWidget>

class AppState;
class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;

// The Terminal tab of the settings window: the terminal font and text size, whether programs
// may set the clipboard, the renderer and the frame-rate policy. Each control writes its
// AppState setting at once, which stores it and applies it to every session. While the
// renderer or the frame rate is on "Automatic", a caption says what the automatic rule picks on
// the current power state; while the GPU renderer is chosen where OpenGL runs in software, a
// caption says so.
class TerminalSettingsTab final : public QWidget {
    Q_OBJECT

public:
    explicit TerminalSettingsTab(AppState* appState, QWidget* parent = nullptr);
    ~TerminalSettingsTab() override;

    // "Automatic — GPU while on power adapter", "Automatic — CPU on battery", ...; where the
    // machine has no GPU (hardware OpenGL) the CPU whatever the power.
    static QString rendererAutomaticDescription(const PowerState& power, bool hasGpu = true);
    // The caption under the GPU renderer chosen where OpenGL runs in software (`renderer` is
    // the rasteriser's name, GL_RENDERER).
    static QString rendererSoftwareDescription(const QString& renderer);
    // "Automatic — matching the display (144 Hz) while on power adapter" or
    // "Automatic — 60 fps " and the power clause.
    static QString frameRateAutomaticDescription(const PowerState& power, int displayRate);
    // The main screen's refresh rate in whole hertz, 60 without a screen.
    static int displayRate();

private:
    void sync();

    QPointer<AppState> m_appState;
    QComboBox* m_font;
    QLabel* m_sizeLabel;
    QSpinBox* m_size;
    QCheckBox* m_clipboardWrite;
    QComboBox* m_renderer;
    QLabel* m_rendererCaption;
    QComboBox* m_frameRate;
    QLabel* m_frameRateCaption;
    QLabel* m_displayRate;
};
