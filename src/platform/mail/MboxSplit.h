#pragma once
#include <QByteArray>
#include <QList>

// Splitting an mbox file into its messages, from its bytes given whole or a chunk at a time.
namespace Outlook::detail {

struct Line
{
    qsizetype begin;
    qsizetype end;   // before the line end
    qsizetype next;  // start of the next line
};

// The line at pos, which runs to the end of the bytes when no line end follows.
Line LineAt(const char* data, qsizetype size, qsizetype pos);
bool LooksLikeHeader(const char* line, qsizetype length);
// True when the first bytes that are not line ends are "From ".
bool IsMbox(const char* data, qsizetype size);

// Splits an mbox as its bytes come. A "From " line separates messages when two of three hold: a
// blank line (or the start of the file) before it, a header line after it, and an asctime date in
// it. So a message cut short (no blank line before the next separator) does not swallow the next
// one, and an unquoted "From " in a body does not split a message. Each message has its closing
// blank line dropped and ">From " lines unquoted. Only the message not yet complete is held.
class MboxSplitter
{
public:
    // Takes the next bytes of the file and appends the messages they complete.
    void feed(const char* data, qsizetype size, QList<QByteArray>& messages);
    // The file has ended: appends its last message.
    void finish(QList<QByteArray>& messages);

    // Where the split stands in the bytes it has been given.
    struct State
    {
        qsizetype pos = 0;            // the first line not yet looked at
        qsizetype messageStart = -1;  // none before the first separator
        bool previousBlank = true;
    };

private:
    QByteArray m_held;  // from the message begun (or the line not yet complete) on
    State m_state;
};

// The messages of a whole mbox file.
QList<QByteArray> SplitMbox(const char* data, qsizetype size);

}  // namespace Outlook::detail
