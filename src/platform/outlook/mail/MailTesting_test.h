#pragma once
#include <QByteArray>

namespace MailTesting {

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

}  // namespace MailTesting
