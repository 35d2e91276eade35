#include "Platform/NotificationCenter.h"

NotificationCenter::NotificationCenter(QObject* parent)
    : QObject(parent)
{
}

NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter* center = new NotificationCenter();
    return *center;
}

void NotificationCenter::post(const QString& name)
{
    Q_EMIT posted(name);
}

QMetaObject::Connection NotificationCenter::observe(const QString& name, const QObject* context,
                                                    std::function<void()> handler)
{
    return connect(this, &NotificationCenter::posted, context, [name, handler = std::move(handler)](const QString& posted) {
        if (posted == name && handler)
            handler();
    });
}
