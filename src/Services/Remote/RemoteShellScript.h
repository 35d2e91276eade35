#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <optional>

// The texts typed into a remote bash or zsh to load the shell integration and to drive it,
// and the random tokens that tie its replies to the requests.
//
// The road: loaderLine() is typed at an idle prompt; the loader answers with a loader reply and
// reads payloadLines() up to the line "."; the payload defines __qx_key and __qx_boot and
// evaluates the integration script (the resource "quillora_remote.bash" or ".zsh"). Work is
// then asked for with one operation line each, and upload content follows as dataLines() and
// the line ".".
//
// Tokens, integration keys, boot values and operation ids are spliced into these lines without
// quoting, so they must be non-empty runs of lowercase hexadecimal digits; any other value is a
// programming error and stops the program. Values from makeToken() always pass.
class QIODevice;

namespace RemoteShellScript {

enum class Shell {
    Zsh,
    Bash,
};

// "zsh" or "bash".
QString shellName(Shell shell);
// The shell for "zsh" or "bash" (exact), absent for anything else.
std::optional<Shell> shellNamed(const QString& name);

// `length` random lowercase hexadecimal digits from the system's random source.
QString makeToken(int length);

// The integration script for the shell, read as UTF-8 from the resource "quillora_remote" with
// the extension "zsh" or "bash" (only that one); absent when missing or not UTF-8. With a
// folder, only that folder is searched, otherwise the application's resources.
std::optional<QString> script(Shell shell, const QString& resourceFolder = {});

// The loader line, ending with a carriage return (430 bytes with an 8-digit token).
QByteArray loaderLine(const QString& token);

// The payload: "__qx_key=" key, "__qx_boot=" boot value and the script, as base64 data lines,
// then the line ".". Every line ends with a line feed.
QByteArrayList payloadLines(const QString& script, const QString& key, const QString& bootToken);

// Standard base64 of the bytes in lines of at most 76 characters, each ending with a line feed;
// no lines for no bytes.
QByteArrayList dataLines(const QByteArray& bytes);

// dataLines() joined into one block, without a list of millions of small arrays for a large
// upload.
// `trailer` (the end line of an upload) is written into the same buffer after the lines, so
// that appending it never copies a block of hundreds of megabytes.
QByteArray dataBlock(const QByteArray& bytes, const QByteArray& trailer = {});
// The same for the first `size` bytes read from `device`, read in pieces so that only the
// encoding is ever held whole; absent when fewer bytes could be read.
std::optional<QByteArray> dataBlock(QIODevice& device, qint64 size, const QByteArray& trailer = {});

// Terminal output without the lines that hold nothing but base64 text (a line ends at a line
// feed; a carriage return before it, and the last line without one, count as well): what a
// local terminal echoes of data lines that reached it after the ssh client gave it back. Of a
// line that starts with base64 text and goes on with an escape sequence, the text goes. Lines
// with any other byte (a space, an escape sequence first) stay as they are.
QByteArray withoutDataLines(const QByteArray& output);

// The operation lines, each " __qx_op " kind, id and arguments, ending with a carriage return.
// Paths travel as the base64 of their UTF-8 bytes, so no word needs quoting.
QByteArray listingLine(const QString& operation, const QString& path);
QByteArray downloadLine(const QString& operation, const QString& path);
QByteArray receiveLine(const QString& operation, const QString& path, qint64 byteCount);

} // namespace RemoteShellScript
