#pragma once
#include <QByteArray>
#include <QString>

// Qt's "signals" keyword macro clashes with a GLib member of that name.
#pragma push_macro("signals")
#undef signals
#include <gmime/gmime.h>
#pragma pop_macro("signals")

#include <memory>

// What the mail parser, the mailbox reader and the composer share: GMime set-up and ownership,
// a stream over borrowed bytes, and small byte and name helpers.
namespace Outlook::detail {

void EnsureGMime();

struct GObjectUnref
{
    void operator()(void* p) const
    {
        if (p)
            g_object_unref(p);
    }
};
template <class T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

struct GFreeDeleter
{
    void operator()(void* p) const { g_free(p); }
};
using GChars = std::unique_ptr<char, GFreeDeleter>;

// True when the bytes hold nothing but white space (checked without copying them).
bool IsBlank(const char* data, qsizetype length);
bool IsBlank(const QByteArray& bytes);

// True for an empty line, with or without its CR.
inline bool IsBlankLine(const char* line, qsizetype length)
{
    return length == 0 || (length == 1 && line[0] == '\r');
}

QString FromUtf8(const char* text);

// A bare file name: folder parts and control characters removed, so that the name can never
// point a save elsewhere.
QString SafeFileName(const QString& name);

// A GMime memory stream over bytes the caller keeps owning, so that a large message is parsed (and
// a large attachment written) without first being copied into GMime. GMime only reads from it.
// The bytes and this object must outlive every GMime object made from the stream (parsed parts
// keep substreams that point into the same buffer).
class BorrowedStream
{
public:
    BorrowedStream(const char* data, qsizetype length);
    ~BorrowedStream();
    BorrowedStream(const BorrowedStream&) = delete;
    BorrowedStream& operator=(const BorrowedStream&) = delete;

    GMimeStream* get() const { return m_stream; }

private:
    GByteArray* m_array = nullptr;
    GMimeStream* m_stream = nullptr;
};

}  // namespace Outlook::detail
