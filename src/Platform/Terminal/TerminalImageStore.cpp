#include "Platform/Terminal/TerminalImageStore.h"

#include "Platform/Terminal/TerminalGraphicsCommand.h"
#include "Platform/Terminal/TerminalImageTransmission.h"

#include <QList>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cctype>

namespace {

// Serial numbers are unique across every store of the process: a decoded picture cached under
// one can never be taken for another terminal's image.
std::uint64_t nextSerial()
{
    static std::atomic<std::uint64_t> serial{0};
    return ++serial;
}

} // namespace

namespace {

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

// Whether the bytes are one whole, well-formed PNG stream: after the signature, chunks with
// good checksums from IHDR to IEND, and nothing after it. A file is taken only as such a
// stream, so that bytes read at any offset and length of any other file are refused.
bool wholePng(const QByteArray& data)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData());
    const auto be32 = [bytes](qsizetype at) {
        return (static_cast<quint32>(bytes[at]) << 24) | (static_cast<quint32>(bytes[at + 1]) << 16)
            | (static_cast<quint32>(bytes[at + 2]) << 8) | static_cast<quint32>(bytes[at + 3]);
    };
    qsizetype at = 8;
    bool first = true;
    while (data.size() - at >= 12) {
        const quint32 length = be32(at);
        if (length > static_cast<quint32>(data.size() - at - 12))
            return false;
        const QByteArray type = data.mid(at + 4, 4);
        if ((first && type != "IHDR") || (!first && type == "IHDR"))
            return false;
        const uLong crc = ::crc32(::crc32(0L, Z_NULL, 0), bytes + at + 4, static_cast<uInt>(length + 4));
        if (crc != be32(at + 8 + static_cast<qsizetype>(length)))
            return false;
        at += 12 + static_cast<qsizetype>(length);
        first = false;
        if (type == "IEND")
            return at == data.size();
    }
    return false;
}

// Answers for the program: only when it gave an image id or number, and not when it asked for
// quiet (q=1: errors only, q=2: nothing). The answer names the image as the command did, with
// the id the terminal chose for an image sent with a number only, and the placement id.
class Replier {
public:
    explicit Replier(const TerminalGraphicsCommand& command) : m_command(command) {}

    QByteArray operator()(std::uint32_t id, const QByteArray& message, bool error) const
    {
        if ((m_command.imageId == 0 && m_command.imageNumber == 0) || m_command.quiet >= 2 || (m_command.quiet == 1 && !error))
            return {};
        QList<QByteArray> keys;
        if (id != 0)
            keys << "i=" + QByteArray::number(id);
        if (m_command.imageNumber != 0)
            keys << "I=" + QByteArray::number(m_command.imageNumber);
        if (m_command.placementId != 0)
            keys << "p=" + QByteArray::number(m_command.placementId);
        return "\x1b_G" + keys.join(',') + ';' + message + "\x1b\\";
    }
    TerminalImageStore::Result error(std::uint32_t id, const QByteArray& message) const { return {(*this)(id, message, true)}; }

private:
    const TerminalGraphicsCommand& m_command;
};

int cellsFor(long long pixels, int cellSize)
{
    return static_cast<int>(std::clamp<long long>((pixels + cellSize - 1) / cellSize, 1, TerminalImageStore::maximumCells));
}

} // namespace

TerminalImageStore::Result TerminalImageStore::command(const QByteArray& body, const Context& context)
{
    const qsizetype separator = body.indexOf(';');
    QByteArray payload = separator < 0 ? QByteArray() : body.mid(separator + 1);
    const QByteArray keysText = separator < 0 ? body : body.left(separator);
    TerminalGraphicsCommand keys = TerminalGraphicsCommand::parse(keysText);

    // Chunked transmission: the keys of the first chunk, the payloads joined.
    if (m_pendingActive) {
        if (static_cast<std::size_t>(m_pending.size() + payload.size()) > maximumBytes / 3 * 4 + 8) {
            m_pendingActive = false;
            m_pending = QByteArray();
            return {};
        }
        m_pending += payload;
        if (keys.more)
            return {};
        m_pendingActive = false;
        keys = TerminalGraphicsCommand::parse(m_pendingKeys);
        payload = std::move(m_pending);
        m_pending = QByteArray();
    } else if (keys.more) {
        m_pendingActive = true;
        m_pendingKeys = keysText;
        m_pending = payload;
        return {};
    }

    const Replier reply(keys);
    if (!keys.valid)
        return reply.error(keys.imageId, "EINVAL:bad keys");
    if (keys.imageId != 0 && keys.imageNumber != 0)
        return reply.error(keys.imageId, "EINVAL:both an image id and an image number");
    switch (keys.action) {
    case 't':
    case 'T':
    case 'q':
        return transmit(keys, payload, context);
    case 'p':
        return put(keys, context);
    case 'd':
        return remove(keys, context);
    case 'f':
    case 'a':
    case 'c':
        return reply.error(keys.imageId, "ENOTSUP:animation is not supported");
    default:
        return reply.error(keys.imageId, "EINVAL:unknown action");
    }
}

