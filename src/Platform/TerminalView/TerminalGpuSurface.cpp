#include "Platform/TerminalView/TerminalGpuSurface.h"

#include "Platform/TerminalView/TerminalBlinker.h"
#include "Platform/TerminalView/TerminalGpuProbe.h"
#include "Platform/TerminalView/TerminalImageLayout.h"
#include "Platform/TerminalView/TerminalImagePainter.h"
#include "Platform/TerminalView/TerminalView.h"

#include <QLoggingCategory>
#include <QOpenGLContext>
#include <QSurfaceFormat>

#include <cmath>

Q_LOGGING_CATEGORY(lcTerminalGpu, "Quillora.TerminalGpuSurface", QtInfoMsg)

namespace {

// The glyph atlas starts small (most screens need a few hundred glyphs) and doubles when full.
constexpr int initialAtlasSize = 256;
constexpr int maximumAtlasSize = 4096;
// Image textures kept beyond those of the frame drawn: past this, the ones not on screen go
// (and are made again should they come back into view).
constexpr qsizetype imageTextureBudget = qsizetype(256) << 20;
// The SlotKey variant of a decoration tile (plus the TerminalDecorations::Underline pattern).
constexpr std::uint8_t tileVariant = 0x80;

const char* const vertexShader = R"(#version 330 core
layout(location = 0) in vec2 corner;
layout(location = 1) in vec4 rect;
layout(location = 2) in vec4 uv;
layout(location = 3) in vec4 color;
layout(location = 4) in float mode;
uniform vec2 viewport;
out vec2 glyphUv;
out vec4 quadColor;
flat out vec4 slotUv;
flat out int quadMode;
void main()
{
    vec2 position = rect.xy + corner * rect.zw;
    gl_Position = vec4(position.x / viewport.x * 2.0 - 1.0, 1.0 - position.y / viewport.y * 2.0, 0.0, 1.0);
    glyphUv = uv.xy + corner * uv.zw;
    slotUv = uv;
    quadColor = color;
    quadMode = int(mode + 0.5);
}
)";

const char* const fragmentShader = R"(#version 330 core
in vec2 glyphUv;
in vec4 quadColor;
flat in vec4 slotUv;
flat in int quadMode;
uniform sampler2D atlas;
out vec4 fragment;
void main()
{
    if (quadMode == 0) {
        fragment = quadColor;
    } else if (quadMode == 1) {
        fragment = quadColor * texture(atlas, glyphUv).a;
    } else if (quadMode == 2) {
        fragment = texture(atlas, glyphUv);
    } else {
        // A pattern tile repeated across the quad from the surface's left edge, texel for pixel.
        float texels = float(textureSize(atlas, 0).x);
        float u = slotUv.x + mod(gl_FragCoord.x, slotUv.z * texels) / texels;
        fragment = quadColor * texture(atlas, vec2(u, glyphUv.y)).a;
    }
}
)";

void premultiplied(const QColor& color, float out[4])
{
    const float alpha = static_cast<float>(color.alphaF());
    out[0] = static_cast<float>(color.redF()) * alpha;
    out[1] = static_cast<float>(color.greenF()) * alpha;
    out[2] = static_cast<float>(color.blueF()) * alpha;
    out[3] = alpha;
}

// A glyph rendered in white has colour of its own when some pixel is not grey.
bool hasColour(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = line[x];
            if (qRed(pixel) != qGreen(pixel) || qGreen(pixel) != qBlue(pixel))
                return true;
        }
    }
    return false;
}

} // namespace

std::size_t TerminalGpuSurface::SlotKeyHash::operator()(const SlotKey& key) const
{
    return (std::hash<std::u32string>()(key.text) ^ (static_cast<std::size_t>(key.variant) << 4) ^ key.cells) * 0x9E3779B97F4A7C15ull;
}

