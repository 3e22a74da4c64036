#pragma once
#include <QList>
#include <QObject>
#include <QPair>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <cstdint>
#include <utility>
#include <vector>

#include "junk/TokenDictionary.h"

class classRulesDatabase;
namespace Jet {
class Connection;
}

// One corpus of the spam filter: the tokens seen in the texts trained into it with their counts,
// the tokenizer that cuts a text into tokens, the stop words that are never counted, and a version
// that tells whether an item trained earlier belongs to the corpus as it is now. Loaded from and
// saved to one table of the rules database (Token, Count), with reserved rows "Corpus_Version"
// and, in the body tables, the message counts.
class clsCorpus : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString TokenPattern READ TokenPattern WRITE setTokenPattern)
    Q_PROPERTY(int CorpusVersion READ CorpusVersion)

public:
    // A token begins with an ASCII letter, "[" or "<", goes on with letters, digits or - ' $ £ ],
    // and ends with any number of ">".
    static const QString kTokenPattern;
    // Longest token a table row holds; longer ones are never counted, looked up or loaded.
    static constexpr qsizetype kMaxTokenLength = 255;
    static const QString kVersionRow;  // "Corpus_Version"

    // A reserved row written beside the tokens (its name cannot be a token).
    using ReservedRow = QPair<QString, int32_t>;

    explicit clsCorpus(classRulesDatabase* rulesDatabase = nullptr, QObject* parent = nullptr);

    // Changing the pattern changes the text returned (the score takes its tokenizer from it), not
    // the tokenizer this corpus trains with.
    QString TokenPattern() const { return m_tokenPattern; }
    void setTokenPattern(const QString& pattern) { m_tokenPattern = pattern; }

    // The token dictionary itself; reserved rows are read and edited through it.
    TokenDictionary& SortedDictionary() { return m_dictionary; }
    const TokenDictionary& SortedDictionary() const { return m_dictionary; }
    int32_t CorpusVersion() const { return m_version; }

    // Counts one token (surrounding blanks removed, also from the caller's text); false for a
    // stop word or a token too long to store.
    bool AddToken(QString& strToken);
    // Trains a text; the number of tokens counted.
    Q_INVOKABLE int32_t ProcessData(const QString& strData);
    // Trains every line of an ANSI text file.
    Q_INVOKABLE void ProcessFile(const QString& strFile);
    // Empties the dictionary and raises the version (Overflow at the 32-bit maximum).
    Q_INVOKABLE void ClearDictionary();

    // Loads from the legacy file when it exists (then deletes it), else from the table.
    Q_INVOKABLE void LoadCorpusDB(const QString& strFile, const QString& sCorpus);
    // Replaces the table's rows with the corpus, in one transaction; nothing before a load.
    Q_INVOKABLE void SaveCorpusDB();
    // Writes the corpus as "Token, Count" lines, Windows-1252 with CRLF, the version last.
    Q_INVOKABLE void SaveAsCorpusDB(const QString& strFile);

    // The table last given to LoadCorpusDB; empty before.
    QString TableName() const { return m_table; }
    // Whether the corpus came from its table or legacy file; a corpus whose table could not be
    // read is never written back, so that no table is emptied or overwritten by a partial corpus.
    bool IsLoaded() const { return m_loaded; }
    bool HasUnsavedChanges() const { return m_loaded && (m_dictionary.hasChanges() || m_version != m_savedVersion); }

    // Writes what changed since the last write (everything when the table must be rewritten) and
    // the reserved rows given, inside the caller's transaction. False (error pending) on failure;
    // the changes are then still pending. Call MarkSaved once the transaction is committed.
    bool WriteChanges(Jet::Connection& connection, const QList<ReservedRow>& reserved = {});
    void MarkSaved();

    // The tokenizer of kTokenPattern as a regular expression; ProcessData cuts the same tokens
    // with TokenScanner.
    const QRegularExpression& Tokenizer() const { return m_tokenizer; }
    // The words never counted, exact spelling: and to the for with are in as of but.
    static bool IsStopWord(QStringView token);

private:
    bool CountToken(QStringView token);
    bool ImportLegacyFile(const QString& path);
    bool ReadTable();
    Jet::Connection* OpenConnection() const;

    classRulesDatabase* m_db = nullptr;
    QString m_tokenPattern;
    QRegularExpression m_tokenizer;
    TokenDictionary m_dictionary;
    int32_t m_version = 1;
    int32_t m_savedVersion = 1;
    QString m_legacyFile;
    QString m_table;
    bool m_loaded = false;
    // The rows the last WriteChanges inserted, (entry position, row ID), recorded by MarkSaved.
    std::vector<std::pair<qsizetype, int64_t>> m_writtenRows;
};
