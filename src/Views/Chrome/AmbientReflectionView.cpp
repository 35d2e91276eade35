#include "Views/Chrome/AmbientReflectionView.h"

#include "Services/AccessibilityPreferences.h"
#include "Views/Chrome/ChromeMotion.h"
#include "Views/Chrome/ChromeTransition.h"

#include <QImage>
#include <QLinearGradient>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

double clampUnit(double value)
{
    if (!(value > 0))  // also NaN
        return 0;
    return value >= 1 ? 1 : value;
}

QColor atOpacity(QColor color, double opacity)
{
    color.setAlphaF(float(clampUnit(color.alphaF() * opacity)));
    return color;
}

double mix(double from, double to, double progress)
{
    return from + (to - from) * progress;
}

QColor mixColor(const QColor& from, const QColor& to, double progress)
{
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    return QColor::fromRgbF(float(clampUnit(mix(a.redF(), b.redF(), progress))),
                            float(clampUnit(mix(a.greenF(), b.greenF(), progress))),
                            float(clampUnit(mix(a.blueF(), b.blueF(), progress))),
                            float(clampUnit(mix(a.alphaF(), b.alphaF(), progress))));
}

// Mixes two tints. A side without energy lends the other side's colour, so a tint fades in
// and out in its own colour instead of through black.
template <typename Tint>
Tint mixTint(const Tint& from, const Tint& to, double progress)
{
    const QColor fromColor = from.energy > 0 ? from.color : to.color;
    const QColor toColor = to.energy > 0 ? to.color : from.color;
    Tint result;
    result.color = mixColor(fromColor, toColor, progress);
    result.energy = std::max(0.0, mix(from.energy, to.energy, progress));
    return result;
}

AmbientTerminalColor mixAmbient(const AmbientTerminalColor& from, const AmbientTerminalColor& to, double progress)
{
    if (progress >= 1)
        return to;
    AmbientTerminalColor result = mixTint(from, to, progress);
    const qsizetype count = std::max(from.bands.size(), to.bands.size());
    for (qsizetype i = 0; i < count; ++i) {
        const AmbientTerminalColor::Band fromBand = i < from.bands.size() ? from.bands[i] : AmbientTerminalColor::Band::neutral();
        const AmbientTerminalColor::Band toBand = i < to.bands.size() ? to.bands[i] : AmbientTerminalColor::Band::neutral();
        result.bands.append(mixTint(fromBand, toBand, progress));
    }
    return result;
}

void paintAmbientLayer(QPainter& painter, const QRectF& rect, const AmbientTerminalColor& ambient, double intensity,
                       qreal trailingX, qreal leadingX)
{
    QLinearGradient gradient(QPointF(trailingX, rect.top()), QPointF(leadingX, rect.top()));
    for (const AmbientReflectionView::Stop& stop : AmbientReflectionView::gradientStops(ambient.energy, intensity))
        gradient.setColorAt(stop.location, atOpacity(ambient.color, stop.alpha));
    painter.fillRect(rect, gradient);
}

void paintTelltaleLayer(QPainter& painter, const QRectF& rect, const QList<AmbientTerminalColor::Band>& bands,
                        double intensity, qreal trailingX, qreal leadingX)
{
    const QList<AmbientReflectionView::BandStop> stops = AmbientReflectionView::telltaleStops(bands, intensity);
    if (std::none_of(stops.begin(), stops.end(), [](const AmbientReflectionView::BandStop& stop) { return stop.alpha > 0; }))
        return;

    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize pixels(int(std::ceil(rect.width() * ratio)), int(std::ceil(rect.height() * ratio)));
    if (pixels.isEmpty())
        return;
    QImage layer(pixels, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    const QRectF local(QPointF(0, 0), rect.size());
    {
        QPainter layerPainter(&layer);
        QLinearGradient vertical(local.topLeft(), local.bottomLeft());
        for (const AmbientReflectionView::BandStop& stop : stops)
            vertical.setColorAt(std::clamp(stop.location, 0.0, 1.0), atOpacity(stop.color, stop.alpha));
        layerPainter.fillRect(local, vertical);

        // Fade each band towards the leading edge.
        layerPainter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        QLinearGradient mask(QPointF(trailingX - rect.left(), 0), QPointF(leadingX - rect.left(), 0));
        mask.setColorAt(0, atOpacity(Qt::white, 1));
        mask.setColorAt(0.09, atOpacity(Qt::white, 0.72));
        mask.setColorAt(0.5, atOpacity(Qt::white, 0.35));
        mask.setColorAt(1, atOpacity(Qt::white, 0.12));
        layerPainter.fillRect(local, mask);
    }
    painter.drawImage(rect.topLeft(), layer);
}

} // namespace

