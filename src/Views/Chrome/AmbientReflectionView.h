#pragma once

#include "Models/AmbientTerminalColor.h"

#include <QList>
#include <QWidget>

#include <array>

class AccessibilityPreferences;
class ChromeTransition;

// Paints the ambient tint of a terminal as a soft gradient behind sidebar content.
//
// `uniform` draws one colour fading from the trailing edge (the edge next to the terminal)
// towards the leading edge; `localized` draws a vertical strip of the band colours, each at
// the height of its band of the terminal screen, faded towards the leading edge by a mask.
// The sidebar uses the localized form as its background; each session row the uniform form
// at half strength, clipped to its shape.
//
// The view is transparent to the mouse, draws nothing under Reduce Transparency, and animates
// changes of the tint and, separately, of the intensity with ChromeMotion::gentle() (the
// reduced animation under Reduce Motion); while hidden it takes new values at once.
class AmbientReflectionView final : public QWidget {
    Q_OBJECT

public:
    enum class Rendering { localized, uniform };

    struct Stop {
        double alpha = 0;
        double location = 0;
        friend bool operator==(const Stop&, const Stop&) = default;
    };

    struct BandStop {
        QColor color;
        double alpha = 0;
        double location = 0;
        friend bool operator==(const BandStop&, const BandStop&) = default;
    };

    // The strength scale of the reflection at full intensity and energy.
    static constexpr double peakOpacity = 0.65;

    // `accessibility` decides Reduce Transparency and Reduce Motion (the shared preferences
    // when null); it must outlive the view.
    explicit AmbientReflectionView(QWidget* parent = nullptr, AccessibilityPreferences* accessibility = nullptr);
    ~AmbientReflectionView() override;

    const AmbientTerminalColor& ambient() const { return m_ambient; }
    double intensity() const { return m_intensity; }
    Rendering rendering() const { return m_rendering; }

    void setAmbient(const AmbientTerminalColor& ambient);
    // The strength chosen by the caller (the effective reflection intensity, or a share of
    // it); clamped to 0...1 when drawn, NaN counting as 0.
    void setIntensity(double intensity);
    void setRendering(Rendering rendering);

    // The uniform gradient's stops from the trailing edge (0) to the leading edge (1): with
    // s = clamp(intensity) × clamp(energy) × 0.65, (s, 0), (0.72 s, 0.09), (0.35 s, 0.5),
    // (0.12 s, 1).
    static std::array<Stop, 4> gradientStops(double energy, double intensity);

    // One stop per band, top first, at (i + 0.5) / n with alpha √clamp(energy) ×
    // clamp(intensity) × 0.65; a band without energy takes the colour of the nearest band that
    // has some (the one above first at equal distance) so that the gradient does not fade
    // through black, or transparent when none has.
    static QList<BandStop> telltaleStops(const QList<AmbientTerminalColor::Band>& bands, double intensity);

    // Draws the reflection into `rect` the way the view does (nothing under Reduce
    // Transparency or at zero strength).
    static void paintReflection(QPainter& painter, const QRectF& rect, const AmbientTerminalColor& ambient,
                                double intensity, Rendering rendering, bool reduceTransparency,
                                Qt::LayoutDirection direction);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AmbientTerminalColor shownAmbient() const;
    double shownIntensity() const;

    AccessibilityPreferences* m_accessibility;
    AmbientTerminalColor m_ambient;
    AmbientTerminalColor m_ambientFrom;
    double m_intensity = 0;
    double m_intensityFrom = 0;
    Rendering m_rendering = Rendering::uniform;
    ChromeTransition* m_ambientTransition;
    ChromeTransition* m_intensityTransition;
};
