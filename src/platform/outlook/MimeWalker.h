#pragma once
#include "platform/outlook/MailImport.h"
#include "platform/outlook/MailMime.h"

#include <QSet>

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

class MimeWalker
{
public:
    MimeWalker(ParsedMessage& message, ParseState& state, GMimeParserOptions* options);

    // Takes in one part and what lies below it. Every descent into a child part comes back through
    // here, so this is the one place where the walk can be bounded.
    void Visit(GMimeObject* object, bool bodyAllowed);

    bool HaveBody() const { return m_havePlain || m_haveHtml; }

private:
    void VisitMultipart(GMimeMultipart* multipart, bool bodyAllowed);
    bool ReparseWithFoundBoundary(GMimeObject* object, const QByteArray& text);
    void VisitLeaf(GMimePart* part, bool bodyAllowed);
    void AttachMessage(GMimeMessagePart* part);
    void AddAttachment(const QString& fileName, const QString& mimeType, const QByteArray& data,
                       const QString& contentId, bool inlinePart);
    static QByteArray MetaCharset(const QByteArray& html);

    ParsedMessage& m_message;
    ParseState& m_state;
    GMimeParserOptions* m_options;
    bool m_havePlain = false;
    bool m_haveHtml = false;
};

}  // namespace Outlook::detail
