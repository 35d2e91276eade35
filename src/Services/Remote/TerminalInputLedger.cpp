#include "Services/Remote/TerminalInputLedger.h"

namespace {

bool isContinuationByte(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x80 && byte <= 0xBF;
}

// Removes the last UTF-8 character: trailing continuation bytes and the byte that leads them.
void dropLastCharacter(QByteArray& draft)
{
    while (!draft.isEmpty()) {
        const char last = draft.back();
        draft.chop(1);
        if (!isContinuationByte(last))
            return;
    }
}

} // namespace

void TerminalInputLedger::record(const QByteArray& bytes, const QDateTime& at)
{
    lastSubmittedLine.reset();
    if (bytes.isEmpty())
        return;

    for (const char ch : bytes) {
        const auto byte = static_cast<unsigned char>(ch);
        switch (byte) {
        case 0x03: // Ctrl-C
            pendingByteCount = 0;
            draft.clear();
            draftIsReliable = true;
            break;
        case 0x04: // Ctrl-D ends the shell on an empty line; elsewhere it edits.
            if (pendingByteCount != 0) {
                ++pendingByteCount;
                draftIsReliable = false;
            }
            break;
        case 0x08:
        case 0x7F:
            ++pendingByteCount;
            if (draftIsReliable)
                dropLastCharacter(draft);
            break;
        case 0x0A:
        case 0x0D:
            if (draftIsReliable)
                lastSubmittedLine = QString::fromUtf8(draft);
            else
                lastSubmittedLine.reset();
            lastSubmissionSequence = sequence + 1;
            pendingByteCount = 0;
            draft.clear();
            draftIsReliable = true;
            break;
        case 0x15: // Ctrl-U
            ++pendingByteCount;
            if (draftIsReliable)
                draft.clear();
            break;
        default:
            ++pendingByteCount;
            if (byte < 0x20)
                draftIsReliable = false;
            else if (draftIsReliable)
                draft.append(ch);
            break;
        }
    }

    ++sequence;
    lastInputAt = at;
}
