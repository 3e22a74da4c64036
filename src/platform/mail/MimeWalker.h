#pragma once
#include "platform/mail/MailImport.h"
#include "platform/mail/MailMime.h"

#include <QSet>

#include <vector>

// The walk over a parsed message's MIME tree that picks the plain and HTML bodies and turns every
// other part into an attachment.
namespace Outlook::detail {

// The warnings of one message being parsed, each noted once and at most a fixed number in all.
struct ParseState
{
    QStringList* warnings = nullptr;
    QSet<QString> seen;
};

void AddWarning(ParseState* state, const QString& text);

// Decodes a part's content as it is read, a block at a time: base64, quoted-printable and
// uuencode are decoded straight into the result, any other encoding is copied as it is.
class ContentDecoder
{
public:
    ContentDecoder(GMimeContentEncoding encoding, QByteArray& out);
    void Add(const char* data, size_t length);
    // Writes what the decoder still holds; the result is then complete.
    void Finish();

private:
    GMimeEncoding m_state;
    bool m_decode;
    QByteArray& m_out;
};

class MimeWalker
{
public:
    MimeWalker(ParsedMessage& message, ParseState& state, GMimeParserOptions* options);

    // Takes in one part and what lies below it, without recursion. Multipart sections more than a
    // fixed number of levels deep are kept whole as an attachment instead of being opened.
    void Visit(GMimeObject* object, bool bodyAllowed);

    bool HaveBody() const { return m_havePlain || m_haveHtml; }

    // The charset an HTML document names in a meta tag, if any.
    static QByteArray MetaCharset(const QByteArray& html);

private:
    // A part waiting to be taken in. unlessBody: it may give the body only if no earlier part did.
    struct Pending
    {
        GMimeObject* object;
        int depth;
        bool bodyAllowed;
        bool unlessBody;
    };

    void VisitMultipart(GMimeMultipart* multipart, bool bodyAllowed, int depth);
    void KeepUnsplit(GMimeObject* object);
    bool ReparseWithFoundBoundary(GMimeObject* object, const QByteArray& text, int depth);
    void VisitLeaf(GMimePart* part, bool bodyAllowed);
    void AttachMessage(GMimeMessagePart* part);
    void AddAttachment(const QString& fileName, const QString& mimeType, const QByteArray& data,
                       const QString& contentId, bool inlinePart);

    ParsedMessage& m_message;
    ParseState& m_state;
    GMimeParserOptions* m_options;
    bool m_havePlain = false;
    bool m_haveHtml = false;
    std::vector<Pending> m_pending;
    std::vector<GPtr<GMimeObject>> m_reparsed;  // sections split again, kept until the walk ends
};

}  // namespace Outlook::detail