TerminalGpuSurface::TerminalGpuSurface(TerminalView& view)
    : QOpenGLWidget(&view)
    , m_view(view)
{
    setObjectName(QStringLiteral("terminal-gpu-surface"));
    setFormat(surfaceFormat());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

TerminalGpuSurface::~TerminalGpuSurface()
{
    if (!m_ready)
        return;
    makeCurrent();
    if (m_atlas)
        glDeleteTextures(1, &m_atlas);
    for (auto& [serial, texture] : m_imageTextures)
        glDeleteTextures(1, &texture.texture);
    m_instances.destroy();
    m_corners.destroy();
    m_vao.destroy();
    doneCurrent();
}

QSurfaceFormat TerminalGpuSurface::surfaceFormat()
{
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setAlphaBufferSize(8);
    // The cells are flat quads drawn in order: no depth, stencil or multisampling to pay for.
    format.setDepthBufferSize(0);
    format.setStencilBufferSize(0);
    format.setSamples(0);
    return format;
}

bool TerminalGpuSurface::isAvailable(QString* error)
{
    if (!TerminalGpuProbe::mayHaveHardware()) {
        if (error)
            *error = QStringLiteral("This computer has no graphics device");
        return false;
    }
    const TerminalGpuProbe::Result probed = TerminalGpuProbe::result();
    if (error)
        *error = probed.reason;
    return probed.kind == TerminalGpuProbe::Kind::Hardware;
}

bool TerminalGpuSurface::canRun(QString* error)
{
    const TerminalGpuProbe::Result& probed = TerminalGpuProbe::machine();
    const bool runs = probed.kind != TerminalGpuProbe::Kind::None;
    if (error)
        *error = runs ? QString() : probed.reason;
    return runs;
}

void TerminalGpuSurface::setStyle(const TerminalPainter::Style& style)
{
    const bool metricsChanged
        = !m_glyphSource || style.font != m_style.font || style.cellSize != m_style.cellSize || style.ascent != m_style.ascent;
    m_style = style;
    if (!m_glyphSource)
        m_glyphSource = std::make_unique<TerminalPainter>(style);
    else
        m_glyphSource->setStyle(style);
    if (metricsChanged)
        m_atlasSlots.clear(); // the atlas is refilled as glyphs are drawn
}

void TerminalGpuSurface::fail(const QString& reason)
{
    if (m_failed)
        return;
    m_failed = true;
    qCWarning(lcTerminalGpu, "The GPU renderer stopped: %s", qUtf8Printable(reason));
    Q_EMIT failed(reason);
}

void TerminalGpuSurface::initializeGL()
{
    if (!context() || !context()->isValid() || context()->format().version() < qMakePair(3, 3)) {
        fail(QStringLiteral("No OpenGL 3.3 context"));
        return;
    }
    initializeOpenGLFunctions();
    // A context made anew (the widget moved to another window) starts without the textures
    // of the one before: they went with it.
    m_imageTextures.clear();
    m_imageTextureBytes = 0;
    if (!m_program.addShaderFromSourceCode(QOpenGLShader::Vertex, vertexShader)
        || !m_program.addShaderFromSourceCode(QOpenGLShader::Fragment, fragmentShader) || !m_program.link()) {
        fail(m_program.log());
        return;
    }
    // The program is linked: the driver may free the compiler's tables (megabytes in Mesa).
    glReleaseShaderCompiler();
    m_vao.create();
    QOpenGLVertexArrayObject::Binder binder(&m_vao);
    static const float corners[] = {0, 0, 1, 0, 0, 1, 1, 1};
    m_corners.create();
    m_corners.bind();
    m_corners.allocate(corners, sizeof corners);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);

    m_instances.create();
    m_instances.setUsagePattern(QOpenGLBuffer::StreamDraw);
    m_instances.bind();
    const auto attribute = [this](GLuint location, int size, std::size_t offset) {
        glEnableVertexAttribArray(location);
        glVertexAttribPointer(location, size, GL_FLOAT, GL_FALSE, sizeof(Instance), reinterpret_cast<const void*>(offset));
        glVertexAttribDivisor(location, 1);
    };
    attribute(1, 4, offsetof(Instance, rect));
    attribute(2, 4, offsetof(Instance, uv));
    attribute(3, 4, offsetof(Instance, color));
    attribute(4, 1, offsetof(Instance, mode));

    glGenTextures(1, &m_atlas);
    resetAtlas(initialAtlasSize);
    m_ready = true;
}

void TerminalGpuSurface::resetAtlas(int size)
{
    GLint largest = 2048;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    m_atlasSize = std::min({size, maximumAtlasSize, static_cast<int>(largest)});
    glBindTexture(GL_TEXTURE_2D, m_atlas);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, m_atlasSize, m_atlasSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    m_shelfX = m_shelfY = m_shelfHeight = 0;
    m_atlasSlots.clear();
    ++m_atlasGeneration;
}

