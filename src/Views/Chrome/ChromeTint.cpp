#include "Views/Chrome/ChromeTint.h"

#include "Views/Chrome/ChromePaletteWatcher.h"

#include <QAbstractButton>
#include <QHash>
#include <QLabel>
#include <QPointer>

#include <functional>

namespace ChromeTint {
namespace {

// What one widget was given, so that it can be given again in the colours of a new theme.
struct Tints {
    QHash<int, ChromePalette::Role> roles;
    // Draws the widget's icon or picture again.
    std::function<void()> picture;
};

void applyRoles(QWidget* widget, const QHash<int, ChromePalette::Role>& roles)
{
    const ChromePalette& chrome = ChromePalette::current();
    QPalette palette = widget->palette();
    for (auto it = roles.cbegin(); it != roles.cend(); ++it)
        palette.setColor(static_cast<QPalette::ColorRole>(it.key()), (chrome.*it.value())());
    widget->setPalette(palette);
}

class Registry final : public QObject {
public:
    static Registry& shared()
    {
        static Registry* registry = [] {
            auto* made = new Registry;
            made->setParent(&ChromePaletteWatcher::shared());
            ChromePaletteWatcher::whenChanged(made, [made] { made->applyAll(); });
            return made;
        }();
        return *registry;
    }

    Tints& of(QWidget* widget)
    {
        auto found = m_tints.find(widget);
        if (found == m_tints.end()) {
            found = m_tints.insert(widget, Tints{});
            connect(widget, &QObject::destroyed, this, [this, widget] { m_tints.remove(widget); });
        }
        return *found;
    }

private:
    void applyAll()
    {
        for (auto it = m_tints.cbegin(); it != m_tints.cend(); ++it) {
            if (!it.value().roles.isEmpty())
                applyRoles(it.key(), it.value().roles);
            if (it.value().picture)
                it.value().picture();
        }
    }

    QHash<QWidget*, Tints> m_tints;
};

} // namespace

void setColor(QWidget* widget, QPalette::ColorRole role, ChromePalette::Role colour)
{
    if (!widget || !colour)
        return;
    Tints& tints = Registry::shared().of(widget);
    tints.roles.insert(role, colour);
    applyRoles(widget, {{role, colour}});
}

void setIcon(QAbstractButton* button, ChromeSymbol::Name symbol, ChromePalette::Role colour, int side)
{
    if (!button || !colour)
        return;
    Tints& tints = Registry::shared().of(button);
    tints.picture = [button, symbol, colour, side] {
        button->setIcon(ChromeSymbol::icon(symbol, (ChromePalette::current().*colour)(), side));
    };
    tints.picture();
}

void setPixmap(QLabel* label, ChromeSymbol::Name symbol, ChromePalette::Role colour, int side)
{
    if (!label || !colour)
        return;
    setPixmap(label, [symbol, colour, side] {
        return ChromeSymbol::icon(symbol, (ChromePalette::current().*colour)(), side).pixmap(side, side);
    });
}

void setPixmap(QLabel* label, std::function<QPixmap()> draw)
{
    if (!label || !draw)
        return;
    Tints& tints = Registry::shared().of(label);
    tints.picture = [label, draw = std::move(draw)] { label->setPixmap(draw()); };
    tints.picture();
}

} // namespace ChromeTint
