#pragma once
// Qt Test for plain C++ code: std::string values and lists of them printed when a comparison
// fails (as bytes, escaped), and TestTrace, which says what a loop over cases was at when a check
// in it failed.
#include <QtTest>

#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testsupport {

inline QByteArray Printable(std::string_view s) {
    QByteArray out;
    for (const char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7F && c != '\\' && c != '"')
            out += c;
        else
            out += "\\x" + QByteArray::number(u, 16).rightJustified(2, '0');
    }
    return '"' + out + '"';
}

template <class T> QByteArray Printable(const std::vector<T>& v) {
    QByteArray out = "{";
    for (size_t i = 0; i < v.size(); ++i)
        out += (i ? ", " : "") + Printable(v[i]);
    return out + "}";
}

// Text for a trace, built like a stream: TraceText() << "case " << n.
class TraceText {
public:
    template <class T> TraceText& operator<<(const T& v) {
        m_out << v;
        return *this;
    }
    operator std::string() const { return m_out.str(); }

private:
    std::ostringstream m_out;
};

} // namespace testsupport

// Names the case a loop is at; printed only if a check failed while it was in scope.
class TestTrace {
public:
    explicit TestTrace(std::string what) : m_what(std::move(what)) {}
    explicit TestTrace(const testsupport::TraceText& what) : m_what(what) {}
    ~TestTrace() {
        if (QTest::currentTestFailed() && !m_told) {
            m_told = true;
            qWarning("  while: %s", m_what.c_str());
        }
    }
    TestTrace(const TestTrace&) = delete;
    TestTrace& operator=(const TestTrace&) = delete;

private:
    std::string m_what;
    bool m_told = false;
};

namespace QTest {
template <> inline char* toString<std::string>(const std::string& s) {
    return qstrdup(testsupport::Printable(s).constData());
}
template <> inline char* toString<std::string_view>(const std::string_view& s) {
    return qstrdup(testsupport::Printable(s).constData());
}
template <> inline char* toString<std::vector<std::string>>(const std::vector<std::string>& v) {
    return qstrdup(testsupport::Printable(v).constData());
}
template <>
inline char*
toString<std::vector<std::vector<std::string>>>(const std::vector<std::vector<std::string>>& v) {
    return qstrdup(testsupport::Printable(v).constData());
}
template <>
inline char* toString<std::vector<std::vector<std::vector<std::string>>>>(
    const std::vector<std::vector<std::vector<std::string>>>& v) {
    return qstrdup(testsupport::Printable(v).constData());
}
} // namespace QTest
