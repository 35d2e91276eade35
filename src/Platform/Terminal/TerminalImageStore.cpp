#include "Platform/Terminal/TerminalImageStore.h"

#include <QList>

#include <algorithm>

namespace {

struct Keys {
    std::map<char, QByteArray> values;

    char character(char key, char fallback) const
    {
        const auto it = values.find(key);
        return it != values.end() && it->second.size() == 1 ? it->second.at(0) : fallback;
    }
    long long number(char key, long long fallback = 0) const
    {
        const auto it = values.find(key);
        if (it == values.end() || it->second.isEmpty() || it->second.size() > 10)
            return fallback;
        bool ok = false;
        const long long value = it->second.toLongLong(&ok);
        return ok ? value : fallback;
    }
};

Keys parseKeys(const QByteArray& text)
{
    Keys keys;
    for (const QByteArray& pair : text.split(',')) {
        const qsizetype equals = pair.indexOf('=');
        if (equals == 1)
            keys.values[pair.at(0)] = pair.mid(2);
    }
    return keys;
}

// Width and height from a PNG's header (signature, then the IHDR chunk).
bool pngSize(const QByteArray& data, int& width, int& height)
{
    static const char signature[] = "\x89PNG\r\n\x1a\n";
    if (data.size() < 24 || !data.startsWith(QByteArray(signature, 8)) || data.mid(12, 4) != "IHDR")
        return false;
    const auto be32 = [&data](int at) {
        return (static_cast<quint32>(static_cast<unsigned char>(data[at])) << 24)
            | (static_cast<quint32>(static_cast<unsigned char>(data[at + 1])) << 16)
            | (static_cast<quint32>(static_cast<unsigned char>(data[at + 2])) << 8)
            | static_cast<quint32>(static_cast<unsigned char>(data[at + 3]));
    };
    const quint32 w = be32(16);
    const quint32 h = be32(20);
    if (w == 0 || h == 0 || w > static_cast<quint32>(TerminalImageStore::maximumSide) || h > static_cast<quint32>(TerminalImageStore::maximumSide))
        return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

QByteArray answer(long long id, const QByteArray& message)
{
    return "\x1b_Gi=" + QByteArray::number(id) + ';' + message + "\x1b\\";
}

} // namespace

TerminalImageStore::Result TerminalImageStore::command(const QByteArray& body, const Context& context)
{
    const qsizetype separator = body.indexOf(';');
    QByteArray keysText = separator < 0 ? body : body.left(separator);
    QByteArray payload = separator < 0 ? QByteArray() : body.mid(separator + 1);
    Keys keys = parseKeys(keysText);

    // Chunked transmission: the keys of the first chunk, the payloads joined.
    if (m_pendingActive) {
        const bool more = keys.number('m') == 1;
        if (static_cast<std::size_t>(m_pending.size() + payload.size()) > maximumBytes / 3 * 4 + 8) {
            m_pendingActive = false;
            m_pending = QByteArray();
            return {};
        }
        m_pending += payload;
        if (more)
            return {};
        m_pendingActive = false;
        keysText = m_pendingKeys;
        keys = parseKeys(keysText);
        payload = std::move(m_pending);
        m_pending = QByteArray();
    } else if (keys.number('m') == 1) {
        m_pendingActive = true;
        m_pendingKeys = keysText;
        m_pending = payload;
        return {};
    }

    const char action = keys.character('a', 't');
    const long long id = keys.number('i');
    const int quiet = static_cast<int>(keys.number('q'));
    const auto reply = [&](const QByteArray& message, bool error) -> QByteArray {
        if (id <= 0 || quiet >= 2 || (quiet == 1 && !error))
            return {};
        return answer(id, message);
    };
    const auto place = [&](const Image& image) {
        Placement placement;
        placement.imageId = image.id;
        placement.line = context.line;
        placement.column = context.column;
        const long long columns = keys.number('c');
        const long long rows = keys.number('r');
        placement.columns = static_cast<int>(std::clamp<long long>(
            columns > 0 ? columns : (image.width + context.cellWidth - 1) / std::max(context.cellWidth, 1), 1, 1000));
        placement.rows = static_cast<int>(std::clamp<long long>(
            rows > 0 ? rows : (image.height + context.cellHeight - 1) / std::max(context.cellHeight, 1), 1, 1000));
        if (static_cast<int>(m_placements.size()) >= maximumPlacements)
            m_placements.erase(m_placements.begin());
        m_placements.push_back(placement);
        return placement;
    };

    switch (action) {
    case 'd': {
        const char what = keys.character('d', 'a');
        if (what == 'a' || what == 'A') {
            m_placements.clear();
            if (what == 'A')
                clear();
        } else if (what == 'i' || what == 'I') {
            const auto imageId = static_cast<std::uint32_t>(id);
            std::erase_if(m_placements, [imageId](const Placement& p) { return p.imageId == imageId; });
            if (what == 'I')
                removeImage(imageId);
        }
        return {};
    }
    case 'p': {
        const Image* existing = image(static_cast<std::uint32_t>(id));
        if (!existing)
            return {reply("ENOENT:no such image", true), std::nullopt};
        Result result{reply("OK", false), place(*existing)};
        return result;
    }
    case 't':
    case 'T':
    case 'q':
        break;
    default:
        return {reply("EINVAL:unknown action", true), std::nullopt};
    }

    if (keys.character('t', 'd') != 'd')
        return {reply("EINVAL:only direct transmission is accepted", true), std::nullopt};
    if (keys.values.count('o'))
        return {reply("EINVAL:compressed data is not accepted", true), std::nullopt};
    const QByteArray::FromBase64Result result64 = QByteArray::fromBase64Encoding(payload, QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray* decoded = result64 ? &result64.decoded : nullptr;
    if (!decoded || decoded->isEmpty())
        return {reply("EINVAL:bad payload", true), std::nullopt};

    Image image;
    const long long format = keys.number('f', 32);
    if (format == 100) {
        image.format = Format::Png;
        if (!pngSize(*decoded, image.width, image.height))
            return {reply("EBADPNG:not a PNG image", true), std::nullopt};
    } else if (format == 24 || format == 32) {
        image.format = format == 24 ? Format::Rgb : Format::Rgba;
        const long long width = keys.number('s');
        const long long height = keys.number('v');
        if (width <= 0 || height <= 0 || width > maximumSide || height > maximumSide
            || decoded->size() != width * height * (format / 8))
            return {reply("EINVAL:size does not match the data", true), std::nullopt};
        image.width = static_cast<int>(width);
        image.height = static_cast<int>(height);
    } else {
        return {reply("EINVAL:unknown format", true), std::nullopt};
    }
    if (static_cast<std::size_t>(decoded->size()) > maximumBytes)
        return {reply("EFBIG:image too large", true), std::nullopt};
    if (action == 'q')
        return {reply("OK", false), std::nullopt};

    image.id = id > 0 ? static_cast<std::uint32_t>(id) : m_nextAutomaticId++;
    image.data = *decoded;
    image.serial = ++m_serial;
    removeImage(image.id);
    evictFor(static_cast<std::size_t>(image.data.size()));
    m_bytes += static_cast<std::size_t>(image.data.size());
    m_order.push_back(image.id);
    const Image& stored = m_images[image.id] = std::move(image);
    Result result{reply("OK", false), std::nullopt};
    if (action == 'T')
        result.placed = place(stored);
    return result;
}

TerminalImageStore::Placement TerminalImageStore::addPlaced(Format format, int width, int height, QByteArray data, const Context& context)
{
    Image image;
    image.id = m_nextAutomaticId++;
    image.format = format;
    image.width = width;
    image.height = height;
    image.data = std::move(data);
    image.serial = ++m_serial;
    evictFor(static_cast<std::size_t>(image.data.size()));
    m_bytes += static_cast<std::size_t>(image.data.size());
    m_order.push_back(image.id);
    const std::uint32_t id = image.id;
    m_images[id] = std::move(image);
    Placement placement;
    placement.imageId = id;
    placement.line = context.line;
    placement.column = context.column;
    placement.columns = std::clamp((width + context.cellWidth - 1) / std::max(context.cellWidth, 1), 1, 1000);
    placement.rows = std::clamp((height + context.cellHeight - 1) / std::max(context.cellHeight, 1), 1, 1000);
    if (static_cast<int>(m_placements.size()) >= maximumPlacements)
        m_placements.erase(m_placements.begin());
    m_placements.push_back(placement);
    return placement;
}

const TerminalImageStore::Image* TerminalImageStore::image(std::uint32_t id) const
{
    const auto it = m_images.find(id);
    return it == m_images.end() ? nullptr : &it->second;
}

void TerminalImageStore::clear()
{
    m_images.clear();
    m_order.clear();
    m_placements.clear();
    m_bytes = 0;
    m_pendingActive = false;
    m_pending = QByteArray();
}

void TerminalImageStore::removePlacementsOn(const std::vector<TerminalLineId>& lines)
{
    std::erase_if(m_placements, [&lines](const Placement& p) { return std::find(lines.begin(), lines.end(), p.line) != lines.end(); });
}

void TerminalImageStore::evictFor(std::size_t bytes)
{
    while (!m_order.empty() && m_bytes + bytes > maximumBytes)
        removeImage(m_order.front());
}

void TerminalImageStore::removeImage(std::uint32_t id)
{
    const auto it = m_images.find(id);
    if (it == m_images.end())
        return;
    m_bytes -= static_cast<std::size_t>(it->second.data.size());
    m_images.erase(it);
    std::erase(m_order, id);
    std::erase_if(m_placements, [id](const Placement& p) { return p.imageId == id; });
}