void TerminalGpuSurface::resizeGL(int width, int height)
{
    Q_UNUSED(width)
    Q_UNUSED(height)
}

const TerminalGpuSurface::Slot* TerminalGpuSurface::slotFor(const SlotKey& key)
{
    const auto found = m_atlasSlots.find(key);
    if (found != m_atlasSlots.end())
        return &found->second;
    const qreal ratio = devicePixelRatioF();
    if (ratio != m_atlasPixelRatio) {
        m_atlasPixelRatio = ratio;
        resetAtlas(m_atlasSize);
    }
    const QImage image = key.variant & tileVariant
        ? m_glyphSource->decorations().tile(static_cast<TerminalDecorations::Underline>(key.variant & ~tileVariant), ratio)
        : m_glyphSource->glyphImage(key.text, key.variant, Qt::white, key.cells, ratio);
    if (image.isNull())
        return nullptr;
    const QImage rendered = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const int width = rendered.width();
    const int height = rendered.height();
    if (width > maximumAtlasSize || height > maximumAtlasSize)
        return nullptr;
    if (width > m_atlasSize || height > m_atlasSize)
        resetAtlas(maximumAtlasSize);
    if (m_shelfX + width > m_atlasSize) {
        m_shelfX = 0;
        m_shelfY += m_shelfHeight;
        m_shelfHeight = 0;
    }
    if (m_shelfY + height > m_atlasSize) {
        // Full: start over, twice as large while it may grow, with what the coming frames need.
        resetAtlas(m_atlasSize * 2);
    }
    glBindTexture(GL_TEXTURE_2D, m_atlas);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(rendered.bytesPerLine() / 4));
    glTexSubImage2D(GL_TEXTURE_2D, 0, m_shelfX, m_shelfY, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rendered.constBits());
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    const float size = static_cast<float>(m_atlasSize);
    Slot slot;
    slot.uv[0] = static_cast<float>(m_shelfX) / size;
    slot.uv[1] = static_cast<float>(m_shelfY) / size;
    slot.uv[2] = static_cast<float>(width) / size;
    slot.uv[3] = static_cast<float>(height) / size;
    slot.color = hasColour(rendered.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    m_shelfX += width;
    m_shelfHeight = std::max(m_shelfHeight, height);
    return &m_atlasSlots.emplace(key, slot).first->second;
}

void TerminalGpuSurface::addFill(std::vector<Instance>& batch, const QRectF& rect, const QColor& color)
{
    // Edges on whole pixels, where QPainter puts them without antialiasing.
    const qreal left = std::round(rect.left());
    const qreal top = std::round(rect.top());
    Instance instance{};
    instance.rect[0] = static_cast<float>(left);
    instance.rect[1] = static_cast<float>(top);
    instance.rect[2] = static_cast<float>(std::max<qreal>(1, std::round(rect.right()) - left));
    instance.rect[3] = static_cast<float>(std::max<qreal>(1, std::round(rect.bottom()) - top));
    premultiplied(color, instance.color);
    instance.mode = 0;
    batch.push_back(instance);
}

void TerminalGpuSurface::addGlyph(qreal x, qreal y, const std::u32string& text, int variant, int cells, const QColor& color)
{
    const Slot* slot = slotFor(SlotKey{text, static_cast<std::uint8_t>(variant), static_cast<std::uint8_t>(cells)});
    if (!slot)
        return;
    // On whole pixels, so the atlas is sampled texel for texel.
    Instance instance{};
    instance.rect[0] = static_cast<float>(std::round(x));
    instance.rect[1] = static_cast<float>(std::round(y));
    instance.rect[2] = static_cast<float>(cells * m_style.cellSize.width());
    instance.rect[3] = static_cast<float>(m_style.cellSize.height());
    std::copy(std::begin(slot->uv), std::end(slot->uv), instance.uv);
    premultiplied(color, instance.color);
    instance.mode = slot->color ? 2 : 1;
    m_glyphs.push_back(instance);
}

