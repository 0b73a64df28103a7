#pragma once
// Helpers of the store tests: a scratch directory, whole-file reads and writes, and a small
// encoder of database files for fixtures (the store's own writer is what is under test).
#include "catalogue/catalogue.h"
#include "core/databasefile.h"

#include "qtest_std.h"

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace storetest {

class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "kvstore-XXXXXX").string();
        if (!mkdtemp(tmpl.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string File(const std::string& name) const { return (m_path / name).string(); }
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A question as nine texts, in field order.
using QuestionTexts = std::vector<std::string>;
// The questions of the four levels.
using Levels = std::vector<std::vector<QuestionTexts>>;

inline QuestionTexts Q(std::string p, std::string o, std::string n1, std::string n2, std::string n3,
                       std::string n4 = "", std::string n5 = "", std::string n6 = "",
                       std::string k = "") {
    return {p, o, n1, n2, n3, n4, n5, n6, k};
}

inline void AppendLe16(std::string& out, unsigned v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

inline void AppendLe32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Encodes a database file as the format describes it, with the right positions.
inline std::string Encode(const Levels& levels) {
    std::string blocks[4];
    for (size_t l = 0; l < 4; ++l) {
        const auto& qs = l < levels.size() ? levels[l] : std::vector<QuestionTexts>{};
        AppendLe16(blocks[l], static_cast<unsigned>(qs.size()));
        for (const QuestionTexts& q : qs)
            for (const std::string& t : q) {
                blocks[l].push_back(static_cast<char>(t.size()));
                blocks[l] += t;
            }
    }
    std::string out(DatabaseHeader, DatabaseHeaderSize);
    uint32_t pos = 53;
    for (const auto& b : blocks) {
        AppendLe32(out, pos);
        pos += static_cast<uint32_t>(b.size());
    }
    for (const auto& b : blocks)
        out += b;
    return out;
}

// What a database holds, level by level, as plain texts.
inline Levels Contents(Database& db) {
    Levels out(4);
    for (int level = 1; level <= 4; ++level)
        for (int i = 0; i < db.list(level).count(); ++i) {
            QuestionTexts q;
            for (int f = 0; f < Question::FieldCount; ++f)
                q.push_back(db.list(level).at(i)->field(f));
            out[static_cast<size_t>(level - 1)].push_back(q);
        }
    return out;
}

// The question of nine texts, in field order.
inline Question Make(const QuestionTexts& t) {
    Question q;
    for (int f = 0; f < Question::FieldCount; ++f)
        q.field(f) = t[static_cast<size_t>(f)];
    return q;
}

inline void Fill(Database& db, const Levels& levels) {
    for (size_t l = 0; l < levels.size(); ++l)
        for (const QuestionTexts& q : levels[l])
            db.list(static_cast<int>(l) + 1).add(Make(q));
}

// Stands in for the window and its user: Open and Save record every notice the database gives, as
// the boxes the user would see, and answer its questions with the answers queued beforehand (No
// when none is queued), calling save again with the consent after a Yes, as the window does.
// Without a Told in scope, notices are dropped and questions answered No.
class Told {
public:
    enum Reply { No, Yes };
    Told() : m_previous(Current()) { Current() = this; }
    ~Told() { Current() = m_previous; }
    Told(const Told&) = delete;
    Told& operator=(const Told&) = delete;

    Told& Answer(Reply r) {
        m_answers.push_back(r);
        return *this;
    }

    std::vector<Notice> asked;

    static Told*& Current() {
        static Told* current = nullptr;
        return current;
    }
    void Record(const Notice& n) {
        if (!n.isEmpty())
            asked.push_back(n);
    }
    bool Agree() {
        if (m_answers.empty())
            return false;
        const Reply r = m_answers.front();
        m_answers.pop_front();
        return r == Yes;
    }

private:
    Told* m_previous;
    std::deque<Reply> m_answers;
};

inline OpenResult Open(DatabaseFile& db, const std::string& name) {
    OpenResult r = db.open(name);
    if (Told* t = Told::Current())
        t->Record(catalogue::notice(r));
    return r;
}

inline bool Save(DatabaseFile& db) {
    // One moment for the whole exchange, as the window takes it: the copy of a damaged file is
    // named when the user is asked, and a later second must not rename it.
    const std::time_t asked = std::time(nullptr);
    unsigned consent = 0;
    for (;;) {
        const SaveResult r = db.save(consent, asked);
        Told* const t = Told::Current();
        if (t)
            t->Record(catalogue::notice(r));
        if (r.outcome != SaveResult::Outcome::NeedsConsent)
            return r.saved();
        if (!t || !t->Agree())
            return false;
        consent |= r.consent;
    }
}

} // namespace storetest

namespace QTest {
template <> inline char* toString<Text>(const Text& t) {
    return qstrdup(testsupport::Printable(t.view()).constData());
}
} // namespace QTest
