#pragma once
#include "platform/mail/MailCompare_test.h"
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

// Two time values alike: the same instant, written with the same offset (or both invalid).
inline void ExpectSameTime(const QDateTime& a, const QDateTime& b)
{
    EXPECT_TRUE(compare::Alike(a, b)) << compare::Text(a).toStdString() << " against "
                                      << compare::Text(b).toStdString();
}

// Every value of two parsed messages alike.
inline void ExpectSameMessage(const Outlook::ParsedMessage& a, const Outlook::ParsedMessage& b)
{
    const QStringList differences = MessageDifferences(a, b);
    EXPECT_TRUE(differences.isEmpty()) << differences.join('\n').toStdString();
}

}  // namespace MailTesting