void TerminalGpuSurface::addDecorations(int firstColumn, int endColumn, qreal top, const TerminalPainter::CellLook& look)
{
    if (!look.isDecorated() || look.textHidden)
        return;
    const TerminalDecorations& decorations = m_glyphSource->decorations();
    const int left = TerminalDecorations::columnEdge(firstColumn, m_style.cellSize.width());
    const int right = TerminalDecorations::columnEdge(endColumn, m_style.cellSize.width());
    const int cellTop = static_cast<int>(std::lround(top));
    const auto add = [&](const TerminalDecorations::Band& band, const QColor& color) {
        const QRectF rect(left, cellTop + band.top, right - left, band.height);
        if (!band.isPatterned()) {
            addFill(m_glyphs, rect, color);
            return;
        }
        const Slot* slot = slotFor(SlotKey{{}, static_cast<std::uint8_t>(tileVariant | static_cast<std::uint8_t>(band.pattern)), 0});
        if (!slot)
            return;
        Instance instance{};
        instance.rect[0] = static_cast<float>(rect.left());
        instance.rect[1] = static_cast<float>(rect.top());
        instance.rect[2] = static_cast<float>(rect.width());
        instance.rect[3] = static_cast<float>(rect.height());
        std::copy(std::begin(slot->uv), std::end(slot->uv), instance.uv);
        premultiplied(color, instance.color);
        instance.mode = 3;
        m_glyphs.push_back(instance);
    };
    const TerminalDecorations::Bands underline = decorations.underline(look.underline);
    for (int i = 0; i < underline.count; ++i)
        add(underline.band[i], look.underlineColor);
    if (look.strike)
        add(decorations.strike(), look.foreground);
    if (look.overline)
        add(decorations.overline(), look.foreground);
}

void TerminalGpuSurface::buildFrame()
{
    m_fills.clear();
    m_glyphs.clear();
    m_images.clear();
    m_overlay.clear();
    const std::optional<TerminalSelection::Range> selection = m_view.selectionRange();
    const qreal width = m_style.cellSize.width();
    const qreal height = m_style.cellSize.height();
    std::u32string characters;
    for (int row = 0; row < m_view.rows(); ++row) {
        const TerminalLine* line = m_view.viewportLine(row);
        if (!line) {
            m_view.blinker().rowDrawn(row, false);
            continue;
        }
        const int bufferLine = m_view.bufferLineAt(row);
        const qreal top = row * height;
        const int columns = std::min(line->columns(), m_view.columns());
        int runStart = 0;
        QColor runColor;
        bool runVisible = false;
        bool blinks = false;
        const auto flushRun = [&](int end) {
            if (runVisible && end > runStart)
                addFill(m_fills, QRectF(runStart * width, top, (end - runStart) * width, height), runColor);
        };
        for (int column = 0; column < columns; ++column) {
            const TerminalCell& cell = line->cell(column);
            const TerminalPainter::CellLook look = TerminalPainter::cellLook(m_view, m_style, *line, column, {bufferLine, column}, selection);
            const bool visible = !look.defaultBackground;
            if (visible != runVisible || (visible && look.background != runColor)) {
                flushRun(column);
                runStart = column;
                runColor = look.background;
                runVisible = visible;
            }
            if (cell.isWideTail())
                continue;
            const int cells = cell.has(TerminalAttribute::Wide) ? 2 : 1;
            const char32_t character = cell.character();
            const bool hasText = character > 0x20 || cell.has(TerminalAttribute::Combined);
            blinks = blinks || (look.blinks && (hasText || look.isDecorated()));
            if (look.textHidden)
                continue;
            if (hasText) {
                characters = line->characters(column);
                if (!characters.empty()) {
                    const int variant = (cell.has(TerminalAttribute::Bold) ? 1 : 0) | (cell.has(TerminalAttribute::Italic) ? 2 : 0);
                    addGlyph(column * width, top, characters, variant, cells, look.foreground);
                }
            }
            addDecorations(column, column + cells, top, look);
        }
        flushRun(columns);
        m_view.blinker().rowDrawn(row, blinks);
    }
    buildImages();
    buildCursor();
}

