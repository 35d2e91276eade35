#pragma once

#include "Platform/Terminal/TerminalImageStore.h"
#include "Platform/TerminalView/TerminalPainter.h"

#include <QOpenGLBuffer>
#include <QOpenGLExtraFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>
#include "Platform/TerminalView/TerminalImageLayout.h"

#include <QOpenGLWidget>

#include <memory>
#include <unordered_map>
#include <vector>

class TerminalView;

// The "gpu" renderer: draws a TerminalView with OpenGL. It lies over the whole view, takes no
// input, and redraws when the view repaints.
//
// Every glyph is rendered once (by the CPU renderer's glyph code, so both renderers draw the
// same shapes and fonts) into a texture atlas (512² texels at first, doubling when full up to
// 4096², then starting over): plain glyphs in white and tinted when drawn,
// colour glyphs (emoji) as they are, and the tiles of dotted, dashed and curly underlines. A
// frame is a few instanced draws of quads, each quad a rectangle, a place in a texture, a colour
// and a mode: cell backgrounds (merged into runs), then glyphs and decorations (placed by
// TerminalDecorations, as the CPU renderer places them), then one quad per image (its own
// texture, made once per image and freed when the image leaves the store), then the cursor.
class TerminalGpuSurface : public QOpenGLWidget, private QOpenGLExtraFunctions {
    Q_OBJECT

public:
    explicit TerminalGpuSurface(TerminalView& view);
    ~TerminalGpuSurface() override;

    // Whether a GPU runs the renderer here: hardware OpenGL 3.3 (TerminalGpuProbe::result()),
    // what the automatic choice and the switch for full-screen programs ask. The reason when not.
    static bool isAvailable(QString* error = nullptr);
    // Whether a surface can draw here at all, in software too (TerminalGpuProbe::machine()): what
    // the user's own choice of the GPU renderer needs. The reason when not.
    static bool canRun(QString* error = nullptr);
    // The OpenGL format the surface asks for.
    static QSurfaceFormat surfaceFormat();

    void setStyle(const TerminalPainter::Style& style);
    // Frames drawn and glyphs in the atlas (for tests and measurements).
    int frameCount() const { return m_frames; }
    std::size_t atlasGlyphCount() const { return m_atlasSlots.size(); }
    // Image textures held.
    std::size_t imageTextureCount() const { return m_imageTextures.size(); }
    // Set when the context failed after all (lost or refused at first use).
    bool hasFailed() const { return m_failed; }

Q_SIGNALS:
    void failed(const QString& reason);

protected:
    void initializeGL() override;
    void resizeGL(int width, int height) override;
    void paintGL() override;

private:
    struct Instance {
        float rect[4];  // x, y, width, height in pixels
        float uv[4];    // x, y, width, height in the atlas (0..1)
        float color[4]; // premultiplied
        float mode;     // 0 fill, 1 tinted glyph, 2 colour glyph (or image), 3 tiled pattern
    };
    struct ImageQuad {
        GLuint texture = 0;
        Instance instance;
        TerminalImageLayout::Layer layer = TerminalImageLayout::Layer::OverText;
    };
    struct ImageTexture {
        GLuint texture = 0;
        std::uint32_t imageId = 0;
        QSizeF size;
        qsizetype bytes = 0;
        int lastFrame = 0;
    };
    struct Slot {
        float uv[4];
        bool color = false;
    };
    struct SlotKey {
        std::u32string text;
        std::uint8_t variant = 0;
        std::uint8_t cells = 1;
        bool operator==(const SlotKey& other) const = default;
    };
    struct SlotKeyHash {
        std::size_t operator()(const SlotKey& key) const;
    };

    void buildFrame();
    void buildCursor();
    void buildImages();
    void addFill(std::vector<Instance>& batch, const QRectF& rect, const QColor& color);
    void addGlyph(qreal x, qreal y, const std::u32string& text, int variant, int cells, const QColor& color);
    void addDecorations(int firstColumn, int endColumn, qreal top, const TerminalPainter::CellLook& look);
    const Slot* slotFor(const SlotKey& key);
    GLuint textureFor(const TerminalImageStore::Image& image, QSizeF* size);
    void dropImageTextures(bool overBudget);
    void drawRange(std::size_t first, std::size_t count);
    // An empty atlas of `size` texels square (at most what the driver allows).
    void resetAtlas(int size);
    void fail(const QString& reason);

    TerminalView& m_view;
    std::unique_ptr<TerminalPainter> m_glyphSource;
    TerminalPainter::Style m_style;

    QOpenGLShaderProgram m_program;
    QOpenGLVertexArrayObject m_vao;
    QOpenGLBuffer m_corners{QOpenGLBuffer::VertexBuffer};
    QOpenGLBuffer m_instances{QOpenGLBuffer::VertexBuffer};
    GLuint m_atlas = 0;
    int m_atlasSize = 0;
    int m_shelfX = 0;
    int m_shelfY = 0;
    int m_shelfHeight = 0;
    qreal m_atlasPixelRatio = 0;
    int m_atlasGeneration = 0;
    std::unordered_map<SlotKey, Slot, SlotKeyHash> m_atlasSlots;

    // The quads of a frame, in drawing order.
    std::vector<Instance> m_fills;
    std::vector<Instance> m_glyphs;
    std::vector<ImageQuad> m_images;
    std::vector<Instance> m_overlay;
    std::vector<Instance> m_frame; // all of a frame's instances, in drawing order
    // Textures of the images drawn, by the image's serial number.
    std::unordered_map<std::uint64_t, ImageTexture> m_imageTextures;
    qsizetype m_imageTextureBytes = 0;
    int m_frames = 0;
    bool m_ready = false;
    bool m_failed = false;
};
