#pragma once
#include <QByteArray>

namespace MailTesting {

// Mail text in the tests is written with "\n"; Crlf() turns it into wire form.
inline QByteArray Crlf(QByteArray text)
{
    return text.replace("\n", "\r\n");
}

}  // namespace MailTesting
