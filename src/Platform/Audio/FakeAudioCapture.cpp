/*
 * Notes what start() and stop() were asked; a failing start changes nothing.
 */
#include "Platform/Audio/FakeAudioCapture.h"

QString FakeAudioCapture::start(const QString& uid)
{
    if (!startError.isEmpty())
        return startError;
    openedUid = uid;
    isRunning = true;
    return {};
}

void FakeAudioCapture::stop()
{
    isRunning = false;
}
