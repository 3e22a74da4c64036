#pragma once
#include "platform/mail/MailImport.h"
#include "testing/QtPrinters.h"

#include <QByteArray>
#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace MailTesting {

// The name of a case of a table of mail: its place, then its description with every character but
// letters and digits written as "_".
inline std::string CaseName(int index, std::string description)
{
    for (char& ch : description)
        if (!isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return std::to_string(index) + "_" + description;
}

// Mail text in the tests is written with "\n"; Crlf() turns it into wire form.
inline QByteArray Crlf(QByteArray text)
{
    return text.replace("\n", "\r\n");
}

// A message whose text lies inside the given number of nested multipart/mixed sections.
inline QByteArray NestedMultiparts(int levels, const QByteArray& subject = "Nested")
{
    QByteArray text = "From: deep@example.org\r\nSubject: " + subject + "\r\nMIME-Version: 1.0\r\n";
    for (int i = 0; i < levels; ++i)
        text += "Content-Type: multipart/mixed; boundary=\"b" + QByteArray::number(i) + "\"\r\n\r\n--b" +
                QByteArray::number(i) + "\r\n";
    text += "Content-Type: text/plain\r\n\r\ninnermost text\r\n";
    for (int i = levels - 1; i >= 0; --i)
        text += "--b" + QByteArray::number(i) + "--\r\n";
    return text;
}

inline void ExpectSameAddresses(const QList<Outlook::ParsedAddress>& a,
                                const QList<Outlook::ParsedAddress>& b, const char* what)
{
    SCOPED_TRACE(what);
    ASSERT_EQ(a.size(), b.size());
    for (qsizetype i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].name, b[i].name);
        EXPECT_EQ(a[i].name.isNull(), b[i].name.isNull());
        EXPECT_EQ(a[i].address, b[i].address);
    }
}

// Two time values alike: the same instant, written with the same offset (or both invalid).
inline void ExpectSameTime(const QDateTime& a, const QDateTime& b)
{
    EXPECT_EQ(a.isValid(), b.isValid());
    if (a.isValid() && b.isValid()) {
        EXPECT_EQ(a.toSecsSinceEpoch(), b.toSecsSinceEpoch());
        EXPECT_EQ(a.offsetFromUtc(), b.offsetFromUtc());
    }
}

// Every value of two parsed messages alike.
inline void ExpectSameMessage(const Outlook::ParsedMessage& a, const Outlook::ParsedMessage& b)
{
    EXPECT_EQ(a.rawHeaders, b.rawHeaders);
    EXPECT_EQ(a.subject, b.subject);
    ExpectSameAddresses({a.sender}, {b.sender}, "sender");
    ExpectSameAddresses(a.to, b.to, "to");
    ExpectSameAddresses(a.cc, b.cc, "cc");
    ExpectSameAddresses(a.bcc, b.bcc, "bcc");
    ExpectSameAddresses(a.replyTo, b.replyTo, "reply-to");
    ExpectSameTime(a.sentOn, b.sentOn);
    ExpectSameTime(a.received, b.received);
    EXPECT_EQ(a.body, b.body);
    EXPECT_EQ(a.htmlBody, b.htmlBody);
    ASSERT_EQ(a.attachments.size(), b.attachments.size());
    for (qsizetype i = 0; i < a.attachments.size(); ++i) {
        EXPECT_EQ(a.attachments[i].fileName, b.attachments[i].fileName);
        EXPECT_EQ(a.attachments[i].mimeType, b.attachments[i].mimeType);
        EXPECT_EQ(a.attachments[i].data, b.attachments[i].data);
        EXPECT_EQ(a.attachments[i].contentId, b.attachments[i].contentId);
        EXPECT_EQ(a.attachments[i].inlinePart, b.attachments[i].inlinePart);
    }
    EXPECT_EQ(a.importance, b.importance);
    EXPECT_EQ(a.readReceiptRequested, b.readReceiptRequested);
    EXPECT_EQ(a.messageId, b.messageId);
    EXPECT_EQ(a.size, b.size);
    EXPECT_EQ(a.extraHeaders, b.extraHeaders);
    EXPECT_EQ(a.warnings, b.warnings);
}

}  // namespace MailTesting