TerminalImageStore::Result TerminalImageStore::transmit(const TerminalGraphicsCommand& keys, const QByteArray& payload, const Context& context)
{
    const Replier reply(keys);
    const std::uint32_t id = keys.imageId;
    std::optional<TerminalImageTransmission::Medium> medium;
    switch (keys.medium) {
    case 'd': break;
    case 'f': medium = TerminalImageTransmission::Medium::File; break;
    case 't': medium = TerminalImageTransmission::Medium::TemporaryFile; break;
    case 's': medium = TerminalImageTransmission::Medium::SharedMemory; break;
    default: return reply.error(id, "EINVAL:unknown transmission medium");
    }
    if (keys.compression != 0 && keys.compression != 'z')
        return reply.error(id, "EINVAL:unknown compression");
    if (keys.format != 24 && keys.format != 32 && keys.format != 100)
        return reply.error(id, "EINVAL:unknown format");

    // Raw pixels must come in the declared size; a PNG may take up to the store's whole room.
    const bool png = keys.format == 100;
    std::size_t expected = maximumBytes - imageOverhead;
    if (!png) {
        if (keys.width == 0 || keys.height == 0 || keys.width > maximumSide || keys.height > maximumSide)
            return reply.error(id, "EINVAL:size does not match the data");
        expected = static_cast<std::size_t>(keys.width) * keys.height * (keys.format / 8);
        if (expected > maximumBytes - imageOverhead)
            return reply.error(id, "EFBIG:image too large");
    }

    const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(payload, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return reply.error(id, "EINVAL:bad payload");
    // Past this point a failure with a file or shared memory says no more than a missing file
    // does.
    const auto fail = [&](const QByteArray& message) { return reply.error(id, medium ? QByteArray(mediumError) : message); };
    // Any bytes at all make raw pixels of the size asked for: read from a file the program
    // names, they would tell it the file is there and at least that long. A plain file is
    // therefore taken only as a PNG image; raw pixels come in the command, a temporary file or
    // shared memory, which exist for this protocol.
    if (medium == TerminalImageTransmission::Medium::File && !png)
        return fail({});
    QByteArray data;
    std::optional<TerminalImageTransmission::Read> read;
    if (medium) {
        TerminalImageTransmission::Request request;
        request.medium = *medium;
        request.name = decoded.decoded;
        request.offset = keys.dataOffset;
        request.size = keys.dataSize;
        request.limit = keys.compression ? maximumBytes : expected;
        read = TerminalImageTransmission::read(request);
        if (!read)
            return fail({});
        data = std::move(read->data);
    } else {
        data = decoded.decoded;
    }
    if (keys.compression) {
        std::optional<QByteArray> inflated = TerminalImageTransmission::inflate(data, expected);
        if (!inflated)
            return fail("EINVAL:bad compressed data");
        data = std::move(*inflated);
    }

    Image image;
    if (png) {
        image.format = Format::Png;
        if (!pngSize(data, image.width, image.height) || (medium && !wholePng(data)))
            return fail("EBADPNG:not a PNG image");
    } else {
        image.format = keys.format == 24 ? Format::Rgb : Format::Rgba;
        if (static_cast<std::size_t>(data.size()) != expected)
            return fail("EINVAL:size does not match the data");
        image.width = static_cast<int>(keys.width);
        image.height = static_cast<int>(keys.height);
    }
    if (static_cast<std::size_t>(data.size()) > maximumBytes - imageOverhead)
        return fail("EFBIG:image too large");
    // Taken as an image: a temporary file or shared memory object has served its purpose.
    if (read)
        TerminalImageTransmission::release(*read);
    if (keys.action == 'q')
        return {reply(id, "OK", false)};

    image.id = id != 0 ? id : unusedId();
    image.number = keys.imageNumber;
    image.data = std::move(data);
    const std::uint32_t storedId = image.id;
    store(std::move(image), context);
    Result result;
    result.changed = true;
    if (keys.action == 'T' && keys.virtualPlacement) {
        result.reply = reply(storedId, "ENOTSUP:placeholder placements are not supported", true);
        return result;
    }
    if (keys.action == 'T') {
        result.placed = place(*this->image(storedId), keys, context);
        if (!result.placed)
            return {reply(storedId, "EINVAL:the source rectangle is outside the image", true), std::nullopt, true, true};
        result.moveCursor = !keys.keepCursor;
    }
    result.reply = reply(storedId, "OK", false);
    return result;
}

TerminalImageStore::Result TerminalImageStore::put(const TerminalGraphicsCommand& keys, const Context& context)
{
    const Replier reply(keys);
    const Image* target = keys.imageId != 0 ? image(keys.imageId) : keys.imageNumber != 0 ? newestNumbered(keys.imageNumber) : nullptr;
    if (!target)
        return reply.error(keys.imageId, "ENOENT:no such image");
    if (keys.virtualPlacement)
        return reply.error(target->id, "ENOTSUP:placeholder placements are not supported");
    Result result;
    result.placed = place(*target, keys, context);
    if (!result.placed)
        return reply.error(target->id, "EINVAL:the source rectangle is outside the image");
    result.reply = reply(target->id, "OK", false);
    result.moveCursor = !keys.keepCursor;
    result.changed = true;
    return result;
}

std::optional<TerminalImageStore::Placement> TerminalImageStore::place(const Image& image, const TerminalGraphicsCommand& keys, const Context& context)
{
    if (keys.sourceX >= static_cast<std::uint32_t>(image.width) || keys.sourceY >= static_cast<std::uint32_t>(image.height))
        return std::nullopt;
    const int x = static_cast<int>(keys.sourceX);
    const int y = static_cast<int>(keys.sourceY);
    const int width = keys.sourceWidth != 0 ? static_cast<int>(std::min<std::uint32_t>(keys.sourceWidth, static_cast<std::uint32_t>(image.width - x))) : image.width - x;
    const int height = keys.sourceHeight != 0 ? static_cast<int>(std::min<std::uint32_t>(keys.sourceHeight, static_cast<std::uint32_t>(image.height - y))) : image.height - y;
    const int cellWidth = std::clamp(context.cellWidth, 1, maximumSide);
    const int cellHeight = std::clamp(context.cellHeight, 1, maximumSide);

    Placement placement;
    placement.imageId = image.id;
    placement.placementId = keys.placementId;
    placement.line = context.line;
    placement.column = context.column;
    placement.sourceRect = QRect(x, y, width, height);
    placement.cellOffset = QPoint(static_cast<int>(std::min<std::uint32_t>(keys.cellOffsetX, static_cast<std::uint32_t>(cellWidth - 1))),
                                  static_cast<int>(std::min<std::uint32_t>(keys.cellOffsetY, static_cast<std::uint32_t>(cellHeight - 1))));
    placement.zIndex = keys.zIndex;
    // The cells: as asked; with only one of columns and rows, the other keeps the image's shape;
    // with neither, the image at its own size.
    const long long columns = std::min<std::uint32_t>(keys.columns, maximumCells);
    const long long rows = std::min<std::uint32_t>(keys.rows, maximumCells);
    if (columns > 0 && rows > 0) {
        placement.columns = static_cast<int>(columns);
        placement.rows = static_cast<int>(rows);
    } else if (columns > 0) {
        placement.columns = static_cast<int>(columns);
        placement.rows = cellsFor(columns * cellWidth * height / width, cellHeight);
    } else if (rows > 0) {
        placement.rows = static_cast<int>(rows);
        placement.columns = cellsFor(rows * cellHeight * width / height, cellWidth);
    } else {
        placement.columns = cellsFor(placement.cellOffset.x() + width, cellWidth);
        placement.rows = cellsFor(placement.cellOffset.y() + height, cellHeight);
    }

    // The same image and placement id again moves and reshapes the placement.
    if (keys.placementId != 0) {
        const auto same = std::find_if(m_placements.begin(), m_placements.end(), [&](const Placement& p) {
            return p.imageId == placement.imageId && p.placementId == placement.placementId;
        });
        if (same != m_placements.end()) {
            *same = placement;
            return placement;
        }
    }
    addPlacement(placement);
    return placement;
}

// a=d: d names what goes (lower case: the placements; upper case: their images too, once no
// placement shows them): a all placements on the screen; i by image id (and placement id);
// n by image number (the newest image with it); c at the cursor's cell; p at the cell x, y;
// q at the cell x, y with z-index z; x in column x; y in row y; z with z-index z; r images with
// ids from x to y. Columns and rows count from 1. Deletes are never answered.
TerminalImageStore::Result TerminalImageStore::remove(const TerminalGraphicsCommand& keys, const Context& context)
{
    const char what = keys.deleteWhat;
    const bool freeImages = std::isupper(static_cast<unsigned char>(what));
    const char kind = static_cast<char>(std::tolower(static_cast<unsigned char>(what)));
    // The rows of the lines a placement on the screen can start on: the screen's, and as many
    // history lines above it as a placement can be high.
    std::unordered_map<TerminalLineId, int> rows;
    if (kind != 'i' && kind != 'n' && kind != 'z' && kind != 'r' && context.lineAt) {
        for (int row = std::max(-context.historyRows, -maximumCells); row < context.screenRows; ++row)
            rows.emplace(context.lineAt(row), row);
    }
    const auto rowOf = [&rows](const Placement& p) -> std::optional<int> {
        const auto found = rows.find(p.line);
        return found == rows.end() ? std::nullopt : std::optional<int>(found->second);
    };
    const auto visible = [&](const Placement& p) {
        const std::optional<int> top = rowOf(p);
        return top && *top + p.rows > 0 && *top < context.screenRows;
    };
    const auto onRow = [&](const Placement& p, int row) {
        const std::optional<int> top = rowOf(p);
        return top && row >= *top && row < *top + p.rows;
    };
    const auto onColumn = [](const Placement& p, int column) { return column >= p.column && column < p.column + p.columns; };
    const int cellColumn = static_cast<int>(std::min<std::uint32_t>(keys.sourceX, maximumCells * 10)) - 1;
    const int cellRow = static_cast<int>(std::min<std::uint32_t>(keys.sourceY, maximumCells * 10)) - 1;
    const bool needsColumn = kind == 'p' || kind == 'q' || kind == 'x';
    const bool needsRow = kind == 'p' || kind == 'q' || kind == 'y';
    if ((needsColumn && cellColumn < 0) || (needsRow && cellRow < 0))
        return {};

    std::uint32_t named = 0; // the image that i/I and n/N name
    if (kind == 'i')
        named = keys.imageId;
    else if (const Image* numbered = kind == 'n' && keys.imageNumber != 0 ? newestNumbered(keys.imageNumber) : nullptr)
        named = numbered->id;

    std::function<bool(const Placement&)> goes;
    switch (kind) {
    case 'a':
        goes = visible;
        break;
    case 'i':
    case 'n':
        goes = [&](const Placement& p) { return named != 0 && p.imageId == named && (keys.placementId == 0 || p.placementId == keys.placementId); };
        break;
    case 'c':
        goes = [&](const Placement& p) { return onRow(p, context.row) && onColumn(p, context.column); };
        break;
    case 'p':
        goes = [&](const Placement& p) { return onRow(p, cellRow) && onColumn(p, cellColumn); };
        break;
    case 'q':
        goes = [&](const Placement& p) { return onRow(p, cellRow) && onColumn(p, cellColumn) && p.zIndex == keys.zIndex; };
        break;
    case 'x':
        goes = [&](const Placement& p) { return visible(p) && onColumn(p, cellColumn); };
        break;
    case 'y':
        goes = [&](const Placement& p) { return onRow(p, cellRow); };
        break;
    case 'z':
        goes = [&](const Placement& p) { return p.zIndex == keys.zIndex; };
        break;
    case 'r':
        goes = [&](const Placement& p) { return p.imageId >= keys.sourceX && p.imageId <= keys.sourceY; };
        break;
    default:
        return {}; // f (animation frames) and unknown specifiers change nothing
    }

    std::vector<std::uint32_t> touched;
    if (named != 0)
        touched.push_back(named);
    if (kind == 'r') {
        for (const auto& [id, image] : m_images)
            if (id >= keys.sourceX && id <= keys.sourceY)
                touched.push_back(id);
    }
    const std::size_t before = m_placements.size();
    erasePlacementsIf([&](const Placement& p) {
        if (!goes(p))
            return false;
        touched.push_back(p.imageId);
        return true;
    });
    bool changed = m_placements.size() != before;
    if (freeImages) {
        if (kind == 'a') {
            touched.clear();
            for (const auto& [id, image] : m_images)
                touched.push_back(id);
        }
        for (const std::uint32_t id : touched) {
            if (!m_placementCounts.count(id) && m_images.count(id)) {
                removeImage(id);
                changed = true;
            }
        }
    }
    Result result;
    result.changed = changed;
    return result;
}

TerminalImageStore::Placement TerminalImageStore::addPlaced(Format format, int width, int height, QByteArray data, const Context& context)
{
    Image image;
    image.id = unusedId();
    image.format = format;
    image.width = width;
    image.height = height;
    image.data = std::move(data);
    const std::uint32_t id = image.id;
    store(std::move(image), context);
    Placement placement;
    placement.imageId = id;
    placement.line = context.line;
    placement.column = context.column;
    placement.sourceRect = QRect(0, 0, width, height);
    placement.columns = cellsFor(width, std::max(context.cellWidth, 1));
    placement.rows = cellsFor(height, std::max(context.cellHeight, 1));
    addPlacement(placement);
    return placement;
}

void TerminalImageStore::addPlacement(const Placement& placement)
{
    if (static_cast<int>(m_placements.size()) >= maximumPlacements) {
        const auto count = m_placementCounts.find(m_placements.front().imageId);
        if (count != m_placementCounts.end() && --count->second <= 0)
            m_placementCounts.erase(count);
        m_placements.pop_front();
    }
    m_placements.push_back(placement);
    ++m_placementCounts[placement.imageId];
}

void TerminalImageStore::erasePlacementsIf(const std::function<bool(const Placement&)>& goes)
{
    std::erase_if(m_placements, [&](const Placement& p) {
        if (!goes(p))
            return false;
        const auto count = m_placementCounts.find(p.imageId);
        if (count != m_placementCounts.end() && --count->second <= 0)
            m_placementCounts.erase(count);
        return true;
    });
}

void TerminalImageStore::trackTextOver(std::uint32_t imageId, int row, TerminalLineId line)
{
    // The image was placed last, as a rule: look from the newest placement back.
    const auto placement = std::find_if(m_placements.rbegin(), m_placements.rend(), [imageId](const Placement& p) { return p.imageId == imageId; });
    if (placement == m_placements.rend() || row < 0 || row >= placement->rows)
        return;
    TextCover& cover = m_textCovers[imageId];
    if (cover.hidden.columns == 0) {
        cover.hidden.columns = placement->columns;
        cover.hidden.rows = placement->rows;
        cover.column = placement->column;
    }
    cover.lines.push_back(line);
    m_textLines[line].emplace_back(imageId, row);
}

bool TerminalImageStore::textWritten(TerminalLineId line, int first, int end)
{
    const auto found = m_textLines.find(line);
    if (found == m_textLines.end())
        return false;
    bool changed = false;
    std::vector<std::uint32_t> gone;
    for (const auto& [imageId, row] : found->second) {
        const auto cover = m_textCovers.find(imageId);
        if (cover == m_textCovers.end())
            continue;
        HiddenCells& hidden = cover->second.hidden;
        const int from = std::max(first - cover->second.column, 0);
        const int to = std::min(end - cover->second.column, hidden.columns);
        for (int column = from; column < to; ++column) {
            const std::size_t at = static_cast<std::size_t>(row) * static_cast<std::size_t>(hidden.columns) + static_cast<std::size_t>(column);
            if (hidden.cells.empty())
                hidden.cells.assign(static_cast<std::size_t>(hidden.columns) * static_cast<std::size_t>(hidden.rows), false);
            if (!hidden.cells[at]) {
                hidden.cells[at] = true;
                ++hidden.count;
                changed = true;
            }
        }
        if (hidden.count == hidden.columns * hidden.rows)
            gone.push_back(imageId);
    }
    for (const std::uint32_t id : gone)
        removeImage(id);
    return changed;
}

const TerminalImageStore::HiddenCells* TerminalImageStore::hiddenCells(std::uint32_t imageId) const
{
    const auto found = m_textCovers.find(imageId);
    return found == m_textCovers.end() || found->second.hidden.count == 0 ? nullptr : &found->second.hidden;
}

const TerminalImageStore::Image* TerminalImageStore::image(std::uint32_t id) const
{
    const auto it = m_images.find(id);
    return it == m_images.end() ? nullptr : &it->second;
}

const TerminalImageStore::Image* TerminalImageStore::newestNumbered(std::uint32_t number) const
{
    const Image* newest = nullptr;
    for (const auto& [id, image] : m_images)
        if (image.number == number && (!newest || image.serial > newest->serial))
            newest = &image;
    return newest;
}

// An id no image has, for an image the program gave no id (a number only, or nothing).
std::uint32_t TerminalImageStore::unusedId()
{
    do {
        if (m_nextAutomaticId == 0)
            m_nextAutomaticId = 0x80000000u;
    } while (m_images.count(m_nextAutomaticId++));
    return m_nextAutomaticId - 1;
}

void TerminalImageStore::store(Image image, const Context& context)
{
    image.serial = nextSerial();
    removeImage(image.id);
    evictFor(costOf(image), image.id, context);
    m_bytes += costOf(image);
    m_bySerial.emplace(image.serial, image.id);
    const std::uint32_t id = image.id;
    m_images[id] = std::move(image);
}

void TerminalImageStore::clear()
{
    m_images.clear();
    m_bySerial.clear();
    m_placements.clear();
    m_placementCounts.clear();
    m_textCovers.clear();
    m_textLines.clear();
    m_bytes = 0;
    m_pendingActive = false;
    m_pending = QByteArray();
}

void TerminalImageStore::removePlacementsOn(const std::vector<TerminalLineId>& lines)
{
    erasePlacementsIf([&lines](const Placement& p) { return std::find(lines.begin(), lines.end(), p.line) != lines.end(); });
}

std::size_t TerminalImageStore::memoryUsage() const
{
    std::size_t bytes = m_bytes + static_cast<std::size_t>(m_pending.capacity()) + m_placements.size() * sizeof(Placement);
    for (const auto& [id, cover] : m_textCovers)
        bytes += cover.hidden.cells.capacity() / 8 + cover.lines.capacity() * sizeof(TerminalLineId) + 64;
    return bytes;
}

// The images a placement shows on the screen now: placed on one of its lines, or on a history
// line close enough above it that the placement reaches down into it.
std::unordered_set<std::uint32_t> TerminalImageStore::shownImages(const Context& context) const
{
    std::unordered_set<std::uint32_t> shown;
    if (m_placements.empty() || !context.lineAt)
        return shown;
    std::unordered_map<TerminalLineId, int> rows;
    for (int row = std::max(-context.historyRows, -maximumCells); row < context.screenRows; ++row)
        rows.emplace(context.lineAt(row), row);
    for (const Placement& p : m_placements) {
        const auto found = rows.find(p.line);
        if (found != rows.end() && found->second + p.rows > 0)
            shown.insert(p.imageId);
    }
    return shown;
}

// Makes room for an image of `cost`: the oldest images that are not on the screen go first,
// then the oldest of all. A little more than needed is freed at once, so that a flood of small
// images looks for what is shown once per many images rather than for each.
void TerminalImageStore::evictFor(std::size_t cost, std::uint32_t incoming, const Context& context)
{
    if (m_bytes + cost <= maximumBytes)
        return;
    const std::size_t slack = std::min<std::size_t>(maximumBytes / 64, 1 << 20);
    const std::size_t target = maximumBytes - std::min(maximumBytes, cost + slack);
    const std::unordered_set<std::uint32_t> shown = shownImages(context);
    std::vector<std::uint32_t> victims;
    std::size_t bytes = m_bytes;
    for (const bool takeShown : {false, true}) {
        for (auto it = m_bySerial.begin(); it != m_bySerial.end() && bytes > target; ++it) {
            if (it->second == incoming || shown.count(it->second) != static_cast<std::size_t>(takeShown))
                continue;
            bytes -= costOf(m_images.at(it->second));
            victims.push_back(it->second);
        }
        if (bytes <= target)
            break;
    }
    for (const std::uint32_t id : victims)
        removeImage(id);
}

void TerminalImageStore::removeImage(std::uint32_t id)
{
    const auto it = m_images.find(id);
    if (it == m_images.end())
        return;
    m_bytes -= costOf(it->second);
    m_bySerial.erase(it->second.serial);
    m_images.erase(it);
    if (m_placementCounts.count(id))
        erasePlacementsIf([id](const Placement& p) { return p.imageId == id; });
    if (const auto cover = m_textCovers.find(id); cover != m_textCovers.end()) {
        for (const TerminalLineId line : cover->second.lines) {
            const auto entries = m_textLines.find(line);
            if (entries == m_textLines.end())
                continue;
            std::erase_if(entries->second, [id](const auto& entry) { return entry.first == id; });
            if (entries->second.empty())
                m_textLines.erase(entries);
        }
        m_textCovers.erase(cover);
    }
}
