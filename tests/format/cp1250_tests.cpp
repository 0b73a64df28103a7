// The Windows-1250 table against glibc's converter, and characters the code page cannot hold.
#include "format/cp1250.h"

#include "support/qtest_std.h"

#include <cerrno>
#include <iconv.h>
#include <optional>

namespace {

// One conversion direction of glibc's iconv, one character at a time.
class Iconv {
public:
    Iconv(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Iconv() {
        if (m_cd != reinterpret_cast<iconv_t>(-1))
            iconv_close(m_cd);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool Ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // The output bytes, or nothing when the input has no mapping.
    std::optional<std::string> Convert(const std::string& in) {
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        std::string src = in;
        char out[16];
        char* inp = src.data();
        size_t inLeft = src.size();
        char* outp = out;
        size_t outLeft = sizeof out;
        if (iconv(m_cd, &inp, &inLeft, &outp, &outLeft) == static_cast<size_t>(-1) || inLeft != 0)
            return std::nullopt;
        return std::string(out, static_cast<size_t>(outp - out));
    }

private:
    iconv_t m_cd;
};

std::string Utf16Le(char16_t u) {
    return {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
}

// The five bytes the code page leaves unassigned: our table keeps them as the same code points.
bool Unassigned(int b) {
    return b == 0x81 || b == 0x83 || b == 0x88 || b == 0x90 || b == 0x98;
}

} // namespace

class Cp1250Tests : public QObject {
    Q_OBJECT

private slots:
    // Texts as they are written out: runs of ASCII with bytes of the upper half among them, at
    // every place in a run of eight, the same as through QString.
    void utf8OfTextsAsQtGivesIt() {
        std::string text;
        for (int n = 0; n < 200; ++n)
            text += static_cast<char>(n % 7 == 3 ? 0x80 + (n * 37) % 128 : 'a' + n % 26);
        for (size_t from = 0; from < 16; ++from)
            for (size_t length = 0; from + length <= text.size(); length += 1 + length / 8) {
                const TestTrace trace("from " + std::to_string(from) + ", " +
                                      std::to_string(length) + " bytes");
                const std::string_view piece = std::string_view(text).substr(from, length);
                std::string ours(3 * length + 1, '\0');
                ours.resize(writeUtf8(ours.data(), piece));
                QCOMPARE_EQ(ours, fromCp1250(piece).toUtf8().toStdString());
            }
    }

    void everyByteDecodesAsGlibcDecodesIt() {
        Iconv decode("UTF-16LE", "CP1250");
        QVERIFY(decode.Ok());
        for (int b = 0; b < 256; ++b) {
            const TestTrace trace1("byte " + std::to_string(b));
            const char16_t ours = cp1250ToChar(static_cast<unsigned char>(b)).unicode();
            const auto glibc = decode.Convert(std::string(1, static_cast<char>(b)));
            if (Unassigned(b)) {
                QVERIFY(!(glibc.has_value()));
                QCOMPARE_EQ(ours, b);
            } else {
                QVERIFY(glibc.has_value());
                QCOMPARE_EQ(Utf16Le(ours), *glibc);
            }
        }
    }

    // Every character of the Basic Multilingual Plane that glibc can encode, we encode to the same
    // byte, and nothing else gets a byte from us but the five unassigned ones.
    void everyCharacterEncodesAsGlibcEncodesIt() {
        Iconv encode("CP1250", "UTF-16LE");
        QVERIFY(encode.Ok());
        for (unsigned u = 0; u < 0x10000; ++u) {
            if (u >= 0xD800 && u < 0xE000)
                continue; // halves of surrogate pairs are not characters on their own
            const auto ours = charToCp1250(QChar(static_cast<char16_t>(u)));
            const auto glibc = encode.Convert(Utf16Le(static_cast<char16_t>(u)));
            if (u < 0x100 && Unassigned(static_cast<int>(u))) {
                {
                    const TestTrace trace2(testsupport::TraceText() << std::hex << u);
                    QVERIFY(ours.has_value());
                }
                QCOMPARE_EQ(*ours, u);
                continue;
            }
            {
                const TestTrace trace3(testsupport::TraceText() << std::hex << "U+" << u);
                QCOMPARE_EQ(ours.has_value(), glibc.has_value());
            }
            if (ours) {
                {
                    const TestTrace trace4(testsupport::TraceText() << std::hex << "U+" << u);
                    QCOMPARE_EQ(std::string(1, static_cast<char>(*ours)), *glibc);
                }
            }
        }
    }

    void allBytesSurviveARoundTrip() {
        std::string all;
        for (int b = 0; b < 256; ++b)
            all.push_back(static_cast<char>(b));
        const QString text = fromCp1250(all);
        QCOMPARE_EQ(text.size(), 256);
        QVERIFY(isCp1250(text));
        QCOMPARE_EQ(toCp1250(text), all);
    }

    void serbianLatinLettersHaveTheirBytes() {
        QCOMPARE_EQ(toCp1250(u"\u010Ca\u0161 \u0107\u017Ee \u0110uro \u0111 \u010D \u0106 "
                             u"\u017D \u0160"),
                    std::string("\xC8"
                                "a\x9A \xE6\x9E"
                                "e \xD0uro \xF0 \xE8 \xC6 \x8E \x8A"));
        QCOMPARE_EQ(toCp1250(u"\u20AC \u201Ena\u201C"), std::string("\x80 \x84"
                                                                    "na\x93"));
    }

    void charactersOutsideTheCodePageAreRefused() {
        const char16_t* refused[] = {
            u"\u0416",               // Cyrillic Zhe
            u"\u0436\u0430\u0431",   // Cyrillic word
            u"\U0001F600",           // emoji, a surrogate pair
            u"\u4E2D\u6587",         // CJK
            u"\u0080",               // a C1 control that the code page's 0x80 is not
            u"\u00E5",               // a Latin-1 letter Windows-1250 does not have
            u"Pitanje \u0416 jedno", // one stranger among good letters
        };
        for (const char16_t* t : refused) {
            const QString text = QString::fromUtf16(t);
            const TestTrace trace5(text.toStdString());
            QVERIFY(!(isCp1250(text)));
            QVERIFY(!(toCp1250(text).has_value()));
        }
        QVERIFY(isCp1250(u""));
        QCOMPARE_EQ(toCp1250(u""), std::string());
    }
};

QTEST_GUILESS_MAIN(Cp1250Tests)
#include "cp1250_tests.moc"
