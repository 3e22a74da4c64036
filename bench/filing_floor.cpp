// The least work of filing a Maildir's mail into a store, for bench/side_by_side.sh to set the
// client's cost against: each message file read and parsed by GMime, one row for it inserted into
// SQLite, and then one UPDATE moving it to its folder, both in commits of 64 messages, in a WAL
// store with synchronous=NORMAL, as the client's store is written.
//
//   filing_floor MAILDIR STORE_FILE
//
// Prints the number of messages filed; the script times the whole process.
#include <dirent.h>
#include <gmime/gmime.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr size_t kMessagesPerCommit = 64;

void check(int rc, sqlite3* db, const char* what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "filing_floor: %s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

void exec(sqlite3* db, const char* sql) { check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db, sql); }

sqlite3_stmt* prepare(sqlite3* db, const char* sql)
{
    sqlite3_stmt* stmt = nullptr;
    check(sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr), db, sql);
    return stmt;
}

void bindText(sqlite3_stmt* stmt, int index, const char* text)
{
    sqlite3_bind_text(stmt, index, text ? text : "", -1, SQLITE_TRANSIENT);
}

// Runs the statement once for each of the messages, kMessagesPerCommit to a transaction.
template <typename Bind>
void inCommits(sqlite3* db, sqlite3_stmt* stmt, size_t count, Bind bind)
{
    for (size_t first = 0; first < count; first += kMessagesPerCommit) {
        exec(db, "BEGIN");
        for (size_t i = first; i < count && i < first + kMessagesPerCommit; ++i) {
            bind(i);
            check(sqlite3_step(stmt), db, "step");
            sqlite3_reset(stmt);
        }
        exec(db, "COMMIT");
    }
}

struct Parsed
{
    std::string subject, from, body;
};

bool parse(const std::string& path, Parsed& out)
{
    GMimeStream* stream = g_mime_stream_file_open(path.c_str(), "rb", nullptr);
    if (!stream)
        return false;
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
    g_object_unref(parser);
    g_object_unref(stream);
    if (!message)
        return false;
    const char* subject = g_mime_message_get_subject(message);
    out.subject = subject ? subject : "";
    InternetAddressList* from = g_mime_message_get_from(message);
    char* sender = from ? internet_address_list_to_string(from, nullptr, false) : nullptr;
    out.from = sender ? sender : "";
    g_free(sender);
    GMimeObject* part = g_mime_message_get_body(message);
    if (part && GMIME_IS_TEXT_PART(part)) {
        char* text = g_mime_text_part_get_text(GMIME_TEXT_PART(part));
        out.body = text ? text : "";
        g_free(text);
    }
    g_object_unref(message);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: filing_floor MAILDIR STORE_FILE\n");
        return 2;
    }
    g_mime_init();
    const std::string cur = std::string(argv[1]) + "/cur";
    std::vector<std::string> files;
    if (DIR* dir = opendir(cur.c_str())) {
        while (const dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                files.push_back(cur + "/" + entry->d_name);
        closedir(dir);
    }

    sqlite3* db = nullptr;
    check(sqlite3_open(argv[2], &db), db, "open");
    exec(db, "PRAGMA journal_mode=WAL");
    exec(db, "PRAGMA synchronous=NORMAL");
    exec(db, "CREATE TABLE messages (id INTEGER PRIMARY KEY, folder_id INTEGER, subject TEXT, sender TEXT)");
    exec(db, "CREATE TABLE bodies (message_id INTEGER PRIMARY KEY, body TEXT)");
    exec(db, "CREATE INDEX messages_folder ON messages (folder_id, id)");

    sqlite3_stmt* insertMessage = prepare(db, "INSERT INTO messages (id, folder_id, subject, sender) VALUES (?, 0, ?, ?)");
    sqlite3_stmt* insertBody = prepare(db, "INSERT INTO bodies (message_id, body) VALUES (?, ?)");
    Parsed parsed;
    size_t filed = 0;
    inCommits(db, insertMessage, files.size(), [&](size_t i) {
        if (!parse(files[i], parsed))
            parsed = Parsed();
        sqlite3_bind_int64(insertMessage, 1, int64_t(i + 1));
        bindText(insertMessage, 2, parsed.subject.c_str());
        bindText(insertMessage, 3, parsed.from.c_str());
        sqlite3_bind_int64(insertBody, 1, int64_t(i + 1));
        bindText(insertBody, 2, parsed.body.c_str());
        check(sqlite3_step(insertBody), db, "body");
        sqlite3_reset(insertBody);
        ++filed;
    });
    // Each message moved to a folder of its own sender's, as a rule files it.
    sqlite3_stmt* move = prepare(db, "UPDATE messages SET folder_id = ? WHERE id = ?");
    inCommits(db, move, files.size(), [&](size_t i) {
        sqlite3_bind_int64(move, 1, int64_t(1 + i % 100));
        sqlite3_bind_int64(move, 2, int64_t(i + 1));
    });
    sqlite3_finalize(insertMessage);
    sqlite3_finalize(insertBody);
    sqlite3_finalize(move);
    sqlite3_close(db);
    std::printf("%zu\n", filed);
    return 0;
}