void TerminalGpuSurface::buildImages()
{
    const TerminalImageStore& store = m_view.emulator().images();
    for (const TerminalImageLayout::Item& item : TerminalImageLayout::visibleItems(m_view, m_style.cellSize)) {
        QSizeF size;
        const GLuint texture = textureFor(*item.image, &size);
        if (!texture)
            continue;
        const QRectF source = item.source.intersected(QRectF(QPointF(0, 0), size));
        if (source.isEmpty())
            continue;
        ImageQuad quad;
        quad.texture = texture;
        quad.instance.rect[0] = static_cast<float>(item.target.left());
        quad.instance.rect[1] = static_cast<float>(item.target.top());
        quad.instance.rect[2] = static_cast<float>(item.target.width());
        quad.instance.rect[3] = static_cast<float>(item.target.height());
        quad.instance.uv[0] = static_cast<float>(source.left() / size.width());
        quad.instance.uv[1] = static_cast<float>(source.top() / size.height());
        quad.instance.uv[2] = static_cast<float>(source.width() / size.width());
        quad.instance.uv[3] = static_cast<float>(source.height() / size.height());
        premultiplied(Qt::white, quad.instance.color);
        quad.instance.mode = 2;
        quad.layer = item.layer;
        m_images.push_back(quad);
    }
    // Textures of images the store no longer holds go now; past the budget, those not drawn.
    for (auto it = m_imageTextures.begin(); it != m_imageTextures.end();) {
        const TerminalImageStore::Image* image = store.image(it->second.imageId);
        const bool gone = !image || image->serial != it->first;
        if (gone || (m_imageTextureBytes > imageTextureBudget && it->second.lastFrame != m_frames)) {
            glDeleteTextures(1, &it->second.texture);
            m_imageTextureBytes -= it->second.bytes;
            it = m_imageTextures.erase(it);
        } else {
            ++it;
        }
    }
}

GLuint TerminalGpuSurface::textureFor(const TerminalImageStore::Image& image, QSizeF* size)
{
    const auto found = m_imageTextures.find(image.serial);
    if (found != m_imageTextures.end()) {
        found->second.lastFrame = m_frames;
        *size = found->second.size;
        return found->second.texture;
    }
    const QImage* decoded = TerminalImagePainter::decoded(image);
    if (!decoded || decoded->isNull())
        return 0;
    *size = QSizeF(decoded->size());
    QImage pixels = decoded->convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    GLint largest = 2048;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    if (pixels.width() > largest || pixels.height() > largest)
        pixels = pixels.scaled(std::min(pixels.width(), static_cast<int>(largest)), std::min(pixels.height(), static_cast<int>(largest)),
                               Qt::IgnoreAspectRatio, Qt::FastTransformation);
    ImageTexture texture;
    // The size the source rectangle refers to: the decoded image's, whatever the texture's.
    texture.size = *size;
    texture.imageId = image.id;
    texture.bytes = pixels.sizeInBytes();
    texture.lastFrame = m_frames;
    glGenTextures(1, &texture.texture);
    glBindTexture(GL_TEXTURE_2D, texture.texture);
    // Nearest texels, as QPainter draws a scaled image without smoothing.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(pixels.bytesPerLine() / 4));
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, pixels.width(), pixels.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.constBits());
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    m_imageTextureBytes += texture.bytes;
    m_imageTextures.emplace(image.serial, texture);
    return texture.texture;
}

void TerminalGpuSurface::buildCursor()
{
    const std::optional<ViewportPoint> at = TerminalPainter::cursorCell(m_view);
    if (!at)
        return;
    const QRectF cell = m_view.cellRect(*at);
    switch (m_view.emulator().cursorShape()) {
    case TerminalCursorShape::Underline:
        addFill(m_overlay, QRectF(cell.left(), cell.bottom() - 2, cell.width(), 2), m_style.caret);
        return;
    case TerminalCursorShape::Bar:
        addFill(m_overlay, QRectF(cell.left(), cell.top(), 2, cell.height()), m_style.caret);
        return;
    case TerminalCursorShape::Block:
        break;
    }
    if (!m_style.focused) {
        addFill(m_overlay, QRectF(cell.left(), cell.top(), cell.width(), 1), m_style.caret);
        addFill(m_overlay, QRectF(cell.left(), cell.bottom() - 1, cell.width(), 1), m_style.caret);
        addFill(m_overlay, QRectF(cell.left(), cell.top(), 1, cell.height()), m_style.caret);
        addFill(m_overlay, QRectF(cell.right() - 1, cell.top(), 1, cell.height()), m_style.caret);
        return;
    }
    // The block, over text and images, and on it the glyph of its cell in the background colour
    // (cut to the one cell, as the CPU renderer clips it).
    addFill(m_overlay, cell, m_style.caret);
    const QPointF origin(std::round(cell.left()), std::round(cell.top()));
    for (const Instance& glyph : m_glyphs) {
        if (std::abs(glyph.rect[0] - origin.x()) >= 0.5 || std::abs(glyph.rect[1] - origin.y()) >= 0.5 || (glyph.mode != 1 && glyph.mode != 2))
            continue;
        Instance copy = glyph;
        if (copy.rect[2] > cell.width() + 0.5) {
            const float share = static_cast<float>(cell.width()) / copy.rect[2];
            copy.rect[2] *= share;
            copy.uv[2] *= share;
        }
        if (copy.mode == 1) {
            QColor text = m_style.background;
            text.setAlpha(255);
            premultiplied(text, copy.color);
        }
        m_overlay.push_back(copy);
        break;
    }
}

