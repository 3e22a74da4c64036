#include "platform/mail/MboxSplit.h"

#include "platform/mail/MailMime.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstring>

namespace Outlook::detail {
namespace {

// A From_ line with the usual asctime date: "From sender Www Mmm dd hh:mm".
bool HasEnvelopeDate(const char* line, qsizetype length)
{
    static const QRegularExpression date(QStringLiteral(
        "^From \\S*\\s+[A-Za-z]{3}\\s+[A-Za-z]{3}\\s+\\d{1,2}\\s+\\d{1,2}:\\d{2}"));
    return date.match(QString::fromLatin1(line, std::min<qsizetype>(length, 200))).hasMatch();
}

// One mbox entry: the closing blank line dropped and ">From " lines unquoted (mboxrd: one '>' is
// removed from any run of '>' before "From ").
QByteArray MboxEntry(const char* data, qsizetype begin, qsizetype end)
{
    if (end - begin >= 2 && data[end - 1] == '\n') {
        if (data[end - 2] == '\n')
            end -= 1;
        else if (end - begin >= 4 && data[end - 2] == '\r' && data[end - 3] == '\n' &&
                 data[end - 4] == '\r')
            end -= 2;
    }
    QByteArray out;
    out.reserve(end - begin);
    qsizetype copied = begin;
    for (qsizetype pos = begin; pos < end;) {
        const Line line = LineAt(data, end, pos);
        if (data[pos] == '>') {
            qsizetype k = pos;
            while (k < line.end && data[k] == '>')
                ++k;
            if (line.end - k >= 5 && memcmp(data + k, "From ", 5) == 0) {
                out.append(data + copied, pos - copied);
                copied = pos + 1;
            }
        }
        pos = line.next;
    }
    out.append(data + copied, end - copied);
    return out;
}

void AppendEntry(const char* data, qsizetype begin, qsizetype end, QList<QByteArray>& messages)
{
    QByteArray entry = MboxEntry(data, begin, end);
    if (!IsBlank(entry))
        messages << entry;
}

// Whether the line is whole: it has its line end, or the file ends with it.
bool Complete(const char* data, const Line& line, bool atEnd)
{
    return atEnd || (line.next > line.begin && data[line.next - 1] == '\n');
}

// Splits the bytes from state.pos on, stopping before a line that is not whole yet (or a
// separator candidate whose next line is not), unless the file ends with them.
void Split(const char* data, qsizetype size, bool atEnd, MboxSplitter::State& state, QList<QByteArray>& messages)
{
    while (state.pos < size) {
        const Line line = LineAt(data, size, state.pos);
        if (!Complete(data, line, atEnd))
            return;
        const qsizetype length = line.end - line.begin;
        if (length >= 5 && memcmp(data + line.begin, "From ", 5) == 0) {
            bool nextHeader = false;
            if (line.next < size) {
                const Line next = LineAt(data, size, line.next);
                if (!Complete(data, next, atEnd))
                    return;
                nextHeader = LooksLikeHeader(data + next.begin, next.end - next.begin);
            } else if (!atEnd) {
                return;  // whether a header line follows is not known yet
            }
            const bool dated = HasEnvelopeDate(data + line.begin, length);
            if (int(state.previousBlank) + int(nextHeader) + int(dated) >= 2) {
                if (state.messageStart >= 0)
                    AppendEntry(data, state.messageStart, line.begin, messages);
                state.messageStart = line.next;
                state.previousBlank = false;
                state.pos = line.next;
                continue;
            }
        }
        state.previousBlank = IsBlankLine(data + line.begin, length);
        state.pos = line.next;
    }
    if (atEnd && state.messageStart >= 0 && state.messageStart < size)
        AppendEntry(data, state.messageStart, size, messages);
}

}  // namespace

Line LineAt(const char* data, qsizetype size, qsizetype pos)
{
    const char* nl = static_cast<const char*>(memchr(data + pos, '\n', size - pos));
    Line line;
    line.begin = pos;
    line.next = nl ? (nl - data) + 1 : size;
    line.end = nl ? nl - data : size;
    if (line.end > line.begin && data[line.end - 1] == '\r')
        --line.end;
    return line;
}

bool LooksLikeHeader(const char* line, qsizetype length)
{
    qsizetype i = 0;
    while (i < length && line[i] > ' ' && line[i] < 127 && line[i] != ':')
        ++i;
    return i > 0 && i < length && line[i] == ':';
}

bool IsMbox(const char* data, qsizetype size)
{
    qsizetype pos = 0;
    while (pos < size && (data[pos] == '\r' || data[pos] == '\n'))
        ++pos;
    return size - pos >= 5 && memcmp(data + pos, "From ", 5) == 0;
}

void MboxSplitter::feed(const char* data, qsizetype size, QList<QByteArray>& messages)
{
    m_held.append(data, size);
    Split(m_held.constData(), m_held.size(), false, m_state, messages);
    // What is split is let go: only the message begun (or the line looked at) is kept.
    const qsizetype done = m_state.messageStart >= 0 ? m_state.messageStart : m_state.pos;
    if (done > 0) {
        m_held.remove(0, done);
        m_state.pos -= done;
        if (m_state.messageStart >= 0)
            m_state.messageStart -= done;
    }
}

void MboxSplitter::finish(QList<QByteArray>& messages)
{
    Split(m_held.constData(), m_held.size(), true, m_state, messages);
    m_held.clear();
    m_state = {};
}

QList<QByteArray> SplitMbox(const char* data, qsizetype size)
{
    QList<QByteArray> messages;
    MboxSplitter::State state;
    Split(data, size, true, state, messages);
    return messages;
}

}  // namespace Outlook::detail
