#pragma once

#include "App/SettingsValues.h"

#include <QWidget>

// The main window's backdrop, behind all its content: a tint of the window colour in one of
// four materials that lets the desktop show through while the window is translucent, or the
// opaque window colour otherwise.
//
// The window is made translucent only where a compositor draws it (X11 with a compositing
// manager, Wayland); without one, and whenever the backdrop is switched off (Reduce
// Transparency), the window is opaque. The terminal views apply their own background opacity.
class WindowBackdropView final : public QWidget {
    Q_OBJECT

public:
    // `canBeTranslucent`: the window was created with an alpha channel and a compositor shows it.
    explicit WindowBackdropView(bool canBeTranslucent, QWidget* parent = nullptr);
    ~WindowBackdropView() override;

    void setMaterial(WindowMaterial material);
    WindowMaterial material() const { return m_material; }
    // The backdrop shows (the window is translucent where it can be).
    void setBackdropEnabled(bool enabled);
    bool isBackdropEnabled() const { return m_backdropEnabled; }

    // Whether the window is translucent now.
    bool isTranslucent() const { return m_canBeTranslucent && m_backdropEnabled; }

    // The colour the backdrop fills with: the window colour at the material's opacity when
    // translucent, fully opaque otherwise.
    static QColor fillColor(WindowMaterial material, bool translucent, const QColor& window);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_canBeTranslucent;
    WindowMaterial m_material = WindowMaterial::underWindow;
    bool m_backdropEnabled = true;
};