AmbientReflectionView::AmbientReflectionView(QWidget* parent, AccessibilityPreferences* accessibility)
    : QWidget(parent)
    , m_accessibility(accessibility ? accessibility : &AccessibilityPreferences::shared())
    , m_ambientTransition(new ChromeTransition(ChromeMotion::gentle(), this, m_accessibility))
    , m_intensityTransition(new ChromeTransition(ChromeMotion::gentle(), this, m_accessibility))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
    connect(m_ambientTransition, &ChromeTransition::progressChanged, this, qOverload<>(&QWidget::update));
    connect(m_intensityTransition, &ChromeTransition::progressChanged, this, qOverload<>(&QWidget::update));
    connect(m_accessibility, &AccessibilityPreferences::reduceTransparencyChanged, this, qOverload<>(&QWidget::update));
}

AmbientReflectionView::~AmbientReflectionView() = default;

void AmbientReflectionView::setAmbient(const AmbientTerminalColor& ambient)
{
    if (ambient == m_ambient)
        return;
    m_ambientFrom = shownAmbient();
    m_ambient = ambient;
    if (isVisible())
        m_ambientTransition->start();
    else
        m_ambientTransition->finish();
    update();
}

void AmbientReflectionView::setIntensity(double intensity)
{
    if (intensity == m_intensity)
        return;
    m_intensityFrom = shownIntensity();
    m_intensity = intensity;
    if (isVisible())
        m_intensityTransition->start();
    else
        m_intensityTransition->finish();
    update();
}

void AmbientReflectionView::setRendering(Rendering rendering)
{
    if (rendering == m_rendering)
        return;
    m_rendering = rendering;
    update();
}

AmbientTerminalColor AmbientReflectionView::shownAmbient() const
{
    return mixAmbient(m_ambientFrom, m_ambient, m_ambientTransition->progress());
}

double AmbientReflectionView::shownIntensity() const
{
    const double progress = m_intensityTransition->progress();
    if (progress >= 1)
        return m_intensity;
    return mix(clampUnit(m_intensityFrom), clampUnit(m_intensity), progress);
}

std::array<AmbientReflectionView::Stop, 4> AmbientReflectionView::gradientStops(double energy, double intensity)
{
    const double s = clampUnit(intensity) * clampUnit(energy) * peakOpacity;
    return {Stop{s, 0}, Stop{0.72 * s, 0.09}, Stop{0.35 * s, 0.5}, Stop{0.12 * s, 1}};
}

QList<AmbientReflectionView::BandStop> AmbientReflectionView::telltaleStops(const QList<AmbientTerminalColor::Band>& bands,
                                                                            double intensity)
{
    const qsizetype count = bands.size();
    QList<BandStop> stops;
    stops.reserve(count);
    const auto hasEnergy = [&](qsizetype index) { return index >= 0 && index < count && bands[index].energy > 0; };
    for (qsizetype i = 0; i < count; ++i) {
        QColor color(Qt::transparent);
        if (hasEnergy(i)) {
            color = bands[i].color;
        } else {
            for (qsizetype distance = 1; distance < count; ++distance) {
                if (hasEnergy(i - distance)) {
                    color = bands[i - distance].color;
                    break;
                }
                if (hasEnergy(i + distance)) {
                    color = bands[i + distance].color;
                    break;
                }
            }
        }
        const double alpha = std::sqrt(clampUnit(bands[i].energy)) * clampUnit(intensity) * peakOpacity;
        stops.append(BandStop{color, alpha, (double(i) + 0.5) / double(count)});
    }
    return stops;
}

void AmbientReflectionView::paintReflection(QPainter& painter, const QRectF& rect, const AmbientTerminalColor& ambient,
                                            double intensity, Rendering rendering, bool reduceTransparency,
                                            Qt::LayoutDirection direction)
{
    if (reduceTransparency || rect.isEmpty())
        return;
    const double strength = clampUnit(intensity) * clampUnit(ambient.energy) * peakOpacity;
    if (!(strength > 0))
        return;
    const bool trailingOnRight = direction != Qt::RightToLeft;
    const qreal trailingX = trailingOnRight ? rect.right() : rect.left();
    const qreal leadingX = trailingOnRight ? rect.left() : rect.right();
    painter.save();
    if (rendering == Rendering::localized && !ambient.bands.isEmpty())
        paintTelltaleLayer(painter, rect, ambient.bands, intensity, trailingX, leadingX);
    else
        paintAmbientLayer(painter, rect, ambient, intensity, trailingX, leadingX);
    painter.restore();
}

void AmbientReflectionView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintReflection(painter, rect(), shownAmbient(), shownIntensity(), m_rendering, m_accessibility->reduceTransparency(),
                    layoutDirection());
}
