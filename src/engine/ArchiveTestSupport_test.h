#pragma once
// Zip archives made and read the way any archiver would, for the tests of the rules export.
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <zip.h>

// One entry of an archive a test makes.
struct ZipEntry
{
    QString name;
    QByteArray bytes;
    zip_uint32_t unixMode = 0;  // 0: leave the archiver's default
    bool stored = false;        // no compression, so the bytes stand in the file as they are
};

// Writes a zip archive of the given entries in their order.
inline void MakeZip(const QString& path, const QList<ZipEntry>& entries)
{
    int code = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_TRUE(za) << code;
    for (const ZipEntry& e : entries) {
        // The source keeps a pointer to the bytes until the archive is closed.
        zip_source_t* src = zip_source_buffer(za, e.bytes.constData(), zip_uint64_t(e.bytes.size()), 0);
        const zip_int64_t index = zip_file_add(za, e.name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(index, 0) << zip_strerror(za);
        if (e.unixMode)
            zip_file_set_external_attributes(za, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, e.unixMode << 16);
        if (e.stored)
            zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_STORE, 0);
    }
    ASSERT_EQ(zip_close(za), 0) << zip_strerror(za);
}

// The entry names of an archive, or "not a zip".
inline QStringList ZipEntryNames(const QString& path)
{
    int code = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!za)
        return {QStringLiteral("not a zip")};
    QStringList names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i)
        names << QString::fromUtf8(zip_get_name(za, zip_uint64_t(i), 0));
    zip_discard(za);
    return names;
}