void TerminalGpuSurface::drawRange(std::size_t first, std::size_t count)
{
    if (count == 0)
        return;
    const auto attribute = [this, first](GLuint location, int size, std::size_t offset) {
        glVertexAttribPointer(location, size, GL_FLOAT, GL_FALSE, sizeof(Instance),
                              reinterpret_cast<const void*>(first * sizeof(Instance) + offset));
    };
    attribute(1, 4, offsetof(Instance, rect));
    attribute(2, 4, offsetof(Instance, uv));
    attribute(3, 4, offsetof(Instance, color));
    attribute(4, 1, offsetof(Instance, mode));
    glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(count));
}

void TerminalGpuSurface::paintGL()
{
    if (!m_ready || m_failed || !m_glyphSource)
        return;
    ++m_frames;
    const qreal ratio = devicePixelRatioF();
    glViewport(0, 0, static_cast<GLsizei>(std::lround(width() * ratio)), static_cast<GLsizei>(std::lround(height() * ratio)));
    QColor clear = m_view.emulator().isReverseVideo() ? m_style.foreground : m_style.background;
    float color[4];
    premultiplied(clear, color);
    glClearColor(color[0], color[1], color[2], color[3]);
    glClear(GL_COLOR_BUFFER_BIT);

    const int generation = m_atlasGeneration;
    buildFrame();
    // The atlas filled up and started over while this frame was built: places taken before
    // that are stale, so build it again on the fresh atlas.
    if (generation != m_atlasGeneration)
        buildFrame();
    // One buffer: the images under the backgrounds, the backgrounds, the images under the text,
    // glyphs and decorations, the images over the text, the cursor. The cells are drawn from the
    // atlas, each image from its own texture.
    using Layer = TerminalImageLayout::Layer;
    std::vector<Instance>& all = m_frame;
    all.clear();
    struct Range {
        std::size_t first;
        std::size_t count;
        GLuint texture; // 0: the atlas
    };
    std::vector<Range> ranges;
    const auto addImages = [&](Layer layer) {
        for (const ImageQuad& image : m_images) {
            if (image.layer == layer) {
                ranges.push_back({all.size(), 1, image.texture});
                all.push_back(image.instance);
            }
        }
    };
    const auto addCells = [&](const std::vector<Instance>& instances) {
        ranges.push_back({all.size(), instances.size(), 0});
        all.insert(all.end(), instances.begin(), instances.end());
    };
    addImages(Layer::UnderBackgrounds);
    addCells(m_fills);
    addImages(Layer::UnderText);
    addCells(m_glyphs);
    addImages(Layer::OverText);
    addCells(m_overlay);
    if (all.empty())
        return;
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    m_program.bind();
    m_program.setUniformValue("viewport", QVector2D(static_cast<float>(width()), static_cast<float>(height())));
    m_program.setUniformValue("atlas", 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_atlas);
    QOpenGLVertexArrayObject::Binder binder(&m_vao);
    m_instances.bind();
    m_instances.allocate(all.data(), static_cast<int>(all.size() * sizeof(Instance)));
    for (const Range& range : ranges) {
        if (range.count == 0)
            continue;
        glBindTexture(GL_TEXTURE_2D, range.texture ? range.texture : m_atlas);
        drawRange(range.first, range.count);
    }
    m_program.release();
    glDisable(GL_BLEND);
}
