#pragma once

#include "App/PowerState.h"
#include "App/SettingsValues.h"

#include <QPointer>
#include <QWidget>

class AppState;
class QComboBox;
class QLabel;
class QSlider;
class QSpinBox;

// The Appearance tab of the settings window: the theme, the sidebar's text size and the
// window's translucency (terminal opacity, the sidebar's reflection of the terminal's colours
// and its strength, the backdrop). Two captions say what the current values do, taking
// Reduce Transparency and the power state into account.
class AppearanceSettingsTab final : public QWidget {
    Q_OBJECT

public:
    explicit AppearanceSettingsTab(AppState* appState, QWidget* parent = nullptr);
    ~AppearanceSettingsTab() override;

    // `reduceTransparency` is the accessibility preference, which on this desktop is on exactly
    // when no compositor runs (nothing could show through the window), so the texts name that.
    // "85% opaque", "Opaque — sidebar still glass", "Opaque — no compositor is running".
    static QString opacityDescription(bool reduceTransparency, double opacity);
    // "Automatic — 75% strength while on power adapter", "Automatic — off on battery", "Off", ...
    static QString reflectionDescription(bool reduceTransparency, AmbientReflectionMode mode, double intensity,
                                         const PowerState& power);
    // Why the window is opaque and the translucency controls are disabled.
    static QString opaqueWindowNote();

private:
    void sync();

    QPointer<AppState> m_appState;
    QComboBox* m_theme;
    QLabel* m_sidebarSizeLabel;
    QSpinBox* m_sidebarSize;
    QSlider* m_opacity;
    QLabel* m_opacityCaption;
    QComboBox* m_reflection;
    QSlider* m_strength;
    QLabel* m_strengthCaption;
    QComboBox* m_backdrop;
    QLabel* m_reduceTransparencyNote;
};
