// The functions and the collation that the translated statements call: Jet's LIKE, LEFT, RIGHT,
// MID, LEN, UCASE, LCASE, NOW, DATE, NZ and @@identity, and text comparison without regard to case.
#include <QDateTime>
#include <sqlite3.h>

#include "platform/jet/JetConnectionState.h"
#include "platform/jet/JetLike.h"

#include <vector>

namespace Jet::detail {
namespace {

// Adapts Jet's text, date and null functions to SQLite callbacks, which RegisterSqlFunctions
// attaches to one connection. Arguments mostly come in as UTF-8 and become QString through
// ValueText, and ResultText turns the answer back into UTF-8 for SQLite to copy. LIKE takes a
// faster way: its compiled pattern is kept by SQLite between rows and matched against code points
// decoded into a per-thread buffer. Only the identity function reads connection state, through the
// pointer given at registration, so that state must outlive the registration.
QString ValueText(sqlite3_value* v)
{
    return FromUtf8(sqlite3_value_text(v), sqlite3_value_bytes(v));
}

void ResultText(sqlite3_context* ctx, const QString& s)
{
    const QByteArray utf8 = s.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once, which is needed because utf8 is
    // destroyed when this function returns.
    sqlite3_result_text(ctx, utf8.constData(), utf8.size(), SQLITE_TRANSIENT);
}

// SQLite passes each length before its pointer, in bytes, and the text need not end in a zero.
// Indexes that use this collation are stored in the order it gives, so a change to CompareNoCase
// would put existing ones out of order.
int NoCaseCollation(void*, int la, const void* a, int lb, const void* b)
{
    return CompareNoCase(static_cast<const char*>(a), la, static_cast<const char*>(b), lb);
}

// SQLite calls this when it lets go of the pattern that LikeFunction handed over with
// sqlite3_set_auxdata.
void DeletePattern(void* p)
{
    delete static_cast<LikePattern*>(p);
}

// The UTF-8 text as code points in a buffer reused from row to row; false for text that is not
// well-formed UTF-8 (the caller then goes the QString way, which replaces what it cannot read).
bool DecodeUtf8(const unsigned char* s, int n, std::vector<char32_t>& out)
{
    out.clear();
    for (int i = 0; i < n;) {
        const unsigned char b = s[i];
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        // The lead byte tells how many bytes follow. A continuation byte (0x80 to 0xBF) cannot
        // lead and gives -1.
        const int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
        // The last test catches a sequence cut off by the end of the text, before the inner loop
        // could read past it.
        if (extra < 0 || b >= 0xF8 || i + extra >= n)
            return false;
        // The mask keeps the payload bits of the lead byte. For C3 A9, extra is 1 and the mask
        // 0x1F, so c starts as 3; the next byte adds 0x29, and (3 << 6) | 0x29 is 0xE9.
        char32_t c = b & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (s[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not well-formed.
        static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
        if (c < kLeast[extra] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
            return false;
        out.push_back(c);
        i += extra + 1;
    }
    return true;
}

bool PatternMatches(const LikePattern& pattern, sqlite3_value* value)
{
    // Clearing a vector keeps its capacity, so after the first rows a scan seldom allocates. Being
    // thread_local, the buffer is not shared by connections that run on different threads.
    thread_local std::vector<char32_t> points;
    const auto* text = sqlite3_value_text(value);
    if (DecodeUtf8(text, sqlite3_value_bytes(value), points))
        return pattern.Matches(points.data(), int(points.size()));
    return pattern.Matches(ValueText(value));
}

// SQLite turns "x LIKE y" into like(y, x), so argv[0] is the pattern and argv[1] the text. A NULL
// on either side gives NULL, which a WHERE clause treats as no match.
void LikeFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // SQLite keeps the compiled pattern only while the pattern argument is constant. When it comes
    // from a column, nothing is found here and the pattern is compiled again.
    if (auto* cached = static_cast<LikePattern*>(sqlite3_get_auxdata(ctx, 0))) {
        sqlite3_result_int(ctx, PatternMatches(*cached, argv[1]) ? 1 : 0);
        return;
    }
    LikePattern pattern;
    QString error;
    if (!pattern.Compile(ValueText(argv[0]), &error)) {
        const QByteArray e = error.toUtf8();
        sqlite3_result_error(ctx, e.constData(), e.size());
        return;
    }
    sqlite3_result_int(ctx, PatternMatches(pattern, argv[1]) ? 1 : 0);
    // SQLite may delete the handed-over object at once, even within this call. So the result is
    // worked out from the local pattern first and SQLite gets a copy of its own.
    sqlite3_set_auxdata(ctx, 0, new LikePattern(pattern), DeletePattern);
}

void IdentityFunction(sqlite3_context* ctx, int, sqlite3_value**)
{
    auto* state = static_cast<ConnectionState*>(sqlite3_user_data(ctx));
    sqlite3_result_int64(ctx, state->identity);
}

// The callers test this before they look at any number, so LEFT(NULL, -1) is NULL and not an
// error.
bool AnyNull(int argc, sqlite3_value** argv)
{
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL)
            return true;
    return false;
}

void LeftFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (AnyNull(argc, argv))
        return sqlite3_result_null(ctx);
    const qint64 n = sqlite3_value_int64(argv[1]);
    if (n < 0)
        return sqlite3_result_error(ctx, "LEFT: the length must not be negative", -1);
    // A length beyond the end gives the whole text. Lengths here and in RIGHT, MID and LEN count
    // UTF-16 units.
    ResultText(ctx, ValueText(argv[0]).left(n));
}

void RightFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (AnyNull(argc, argv))
        return sqlite3_result_null(ctx);
    const qint64 n = sqlite3_value_int64(argv[1]);
    if (n < 0)
        return sqlite3_result_error(ctx, "RIGHT: the length must not be negative", -1);
    ResultText(ctx, ValueText(argv[0]).right(n));
}

void MidFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (AnyNull(argc, argv))
        return sqlite3_result_null(ctx);
    const qint64 start = sqlite3_value_int64(argv[1]);
    if (start < 1)
        return sqlite3_result_error(ctx, "MID: the start must be 1 or more", -1);
    const QString s = ValueText(argv[0]);
    if (argc == 2)
        return ResultText(ctx, s.mid(start - 1));
    const qint64 n = sqlite3_value_int64(argv[2]);
    if (n < 0)
        return sqlite3_result_error(ctx, "MID: the length must not be negative", -1);
    // Jet counts from 1 and QString from 0, so MID("abcdef", 3, 2) becomes mid(2, 2) and gives
    // "cd". A start past the end gives an empty string.
    ResultText(ctx, s.mid(start - 1, n));
}

void LenFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (AnyNull(argc, argv))
        return sqlite3_result_null(ctx);
    // A character outside the basic plane counts as 2 here, although LIKE's decoded buffer holds
    // it as one code point.
    sqlite3_result_int64(ctx, ValueText(argv[0]).size());
}

void UcaseFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (AnyNull(argc, argv))
        return sqlite3_result_null(ctx);
    ResultText(ctx, ValueText(argv[0]).toUpper());
}

void LcaseFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (AnyNull(argc, argv))
        return sqlite3_result_null(ctx);
    ResultText(ctx, ValueText(argv[0]).toLower());
}

void NowFunction(sqlite3_context* ctx, int, sqlite3_value**)
{
    // DateToStorage also writes the dates bound by ConnectionState::BindValue, so both have the
    // same text form and can be compared in SQL.
    ResultText(ctx, DateToStorage(QDateTime::currentDateTime()));
}

void DateFunction(sqlite3_context* ctx, int, sqlite3_value**)
{
    ResultText(ctx, DateToStorage(QDateTime(QDate::currentDate(), QTime(0, 0))));
}

// NULL is the case this function exists for, so it does not use AnyNull. sqlite3_result_value
// keeps the type: a first argument of 5 stays an integer.
void NzFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) != SQLITE_NULL)
        return sqlite3_result_value(ctx, argv[0]);
    if (argc > 1)
        return sqlite3_result_value(ctx, argv[1]);
    sqlite3_result_text(ctx, "", 0, SQLITE_STATIC);
}

}  // namespace

// SQLite keeps functions and collations per connection, so this must run on each one before
// translated statements do. The names "NOCASE" and "like" replace SQLite's own.
void RegisterSqlFunctions(sqlite3* db, ConnectionState* state)
{
    const int utf8 = SQLITE_UTF8;
    // Pure functions give the same result for the same arguments, which lets SQLite evaluate a
    // constant call once. Identity, now and date are left out because their answers change between
    // calls.
    const int pure = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_collation(db, "NOCASE", utf8, nullptr, NoCaseCollation);
    sqlite3_create_function(db, "like", 2, pure, nullptr, LikeFunction, nullptr, nullptr);
    sqlite3_create_function(db, "jet_identity", 0, utf8, state, IdentityFunction, nullptr, nullptr);
    sqlite3_create_function(db, "jet_left", 2, pure, nullptr, LeftFunction, nullptr, nullptr);
    sqlite3_create_function(db, "jet_right", 2, pure, nullptr, RightFunction, nullptr, nullptr);
    // SQLite tells functions apart by name and argument count, so an optional argument takes two
    // registrations of the same callback, which then looks at argc.
    sqlite3_create_function(db, "jet_mid", 2, pure, nullptr, MidFunction, nullptr, nullptr);
    sqlite3_create_function(db, "jet_mid", 3, pure, nullptr, MidFunction, nullptr, nullptr);
    sqlite3_create_function(db, "jet_len", 1, pure, nullptr, LenFunction, nullptr, nullptr);
    sqlite3_create_function(db, "jet_ucase", 1, pure, nullptr, UcaseFunction, nullptr, nullptr);
    sqlite3_create_function(db, "jet_lcase", 1, pure, nullptr, LcaseFunction, nullptr, nullptr);
    sqlite3_create_function(db, "jet_now", 0, utf8, nullptr, NowFunction, nullptr, nullptr);
    sqlite3_create_function(db, "jet_date", 0, utf8, nullptr, DateFunction, nullptr, nullptr);
    sqlite3_create_function(db, "jet_nz", 1, pure, nullptr, NzFunction, nullptr, nullptr);
    sqlite3_create_function(db, "jet_nz", 2, pure, nullptr, NzFunction, nullptr, nullptr);
}

}  // namespace Jet::detail
