#pragma once

#include <QFont>
#include <QHash>
#include <QStringList>
#include <QWidget>

class ChromePalette;

// A label of the window chrome: plain text only (never rich text, whatever the text holds),
// wrapped at word boundaries into at most maximumLines() lines, the last of which is elided
// where the text does not fit; its colour is a ChromePalette role read each time it paints.
//
// Texts that come from outside (remote names, commands, file names, reasons) are shown through
// displayedText(): control characters and the bidirectional formatting characters appear as
// "\u{XXXX}", so a name can neither reorder the text around it nor pass for something else.
class ChromeLabel final : public QWidget {
    Q_OBJECT

public:
    using ColorRole = QColor (ChromePalette::*)() const;

    explicit ChromeLabel(QWidget* parent = nullptr);
    ChromeLabel(const QFont& font, ColorRole color, int maximumLines, QWidget* parent = nullptr);
    ~ChromeLabel() override;

    // The text as given; what is drawn is displayedText() of it.
    QString text() const { return m_text; }
    void setText(const QString& text);

    int maximumLines() const { return m_maximumLines; }
    void setMaximumLines(int lines);
    Qt::TextElideMode elideMode() const { return m_elideMode; }
    void setElideMode(Qt::TextElideMode mode);
    ColorRole colorRole() const { return m_color; }
    void setColorRole(ColorRole color);
    QColor color() const;

    // The lines drawn at `width`: at most maximumLines(), the last one elided when the text
    // does not fit.
    QStringList linesForWidth(int width) const;

    // Whether displayedText() keeps line feeds, for a multi-line text shown in a plain label
    // (an ssh prompt); a ChromeLabel itself escapes them.
    enum class LineFeeds { escaped, kept };

    // `text` made safe to show: C0 and C1 control characters, DEL and the bidirectional
    // formatting characters (U+061C, U+200E, U+200F, U+202A–U+202E, U+2066–U+2069) written as
    // "\u{XXXX}", a tab and a line feed included (a name with a tab is not the name with a
    // blank); where `lineFeeds` keeps line feeds (prose of several lines), a tab is a space.
    static QString displayedText(const QString& text, LineFeeds lineFeeds = LineFeeds::escaped);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void textLayoutChanged();

    QString m_text;
    QString m_displayed;
    int m_maximumLines = 1;
    Qt::TextElideMode m_elideMode = Qt::ElideRight;
    ColorRole m_color;
    mutable QHash<int, QStringList> m_linesByWidth;
};
