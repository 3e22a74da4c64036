/*
 * Checks that splitting an mbox in pieces gives what splitting it whole gives. The first test
 * feeds small tricky files to the splitter at many chunk sizes and compares each result with
 * SplitMbox. The second writes a file of over 3 MB, opens it as a mail source and reads until
 * nothing is pending. In both, SplitMbox is the reference, so the first test also pins its message
 * counts.
 */
#include "platform/mail/MboxSplit.h"

#include "platform/mail/MailImport.h"
#include "testing/QtPrinters.h"
#include "testing/TempHome.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace Outlook;

namespace {

// The last chunk is cut to the bytes left. finish has to follow the loop, because only the end of
// the file completes the last message. chunk must be above zero or the loop would not advance.
QList<QByteArray> SplitInChunks(const QByteArray& mbox, qsizetype chunk)
{
    QList<QByteArray> messages;
    detail::MboxSplitter splitter;
    for (qsizetype at = 0; at < mbox.size(); at += chunk)
        splitter.feed(mbox.constData() + at, std::min(chunk, mbox.size() - at), messages);
    splitter.finish(messages);
    return messages;
}

struct TrickyMbox
{
    const char* name;
    QByteArray bytes;
    int messages;  // what the whole-file split gives, so that a table entry cannot go empty unnoticed
};

// Chunk boundaries fall everywhere in these, inside "From " lines, between CR and LF, and between
// a separator and the header line that decides it.
TEST(MboxSplitterTest, ChunkedSplitGivesTheWholeFileSplit)
{
    // In the blank entries case, a and d have nothing but blank lines after their separators and
    // give no message, so b and c make the 2. In the cut short case, "From me to you" has only the
    // blank line before it, one of the three signs, and stays in the body.
    const QList<TrickyMbox> files = {
        {"quoting",
         "From a@example.org Tue Nov 14 09:30:00 2023\nSubject: one\n\n>From here\n>>From there\nFrom  \n\n"
         "From b@example.org Tue Nov 14 09:31:00 2023\nSubject: two\n\nbody\n\n",
         2},
        {"crlf",
         "From a@example.org Tue Nov 14 09:30:00 2023\r\nSubject: one\r\n\r\n>From x\r\n\r\n"
         "From b@example.org Tue Nov 14 09:31:00 2023\r\nSubject: two\r\n\r\nbody\r\n\r\n",
         2},
        {"no final newline",
         "From a@example.org Tue Nov 14 09:30:00 2023\nSubject: one\n\nbody\n\n"
         "From b@example.org Tue Nov 14 09:31:00 2023\nSubject: two\n\nlast line\r",
         2},
        {"cut short, then a body From line that splits nothing",
         "From a@example.org Tue Nov 14 09:30:00 2023\nSubject: one\n\ncut short\n"
         "From b@example.org Tue Nov 14 09:31:00 2023\nSubject: two\n\nFrom me to you\nnot a header\n\n"
         "From nobody\nnot a header\n",
         2},
        {"dated separator without headers, and blank entries",
         "\r\n\nFrom a@example.org Tue Nov 14 09:30:00 2023\n\n"
         "From b@example.org Tue Nov 14 09:31:00 2023\nbody only\n\n"
         "From c@example.org Tue Nov 14 09:32:00 2023\nSubject: three\n\nx\n\n"
         "From d@example.org Tue Nov 14 09:33:00 2023\n",
         2},
        {"separator as the very last line",
         "From a@example.org Tue Nov 14 09:30:00 2023\nSubject: one\n\nx\n\nFrom b@example.org Tue Nov 14 09:31:00 2023",
         1},
    };
    for (const TrickyMbox& file : files) {
        const QList<QByteArray> whole = detail::SplitMbox(file.bytes.constData(), file.bytes.size());
        EXPECT_EQ(whole.size(), file.messages) << file.name;
        // The first separator is 43 characters long, so with LF a chunk of 44 ends just after its
        // line end. With CRLF, 44 falls between CR and LF and 45 just after them. 1000 is longer
        // than each file and gives it in one feed.
        for (const qsizetype chunk : {1, 2, 3, 5, 7, 13, 44, 45, 46, 64, 1000})
            EXPECT_EQ(SplitInChunks(file.bytes, chunk), whole) << file.name << ", chunks of " << chunk;
    }
}

// A large mbox is opened with its first chunk split, not the whole file, and read to the end in
// pieces gives every message in order.
TEST(MboxSplitterTest, LargeMboxIsOpenedAChunkAtATime)
{
    TempHome home;
    QByteArray mbox;
    // arg replaces each %1, so address, subject and body of a message share one number, and a
    // lost, repeated or misplaced message shows in the comparison.
    for (int i = 0; mbox.size() < 3 * 1024 * 1024; ++i)
        mbox += QStringLiteral("From s%1@example.org Tue Nov 14 09:30:00 2023\r\nSubject: %1\r\n\r\n>From body %1\r\n\r\n")
                    .arg(i)
                    .toLatin1();
    mbox += "From last@example.org Tue Nov 14 09:30:00 2023\r\nSubject: last\r\n\r\nno line end";
    const QString path = home.path(QStringLiteral("big.mbox"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(mbox);
    file.close();

    const QList<QByteArray> whole = detail::SplitMbox(mbox.constData(), mbox.size());
    MailSource source = OpenMailSource(path);
    EXPECT_EQ(source.failure, 0);
    EXPECT_TRUE(source.moreToRead());
    EXPECT_GT(source.messages.size(), 0);
    // Fewer than half the messages after opening shows that the file was not read whole.
    EXPECT_LT(source.messages.size(), whole.size() / 2);
    int reads = 0;
    while (source.moreToRead()) {
        ReadPendingFile(source);
        ++reads;
    }
    EXPECT_GE(reads, 3);
    EXPECT_EQ(source.messages, whole);
    EXPECT_EQ(source.messages.last(), "Subject: last\r\n\r\nno line end");
    EXPECT_EQ(source.skipped, 0);
    EXPECT_TRUE(source.problem.isEmpty());
}

}  // namespace
