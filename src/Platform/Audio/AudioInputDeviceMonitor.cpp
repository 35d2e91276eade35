/*
 * Turns raw snapshots of the sound inputs into a filtered, named and sorted list, and signals when
 * the list or the default changes. The constructor picks the source, either the caller's function
 * or the dictation module, and reads it once. Later updates all go through refresh(), which the
 * module's watch calls; with a caller's own source nothing is watched, so the caller has to call
 * refresh() itself.
 */
#include "Platform/Audio/AudioInputDeviceMonitor.h"

#include "Platform/DictationBackendLoader.h"
#include "Platform/DictationBackends.h"

#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcAudioInputs, "Quillora.AudioInputDeviceMonitor")

namespace {

// Natural order, as a file manager sorts: case-insensitive, runs of digits by their value
// ("mic 2" before "Mic 10").
int naturalCompare(const QString& a, const QString& b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype iEnd = i;
            qsizetype jEnd = j;
            while (iEnd < a.size() && a[iEnd].isDigit())
                ++iEnd;
            while (jEnd < b.size() && b[jEnd].isDigit())
                ++jEnd;
            QStringView left = QStringView(a).mid(i, iEnd - i);
            QStringView right = QStringView(b).mid(j, jEnd - j);
            // Leading zeros carry no value, but one digit stays so that "000" still compares as
            // "0".
            while (left.size() > 1 && left.front() == u'0')
                left = left.mid(1);
            while (right.size() > 1 && right.front() == u'0')
                right = right.mid(1);
            // Without leading zeros the longer run is the larger number: "10" beats "9" by two
            // digits to one. Nothing is converted to an integer, so long runs cannot overflow.
            if (left.size() != right.size())
                return left.size() < right.size() ? -1 : 1;
            if (const int order = left.compare(right); order != 0)
                return order;
            i = iEnd;
            j = jEnd;
            continue;
        }
        const QChar x = a[i].toCaseFolded();
        const QChar y = b[j].toCaseFolded();
        if (x != y)
            return x < y ? -1 : 1;
        ++i;
        ++j;
    }
    // Everything compared so far was equal, so the text with characters left over sorts last:
    // "Mic" before "Mic 2".
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

} // namespace

AudioInputDeviceMonitor::AudioInputDeviceMonitor(Source source, QObject* parent)
    : QObject(parent)
    , m_source(std::move(source))
{
    if (!m_source) {
        DictationBackendLoader& loader = DictationBackendLoader::shared();
        if (const DictationBackends* backends = loader.backends()) {
            m_source = backends->readInputs;
            backends->watchInputs(this, [this] { refresh(); });
        } else {
            qCWarning(lcAudioInputs, "The audio inputs cannot be read: %s", qUtf8Printable(loader.error()));
            // Calling an empty std::function throws, so refresh() gets a source that reports no
            // inputs.
            m_source = [] { return Snapshot{}; };
        }
    }
    refresh();
}

AudioInputDeviceMonitor::~AudioInputDeviceMonitor() = default;

AudioInputDeviceMonitor& AudioInputDeviceMonitor::shared()
{
    static auto* monitor = new AudioInputDeviceMonitor();
    return *monitor;
}

std::optional<AudioInputDevice> AudioInputDeviceMonitor::device(const QString& uid) const
{
    for (const AudioInputDevice& device : m_devices) {
        if (device.uid == uid)
            return device;
    }
    return std::nullopt;
}

bool AudioInputDeviceMonitor::isMonitorSource(const QString& uid)
{
    return uid.endsWith(QLatin1String(".monitor"));
}

QList<AudioInputDevice> AudioInputDeviceMonitor::ordered(QList<AudioInputDevice> devices,
                                                         const std::optional<QString>& defaultUid)
{
    std::stable_sort(devices.begin(), devices.end(), [&](const AudioInputDevice& a, const AudioInputDevice& b) {
        const bool aDefault = defaultUid && a.uid == *defaultUid;
        const bool bDefault = defaultUid && b.uid == *defaultUid;
        // The flags differ only when exactly one of the two is the default; without a default both
        // are false and the name decides. Equal names keep the order they came in.
        if (aDefault != bDefault)
            return aDefault;
        return naturalCompare(a.name, b.name) < 0;
    });
    return devices;
}

void AudioInputDeviceMonitor::refresh()
{
    const Snapshot snapshot = m_source();
    QList<AudioInputDevice> inputs;
    for (AudioInputDevice device : snapshot.devices) {
        if (device.uid.isEmpty() || isMonitorSource(device.uid))
            continue;
        if (device.name.isEmpty())
            device.name = device.uid;
        inputs.append(device);
    }
    // The order depends on the default, so moving the default from A to B can change the list too
    // and send both signals.
    const QList<AudioInputDevice> devices = ordered(inputs, snapshot.defaultUid);
    if (devices != m_devices) {
        m_devices = devices;
        Q_EMIT devicesChanged();
    }
    // The default is stored unfiltered: when it is a monitor source, device() finds no entry for
    // it. It is updated after devicesChanged(), whose directly called slots still read the
    // previous default.
    if (snapshot.defaultUid != m_defaultUid) {
        m_defaultUid = snapshot.defaultUid;
        Q_EMIT defaultDeviceUIDChanged();
    }
}
